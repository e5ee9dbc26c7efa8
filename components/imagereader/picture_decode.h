// ImageReader's decoding apart from its objects: the format detection and the three decoders,
// writing into surfaces of the factory they are given. The static reader binds the factory and
// wraps the result; the fuzz target hands in a factory of its own.
#pragma once

#include <cstdint>

#include "components/canvasmaker/canvasmaker_interfaces.h"

namespace imagereaderdll {

inline constexpr char kReaderCaption[] = "ImageReader.dll";

// The component's message box with a text written in UTF-8 here.
void ShowReaderMessage(const char* utf8);

enum class Format { kUnknown, kPms, kBmp, kQnt, kJpeg };

// From the first bytes, tested in this order: "PM", "BM", "QNT", then a JFIF start (FF D8 FF E0,
// "JFIF" at 6 and a NUL at 10, more than 10 bytes); null data or fewer than 3 bytes is unknown.
Format DetectPicture(const uint8_t* data, int32_t size);

// A decode's result. `surface` is set as soon as it is made and belongs to the caller even when
// the decode fails afterwards (release it then).
struct DecodedPicture {
  canvasmakerdll::ICanvasMaker* maker = nullptr;
  canvasmakerdll::ISurface* surface = nullptr;
  int32_t originX = 0;
  int32_t originY = 0;
};

// Detects and decodes; BMP and unknown data show the unsupported-format message. False on any
// failure.
bool DecodePicture(const uint8_t* data, int32_t size, DecodedPicture* picture);

}  // namespace imagereaderdll
