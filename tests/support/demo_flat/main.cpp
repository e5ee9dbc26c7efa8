// Writes the demo's flat archive: one flat animation, "title", for the title screen. A ring turns
// and breathes in the middle, a star crosses above it, sparks rise from the ring, and a script key
// at the last frame jumps back to the first, so the animation loops.
//
//   playhost-demo-flat OUTPUT.kpa
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/flat_writer.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/png_writer.h"

namespace {

// Builds the whole title animation in memory and saves it as the single entry of an archive.
// TitleFlat draws three PNG pictures through DemoPicture, fills the layers with computed keys, and
// joins header, timeline and library into one byte string, which main packs and writes. Layers,
// emitter and library entries are tied together by name strings alone, so a renamed entry must be
// renamed wherever it is used. The format version below goes into every versioned part, which
// keeps them in agreement.
constexpr int32_t kVersion = 11;
// Motion stretches with this count because keys are computed from f / kFrames; the star's
// ten-frame fade does not. At 30 fps, 90 frames last three seconds.
constexpr int32_t kFrames = 90;

// An RGBA picture from a function of the pixel centre's distance to the middle and its angle.
template <class Shade>
std::vector<uint8_t> DemoPicture(int32_t side, Shade shade) {
  testsupport::PngDesc png;
  png.width = side;
  png.height = side;
  png.colourType = 6;
  png.rows.resize(size_t(side) * side * 4);
  const float middle = float(side) / 2.0f;
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      // Sampling at pixel centres keeps the shape symmetric. Distance 1.0 is the middle of a side,
      // so corners go beyond it, up to nearly 1.41.
      const float dx = float(x) + 0.5f - middle, dy = float(y) + 0.5f - middle;
      uint8_t* p = &png.rows[(size_t(y) * side + x) * 4];
      shade(std::sqrt(dx * dx + dy * dy) / middle, std::atan2(dy, dx), p);
    }
  }
  return testsupport::PngFile(png);
}

testsupport::FlatLibraryEntry PictureEntry(const std::string& name,
                                           const std::vector<uint8_t>& png) {
  return {name, 2, testsupport::FlatPictureData(png, 0, kVersion)};
}

testsupport::FlatBytes TitleFlat() {
  const auto ring = DemoPicture(96, [](float r, float, uint8_t* p) {
    const bool on = r > 0.7f && r < 0.95f;
    p[0] = 250, p[1] = 200, p[2] = 80, p[3] = on ? 255 : 0;
  });
  const auto star = DemoPicture(32, [](float r, float a, uint8_t* p) {
    // The limit swings between 0.15 and 0.95 five times per turn, giving five points, the first at
    // angle 0.
    const float edge = 0.55f + 0.4f * std::cos(5.0f * a);
    p[0] = 255, p[1] = 255, p[2] = 200, p[3] = r < edge ? 255 : 0;
  });
  const auto spark = DemoPicture(8, [](float r, float, uint8_t* p) {
    // The test on r matters in the corners, where r reaches about 1.24: 1 - r would be negative,
    // and converting that to uint8_t is undefined.
    p[0] = 255, p[1] = 160, p[2] = 60, p[3] = uint8_t(r < 1.0f ? 255.0f * (1.0f - r) : 0.0f);
  });

  testsupport::FlatLayer ringLayer;
  ringLayer.name = "ring";
  ringLayer.source = "ring.png";
  ringLayer.frameCount = kFrames;
  testsupport::FlatLayer starLayer;
  starLayer.name = "star";
  starLayer.source = "star.png";
  starLayer.frameCount = kFrames;
  testsupport::FlatLayer sparkLayer;
  sparkLayer.name = "sparks";
  sparkLayer.source = "sparks";
  sparkLayer.frameCount = kFrames;
  for (int32_t f = 0; f < kFrames; ++f) {
    // t stops at 89/90 and never reaches 1, so the last frame does not repeat the first. The ring
    // steps 4 degrees a frame, ending at 356 before the jump to 0.
    const float t = float(f) / float(kFrames);
    testsupport::FlatGraphicKey key;
    key.posX = 512;
    key.posY = 384;
    key.originPosMode = 5;
    key.rotateZ = 360.0f * t;
    key.magX = key.magY = 1.0f + 0.15f * std::sin(6.2831853f * t);
    ringLayer.graphicKeys.push_back(key);
    // The emitter layer shares the ring's key, so both carry the same position, turn and
    // magnification.
    sparkLayer.graphicKeys.push_back(key);
    testsupport::FlatGraphicKey starKey;
    starKey.posX = 200.0f + 624.0f * t;
    starKey.posY = 250.0f - 60.0f * std::sin(3.14159265f * t);
    starKey.originPosMode = 5;
    starKey.rotateZ = -720.0f * t;
    // Alpha runs 0, 25, up to 225 at frame 9, then 255. Starting at 0 hides the star's leap from x
    // = 817 back to 200 when the loop restarts.
    starKey.alpha = f < 10 ? 25 * f : 255;
    starLayer.graphicKeys.push_back(starKey);
  }
  testsupport::FlatLayer script;
  script.name = "loop";
  script.kind = 5;
  script.frameCount = 1;
  testsupport::FlatScriptKey loop;
  loop.frame = kFrames - 1;
  loop.hasJump = true;
  loop.jumpFrame = 0;
  script.scriptKeys.push_back(loop);

  testsupport::FlatEmitter sparks;
  sparks.pictureName = "spark.png";
  sparks.shape = 0;
  sparks.particleCount = 90;
  sparks.life = 45;
  // Overall, x and y magnification: start, start range, end, end range.
  for (int i : {0, 4, 6, 8, 10}) sparks.mag[i] = 1.0f;
  // Index 2 is the overall end value, so a spark shrinks from 1.0 to 0.3 while its x and y factors
  // stay at 1.
  sparks.mag[2] = 0.3f;
  sparks.direction[1] = 1.0f;
  sparks.spread = 30.0f;
  sparks.speed = 1.5f;
  sparks.gravity = true;
  sparks.mass = 1.0f;
  sparks.fadeInFrames = 5;
  sparks.fadeOutFrames = 15;
  sparks.randomSeed = 2024;

  testsupport::FlatHeader header;
  header.fps = 30;
  header.viewWidth = 1024;
  header.viewHeight = 768;
  header.version = kVersion;
  const std::vector<testsupport::FlatLibraryEntry> library = {
      PictureEntry("ring.png", ring),
      PictureEntry("star.png", star),
      PictureEntry("spark.png", spark),
      {"sparks", 7, testsupport::FlatEmitterRecord(sparks, kVersion)}};
  // The first layer is the top one.
  const std::vector<testsupport::FlatLayer> layers = {script, starLayer, ringLayer, sparkLayer};
  return testsupport::FlatJoin(
      {testsupport::FlatHeaderChunk32(header),
       testsupport::FlatChunk("MTLC", testsupport::FlatTimeLinePayload(layers, kVersion)),
       testsupport::FlatLibraryChunk(library, false)});
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: playhost-demo-flat OUTPUT.kpa\n");
    return 2;
  }
  const testsupport::FlatBytes flat = TitleFlat();
  testsupport::KPAArchiveDesc archive;
  archive.entries.resize(1);
  archive.entries[0].name = "title";
  archive.entries[0].data.assign(flat.begin(), flat.end());
  const std::string kpa = testsupport::BuildKPA(archive);
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  out.write(kpa.data(), std::streamsize(kpa.size()));
  // Flushing here brings out buffered write errors while they can still be reported; a failed open
  // also ends up in this branch.
  if (!out.flush()) {
    std::fprintf(stderr, "playhost-demo-flat: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
