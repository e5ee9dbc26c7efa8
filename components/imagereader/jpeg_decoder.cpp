// libjpeg-turbo into caller-made rows.
#include "components/imagereader/jpeg_decoder.h"

#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "components/imagereader/pms_decoder.h"

namespace imagereaderdll {
namespace {

// base has to stay the first member: libjpeg keeps only a pointer to it in info->err, and Leave
// casts that pointer back to the whole struct to find jump.
struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

// Every error, and every warning about damaged data, leaves the decode.
void Leave(j_common_ptr info) {
  std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// libjpeg passes a negative level for warnings and zero or more for trace messages, which are
// dropped here.
void OnMessage(j_common_ptr info, int level) {
  if (level < 0) Leave(info);
}

void Silent(j_common_ptr) {}

}  // namespace

bool DecodeJpeg(const uint8_t* data, size_t size, JpegRowMaker maker) {
  if (data == nullptr || size == 0) return false;
  // Only plain data lives in this frame: longjmp comes back here past libjpeg's C frames.
  jpeg_decompress_struct info;
  ErrorManager errors;
  // jpeg_std_error fills in every handler, so the three replacements must come after it.
  info.err = jpeg_std_error(&errors.base);
  errors.base.error_exit = Leave;
  errors.base.emit_message = OnMessage;
  errors.base.output_message = Silent;
  // Must be armed before the first libjpeg call that can fail, since Leave jumps to this point.
  if (setjmp(errors.jump) != 0) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  const bool convertible =
      (info.num_components == 1 && info.jpeg_color_space == JCS_GRAYSCALE) ||
      (info.num_components == 3 &&
       (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_RGB));
  if (!convertible || !PictureSizeAllowed(info.image_width, info.image_height)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Set between the two calls on purpose: jpeg_read_header puts a default here and
  // jpeg_start_decompress acts on the value.
  info.out_color_space = JCS_EXT_BGR;
  const int32_t width = int32_t(info.image_width);
  const int32_t height = int32_t(info.image_height);
  size_t pitch = 0;
  uint8_t* const row0 = maker.make(maker.context, width, height, &pitch);
  if (row0 == nullptr || pitch < size_t(width) * 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_start_decompress(&info);
  // The rows were sized from the header, so any other output size or pixel width would write
  // outside them.
  if (info.output_width != JDIMENSION(width) || info.output_height != JDIMENSION(height) ||
      info.output_components != 3) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  // Up to 16 rows a call, as many as one pass of the largest sampling gives.
  JSAMPROW rows[16];
  // jpeg_read_scanlines may give fewer rows than asked and advances output_scanline itself, so
  // each pass starts from that counter. With 20 rows left, at most 16 are requested, then the
  // remainder.
  while (info.output_scanline < info.output_height) {
    const JDIMENSION first = info.output_scanline;
    const JDIMENSION count = info.output_height - first < 16 ? info.output_height - first : 16;
    for (JDIMENSION i = 0; i < count; ++i) rows[i] = row0 + size_t(first + i) * pitch;
    jpeg_read_scanlines(&info, rows, count);
  }
  // A warning raised while finishing still jumps out and fails the decode, even though all rows
  // are written.
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace imagereaderdll
