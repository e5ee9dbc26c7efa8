// playhost-demo-pictures: draws the demo game's pictures, encodes them with the engine's CG
// encoder and packs them into the demo's CG archive.
//
//   playhost-demo-pictures OUTPUT.kpa
//
// Everything is drawn here, from arithmetic alone: "bg" is a 1024 x 768 background (sky, sun,
// hills), "sprites" a 512 x 128 sheet of four 128 x 128 frames whose soft-edged shapes carry
// alpha.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "image/canvas_maker.h"
#include "image/encode_cg.h"
#include "tests/support/kpa_writer.h"

namespace {

uint8_t Clamp(double v) {
  return uint8_t(v < 0 ? 0 : v > 255 ? 255 : std::lround(v));
}

void Put(ISurface* s, int32_t x, int32_t y, double r, double g, double b, double a) {
  uint8_t* p = s->GetPixelAddress(x, y);
  p[0] = Clamp(r);
  p[1] = Clamp(g);
  p[2] = Clamp(b);
  p[3] = Clamp(a);
}

void DrawBackground(ISurface* s) {
  const int32_t w = s->GetWidth();
  const int32_t h = s->GetHeight();
  for (int32_t y = 0; y < h; ++y) {
    for (int32_t x = 0; x < w; ++x) {
      const double t = double(y) / h;
      // Sky from deep blue to a warm horizon.
      double r = 40 + 200 * t;
      double g = 70 + 120 * t;
      double b = 160 + 40 * (1 - t);
      // The sun, with a soft glow.
      const double sun = std::hypot(x - 760.0, y - 260.0);
      if (sun < 70) {
        r = 255, g = 236, b = 170;
      } else if (sun < 220) {
        const double k = (220 - sun) / 150 * 0.5;
        r += (255 - r) * k, g += (230 - g) * k, b += (170 - b) * k;
      }
      // Two rows of hills.
      const double far = 520 + 40 * std::sin(x / 90.0) + 20 * std::sin(x / 37.0);
      const double near = 600 + 55 * std::sin(x / 140.0 + 1.3) + 12 * std::sin(x / 23.0);
      if (y > near) {
        r = 40 + (y - near) * 0.1, g = 110 - (y - near) * 0.2, b = 50;
      } else if (y > far) {
        r = 80, g = 120, b = 120;
      }
      Put(s, x, y, r, g, b, 255);
    }
  }
}

// Frame i of the sheet: a disc, a ring, a diamond and a star, each with an antialiased edge.
void DrawSprites(ISurface* s) {
  for (int32_t frame = 0; frame < 4; ++frame) {
    for (int32_t y = 0; y < 128; ++y) {
      for (int32_t x = 0; x < 128; ++x) {
        const double dx = x - 63.5;
        const double dy = y - 63.5;
        const double d = std::hypot(dx, dy);
        double inside;  // signed distance to the edge, positive inside
        if (frame == 0) {
          inside = 56 - d;
        } else if (frame == 1) {
          inside = 12 - std::fabs(d - 44);
        } else if (frame == 2) {
          inside = (58 - (std::fabs(dx) + std::fabs(dy))) / std::sqrt(2.0);
        } else {
          const double angle = std::atan2(dy, dx);
          inside = 36 + 20 * std::cos(5 * angle) - d;
        }
        const double alpha = 255 * std::fmin(1.0, std::fmax(0.0, inside + 0.5));
        const double shade = 0.6 + 0.4 * (1 - y / 128.0);
        const double hue[4][3] = {{250, 90, 80}, {90, 200, 250}, {120, 230, 110}, {250, 220, 80}};
        Put(s, frame * 128 + x, y, hue[frame][0] * shade, hue[frame][1] * shade,
            hue[frame][2] * shade, alpha);
      }
    }
  }
}

bool Encode(IEncodeCG* encoder, ISurface* surface, std::string* out) {
  IMemory* file = encoder->Encode(surface, 0);
  if (file == nullptr) return false;
  out->assign(reinterpret_cast<const char*>(file->GetData()), file->GetSize());
  file->Release();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: playhost-demo-pictures OUTPUT.kpa\n");
    return 2;
  }
  canvasmaker::CCanvasMaker maker;
  IEncodeCG* encoder = encodecg::CreateEncoder();
  ISurface* background = maker.CreatePixelSurface(1024, 768, 32);
  ISurface* sprites = maker.CreateSurface(512, 128, 32);
  testsupport::KPAArchiveDesc archive;
  bool ok = encoder != nullptr && background != nullptr && sprites != nullptr;
  if (ok) {
    DrawBackground(background);
    DrawSprites(sprites);
    archive.entries.resize(2);
    archive.entries[0].name = "bg.qnt";
    archive.entries[1].name = "sprites.qnt";
    ok = Encode(encoder, background, &archive.entries[0].data) &&
         Encode(encoder, sprites, &archive.entries[1].data);
  }
  if (background != nullptr) background->Release();
  if (sprites != nullptr) sprites->Release();
  if (encoder != nullptr) encoder->Release();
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
