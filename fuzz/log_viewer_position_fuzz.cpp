// Feeds arbitrary bytes to the log viewer's window-position reader ("LogViewerWindowPos.sav"),
// from memory. A file that reads must write the same 24 bytes back and read again to the same
// place, and the place fitted onto a screen must lie wholly on it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "debugger/logviewer/window_position.h"
#include "foundation/fileimage.h"
#include "fuzz/fuzz_support.h"

namespace {

std::vector<uint8_t> Seed(uint32_t version, int32_t left, int32_t top, int32_t width,
                          int32_t height) {
  fileimage::CFileImageMaker file;
  file.WriteString("LBL");
  file.WriteUInt(version);
  file.WriteInt(left);
  file.WriteInt(top);
  file.WriteInt(width);
  file.WriteInt(height);
  return file.GetBytes();
}

bool Same(const common::CRect& a, const common::CRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

void CheckFitted(const common::CRect& place, const common::CRect& screen) {
  const common::CRect fitted = lobrin::FitOntoScreen(place, screen);
  if (fitted.width < 1 || fitted.height < 1) __builtin_trap();
  if (fitted.width > screen.width || fitted.height > screen.height) __builtin_trap();
  if (fitted.x < screen.x || fitted.y < screen.y) __builtin_trap();
  if (int64_t(fitted.x) + fitted.width > int64_t(screen.x) + screen.width) __builtin_trap();
  if (int64_t(fitted.y) + fitted.height > int64_t(screen.y) + screen.height) __builtin_trap();
  // A place that already fits stays as it is.
  if (Same(lobrin::FitOntoScreen(fitted, screen), fitted) == false) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({Seed(0, 100, 50, 640, 480), Seed(0, -3000, 90000, 5000, -1),
                           Seed(1, 0, 0, 640, 480)});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  common::CRect place(7, 7, 7, 7);
  if (!lobrin::ParseWindowPosition(data, size, place)) {
    if (!Same(place, common::CRect(7, 7, 7, 7))) __builtin_trap();
    return 0;
  }
  const std::vector<uint8_t> written = lobrin::WindowPositionBytes(place);
  if (written.size() != lobrin::kWindowPositionFileSize) __builtin_trap();
  if (!std::equal(written.begin(), written.end(), data)) __builtin_trap();
  common::CRect reread;
  if (!lobrin::ParseWindowPosition(written.data(), written.size(), reread)) __builtin_trap();
  if (!Same(reread, place)) __builtin_trap();
  CheckFitted(place, common::CRect(0, 0, 1920, 1080));
  CheckFitted(place, common::CRect(-1280, 200, 1280, 1024));
  CheckFitted(place, common::CRect(0, 0, 1, 1));
  return 0;
}
