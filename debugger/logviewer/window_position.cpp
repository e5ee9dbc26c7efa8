// The window-position file, read and written through one layout (see the header).
#include "debugger/logviewer/window_position.h"

#include <algorithm>
#include <cstring>

#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/strings.h"

namespace lobrin {

namespace {

// An array of four characters, not a string, because the NUL is part of the magic and is compared
// and written with the letters.
constexpr char kMagic[4] = {'L', 'B', 'L', '\0'};

// Takes 64-bit values so that callers can add coordinates and sizes without overflow before the
// result is narrowed. An upper bound below the lower one is raised to it, since std::clamp
// requires ordered bounds.
int32_t Clamp64(int64_t value, int64_t low, int64_t high) {
  return int32_t(std::clamp(value, low, std::max(low, high)));
}

}  // namespace

common::CRect DefaultWindowPlace() {
  return common::CRect(0, 0, 640, 480);
}

std::string WindowPositionPath(const std::string& folder) {
  if (folder.empty()) return std::string();
  return common::AddSeparator(folder) + kWindowPositionFileName;
}

// Reads into locals and assigns `place` only after the last field, which keeps it unchanged on any
// refusal. Bytes after the first 24 are ignored. The numbers themselves are not checked: a
// negative width parses, and it is FitOntoScreen that brings it into range.
bool ParseWindowPosition(const uint8_t* data, size_t size, common::CRect& place) {
  if (data == nullptr || size < kWindowPositionFileSize) return false;
  fileimage::CFileImageAnalyser file(data, size);
  char magic[4];
  uint32_t version = 0;
  int32_t left = 0, top = 0, width = 0, height = 0;
  if (!file.ReadBytes(magic, 4) || std::memcmp(magic, kMagic, 4) != 0) return false;
  if (!file.ReadUInt(version) || version != kWindowPositionVersion) return false;
  if (!file.ReadInt(left) || !file.ReadInt(top) || !file.ReadInt(width) ||
      !file.ReadInt(height)) {
    return false;
  }
  place = common::CRect(left, top, width, height);
  return true;
}

// The order of the writes must match the reads in ParseWindowPosition; magic, version and four
// numbers make 6 * 4 = 24 bytes.
std::vector<uint8_t> WindowPositionBytes(const common::CRect& place) {
  fileimage::CFileImageMaker file;
  file.WriteBytes(kMagic, 4);
  file.WriteUInt(kWindowPositionVersion);
  file.WriteInt(place.x);
  file.WriteInt(place.y);
  file.WriteInt(place.width);
  file.WriteInt(place.height);
  return file.GetBytes();
}

bool ReadWindowPosition(const std::string& folder, common::CRect& place) {
  const std::string path = WindowPositionPath(folder);
  if (path.empty()) return false;
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(path, bytes)) return false;
  return ParseWindowPosition(bytes.data(), bytes.size(), place);
}

bool WriteWindowPosition(const std::string& folder, const common::CRect& place) {
  const std::string path = WindowPositionPath(folder);
  if (path.empty()) return false;
  return filesystem::SaveVectorToFile(path, WindowPositionBytes(place));
}

// The size is fitted before the position because the furthest left and top depend on it: on a
// screen 1920 wide, a 640 wide window stored at 1800 moves to 1920 - 640 = 1280.
common::CRect FitOntoScreen(const common::CRect& place, const common::CRect& screen) {
  // A screen without a size counts as one pixel, which keeps the upper bound for the width at or
  // above its lower bound of 1.
  const int64_t screenWidth = std::max<int64_t>(screen.width, 1);
  const int64_t screenHeight = std::max<int64_t>(screen.height, 1);
  const int32_t width = Clamp64(place.width, 1, screenWidth);
  const int32_t height = Clamp64(place.height, 1, screenHeight);
  const int32_t x = Clamp64(place.x, screen.x, int64_t(screen.x) + screenWidth - width);
  const int32_t y = Clamp64(place.y, screen.y, int64_t(screen.y) + screenHeight - height);
  return common::CRect(x, y, width, height);
}

}  // namespace lobrin
