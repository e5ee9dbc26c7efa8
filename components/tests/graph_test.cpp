// Graph's 35 operations against the scalar references of tests/support/pixel_reference.h: every
// operation on the table path over a table of blocks (odd widths, 1-pixel rows, offsets that move
// the source's alignment), the vector path of Blend and AlphaBlend exactly and within the
// tolerance of the tables, the 16-bit Copy, the edge values, and the sizes that do nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <random>
#include <utility>
#include <vector>

#include "components/common/blend_rows.h"
#include "components/graph/graph_interfaces.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/notice_capture.h"
#include "tests/support/pixel_reference.h"

namespace {

using canvasmakerdll::ICanvasMaker;
using canvasmakerdll::ISurface;
using graphdll::IPixelOps;
using testsupport::AddRef;
using testsupport::BlendRef;
using testsupport::CopyOut;
using testsupport::MulRef;
using testsupport::Picture;
using testsupport::ScreenRef;
using testsupport::SurfacePtr;

struct Block {
  int32_t w, h, dx, dy, sx, sy;
};
const Block kBlocks[] = {
    {1, 1, 0, 0, 0, 0}, {1, 5, 2, 1, 3, 0}, {7, 3, 1, 2, 0, 1},  {13, 2, 0, 0, 1, 1},
    {4, 1, 3, 0, 2, 0}, {5, 7, 0, 3, 2, 3}, {33, 4, 2, 1, 3, 2}, {6, 2, 1, 1, 1, 0},
};

struct Params {
  int32_t rate, bright, r, g, b, threshold;
};
const Params kParams[] = {
    {0, 255, 255, 0, 0, 0}, {1, 0, 0, 255, 0, 255},         {128, 128, 12, 200, 99, 128},
    {254, 1, 0, 0, 255, 1}, {255, 200, 255, 255, 255, 240}, {77, 254, 3, 4, 5, 17},
};

// What one case works on: destination D, source S (24-bit with alpha), mask M (alpha only).
struct Args {
  ISurface *d, *s, *m;
  Block b;
  Params p;
};
struct Pics {
  Picture d, s, m;
};

// The tile and stretch rectangles each case derives from its block and parameters.
int32_t TileW(const Args& a) {
  return a.b.w / 2 + 1;
}
int32_t TileH(const Args& a) {
  return a.b.h / 2 + 1;
}
int32_t PhaseX(const Args& a) {
  return a.p.rate - 100;
}
int32_t PhaseY(const Args& a) {
  return a.p.bright - 50;
}
float StretchX(const Args& a) {
  return float(a.b.sx) + 0.25f;
}
float StretchY(const Args& a) {
  return float(a.b.sy) + 0.5f;
}
float StretchW(const Args& a) {
  return float(a.b.w) * 1.5f;
}
float StretchH(const Args& a) {
  return float(a.b.h) * 0.75f + 0.3f;
}

// f(D pixel, S pixel, S alpha, D alpha, x, y) over the block.
template <class F>
void EachPixel(Pics& pics, const Args& a, F f) {
  for (int32_t y = 0; y < a.b.h; ++y) {
    for (int32_t x = 0; x < a.b.w; ++x) {
      f(pics.d.P(a.b.dx + x, a.b.dy + y), pics.s.P(a.b.sx + x, a.b.sy + y),
        pics.s.A(a.b.sx + x, a.b.sy + y), pics.d.A(a.b.dx + x, a.b.dy + y), x, y);
    }
  }
}

int ColourByte(const Params& p, int c) {
  return c == 0 ? p.b : c == 1 ? p.g : p.r;
}

// AlphaBlend's rule by the formulas: 0 leaves D, 255 copies S.
void AlphaRef(uint8_t* d, const int s[3], int a) {
  if (a == 0) return;
  for (int c = 0; c < 3; ++c) d[c] = uint8_t(a == 255 ? s[c] : BlendRef(s[c], d[c], a));
}

// The stretch walk by the formulas: f(D x, D y, S x, S y).
template <class F>
void StretchRef(const Args& a, F f) {
  const int32_t stepX = testsupport::FixedRef(StretchW(a) / float(a.b.w));
  const int32_t stepY = testsupport::FixedRef(StretchH(a) / float(a.b.h));
  for (int32_t i = 0; i < a.b.h; ++i) {
    const int32_t y = testsupport::FixedRef(StretchY(a)) + i * stepY;
    for (int32_t j = 0; j < a.b.w; ++j) {
      const int32_t x = testsupport::FixedRef(StretchX(a)) + j * stepX;
      f(a.b.dx + j, a.b.dy + i, x >> 16, y >> 16);
    }
  }
}

// The tile walk: destination (x, y) shows the tile's pixel at the phase-moved place.
template <class F>
void TileRef(const Args& a, F f) {
  const int32_t tw = TileW(a), th = TileH(a);
  for (int32_t i = 0; i < a.b.h; ++i) {
    const int32_t row = ((PhaseY(a) + i) % th + th) % th;
    for (int32_t j = 0; j < a.b.w; ++j) {
      const int32_t column = ((PhaseX(a) % tw + tw) % tw + j) % tw;
      f(a.b.dx + j, a.b.dy + i, a.b.sx + column, a.b.sy + row);
    }
  }
}

struct OpRow {
  const char* name;
  void (*call)(IPixelOps*, const Args&);
  void (*ref)(Pics&, const Args&);
};

#define ARGS_DS a.d, a.b.dx, a.b.dy, a.s, a.b.sx, a.b.sy, a.b.w, a.b.h
#define ARGS_D a.d, a.b.dx, a.b.dy, a.b.w, a.b.h

const OpRow kOps[] = {
    {"Copy", [](IPixelOps* o, const Args& a) { o->Copy(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t* d, uint8_t* s, uint8_t&, uint8_t&, int, int) {
         std::memcpy(d, s, 3);
       });
     }},
    {"CopyAlpha", [](IPixelOps* o, const Args& a) { o->CopyAlpha(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t*, uint8_t*, uint8_t& sa, uint8_t& da, int, int) { da = sa; });
     }},
    {"CopyBright", [](IPixelOps* o, const Args& a) { o->CopyBright(ARGS_DS, a.p.bright); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t* s, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(MulRef(a.p.bright, s[c]));
       });
     }},
    {"Blend", [](IPixelOps* o, const Args& a) { o->Blend(ARGS_DS, a.p.rate); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t* s, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(BlendRef(s[c], d[c], a.p.rate));
       });
     }},
    {"BlendBright",
     [](IPixelOps* o, const Args& a) { o->BlendBright(ARGS_DS, a.p.rate, a.p.bright); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t* s, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c)
           d[c] = uint8_t(BlendRef(MulRef(a.p.bright, s[c]), d[c], a.p.rate));
       });
     }},
    {"AddCopy", [](IPixelOps* o, const Args& a) { o->AddCopy(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t* d, uint8_t* s, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(AddRef(d[c] + s[c]));
       });
     }},
    {"AlphaBlend", [](IPixelOps* o, const Args& a) { o->AlphaBlend(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t* d, uint8_t* s, uint8_t& sa, uint8_t&, int, int) {
         const int src[3] = {s[0], s[1], s[2]};
         AlphaRef(d, src, sa);
       });
     }},
    {"AlphaAdd", [](IPixelOps* o, const Args& a) { o->AlphaAdd(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t* d, uint8_t* s, uint8_t& sa, uint8_t&, int, int) {
         if (sa == 0) return;
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(std::min(d[c] + MulRef(sa, s[c]), 255));
       });
     }},
    {"ColourThroughAlpha",
     [](IPixelOps* o, const Args& a) { o->ColourThroughAlpha(ARGS_DS, a.p.r, a.p.g, a.p.b); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t*, uint8_t& sa, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(BlendRef(ColourByte(a.p, c), d[c], sa));
       });
     }},
    {"BlendColourThroughAlpha",
     [](IPixelOps* o, const Args& a) {
       o->BlendColourThroughAlpha(ARGS_DS, a.p.r, a.p.g, a.p.b, a.p.rate);
     },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t*, uint8_t& sa, uint8_t&, int, int) {
         const int k = MulRef(a.p.rate, sa);
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(BlendRef(ColourByte(a.p, c), d[c], k));
       });
     }},
    {"AlphaBlendRate", [](IPixelOps* o, const Args& a) { o->AlphaBlendRate(ARGS_DS, a.p.rate); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t* s, uint8_t& sa, uint8_t&, int, int) {
         const int src[3] = {s[0], s[1], s[2]};
         AlphaRef(d, src, MulRef(a.p.rate, sa));
       });
     }},
    {"AlphaBlendBright",
     [](IPixelOps* o, const Args& a) { o->AlphaBlendBright(ARGS_DS, a.p.bright); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t* s, uint8_t& sa, uint8_t&, int, int) {
         const int src[3] = {MulRef(a.p.bright, s[0]), MulRef(a.p.bright, s[1]),
                             MulRef(a.p.bright, s[2])};
         AlphaRef(d, src, sa);
       });
     }},
    {"AlphaBlendRateBright",
     [](IPixelOps* o, const Args& a) { o->AlphaBlendRateBright(ARGS_DS, a.p.rate, a.p.bright); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t* s, uint8_t& sa, uint8_t&, int, int) {
         const int src[3] = {MulRef(a.p.bright, s[0]), MulRef(a.p.bright, s[1]),
                             MulRef(a.p.bright, s[2])};
         AlphaRef(d, src, MulRef(a.p.rate, sa));
       });
     }},
    {"WipeFill",
     [](IPixelOps* o, const Args& a) {
       o->WipeFill(ARGS_D, a.m, a.b.sx, a.b.sy, a.p.r, a.p.g, a.p.b, a.p.threshold);
     },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t*, uint8_t&, uint8_t&, int x, int y) {
         const int m = p.m.A(a.b.sx + x, a.b.sy + y), t = a.p.threshold;
         for (int c = 0; c < 3; ++c) {
           if (m < t) {
             d[c] = uint8_t(ColourByte(a.p, c));
           } else if (m < t + 16) {
             d[c] = uint8_t(
                 BlendRef(ColourByte(a.p, c), d[c], testsupport::EdgeWeightRef(t + 16 - m)));
           }
         }
       });
     }},
    {"Screen", [](IPixelOps* o, const Args& a) { o->Screen(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t* d, uint8_t* s, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(ScreenRef(d[c], s[c]));
       });
     }},
    {"Multiply", [](IPixelOps* o, const Args& a) { o->Multiply(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t* d, uint8_t* s, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(MulRef(d[c], s[c]));
       });
     }},
    {"ScreenBright", [](IPixelOps* o, const Args& a) { o->ScreenBright(ARGS_DS, a.p.bright); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t* s, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(ScreenRef(d[c], MulRef(a.p.bright, s[c])));
       });
     }},
    {"Fill", [](IPixelOps* o, const Args& a) { o->Fill(ARGS_D, a.p.r, a.p.g, a.p.b); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t*, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(ColourByte(a.p, c));
       });
     }},
    {"FillAlpha", [](IPixelOps* o, const Args& a) { o->FillAlpha(ARGS_D, 0x300 + a.p.rate); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t*, uint8_t*, uint8_t&, uint8_t& da, int, int) {
         da = uint8_t(a.p.rate);
       });
     }},
    {"BlendFill",
     [](IPixelOps* o, const Args& a) { o->BlendFill(ARGS_D, a.p.r, a.p.g, a.p.b, a.p.rate); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t*, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(BlendRef(ColourByte(a.p, c), d[c], a.p.rate));
       });
     }},
    {"BrightenByAlpha", [](IPixelOps* o, const Args& a) { o->BrightenByAlpha(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t* d, uint8_t*, uint8_t& sa, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(AddRef(d[c] + sa));
       });
     }},
    {"ScreenAlpha", [](IPixelOps* o, const Args& a) { o->ScreenAlpha(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t*, uint8_t*, uint8_t& sa, uint8_t& da, int, int) {
         da = uint8_t(ScreenRef(da, sa));
       });
     }},
    {"AddAlpha", [](IPixelOps* o, const Args& a) { o->AddAlpha(ARGS_DS); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [](uint8_t*, uint8_t*, uint8_t& sa, uint8_t& da, int, int) {
         da = uint8_t(AddRef(da + sa));
       });
     }},
    {"Dim", [](IPixelOps* o, const Args& a) { o->Dim(ARGS_D, a.p.bright); },
     [](Pics& p, const Args& a) {
       EachPixel(p, a, [&](uint8_t* d, uint8_t*, uint8_t&, uint8_t&, int, int) {
         for (int c = 0; c < 3; ++c) d[c] = uint8_t(MulRef(a.p.bright, d[c]));
       });
     }},
    {"TileCopy",
     [](IPixelOps* o, const Args& a) {
       o->TileCopy(ARGS_D, a.s, a.b.sx, a.b.sy, TileW(a), TileH(a), PhaseX(a), PhaseY(a));
     },
     [](Pics& p, const Args& a) {
       TileRef(a, [&](int dx, int dy, int sx, int sy) {
         std::memcpy(p.d.P(dx, dy), p.s.P(sx, sy), 3);
       });
     }},
    {"TileBlend",
     [](IPixelOps* o, const Args& a) {
       o->TileBlend(ARGS_D, a.s, a.b.sx, a.b.sy, TileW(a), TileH(a), PhaseX(a), PhaseY(a),
                    a.p.rate);
     },
     [](Pics& p, const Args& a) {
       TileRef(a, [&](int dx, int dy, int sx, int sy) {
         for (int c = 0; c < 3; ++c)
           p.d.P(dx, dy)[c] = uint8_t(BlendRef(p.s.P(sx, sy)[c], p.d.P(dx, dy)[c], a.p.rate));
       });
     }},
    {"StretchCopy",
     [](IPixelOps* o, const Args& a) {
       o->StretchCopy(ARGS_D, a.s, StretchX(a), StretchY(a), StretchW(a), StretchH(a));
     },
     [](Pics& p, const Args& a) {
       StretchRef(a, [&](int dx, int dy, int sx, int sy) {
         std::memcpy(p.d.P(dx, dy), p.s.P(sx, sy), 3);
       });
     }},
    {"StretchBlend",
     [](IPixelOps* o, const Args& a) {
       o->StretchBlend(ARGS_D, a.s, StretchX(a), StretchY(a), StretchW(a), StretchH(a), a.p.rate);
     },
     [](Pics& p, const Args& a) {
       StretchRef(a, [&](int dx, int dy, int sx, int sy) {
         for (int c = 0; c < 3; ++c)
           p.d.P(dx, dy)[c] = uint8_t(BlendRef(p.s.P(sx, sy)[c], p.d.P(dx, dy)[c], a.p.rate));
       });
     }},
    {"StretchAlphaBlend",
     [](IPixelOps* o, const Args& a) {
       o->StretchAlphaBlend(ARGS_D, a.s, StretchX(a), StretchY(a), StretchW(a), StretchH(a));
     },
     [](Pics& p, const Args& a) {
       StretchRef(a, [&](int dx, int dy, int sx, int sy) {
         const int k = p.s.A(sx, sy);
         for (int c = 0; c < 3; ++c)
           p.d.P(dx, dy)[c] = uint8_t(BlendRef(p.s.P(sx, sy)[c], p.d.P(dx, dy)[c], k));
       });
     }},
    {"StretchCopyAlpha",
     [](IPixelOps* o, const Args& a) {
       o->StretchCopyAlpha(ARGS_D, a.s, StretchX(a), StretchY(a), StretchW(a), StretchH(a));
     },
     [](Pics& p, const Args& a) {
       StretchRef(a, [&](int dx, int dy, int sx, int sy) { p.d.A(dx, dy) = p.s.A(sx, sy); });
     }},
};

class GraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvas_.loaded());
    ASSERT_TRUE(graph_.loaded());
    maker_ = canvas_.Get<ICanvasMaker>(canvasmakerdll::kCanvasMakerId);
    ops_ = graph_.Get<IPixelOps>(graphdll::kGraphId);
    ASSERT_NE(ops_, nullptr);
    ASSERT_TRUE(ops_->Init());
  }

  // Surfaces for a block: D with room around it, S large enough for the stretches, M alpha only.
  struct Set {
    SurfacePtr d, s, m;
  };
  Set MakeSet(const Block& b, int32_t sourceBits = 24) {
    Set set;
    set.d = testsupport::RandomSurface(maker_, b.dx + b.w + 2, b.dy + b.h + 1, 24, random_);
    set.s = testsupport::RandomSurface(maker_, b.sx + 2 * b.w + 3, b.sy + 2 * b.h + 3, sourceBits,
                                       random_);
    set.m.reset(maker_->CreateAlphaSurface(b.sx + b.w + 1, b.sy + b.h + 1));
    testsupport::FillRandom(set.m.get(), random_, false);
    return set;
  }

  // Runs one operation over every block and parameter set and compares with its reference.
  void CheckOp(const OpRow& op) {
    for (const Block& b : kBlocks) {
      for (const Params& p : kParams) {
        SCOPED_TRACE(::testing::Message() << op.name << " block " << b.w << "x" << b.h << " at ("
                                          << b.dx << "," << b.dy << ") from (" << b.sx << ","
                                          << b.sy << ") rate " << p.rate << " bright " << p.bright);
        Set set = MakeSet(b);
        const Args args{set.d.get(), set.s.get(), set.m.get(), b, p};
        Pics expected{CopyOut(set.d.get()), CopyOut(set.s.get()), CopyOut(set.m.get())};
        op.ref(expected, args);
        op.call(ops_, args);
        const Picture got = CopyOut(set.d.get());
        ASSERT_TRUE(got == expected.d) << testsupport::FirstDifference(got, expected.d);
        // The sources are never written.
        ASSERT_TRUE(CopyOut(set.s.get()) == expected.s);
      }
    }
  }

  testsupport::LoadedComponent canvas_{"CanvasMaker"};
  testsupport::LoadedComponent graph_{"Graph"};
  ICanvasMaker* maker_ = nullptr;
  IPixelOps* ops_ = nullptr;
  std::mt19937 random_{20261219};
};

