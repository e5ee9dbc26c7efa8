// Where the cursor policy reads the pointer: the game window through the platform, or the input
// test hook in its place while one is installed. Internal to the input subsystem.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

namespace quade::detail {

struct PointerReading {
  bool known = false;       // the pointer's position in the window is known
  int32_t x = 0, y = 0;     // client coordinates
  bool inside = false;      // known and within the client rectangle
  bool foreground = false;  // the window is the foreground window
};

class IPointerSource {
 public:
  virtual PointerReading ReadPointer(platform::HWND window) = 0;
  virtual ~IPointerSource() = default;
};

// The reading of the installed source, else of the platform.
PointerReading ReadPointer(platform::HWND window);

// Null puts the platform back.
void SetPointerSource(IPointerSource* source);
IPointerSource* GetPointerSource();

}  // namespace quade::detail
