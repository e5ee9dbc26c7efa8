// The "LITP" block of a light parameter list: the whole content of a light-parameter file, also
// embedded in an instance's saved record.
//
//   offset 0   4 bytes   "LITP" (no terminator)
//   offset 4   i32       version, always 0
//   offset 8   41 x f32  the values in index order
// 172 bytes in all, little-endian.
#pragma once

#include "render/render_param.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace teskengine {

constexpr int32_t kLightParamBlockBytes = 172;

// Writes the block; false, with only the magic and the version written, when the list does not
// hold exactly 41 values.
bool SaveLightParam(CLightParamList& list, fileimage::CFileImageMaker& writer);
// SetDefault, then the block; false on a short read, a wrong magic or a version other than 0.
// Values read before a failure stay; the others keep what SetDefault left.
bool RestoreLightParam(CLightParamList& list, fileimage::CFileImageAnalyser& reader);

}  // namespace teskengine