TEST_F(GraphTest, EveryOperationOnTheTablePathEqualsItsReference) {
  ops_->SetUseMmx(false);
  for (const OpRow& op : kOps) CheckOp(op);
}

TEST_F(GraphTest, OperationsWithoutAVectorPathAreTheSameWithMmxOn) {
  ops_->SetUseMmx(true);
  for (const OpRow& op : kOps) {
    if (std::string(op.name) == "Blend" || std::string(op.name) == "AlphaBlend") continue;
    CheckOp(op);
  }
}

// The vector contract for one row: head pixels (source address mod 4) and the tail by the table,
// groups of 4 by the vector formula; AlphaBlend skips or copies a group whose alphas are all 0 or
// all 255.
void VectorRowRef(uint8_t* d, const uint8_t* s, const uint8_t* alpha, int32_t w, int32_t rate,
                  uintptr_t sourceAddress) {
  const int32_t head = std::min<int32_t>(int32_t(sourceAddress % 4), w);
  const int32_t groups = (w - head) / 4;
  auto table = [&](int32_t x) {
    const int k = alpha != nullptr ? alpha[x] : rate;
    if (alpha != nullptr && (k == 0 || k == 255)) {
      if (k == 255) std::memcpy(d + 3 * x, s + 3 * x, 3);
      return;
    }
    for (int c = 0; c < 3; ++c) d[3 * x + c] = uint8_t(BlendRef(s[3 * x + c], d[3 * x + c], k));
  };
  for (int32_t x = 0; x < head; ++x) table(x);
  for (int32_t g = 0; g < groups; ++g) {
    const int32_t x0 = head + 4 * g;
    if (alpha != nullptr) {
      const bool allZero = !alpha[x0] && !alpha[x0 + 1] && !alpha[x0 + 2] && !alpha[x0 + 3];
      const bool allFull =
          alpha[x0] == 255 && alpha[x0 + 1] == 255 && alpha[x0 + 2] == 255 && alpha[x0 + 3] == 255;
      if (allZero) continue;
      if (allFull) {
        std::memcpy(d + 3 * x0, s + 3 * x0, 12);
        continue;
      }
    }
    for (int32_t x = x0; x < x0 + 4; ++x) {
      const int k = alpha != nullptr ? alpha[x] : rate;
      for (int c = 0; c < 3; ++c)
        d[3 * x + c] = uint8_t(testsupport::VectorBlendRef(s[3 * x + c], d[3 * x + c], k));
    }
  }
  for (int32_t x = head + 4 * groups; x < w; ++x) table(x);
}

