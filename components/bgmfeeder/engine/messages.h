// BgmFeeder's messages: its message box, captioned "BgmFeeder.dll", over texts written here in
// UTF-8 and shown as the code page 932 bytes they stand for.
#pragma once

namespace bgmfeeder {

constexpr const char* kCaption = "BgmFeeder.dll";

// Shows `utf8` as it stands (no formatting of its own).
void ShowEngineError(const char* utf8) noexcept;
// Formats `utf8Format` (UTF-8, its values plain ASCII) into the message buffer and shows it.
void ShowEngineErrorf(const char* utf8Format, ...) noexcept __attribute__((format(printf, 1, 2)));

}  // namespace bgmfeeder
