// The replace strings over the host's message text: the table of the library, taking the host's
// pending text rewritten by it, and the file Init reads.
#pragma once

#include <string>

#include "legacy/classicstage/replace_text.h"

namespace classicstage {

// The file Init reads, in the process's current folder.
inline constexpr const char* kReplaceStringFile = "classicstagerplc.xxi";

CReplaceStrings& GetReplaceStrings();

// The host's pending text, emptied in the host, rewritten by the table.
std::string TakeMessageText();
// True when the host holds pending text.
bool HasPendingText();
// Registers the pairs of the replace-string file; false when there is none or it is too short
// or too large (nothing is registered then).
bool LoadReplaceStrings();

}  // namespace classicstage
