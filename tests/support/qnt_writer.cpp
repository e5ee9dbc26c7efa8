// QNT test files.
#include "tests/support/qnt_writer.h"

#include "tests/support/le_bytes.h"

namespace testsupport {

namespace {

int32_t QntPadded(int32_t side) {
  return side % 2 == 0 ? side : side + 1;
}

// Residual of sample (x, y) of one channel; get(x, y) reads the sample.
template <class Get>
uint8_t QntResidualAt(const Get& get, int32_t x, int32_t y) {
  // The first sample is stored as it is; every other one as prediction minus sample.
  if (x == 0 && y == 0) return uint8_t(get(0, 0));
  // Neighbours are original samples, not residuals, so the order in which residuals are written
  // does not change their values.
  int prediction;
  if (y == 0) {
    prediction = get(x - 1, 0);
  } else if (x == 0) {
    prediction = get(0, y - 1);
  } else {
    prediction = (get(x - 1, y) + get(x, y - 1)) / 2;
  }
  // The difference wraps modulo 256. With 10 to the left and 13 above, the prediction is 11; a
  // sample of 12 gives -1, stored as 0xFF, and 11 - 255 modulo 256 is 12 again.
  return uint8_t((prediction - get(x, y)) & 0xFF);
}

struct QntFileBytes : LeBytesOf<QntFileBytes> {};

}  // namespace

std::vector<uint8_t> QntColourResiduals(const QntSamples& picture) {
  if (picture.bgr.empty()) return {};
  const int32_t w2 = QntPadded(picture.width);
  const int32_t h2 = QntPadded(picture.height);
  std::vector<uint8_t> out;
  for (int channel = 0; channel < 3; ++channel) {
    auto get = [&](int32_t x, int32_t y) -> int {
      return picture.bgr[(size_t(y) * w2 + x) * 3 + channel];
    };
    // Each 2 x 2 block goes down its left column, then its right: (0,0), (0,1), (1,0), (1,1). The
    // padded sides are even, so no block is cut.
    for (int32_t by = 0; by < h2 / 2; ++by) {
      for (int32_t bx = 0; bx < w2 / 2; ++bx) {
        out.push_back(QntResidualAt(get, 2 * bx, 2 * by));
        out.push_back(QntResidualAt(get, 2 * bx, 2 * by + 1));
        out.push_back(QntResidualAt(get, 2 * bx + 1, 2 * by));
        out.push_back(QntResidualAt(get, 2 * bx + 1, 2 * by + 1));
      }
    }
  }
  return out;
}

std::vector<uint8_t> QntAlphaResiduals(const QntSamples& picture) {
  if (picture.alpha.empty()) return {};
  const int32_t w2 = QntPadded(picture.width);
  const int32_t h2 = QntPadded(picture.height);
  auto get = [&](int32_t x, int32_t y) -> int { return picture.alpha[size_t(y) * w2 + x]; };
  std::vector<uint8_t> out;
  for (int32_t y = 0; y < h2; ++y) {
    for (int32_t x = 0; x < w2; ++x) out.push_back(QntResidualAt(get, x, y));
  }
  return out;
}

std::vector<uint8_t> QntFile(const QntFields& f, const std::vector<uint8_t>& packedColour,
                             const std::vector<uint8_t>& packedAlpha) {
  QntFileBytes b;
  b.bytes = {'Q', 'N', 'T', f.fourthByte};
  b.I32(f.version);
  // Without this field the fixed fields end at byte 40, and version 0 gets 8 padding bytes. With
  // it they end at 44, and the default size of 68 takes 24.
  if (f.version != 0) b.I32(f.headerSize);
  b.I32(f.originX).I32(f.originY).I32(f.width).I32(f.height).I32(f.bitsPerPixel).I32(f.reserved);
  b.I32(f.colourSize.value_or(int32_t(packedColour.size())));
  b.I32(f.alphaSize.value_or(int32_t(packedAlpha.size())));
  // A header size beyond a few kilobytes is a lie under test: no padding is laid for it.
  const int32_t headerSize = f.version == 0 ? 48 : f.headerSize <= 4096 ? f.headerSize : 0;
  while (int64_t(b.bytes.size()) < headerSize) b.bytes.push_back(0xEE);
  // A header size below the bytes already written cuts nothing; the streams then start right after
  // the fields.
  b.bytes.insert(b.bytes.end(), packedColour.begin(), packedColour.end());
  b.bytes.insert(b.bytes.end(), packedAlpha.begin(), packedAlpha.end());
  return b.bytes;
}

std::vector<uint8_t> QntFileOf(QntFields fields, const QntSamples& picture) {
  // Width and height are overwritten, but a packed size set in `fields` still wins in QntFile.
  fields.width = picture.width;
  fields.height = picture.height;
  const std::vector<uint8_t> colour = QntColourResiduals(picture);
  const std::vector<uint8_t> alpha = QntAlphaResiduals(picture);
  // A missing plane stays an empty stream, which makes its default packed size 0.
  return QntFile(fields, colour.empty() ? colour : DeflateBest(colour),
                 alpha.empty() ? alpha : DeflateBest(alpha));
}

}  // namespace testsupport
