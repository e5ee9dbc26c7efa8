// The font object over the platform's fonts.
#include "foundation/win32_font.h"

#include <algorithm>

#include "platform/font.h"

namespace win32only {

namespace {
// A face name field holds 31 bytes and its terminator.
constexpr size_t kFaceNameBytes = 31;
}  // namespace

CFont::CFont() = default;

CFont::~CFont() = default;

bool CFont::Create() {
  Destroy();
  const std::string face = faceName.substr(0, std::min(faceName.size(), kFaceNameBytes));
  // The face name ends at its first NUL, as a fixed name field would.
  font = platform::Font::Open(face.substr(0, face.find('\0')), size, weight, underline, strikeOut);
  return font != nullptr;
}

void CFont::Destroy() {
  font.reset();
}

}  // namespace win32only
