// playhost-demo-pictures: draws the demo game's pictures, encodes them with the engine's CG
// encoder and packs them into the demo's CG archive.
//
//   playhost-demo-pictures OUTPUT.kpa
//
// Everything is drawn from arithmetic alone (demo_pictures.h): "bg" is a 1024 x 768 background
// (sky, sun, hills), the title picture; "sprites" a 512 x 128 sheet of four 128 x 128 frames whose
// soft-edged shapes carry alpha; "digit0" to "digit9" the 24 x 32 digits of the seconds counter;
// "gauge" a 320 x 20 bar; "panel" the 512 x 256 pane of the second screen.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "image/canvas_maker.h"
#include "image/encode_cg.h"
#include "tests/support/demo_pictures/demo_pictures.h"
#include "tests/support/kpa_writer.h"

namespace {

using PixelFunction = std::function<demopictures::Rgba(int32_t, int32_t)>;

struct Picture {
  std::string name;
  int32_t width;
  int32_t height;
  bool alpha;
  PixelFunction pixel;
};

// Draws one picture and encodes it as the archive entry "<name>.qnt".
bool DrawAndEncode(canvasmaker::CCanvasMaker& maker, IEncodeCG* encoder, const Picture& picture,
                   testsupport::KPAEntryDesc* entry) {
  const auto s =
      common::AdoptRef(picture.alpha ? maker.CreateSurface(picture.width, picture.height, 32)
                                     : maker.CreatePixelSurface(picture.width, picture.height, 32));
  if (s == nullptr) return false;
  for (int32_t y = 0; y < picture.height; ++y) {
    for (int32_t x = 0; x < picture.width; ++x) {
      const demopictures::Rgba c = picture.pixel(x, y);
      uint8_t* p = s->GetPixelAddress(x, y);
      p[0] = c.r;
      p[1] = c.g;
      p[2] = c.b;
      p[3] = c.a;
    }
  }
  const auto file = common::AdoptRef(encoder->Encode(s.get(), 0));
  if (file == nullptr) return false;
  entry->name = picture.name + ".qnt";
  entry->data.assign(reinterpret_cast<const char*>(file->GetData()), file->GetSize());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: playhost-demo-pictures OUTPUT.kpa\n");
    return 2;
  }
  namespace dp = demopictures;
  std::vector<Picture> pictures = {
      {"bg", dp::kBackgroundWidth, dp::kBackgroundHeight, false, dp::BackgroundPixel},
      {"sprites", 4 * dp::kSpriteFrameSide, dp::kSpriteFrameSide, true, dp::SpritePixel},
      {"gauge", dp::kGaugeWidth, dp::kGaugeHeight, false, dp::GaugePixel},
      {"panel", dp::kPanelWidth, dp::kPanelHeight, true, dp::PanelPixel},
  };
  for (int32_t digit = 0; digit <= 9; ++digit) {
    pictures.push_back({"digit" + std::to_string(digit), dp::kDigitWidth, dp::kDigitHeight, true,
                        [digit](int32_t x, int32_t y) { return dp::DigitPixel(digit, x, y); }});
  }
  canvasmaker::CCanvasMaker maker;
  const auto encoder = common::AdoptRef(encodecg::CreateEncoder());
  testsupport::KPAArchiveDesc archive;
  archive.entries.resize(pictures.size());
  bool ok = encoder != nullptr;
  for (size_t i = 0; ok && i < pictures.size(); ++i) {
    ok = DrawAndEncode(maker, encoder.get(), pictures[i], &archive.entries[i]);
  }
  if (!ok) {
    std::fprintf(stderr, "playhost-demo-pictures: the pictures could not be encoded\n");
    return 1;
  }
  const std::string kpa = testsupport::BuildKPA(archive);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(kpa.data(), std::streamsize(kpa.size()));
  if (!out.flush()) {
    std::fprintf(stderr, "playhost-demo-pictures: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
