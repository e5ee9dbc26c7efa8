// The library's replace strings: the host's text taken and rewritten, the file, the export.
#include "legacy/classicstage/replace_strings.h"

#include <cstdio>
#include <vector>

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/host_string.h"

namespace classicstage {

// Passes the host's message text through one shared replace table. Pairs enter it from the file
// through LoadReplaceStrings or singly through RegistReplaceString. TakeMessageText then takes the
// pending text and returns it rewritten, so a pair affects only texts taken after it was
// registered.
CReplaceStrings& GetReplaceStrings() {
  return ModuleObject<CReplaceStrings>();
}

std::string TakeMessageText() {
  std::string text;
  if (IHostMessageText* message = Host().messageText) {
    if (const char* pending = message->GetText()) text = pending;
    // Emptied only after the copy above, so the text is neither lost nor taken twice.
    message->Empty();
  }
  GetReplaceStrings().Apply(text);
  return text;
}

bool HasPendingText() {
  IHostMessageText* message = Host().messageText;
  if (message == nullptr) return false;
  const char* pending = message->GetText();
  return pending != nullptr && pending[0] != '\0';
}

bool LoadReplaceStrings() {
  std::FILE* file = std::fopen(kReplaceStringFile, "rb");
  if (file == nullptr) return false;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  bool tooLarge = false;
  size_t n = 0;
  // Read no further than one byte past the cap.
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
    bytes.insert(bytes.end(), chunk, chunk + n);
    if (bytes.size() > CReplaceStrings::kMaxFileBytes) {
      tooLarge = true;
      break;
    }
  }
  std::fclose(file);
  if (tooLarge) return false;
  // An empty file gets this far too; LoadFileBytes refuses anything under 3 bytes.
  return GetReplaceStrings().LoadFileBytes(bytes.data(), bytes.size());
}

}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void RegistReplaceString(IString* search, IString* replacement) {
  if (!IsInitialized()) return;
  GetReplaceStrings().Register(TextOf(search), TextOf(replacement));
}