// Checks Blend (alpha false) or AlphaBlend (alpha true) of `ops` on the vector path: exactly the
// vector contract, and each byte equal to the table's or up to 2 lower.
void CheckVectorPath(pixelopssimd::IPixelOpsTable* ops, ICanvasMaker* maker, std::mt19937& random,
                     bool alpha) {
  const Block blocks[] = {{4, 1, 0, 0, 0, 0},  {5, 3, 1, 0, 1, 1},  {13, 2, 2, 1, 2, 0},
                          {19, 3, 0, 2, 3, 1}, {64, 2, 1, 1, 0, 0}, {37, 5, 3, 0, 1, 2}};
  for (const Block& b : blocks) {
    for (int32_t rate : {1, 77, 128, 200, 254}) {
      SCOPED_TRACE(::testing::Message() << (alpha ? "AlphaBlend " : "Blend ") << b.w << "x" << b.h
                                        << " from (" << b.sx << "," << b.sy << ") rate " << rate);
      SurfacePtr d = testsupport::RandomSurface(maker, b.dx + b.w + 1, b.dy + b.h, 24, random);
      SurfacePtr s = testsupport::RandomSurface(maker, b.sx + b.w + 2, b.sy + b.h, 24, random);
      Picture before = CopyOut(d.get());
      Picture expected = before, table = before;
      Picture source = CopyOut(s.get());
      for (int32_t y = 0; y < b.h; ++y) {
        const uint8_t* sp = source.P(b.sx, b.sy + y);
        const uint8_t* ap = alpha ? &source.A(b.sx, b.sy + y) : nullptr;
        VectorRowRef(expected.P(b.dx, b.dy + y), sp, ap, b.w, rate,
                     reinterpret_cast<uintptr_t>(s->GetPixelAddress(b.sx, b.sy + y)));
        for (int32_t x = 0; x < b.w; ++x) {
          uint8_t* t = table.P(b.dx + x, b.dy + y);
          const int k = alpha ? ap[x] : rate;
          if (alpha && k == 0) continue;
          for (int c = 0; c < 3; ++c)
            t[c] = uint8_t(alpha && k == 255 ? sp[3 * x + c] : BlendRef(sp[3 * x + c], t[c], k));
        }
      }
      if (alpha) {
        ops->AlphaBlend(d.get(), b.dx, b.dy, s.get(), b.sx, b.sy, b.w, b.h);
      } else {
        ops->Blend(d.get(), b.dx, b.dy, s.get(), b.sx, b.sy, b.w, b.h, rate);
      }
      const Picture got = CopyOut(d.get());
      ASSERT_TRUE(got == expected) << testsupport::FirstDifference(got, expected);
      for (size_t i = 0; i < got.pixels.size(); ++i) {
        ASSERT_LE(got.pixels[i], table.pixels[i]) << i;
        ASSERT_GE(got.pixels[i] + 2, table.pixels[i]) << i;
      }
      if (alpha) break;  // the rate plays no part
    }
  }
}

TEST_F(GraphTest, BlendAndAlphaBlendOnTheVectorPathKeepTheVectorContract) {
  ops_->SetUseMmx(true);
  CheckVectorPath(ops_, maker_, random_, false);
  CheckVectorPath(ops_, maker_, random_, true);
}

// Wide rows go through the vector path many groups at a time: groups whose alphas are all 0 or
// all 255 anywhere in such a run (first, inside, last) keep their rule, at every head length, and
// a block blended onto itself shifted right reads what the groups before it wrote.
TEST_F(GraphTest, AlphaBlendOnWideRowsKeepsTheVectorContractForEveryGroup) {
  ops_->SetUseMmx(true);
  constexpr int32_t kWidth = 131;
  // Per row, the groups (counted from the row's first group) made all 0 or all 255.
  // The last rows have runs of four and more plain groups, each kind, and mixed.
  const std::vector<std::pair<int32_t, uint8_t>> plainGroups[] = {{},
                                                                  {{0, 0}},
                                                                  {{7, 255}},
                                                                  {{3, 0}, {12, 255}},
                                                                  {{8, 255}, {15, 0}, {31, 0}},
                                                                  {{23, 255}},
                                                                  {{8, 255},
                                                                   {9, 255},
                                                                   {10, 255},
                                                                   {11, 255},
                                                                   {12, 255},
                                                                   {13, 255},
                                                                   {14, 255},
                                                                   {15, 255},
                                                                   {20, 0},
                                                                   {21, 0},
                                                                   {22, 0},
                                                                   {23, 0}},
                                                                  {{0, 255},
                                                                   {1, 255},
                                                                   {2, 255},
                                                                   {3, 255},
                                                                   {4, 0},
                                                                   {5, 0},
                                                                   {6, 0},
                                                                   {7, 0},
                                                                   {8, 0},
                                                                   {9, 255},
                                                                   {10, 0},
                                                                   {11, 255}}};
  constexpr int32_t kRows = int32_t(std::size(plainGroups));
  for (int32_t sx = 0; sx < 4; ++sx) {
    SurfacePtr d = testsupport::RandomSurface(maker_, kWidth + 1, kRows, 24, random_);
    SurfacePtr s = testsupport::RandomSurface(maker_, kWidth + 5, kRows, 24, random_);
    for (int32_t y = 0; y < kRows; ++y) {
      uint8_t* alpha = s->GetAlphaAddress(0, y);
      // No alpha of 0 or 255 by chance, so only the chosen groups are plain.
      for (int32_t x = 0; x < kWidth + 5; ++x) alpha[x] = uint8_t(1 + alpha[x] % 254);
      const int32_t head = int32_t(reinterpret_cast<uintptr_t>(s->GetPixelAddress(sx, y)) % 4);
      for (const auto& [group, value] : plainGroups[y]) {
        std::memset(alpha + sx + head + 4 * group, value, 4);
      }
    }
    SCOPED_TRACE(::testing::Message() << "from x " << sx);
    Picture expected = CopyOut(d.get());
    Picture source = CopyOut(s.get());
    for (int32_t y = 0; y < kRows; ++y) {
      VectorRowRef(expected.P(1, y), source.P(sx, y), &source.A(sx, y), kWidth, 0,
                   reinterpret_cast<uintptr_t>(s->GetPixelAddress(sx, y)));
    }
    ops_->AlphaBlend(d.get(), 1, 0, s.get(), sx, 0, kWidth, kRows);
    const Picture got = CopyOut(d.get());
    ASSERT_TRUE(got == expected) << testsupport::FirstDifference(got, expected);

    // Onto itself, 5 pixels to the right: row by row, group after group, as the reference does.
    Picture self = source;
    for (int32_t y = 0; y < kRows; ++y) {
      VectorRowRef(self.P(sx + 5, y), self.P(sx, y), &self.A(sx, y), kWidth - 5, 0,
                   reinterpret_cast<uintptr_t>(s->GetPixelAddress(sx, y)));
    }
    ops_->AlphaBlend(s.get(), sx + 5, 0, s.get(), sx, 0, kWidth - 5, kRows);
    const Picture gotSelf = CopyOut(s.get());
    ASSERT_TRUE(gotSelf == self) << testsupport::FirstDifference(gotSelf, self);
  }
}

