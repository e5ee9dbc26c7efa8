// The format-constant table ClassicStage keeps (frame.h): apart from the frame, so that what reads
// through it (the replace strings) can be built without the rest of the library.
#include <cstring>

#include "foundation/format_constants.h"
#include "legacy/classicstage/frame.h"

namespace classicstage {
namespace {

formatconst::FormatConstants g_formatConstants;

}  // namespace

const formatconst::FormatConstants& LibraryFormatConstants() {
  return g_formatConstants;
}

bool SetLibraryFormatConstants(const void* constants, size_t size) {
  if (constants == nullptr || size != sizeof(formatconst::FormatConstants)) return false;
  formatconst::FormatConstants given;
  std::memcpy(&given, constants, sizeof given);
  if (!formatconst::IsByteMapInvertible(given.xxiByteMap)) return false;
  g_formatConstants = given;
  return true;
}

}  // namespace classicstage
