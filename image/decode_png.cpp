// The PNG decoder, through libpng.
//
// Accepted: greyscale at 8 or 16 bits and palette at 8 bits as alpha masks (white, alpha = the
// sample's high byte or the palette index; the palette is not used), RGB at 8 or 16 bits as
// colour pictures (the high byte of each 16-bit sample), RGBA at 8 bits as full pictures.
// Everything else is refused: greyscale with alpha, depths below 8, 16-bit RGBA, and a picture
// whose compressed data is too short to hold its rows (before its surface is made).
//
// libpng leaves a failed read through longjmp to the setjmp of the function that called into
// it. Those functions hold only plain locals, so nothing that needs a destructor is jumped
// over, and no C++ exception ever crosses libpng's C frames.
#include <png.h>

#include <csetjmp>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "image/image_reader.h"

namespace imagereader {

namespace {

// What the read callback reads from.
struct PNGSource {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

// Copies the bytes libpng asks for; a request past the end of the data fails the read at once.
void PNGReadCallback(png_structp png, png_bytep out, png_size_t length) {
  auto* source = static_cast<PNGSource*>(png_get_io_ptr(png));
  if (length > source->size - source->pos) png_error(png, "read past the end of the data");
  std::memcpy(out, source->data + source->pos, length);
  source->pos += length;
}

// Leaves through the setjmp of the caller; libpng's own handler would also print the message.
[[noreturn]] void PNGErrorCallback(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

void PNGWarningCallback(png_structp, png_const_charp) {}

struct PNGHeader {
  png_uint_32 width;
  png_uint_32 height;
  int depth;
  int colourType;
  int interlace;
  size_t rowBytes;
};

// Reads the signature and the header chunks and sets the transformations: the high byte of a
// 16-bit sample, and for RGB an opaque fourth byte, so that colour rows come out as the
// surface's R, G, B, A and are read straight into it. False on any error.
bool PNGReadInfo(png_structp png, png_infop info, PNGHeader* header) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_user_limits(png, kMaxPictureSide, kMaxPictureSide);
  png_read_info(png, info);
  png_get_IHDR(png, info, &header->width, &header->height, &header->depth, &header->colourType,
               &header->interlace, nullptr, nullptr);
  if (header->depth == 16) png_set_strip_16(png);
  if (header->colourType == PNG_COLOR_TYPE_RGB) png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
  if (header->interlace != PNG_INTERLACE_NONE) png_set_interlace_handling(png);
  png_read_update_info(png, info);
  header->rowBytes = png_get_rowbytes(png, info);
  return true;
}

// Reads every row into rows[y]: all at once for an interlaced picture, else one at a time, each
// handed to the converter as soon as it is read. False on any error.
template <class Convert>
bool PNGReadRows(png_structp png, const PNGHeader* header, png_bytepp rows,
                 const Convert* convert) {
  if (setjmp(png_jmpbuf(png))) return false;
  if (header->interlace != PNG_INTERLACE_NONE) {
    png_read_image(png, rows);
    for (png_uint_32 y = 0; y < header->height; ++y) (*convert)(rows[y], y);
  } else {
    for (png_uint_32 y = 0; y < header->height; ++y) {
      png_read_row(png, rows[y], nullptr);
      (*convert)(rows[y], y);
    }
  }
  png_read_end(png, nullptr);
  return true;
}

struct PNGStructs {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PNGStructs() { png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr); }
};

}  // namespace

ISurface* CDecodePNG::Decode(ICanvasMaker* maker, const uint8_t* data, int32_t size) {
  if (maker == nullptr || data == nullptr || size < 1) return nullptr;
  PNGStructs structs;
  structs.png =
      png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PNGErrorCallback, PNGWarningCallback);
  if (structs.png == nullptr) return nullptr;
  structs.info = png_create_info_struct(structs.png);
  if (structs.info == nullptr) return nullptr;
  PNGSource source{data, size_t(size), 0};
  png_set_read_fn(structs.png, &source, PNGReadCallback);

  PNGHeader header{};
  if (!PNGReadInfo(structs.png, structs.info, &header)) return nullptr;
  const int type = header.colourType;
  const int depth = header.depth;
  const bool mask = (type == PNG_COLOR_TYPE_GRAY && (depth == 8 || depth == 16)) ||
                    (type == PNG_COLOR_TYPE_PALETTE && depth == 8);
  const bool colour = type == PNG_COLOR_TYPE_RGB && (depth == 8 || depth == 16);
  const bool full = type == PNG_COLOR_TYPE_RGB_ALPHA && depth == 8;
  if (!mask && !colour && !full) return nullptr;
  const int32_t width = int32_t(header.width);
  const int32_t height = int32_t(header.height);
  if (!IsPictureSizeAllowed(header.width, header.height)) return nullptr;
  const size_t sampleBytes = size_t(depth / 8);
  const size_t channels = mask ? 1 : colour ? 3 : 4;
  // After the transformations: one byte a pixel for a mask, four for the others.
  if (header.rowBytes != size_t(width) * (mask ? 1 : 4)) return nullptr;
  // The header has been read up to the first image chunk's data, so what is left of the file
  // bounds the compressed rows. Their samples (the filter bytes left out, which also covers the
  // interlaced passes) must fit in what that many deflated bytes can give.
  const int64_t fileRowBytes = int64_t(width) * int64_t(channels * sampleBytes);
  if (!CanDeflatedDataHold(int64_t(source.size - source.pos), fileRowBytes * int64_t(height))) {
    return nullptr;
  }

  // Every path below writes all four bytes of every pixel, or fails and drops the surface.
  using Content = ICanvasMaker::SurfaceContent;
  ISurface* made = maker->CreateSurfaceToFill(mask     ? Content::kAlpha
                                              : colour ? Content::kPixel
                                                       : Content::kFull,
                                              width, height);
  if (made == nullptr) return nullptr;
  auto surface = common::Ref<ISurface>::Adopt(made);
  uint8_t* const base = surface->GetPixelAddress(0, 0);
  const size_t pitch = size_t(surface->GetPitch());

  // Colour rows go straight into the surface; mask rows through a buffer (one row, or the whole
  // picture when interlaced) and out as white with the sample as alpha.
  std::vector<uint8_t> buffer;
  std::vector<png_bytep> rows;
  const bool interlaced = header.interlace != PNG_INTERLACE_NONE;
  try {
    if (mask) buffer.resize(header.rowBytes * (interlaced ? size_t(height) : 1));
    rows.resize(size_t(height));
  } catch (const std::exception&) {
    return nullptr;
  }
  for (size_t y = 0; y < rows.size(); ++y) {
    rows[y] = !mask        ? base + y * pitch
              : interlaced ? buffer.data() + y * header.rowBytes
                           : buffer.data();
  }
  const auto convert = [&](const uint8_t* src, png_uint_32 y) {
    if (!mask) return;
    uint8_t* dst = base + size_t(y) * pitch;
    for (int32_t x = 0; x < width; ++x, dst += 4) {
      dst[0] = dst[1] = dst[2] = 255;
      dst[3] = src[x];
    }
  };
  if (!PNGReadRows(structs.png, &header, rows.data(), &convert)) return nullptr;
  return surface.Detach();
}

}  // namespace imagereader