// Every kernel of AlphaBlend's vector path gives the bytes of the contract's scalar reference:
// each alpha 0 to 255 over a whole row (one weight for all pixels), beside random alphas (weights
// spread pixel by pixel) and in runs of four beside their complement (plain groups among mixed
// ones); each row length 1 to 40; each source start mod 4; three rows a block, the source rows
// starting one or two bytes further from a 4-byte boundary than the one above, or all alike.
TEST(AlphaBlendKernelTest, EveryKernelGivesTheScalarReferenceForEveryAlphaLengthAndStart) {
  namespace cc = componentcommon;
  cc::CByteTable mul;
  ASSERT_TRUE(mul.Allocate());
  cc::FillMulTable(mul);
  using Kernel = void (*)(const cc::RowBlock&, const cc::CByteTable&);
  std::vector<std::pair<const char*, Kernel>> kernels = {{"SSE2", &cc::detail::AlphaBlendRowsSse2}};
  if (cc::detail::HasAvx2()) kernels.emplace_back("AVX2", &cc::detail::AlphaBlendRowsAvx2);
  constexpr int32_t kMaxWidth = 40, kRows = 3;
  constexpr ptrdiff_t kDestStep = 3 * kMaxWidth + 6, kAlphaStep = kMaxWidth + 3;
  // A source step off a multiple of 4 moves each row's start a byte further off alignment (the
  // split into head and groups changes from row to row); a multiple of 4 keeps every row split
  // as the first.
  constexpr ptrdiff_t kSourceSteps[] = {3 * kMaxWidth + 1, 3 * kMaxWidth + 4, 3 * kMaxWidth + 6};
  std::mt19937 random(67);
  std::uniform_int_distribution<int> byte(0, 255);
  // Room for the rows plus the start offsets, 64-byte aligned so that an offset is the start's
  // distance from a 4-byte boundary.
  struct alignas(64) Plane {
    uint8_t bytes[kRows * kDestStep + 16];
  };
  std::vector<Plane> planes(3);
  for (const auto& [name, kernel] : kernels) {
    for (const ptrdiff_t sourceStep : kSourceSteps) {
      for (int32_t alpha = 0; alpha < 256; ++alpha) {
        for (int32_t pattern = 0; pattern < 3; ++pattern) {
          for (int32_t start = 0; start < 4; ++start) {
            uint8_t* s = planes[0].bytes + start;
            uint8_t* a = planes[1].bytes + (start + 1) % 3;
            uint8_t* d0 = planes[2].bytes + (3 * start + 2) % 5;
            for (auto& b : planes[0].bytes) b = uint8_t(byte(random));
            for (int32_t y = 0; y < kRows; ++y) {
              for (int32_t x = 0; x < kMaxWidth; ++x) {
                uint8_t& k = a[y * kAlphaStep + x];
                k = pattern == 0           ? uint8_t(alpha)
                    : pattern == 1         ? uint8_t(x % 2 == 0 ? alpha : byte(random))
                    : (x / 4 + y) % 2 == 0 ? uint8_t(alpha)
                                           : uint8_t(255 - alpha);
              }
            }
            std::vector<uint8_t> before(std::size(planes[2].bytes));
            for (auto& b : before) b = uint8_t(byte(random));
            for (int32_t w = 1; w <= kMaxWidth; ++w) {
              std::copy(before.begin(), before.end(), planes[2].bytes);
              std::vector<uint8_t> expected = before;
              uint8_t* e0 = expected.data() + (d0 - planes[2].bytes);
              for (int32_t y = 0; y < kRows; ++y) {
                const uint8_t* sr = s + y * sourceStep;
                VectorRowRef(e0 + y * kDestStep, sr, a + y * kAlphaStep, w, 0,
                             reinterpret_cast<uintptr_t>(sr));
              }
              kernel({d0, s, a, kDestStep, sourceStep, kAlphaStep, w, kRows}, mul);
              const bool same = std::equal(expected.begin(), expected.end(), planes[2].bytes);
              ASSERT_TRUE(same) << name << " source step " << sourceStep << " alpha " << alpha
                                << " pattern " << pattern << " start " << start << " width " << w;
            }
          }
        }
      }
    }
  }
}

// Short rows are copied as memmove copies them: every length 32 to 256 bytes, from each start
// mod 4, two rows apart, also onto the same bytes shifted by less than a row either way.
TEST(AlphaBlendKernelTest, ShortRowsAreCopiedAsMemmoveCopiesThem) {
  std::mt19937 random(68);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<uint8_t> before(1200);
  for (auto& b : before) b = uint8_t(byte(random));
  for (size_t bytes = 32; bytes <= 256; ++bytes) {
    for (ptrdiff_t start = 0; start < 4; ++start) {
      for (ptrdiff_t shift : {ptrdiff_t(400), ptrdiff_t(-7), ptrdiff_t(13), ptrdiff_t(31)}) {
        std::vector<uint8_t> got = before, expected = before;
        const ptrdiff_t from = 100 + start, to = from + shift, step = 260;
        for (int32_t y = 0; y < 2; ++y) {
          std::memmove(expected.data() + to + y * step, expected.data() + from + y * step, bytes);
        }
        componentcommon::CopyShortRows(got.data() + to, step, got.data() + from, step, bytes, 2);
        ASSERT_TRUE(got == expected) << bytes << " bytes from " << from << " to " << to;
      }
    }
  }
}

TEST_F(GraphTest, TheVectorPathsDocumentedDifferences) {
  ops_->SetUseMmx(true);
  // Rate 128 of S = 255 over D = 0: 128 by the tables, 127 by the vector formula.
  SurfacePtr d(maker_->CreateSurface(8, 1, 24)), s(maker_->CreateSurface(8, 1, 24));
  // A source row that starts on a 4-byte boundary has no head: all 8 pixels are groups.
  ASSERT_EQ(reinterpret_cast<uintptr_t>(s->GetPixelAddress(0, 0)) % 4, 0u);
  ops_->Fill(d.get(), 0, 0, 8, 1, 0, 0, 0);
  ops_->Fill(s.get(), 0, 0, 8, 1, 255, 255, 255);
  ops_->Blend(d.get(), 0, 0, s.get(), 0, 0, 8, 1, 128);
  EXPECT_EQ(d->GetPixelAddress(0, 0)[0], 127);
  ops_->SetUseMmx(false);
  ops_->Fill(d.get(), 0, 0, 8, 1, 0, 0, 0);
  ops_->Blend(d.get(), 0, 0, s.get(), 0, 0, 8, 1, 128);
  EXPECT_EQ(d->GetPixelAddress(0, 0)[0], 128);

  // Alpha 0 inside a mixed group darkens D to floor(D·255/256); a group all 0 leaves D.
  ops_->SetUseMmx(true);
  ops_->Fill(d.get(), 0, 0, 8, 1, 200, 200, 200);
  ops_->Fill(s.get(), 0, 0, 8, 1, 10, 10, 10);
  const uint8_t alphas[8] = {0, 128, 255, 0, 0, 0, 0, 0};
  std::memcpy(s->GetAlphaAddress(0, 0), alphas, 8);
  ops_->AlphaBlend(d.get(), 0, 0, s.get(), 0, 0, 8, 1);
  EXPECT_EQ(d->GetPixelAddress(0, 0)[0], 200 * 255 / 256);
  EXPECT_EQ(d->GetPixelAddress(2, 0)[0], 10 * 255 / 256);
  EXPECT_EQ(d->GetPixelAddress(4, 0)[0], 200);
}

