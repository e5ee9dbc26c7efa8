// PNG files through libpng's writer.
#include "tests/support/png_writer.h"

#include <png.h>

#include <csetjmp>
#include <vector>

namespace testsupport {

namespace {

void PngWriterAppend(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// Output goes straight into the vector, so there is nothing to flush. Passing a function still
// matters: given null, libpng falls back to its stdio flush, which would treat the vector pointer
// as a FILE.
void PngWriterFlush(png_structp) {}

// libpng requires its error handler not to return, so this jumps back to the setjmp in
// PngWriteAll.
[[noreturn]] void PngWriterError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// Only plain locals past the setjmp.
bool PngWriteAll(png_structp png, png_infop info, const PngDesc* d, png_bytepp rows,
                 png_colorp palette) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, png_uint_32(d->width), png_uint_32(d->height), d->depth, d->colourType,
               d->interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (d->colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, d->paletteSize);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, info);
  return true;
}

}  // namespace

std::vector<uint8_t> PngFile(const PngDesc& d) {
  std::vector<uint8_t> out;
  png_structp png =
      png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriterError, nullptr);
  if (png == nullptr) return out;
  png_infop info = png_create_info_struct(png);
  const int channels = d.colourType == 2 ? 3 : d.colourType == 4 ? 2 : d.colourType == 6 ? 4 : 1;
  // Rounds up to whole bytes: 9 grey pixels of 1 bit take (9 + 7) / 8 = 2.
  const size_t rowBytes = (size_t(d.width) * size_t(channels) * size_t(d.depth) + 7) / 8;
  std::vector<png_bytep> rows;
  std::vector<uint8_t> copy = d.rows;
  // Missing samples become zeros and surplus ones are cut, so each row pointer below covers a full
  // row. The copy must not be resized after those pointers are taken.
  copy.resize(rowBytes * size_t(d.height));
  for (int32_t y = 0; y < d.height; ++y) rows.push_back(copy.data() + rowBytes * size_t(y));
  std::vector<png_color> palette(256);
  for (int i = 0; i < 256; ++i) {
    palette[size_t(i)] = {png_byte(i), png_byte(255 - i), png_byte(i / 2)};
  }
  png_set_write_fn(png, &out, PngWriterAppend, PngWriterFlush);
  // An error can come after some bytes were appended, so the partial file is dropped.
  if (info == nullptr || !PngWriteAll(png, info, &d, rows.data(), palette.data())) out.clear();
  png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
  return out;
}

}  // namespace testsupport
