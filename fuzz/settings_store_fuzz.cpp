// Feeds arbitrary text to the settings store's reader and writer, from memory. What a write
// leaves of a file is what the next write must leave again: the store's own layout reads back
// to itself.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "platform/settings_store.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({
      fuzzsupport::Bytes("; PlayHost settings\n\n[HKEY_CURRENT_USER\\Software\\Tolvane\\Game]\n"
                         "\"FontSize\"=dword:0000000c\n\"Path\"=\"C:\\\\Games\\\\\\\"x\\\"\"\n"
                         "@=\"default\"\n"),
      fuzzsupport::Bytes("Windows Registry Editor Version 5.00\r\n\r\n[HKEY_LOCAL_MACHINE\\A]\r\n"
                         "\"n\"=hex:01,02\r\n\"t\"=\"line\\nbreak\\r\"\r\n[HKEY_CURRENT_USER]\r\n"),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::string once = platform::settings::RewriteStoreText(text);
  const std::string twice = platform::settings::RewriteStoreText(once);
  if (once != twice) __builtin_trap();
  return 0;
}