TEST_F(GraphTest, ASixteenBitSourceIsWidenedByRepeatingItsTopBits) {
  SurfacePtr d(maker_->CreateSurface(4, 1, 24)), s(maker_->CreateSurface(4, 1, 16));
  const uint16_t values[4] = {0xFFFF, 0x001F, 0x0400, 0xF800};
  std::memcpy(s->GetPixelAddress(0, 0), values, 8);
  for (bool mmx : {false, true}) {
    ops_->SetUseMmx(mmx);
    ops_->Copy(d.get(), 0, 0, s.get(), 0, 0, 4, 1);
    const uint8_t* p = d->GetPixelAddress(0, 0);
    const uint8_t expected[12] = {255, 255, 255, 255, 0, 0, 0, 130, 0, 0, 0, 255};
    EXPECT_EQ(std::vector<uint8_t>(p, p + 12), std::vector<uint8_t>(expected, expected + 12));
  }
  // A 16-bit block of a random picture, against the formula.
  for (const Block& b : kBlocks) {
    Set set = MakeSet(b, 16);
    Picture expected = CopyOut(set.d.get());
    Picture source = CopyOut(set.s.get());
    for (int32_t y = 0; y < b.h; ++y) {
      for (int32_t x = 0; x < b.w; ++x) {
        const uint8_t* in = source.P(b.sx + x, b.sy + y);
        const int v = in[0] | in[1] << 8;
        const int b5 = v & 31, g6 = (v >> 5) & 63, r5 = v >> 11;
        uint8_t* out = expected.P(b.dx + x, b.dy + y);
        out[0] = uint8_t(b5 * 8 + b5 / 4), out[1] = uint8_t(g6 * 4 + g6 / 16),
        out[2] = uint8_t(r5 * 8 + r5 / 4);
      }
    }
    ops_->Copy(set.d.get(), b.dx, b.dy, set.s.get(), b.sx, b.sy, b.w, b.h);
    EXPECT_TRUE(CopyOut(set.d.get()) == expected) << b.w << "x" << b.h;
  }
}

TEST_F(GraphTest, EmptyBlocksChangeNothingAndStretchesToNothingDivideNothing) {
  const Args base{nullptr, nullptr, nullptr, {0, 0, 1, 1, 1, 1}, {128, 128, 1, 2, 3, 100}};
  for (bool mmx : {false, true}) {
    ops_->SetUseMmx(mmx);
    for (const auto& [w, h] :
         std::vector<std::pair<int32_t, int32_t>>{{0, 3}, {3, 0}, {0, 0}, {3, -2}, {-1, 3}}) {
      Set set = MakeSet({3, 3, 1, 1, 1, 1});
      Args a = base;
      a.d = set.d.get(), a.s = set.s.get(), a.m = set.m.get();
      a.b.w = w, a.b.h = h;
      const Picture before = CopyOut(set.d.get());
      for (const OpRow& op : kOps) {
        op.call(ops_, a);
        ASSERT_TRUE(CopyOut(set.d.get()) == before) << op.name << " " << w << "x" << h;
      }
    }
  }
  // A tile of no width or height has nothing to repeat.
  Set set = MakeSet({3, 3, 1, 1, 1, 1});
  const Picture before = CopyOut(set.d.get());
  ops_->TileCopy(set.d.get(), 0, 0, 3, 3, set.s.get(), 0, 0, 0, 2, 5, 5);
  ops_->TileBlend(set.d.get(), 0, 0, 3, 3, set.s.get(), 0, 0, 2, 0, 5, 5, 100);
  EXPECT_TRUE(CopyOut(set.d.get()) == before);
}

