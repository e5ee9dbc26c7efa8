// Engine paths and host paths.
//
// An engine path is code page 936 bytes in the Windows form the engine's path rules expect:
// '\' separates, "X:\" is a drive root. A host absolute path "/a/b" appears to the engine as
// "Z:\a\b"; any other drive letter is refused (no host path). A relative engine path is relative to
// the current folder. Game data made on Windows does not match case: when a component is missing
// on disk, it is looked up case-insensitively (ASCII letters) among the entries of its folder.
#pragma once

#include <string>
#include <string_view>

#include "platform/codepage.h"

namespace platform {

// The literal mapping (code page to UTF-8, '\' to '/', "Z:\" to "/"), no disk access.
// Returns the empty text for a path on a drive other than Z:. The helper programs' paths are code
// page 932; the engine's are 936.
std::string EngineToHostPath(std::string_view engine_path, CodePage cp = CodePage::Gbk);

// EngineToHostPath, then each component that does not exist as written is replaced by the first
// entry (in byte order) of its folder whose name matches it ignoring ASCII case. Components after
// the first one that matches nothing are kept as written, so a file can still be created there.
std::string ResolveHostPath(std::string_view engine_path, CodePage cp = CodePage::Gbk);

// A host path (UTF-8) in the engine's form: "/a/b" becomes "Z:\a\b", a relative path keeps being
// relative; '/' becomes '\'.
std::string HostToEnginePath(std::string_view host_path, CodePage cp = CodePage::Gbk);

// True when the host path `path` lies inside the folder `root` (after making both absolute and
// folding "." and ".."; symbolic links are not followed). Used to keep paths from data in place.
bool IsInsideFolder(std::string_view root, std::string_view path);

}  // namespace platform
