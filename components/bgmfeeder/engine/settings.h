// BgmFeeder's process-wide settings and the reading of "BgmFeeder.ini": a text of tokens in which
// each of the four keys is followed by "=" and a decimal number.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace bgmfeeder {

struct BgmSettings {
  int32_t streamBufferSize = 0x40000;    // STREAM_BUFFER_SIZE: bytes of a stream's read buffer
  int32_t ringBufferBlockSize = 0x8000;  // RING_BUFFER_BLOCK_SIZE: bytes of one ring block
  int32_t notifyMax = 16;                // NOTIFY_MAX: blocks in the ring
  int32_t streamWarningMax = 4;          // STREAM_WARNING_MAX: open streams before a warning
};

// More skipped tokens than this end the reading.
constexpr int kSettingsSkipLimit = 1000;

// Reads the settings text over `settings`. A key's value is kept only when it holds: every value
// above 0 and within 32 bits, an even NOTIFY_MAX of at least 2, and, once the text is read, a
// block no larger than the stream buffer with a ring (block × NOTIFY_MAX) within 32 bits; a
// value that fails leaves the one before it. `invalid` is told the text of each invalid token.
void ReadSettingsText(const uint8_t* data, size_t size, BgmSettings* settings,
                      const std::function<void(const std::string& token)>& invalid);

// Reads the file at `path` over `settings` (unchanged when it cannot be read), showing each
// invalid token in the component's message box.
void ReadSettingsFile(const std::string& path, BgmSettings* settings);

}  // namespace bgmfeeder