TEST_F(GraphTest, EdgeValuesOfTheTablesAndOperations) {
  ops_->SetUseMmx(false);
  SurfacePtr d(maker_->CreateSurface(5, 2, 24)), s(maker_->CreateSurface(5, 2, 24));
  auto one = [&](uint8_t dv, uint8_t sv, auto call) {
    d->GetPixelAddress(0, 0)[0] = dv;
    s->GetPixelAddress(0, 0)[0] = sv;
    call();
    return int(d->GetPixelAddress(0, 0)[0]);
  };
  auto copyBright = [&](int bright) {
    return [&, bright] { ops_->CopyBright(d.get(), 0, 0, s.get(), 0, 0, 1, 1, bright); };
  };
  auto screen = [&] { ops_->Screen(d.get(), 0, 0, s.get(), 0, 0, 1, 1); };
  auto addCopy = [&] { ops_->AddCopy(d.get(), 0, 0, s.get(), 0, 0, 1, 1); };
  EXPECT_EQ(one(0, 77, copyBright(255)), 77);    // mul[255][x] = x
  EXPECT_EQ(one(0, 255, copyBright(128)), 128);  // mul[128][255] = 128
  EXPECT_EQ(one(0, 255, copyBright(1)), 1);
  EXPECT_EQ(one(0, 254, copyBright(1)), 0);
  EXPECT_EQ(one(0, 90, copyBright(0)), 0);
  EXPECT_EQ(one(0, 90, screen), 90);       // screen[0][x] = x
  EXPECT_EQ(one(255, 90, screen), 255);    // screen[255][x] = 255
  EXPECT_EQ(one(200, 100, addCopy), 255);  // add[300] = 255

  // Blend: rate 0 leaves D, 255 and more copy exactly.
  testsupport::FillRandom(d.get(), random_);
  testsupport::FillRandom(s.get(), random_);
  const Picture before = CopyOut(d.get());
  ops_->Blend(d.get(), 0, 0, s.get(), 0, 0, 5, 2, 0);
  ops_->Blend(d.get(), 0, 0, s.get(), 0, 0, 5, 2, -3);
  EXPECT_TRUE(CopyOut(d.get()) == before);
  for (bool mmx : {false, true}) {
    ops_->SetUseMmx(mmx);
    ops_->Blend(d.get(), 0, 0, s.get(), 0, 0, 5, 2, mmx ? 255 : 1000);
    EXPECT_EQ(CopyOut(d.get()).pixels, CopyOut(s.get()).pixels);
  }

  // WipeFill: threshold 0 gives mask 0 the colour and blends 1 to 15 with weights 239 down to 15;
  // threshold 255 gives every pixel the colour.
  SurfacePtr wide(maker_->CreateSurface(20, 1, 24)), mask(maker_->CreateAlphaSurface(20, 1));
  for (int32_t x = 0; x < 20; ++x) mask->GetAlphaAddress(0, 0)[x] = uint8_t(x);
  ops_->Fill(wide.get(), 0, 0, 20, 1, 0, 0, 0);
  ops_->WipeFill(wide.get(), 0, 0, 20, 1, mask.get(), 0, 0, 255, 255, 255, 0);
  for (int32_t x = 0; x < 20; ++x) {
    const int expected = x == 0 ? 255 : x < 16 ? MulRef(255 - 16 * x, 255) : 0;
    EXPECT_EQ(wide->GetPixelAddress(x, 0)[0], expected) << x;
  }
  ops_->WipeFill(wide.get(), 0, 0, 20, 1, mask.get(), 0, 0, 9, 8, 7, 255);
  for (int32_t x = 0; x < 20; ++x) EXPECT_EQ(wide->GetPixelAddress(x, 0)[2], 9) << x;

  // StretchCopy with fw = w and fh = h at integral fx, fy is a plain copy of that rectangle.
  SurfacePtr big = testsupport::RandomSurface(maker_, 12, 9, 24, random_);
  SurfacePtr out(maker_->CreateSurface(5, 4, 24));
  ops_->StretchCopy(out.get(), 0, 0, 5, 4, big.get(), 3.0f, 2.0f, 5.0f, 4.0f);
  for (int32_t y = 0; y < 4; ++y)
    EXPECT_EQ(std::memcmp(out->GetPixelAddress(0, y), big->GetPixelAddress(3, 2 + y), 15), 0) << y;

  // A tile phase beyond the tile or below 0 gives the picture of the reduced phase.
  SurfacePtr a(maker_->CreateSurface(9, 5, 24)), b(maker_->CreateSurface(9, 5, 24));
  ops_->TileCopy(a.get(), 0, 0, 9, 5, big.get(), 1, 1, 4, 3, 2, 1);
  ops_->TileCopy(b.get(), 0, 0, 9, 5, big.get(), 1, 1, 4, 3, 2 + 4 * 5, 1 - 3 * 7);
  EXPECT_EQ(testsupport::PixelBytes(a.get()), testsupport::PixelBytes(b.get()));
}

// PixelOpsSimd on its own: Copy is the plain copy, Blend and AlphaBlend keep the vector
// contract, and the slots without SIMD code leave D as it was.
TEST_F(GraphTest, PixelOpsSimdCopiesExactlyAndBlendsByTheVectorContract) {
  testsupport::LoadedComponent simdModule("PixelOpsSimd");
  ASSERT_TRUE(simdModule.loaded());
  auto* simd = simdModule.Get<pixelopssimd::IPixelOpsTable>(pixelopssimd::kPixelOpsSimdId);
  ASSERT_NE(simd, nullptr);
  ASSERT_TRUE(simd->Init());
  // Rows that start on every alignment, short and long, against a plain copy.
  for (const Block& b : {Block{1, 1, 0, 0, 0, 0}, Block{6, 2, 1, 0, 0, 1}, Block{17, 3, 0, 1, 3, 0},
                         Block{64, 2, 5, 1, 1, 1}, Block{101, 3, 3, 0, 2, 2}}) {
    SCOPED_TRACE(::testing::Message() << "Copy " << b.w << "x" << b.h);
    Set set = MakeSet(b);
    Picture expected = CopyOut(set.d.get());
    Picture source = CopyOut(set.s.get());
    for (int32_t y = 0; y < b.h; ++y)
      std::memcpy(expected.P(b.dx, b.dy + y), source.P(b.sx, b.sy + y), size_t(b.w) * 3);
    simd->Copy(set.d.get(), b.dx, b.dy, set.s.get(), b.sx, b.sy, b.w, b.h);
    const Picture got = CopyOut(set.d.get());
    EXPECT_TRUE(got == expected) << testsupport::FirstDifference(got, expected);
  }
  CheckVectorPath(simd, maker_, random_, false);
  CheckVectorPath(simd, maker_, random_, true);

  Set set = MakeSet({4, 3, 1, 1, 1, 1});
  const Picture before = CopyOut(set.d.get());
  ISurface *d = set.d.get(), *s = set.s.get();
  simd->CopyAlpha(d, 0, 0, s, 0, 0, 4, 3);
  simd->CopyBright(d, 0, 0, s, 0, 0, 4, 3, 100);
  simd->AddCopy(d, 0, 0, s, 0, 0, 4, 3);
  simd->Screen(d, 0, 0, s, 0, 0, 4, 3);
  simd->Fill(d, 0, 0, 4, 3, 1, 2, 3);
  simd->FillAlpha(d, 0, 0, 4, 3, 9);
  simd->Dim(d, 0, 0, 4, 3, 10);
  simd->TileCopy(d, 0, 0, 4, 3, s, 0, 0, 2, 2, 0, 0);
  simd->StretchCopy(d, 0, 0, 4, 3, s, 0, 0, 4, 3);
  simd->StretchAlphaBlend(d, 0, 0, 4, 3, s, 0, 0, 4, 3);
  EXPECT_TRUE(CopyOut(d) == before);
  simd->SetUseMmx(false);
  EXPECT_EQ(simd->AddRef(), 1);
  EXPECT_EQ(simd->Release(), 0);
}

// The host's side of EnableSimd: it answers the SIMD option's ID with an option that says yes or
// no, and counts what it was asked.
class TestOption : public graphdll::ISimdOption {
 public:
  explicit TestOption(bool allowed) : allowed_(allowed) {}
  bool IsSimdAllowed() override {
    ++calls;
    return allowed_;
  }
  int calls = 0;

 private:
  bool allowed_;
};

class TestHost : public graphdll::IOptionHost {
 public:
  explicit TestHost(graphdll::ISimdOption* option) : option_(option) {}
  void* QueryOption(const componentcommon::ComponentId* id) override {
    ++queries;
    return componentcommon::SameId(*id, graphdll::kSimdOptionId) ? option_ : nullptr;
  }
  int queries = 0;

 private:
  graphdll::ISimdOption* option_;
};

// A stand-in PixelOpsSimd from build/bin/fake_simd_<mode>/.
std::string FakeSimdFolder(const char* mode) {
  return std::string(PLAYHOST_COMPONENT_DIR) + "/fake_simd_" + mode;
}

class GraphSimdTest : public GraphTest {
 protected:
  // True when Blend (and Copy, AlphaBlend) of a block wide enough went to the bound component: the
  // stand-in marks what it is handed with 0x42.
  bool BlendIsDelegated(int32_t w = 8, int32_t rate = 100) {
    SurfacePtr d(maker_->CreateSurface(w, 2, 24)), s(maker_->CreateSurface(w, 2, 24));
    ops_->Fill(d.get(), 0, 0, w, 2, 0, 0, 0);
    ops_->Fill(s.get(), 0, 0, w, 2, 10, 10, 10);
    ops_->Blend(d.get(), 0, 0, s.get(), 0, 0, w, 2, rate);
    return d->GetPixelAddress(0, 1)[0] == 0x42;
  }
};

TEST_F(GraphSimdTest, BindsTheLoadedComponentOnlyWhenTheHostAllowsIt) {
  testsupport::LoadedComponent fake("PixelOpsSimd", FakeSimdFolder("normal"));
  ASSERT_TRUE(fake.loaded());
  TestOption yes(true), no(false);
  TestHost allowing(&yes), refusing(&no), silent(nullptr);

  ops_->SetUseMmx(true);
  ops_->EnableSimd(&silent);
  EXPECT_EQ(silent.queries, 1);
  EXPECT_FALSE(BlendIsDelegated());
  ops_->EnableSimd(&refusing);
  EXPECT_EQ(no.calls, 1);
  EXPECT_FALSE(BlendIsDelegated());
  ops_->EnableSimd(nullptr);
  EXPECT_FALSE(BlendIsDelegated());
  // With MMX off the option is not even asked.
  ops_->SetUseMmx(false);
  ops_->EnableSimd(&allowing);
  EXPECT_EQ(yes.calls, 0);
  EXPECT_FALSE(BlendIsDelegated());

  ops_->SetUseMmx(true);
  ops_->EnableSimd(&allowing);
  EXPECT_EQ(yes.calls, 1);
  EXPECT_TRUE(BlendIsDelegated());
  // Graph keeps its own rules before handing over: narrow blocks, rate 0 and 16-bit sources stay.
  EXPECT_FALSE(BlendIsDelegated(3));
  EXPECT_FALSE(BlendIsDelegated(8, 0));
  EXPECT_TRUE(BlendIsDelegated(8, 255));  // a copy, delegated as Copy
  {
    SurfacePtr d(maker_->CreateSurface(6, 1, 24)), s(maker_->CreateSurface(6, 1, 24));
    SurfacePtr s16(maker_->CreateSurface(6, 1, 16));
    std::memset(s->GetPixelAddress(0, 0), 7, 18);
    std::memset(s16->GetPixelAddress(0, 0), 0, 12);
    ops_->Copy(d.get(), 0, 0, s.get(), 0, 0, 5, 1);
    EXPECT_EQ(d->GetPixelAddress(0, 0)[0], 7);
    ops_->Copy(d.get(), 0, 0, s.get(), 0, 0, 6, 1);
    EXPECT_EQ(d->GetPixelAddress(0, 0)[0], 0x42);
    ops_->Copy(d.get(), 0, 0, s16.get(), 0, 0, 6, 1);
    EXPECT_EQ(d->GetPixelAddress(0, 0)[0], 0);
    ops_->AlphaBlend(d.get(), 0, 0, s.get(), 0, 0, 3, 1);
    EXPECT_NE(d->GetPixelAddress(0, 0)[0], 0x42);
    ops_->AlphaBlend(d.get(), 0, 0, s.get(), 0, 0, 4, 1);
    EXPECT_EQ(d->GetPixelAddress(0, 0)[0], 0x42);
  }
  // SetUseMmx drops the binding either way, until the next EnableSimd.
  ops_->SetUseMmx(true);
  EXPECT_FALSE(BlendIsDelegated());
  ops_->EnableSimd(&allowing);
  EXPECT_TRUE(BlendIsDelegated());
  ops_->SetUseMmx(false);
  EXPECT_FALSE(BlendIsDelegated());
  // And all operations are back on the table formulas.
  CheckOp(kOps[3]);
  CheckOp(kOps[6]);
}

TEST_F(GraphSimdTest, WithoutTheComponentLoadedThePlainPathsStaySilently) {
  TestOption yes(true);
  TestHost allowing(&yes);
  ops_->SetUseMmx(true);
  testsupport::NoticeCapture notices;
  ops_->EnableSimd(&allowing);
  EXPECT_EQ(yes.calls, 1);
  EXPECT_TRUE(notices.Notices().empty());
  CheckVectorPath(ops_, maker_, random_, false);
  CheckVectorPath(ops_, maker_, random_, true);
}

TEST_F(GraphSimdTest, AFailedBindingShowsItsMessageAndLeavesThePlainPaths) {
  struct Case {
    const char* mode;
    std::vector<std::string> notices;
  };
  const Case cases[] = {
      {"no_export", {"CreateInterfaceの取得に失敗しました"}},
      {"null_interface", {"CreateInterfaceに失敗しました"}},
      {"init_fails", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    testsupport::LoadedComponent fake("PixelOpsSimd", FakeSimdFolder(c.mode));
    ASSERT_NE(fake.module(), nullptr);
    TestOption yes(true);
    TestHost allowing(&yes);
    ops_->SetUseMmx(true);
    testsupport::NoticeCapture notices;
    ops_->EnableSimd(&allowing);
    EXPECT_EQ(notices.Notices(), c.notices);
    EXPECT_FALSE(BlendIsDelegated());
  }
}

TEST_F(GraphSimdTest, TheRealComponentBoundGivesTheVectorResults) {
  testsupport::LoadedComponent simd("PixelOpsSimd");
  ASSERT_TRUE(simd.loaded());
  TestOption yes(true);
  TestHost allowing(&yes);
  ops_->SetUseMmx(true);
  ops_->EnableSimd(&allowing);
  CheckVectorPath(ops_, maker_, random_, false);
  CheckVectorPath(ops_, maker_, random_, true);
  CheckOp(kOps[0]);  // Copy
  ops_->SetUseMmx(false);
}

#ifndef NDEBUG
// The operations take the caller's blocks unchecked; a debug build stops on a block outside a
// surface, so that a caller's fault shows in its tests.
TEST_F(GraphTest, ADebugBuildStopsOnABlockOutsideASurface) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  SurfacePtr d(maker_->CreateSurface(4, 4, 24)), s(maker_->CreateSurface(4, 4, 24));
  EXPECT_DEATH(ops_->Fill(d.get(), 2, 2, 3, 1, 0, 0, 0), "");
  EXPECT_DEATH(ops_->Copy(d.get(), 0, 0, s.get(), 0, 1, 4, 4), "");
  EXPECT_DEATH(ops_->Blend(d.get(), -1, 0, s.get(), 0, 0, 2, 2, 100), "");
  SurfacePtr noAlpha(maker_->CreateSurfaceWithoutAlpha(4, 4, 24));
  EXPECT_DEATH(ops_->AlphaBlend(d.get(), 0, 0, noAlpha.get(), 0, 0, 2, 2), "");
}
#endif

}  // namespace
