// The CG store and the CG buffer exports in the test's process, over the real CanvasMaker, Graph
// and ImageReader: what each export makes (read back pixel by pixel), the cache's hits and
// evictions as the host's loader sees them, opaque rectangles, and the messages of the failures.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "legacy/classicstage/tests/stage_fixture.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"

namespace classicstagetest {
namespace {

using classicstage::GetCGCache;
using classicstage::OpaqueRect;

std::vector<std::string> DecodedNotices(testsupport::NoticeCapture& capture) {
  std::vector<std::string> texts;
  for (const std::string& t : capture.Notices()) texts.push_back(testsupport::DecodeNoticeText(t));
  return texts;
}

TEST_F(StageTest, ExportsBeforeInitDoNothingAndAnswerZero) {
  host_.AddPicture(3, QntPicture(4, 4, PlaceColour));
  testsupport::NoticeCapture notices;
  int16_t type = 77, width = 77, height = 77, bpp = 77, alpha = 77;
  CG_Create(1, 4, 3, 255, 0, 0, 128);
  CG_Copy(2, 3);
  CG_Reset(9);
  CG_QueryType(3, &type);
  CG_QuerySize(3, &width, &height);
  CG_QueryBpp(3, &bpp);
  CG_ExistAlphaMap(3, &alpha);
  EXPECT_EQ(std::vector<int16_t>({type, width, height, bpp, alpha}),
            std::vector<int16_t>({0, 0, 0, 0, 0}));
  EXPECT_TRUE(host_.loads.empty());
  EXPECT_TRUE(notices.Notices().empty());
  // After Init nothing of the earlier calls is there, and the same calls work.
  Init(&host_);
  CG_QueryType(1, &type);
  EXPECT_EQ(type, 0);
  CG_Copy(2, 3);
  CG_QueryType(2, &type);
  EXPECT_EQ(type, 2);
}

TEST_F(StageTest, AUserBufferWinsOverAHostPictureOfTheSameNumber) {
  Init(&host_);
  host_.AddPicture(7, QntPicture(6, 4, PlaceColour, [](int32_t, int32_t) { return 255; }));
  int16_t type = -1, width = 0, height = 0, bpp = 0, alpha = 0;
  CG_QueryType(7, &type);
  CG_QuerySize(7, &width, &height);
  CG_QueryBpp(7, &bpp);
  CG_ExistAlphaMap(7, &alpha);
  EXPECT_EQ(std::vector<int16_t>({type, width, height, bpp, alpha}),
            std::vector<int16_t>({1, 6, 4, 24, 1}));
  CG_Create(7, 4, 3, 255, 0, 0, 128);
  CG_QueryType(7, &type);
  CG_QuerySize(7, &width, &height);
  EXPECT_EQ(std::vector<int16_t>({type, width, height}), std::vector<int16_t>({2, 4, 3}));
  const HeldCG cg(7);
  ASSERT_NE(cg.surface, nullptr);
  EXPECT_EQ(cg.rect, (OpaqueRect{0, 0, 4, 3}));
  for (int32_t y = 0; y < 3; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      EXPECT_EQ(PixelAt(cg.surface, x, y), (Bgr{0, 0, 255})) << x << "," << y;
      EXPECT_EQ(AlphaAt(cg.surface, x, y), 128) << x << "," << y;
    }
  }
  // A number that is neither.
  CG_QueryType(8, &type);
  EXPECT_EQ(type, 0);
}

TEST_F(StageTest, OpaqueRectanglesBoundTheAlphaThatIsNotZero) {
  Init(&host_);
  struct Case {
    const char* name;
    int32_t w, h;
    std::function<uint8_t(int32_t, int32_t)> alpha;
    OpaqueRect want;
  };
  const Case cases[] = {
      {"no alpha plane", 9, 5, {}, {0, 0, 9, 5}},
      {"all zero", 9, 5, [](int32_t, int32_t) { return 0; }, {0, 0, 0, 0}},
      {"one pixel", 12, 10,
       [](int32_t x, int32_t y) { return uint8_t(x == 5 && y == 7 ? 1 : 0); }, {5, 7, 1, 1}},
      {"two corners", 12, 10,
       [](int32_t x, int32_t y) { return uint8_t((x == 2 && y == 8) || (x == 10 && y == 1)); },
       {2, 1, 9, 8}},
      {"everywhere", 3, 3, [](int32_t, int32_t) { return 200; }, {0, 0, 3, 3}},
  };
  int32_t number = 100;
  for (const Case& c : cases) {
    host_.AddPicture(number, QntPicture(c.w, c.h, PlaceColour, c.alpha));
    const HeldCG cg(number);
    ASSERT_NE(cg.surface, nullptr) << c.name;
    EXPECT_EQ(cg.rect, c.want) << c.name;
    // A hit gives the same rectangle.
    const HeldCG again(number);
    EXPECT_EQ(again.rect, c.want) << c.name;
    ++number;
  }
}

TEST_F(StageTest, AHostPictureIsDecodedOnceAndEvictedOldestFirstByBytes) {
  Init(&host_);
  for (int32_t n = 1; n <= 4; ++n) host_.AddPicture(n, QntPicture(4, 4, PlaceColour), 600000);
  {
    const HeldCG a(1);
    ASSERT_NE(a.surface, nullptr);
    EXPECT_EQ(PixelAt(a.surface, 3, 2), PlaceColour(3, 2));
    // The second request is the same decoded picture.
    OpaqueRect rect;
    imagereaderdll::ICGSurface* first = GetCGCache().GetDecoded(1, &rect);
    imagereaderdll::ICGSurface* second = GetCGCache().GetDecoded(1, &rect);
    EXPECT_EQ(first, second);
    first->Release();
    second->Release();
  }
  EXPECT_EQ(host_.loads[1], 1);
  for (int32_t n = 2; n <= 4; ++n) const HeldCG cg(n);
  // Three older entries of 600,000 bytes each are over 1,048,576: the two oldest go, the
  // picture just loaded always stays.
  EXPECT_EQ(host_.released, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(GetCGCache().EncodedCount(), 2u);
  // The decoded pictures stay: asking again loads nothing.
  for (int32_t n = 1; n <= 4; ++n) const HeldCG cg(n);
  EXPECT_EQ(host_.loads, (std::map<int32_t, int32_t>{{1, 1}, {2, 1}, {3, 1}, {4, 1}}));
  // The encoded object again: 3 is cached, 1 is loaded anew.
  GetCGCache().GetEncoded(3)->Release();
  GetCGCache().GetEncoded(1)->Release();
  EXPECT_EQ(host_.loads[3], 1);
  EXPECT_EQ(host_.loads[1], 2);
}

TEST_F(StageTest, DecodedPicturesGiveWayWhenTheMachineRunsShortOfMemory) {
  Init(&host_);
  for (int32_t n = 1; n <= 3; ++n) host_.AddPicture(n, QntPicture(8, 8, PlaceColour));
  for (int32_t n = 1; n <= 3; ++n) const HeldCG cg(n);
  EXPECT_EQ(GetCGCache().DecodedCount(), 3u);
  testsupport::ScopedEnv shortOfMemory("PLAYHOST_TEST_AVAILABLE_MEMORY", "1048576");
  host_.AddPicture(4, QntPicture(8, 8, PlaceColour));
  const HeldCG fourth(4);
  ASSERT_NE(fourth.surface, nullptr);
  // Under 2 MiB free: every older picture goes, the new one stays.
  EXPECT_EQ(GetCGCache().DecodedCount(), 1u);
  const HeldCG again(4);
  EXPECT_EQ(host_.loads[4], 1);
}

TEST_F(StageTest, DecodedPicturesGoLeastRecentlyUsedFirstAndAHeldOneStaysReadable) {
  Init(&host_);
  // 1024 x 1024 without alpha: 3 MiB decoded, so six older pictures pass the 16 MiB bound. The
  // encoded objects say they are large, so that only the newest two of them stay.
  const std::vector<uint8_t> file =
      QntPicture(1024, 1024, [](int32_t, int32_t) { return Bgr{10, 20, 30}; });
  for (int32_t n = 1; n <= 9; ++n) host_.AddPicture(n, file, 600000);
  for (int32_t n = 1; n <= 6; ++n) const HeldCG cg(n);
  EXPECT_EQ(GetCGCache().DecodedCount(), 6u);
  // Asked about, 1 becomes the newest, and 3 by a query of another kind; 4 is held from here.
  int16_t width = 0, height = 0, bpp = 0;
  CG_QuerySize(1, &width, &height);
  CG_QueryBpp(3, &bpp);
  EXPECT_EQ(std::vector<int16_t>({width, height, bpp}), std::vector<int16_t>({1024, 1024, 24}));
  const HeldCG held(4);
  // Each new picture pushes out the least recently used: 2, then 5 (3, 1 and 4 were used
  // after it), then 6.
  const HeldCG seventh(7);
  EXPECT_EQ(GetCGCache().DecodedCount(), 6u);
  const HeldCG eighth(8);
  const HeldCG ninth(9);
  EXPECT_EQ(GetCGCache().DecodedCount(), 6u);
  for (int32_t n : {1, 3, 4, 7, 8, 9}) {
    CG_QuerySize(n, &width, &height);
    EXPECT_EQ(host_.loads[n], 1) << n;
  }
  for (int32_t n : {2, 5, 6}) {
    CG_QuerySize(n, &width, &height);
    EXPECT_EQ(width, 1024) << n;
    EXPECT_EQ(host_.loads[n], 2) << n;
  }
  // The held picture went when 2, 5 and 6 came back; its holder still reads it.
  EXPECT_EQ(PixelAt(held.surface, 1023, 1023), (Bgr{10, 20, 30}));
  EXPECT_EQ(held.rect, (OpaqueRect{0, 0, 1024, 1024}));
}

TEST_F(StageTest, QueriesOfACachedPictureAnswerLikeItsSurfaceAndGiveWayToABufferOfItsNumber) {
  Init(&host_);
  host_.AddPicture(5, QntPicture(6, 4, PlaceColour, [](int32_t, int32_t) { return 200; }));
  host_.AddPicture(1029, QntPicture(3, 2, PlaceColour));
  const auto ask = [](int32_t n) {
    int16_t width = -1, height = -1, bpp = -1, alpha = -1;
    CG_QuerySize(n, &width, &height);
    CG_QueryBpp(n, &bpp);
    CG_ExistAlphaMap(n, &alpha);
    return std::vector<int16_t>{width, height, bpp, alpha};
  };
  // The first query loads and hands the surface out; the next ones are hits.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(ask(5), (std::vector<int16_t>{6, 4, 24, 1}));
    EXPECT_EQ(ask(1029), (std::vector<int16_t>{3, 2, 24, 0}));
  }
  EXPECT_EQ(host_.loads[5], 1);
  EXPECT_EQ(host_.loads[1029], 1);
  // A buffer of the same number wins while it is there; one whose number differs by 1024
  // changes nothing.
  CG_Create(5, 9, 7, 1, 2, 3, 255);
  CG_Create(1029 + 1024, 2, 2, 1, 2, 3, 255);
  EXPECT_EQ(ask(5), (std::vector<int16_t>{9, 7, 24, 1}));
  EXPECT_EQ(ask(1029), (std::vector<int16_t>{3, 2, 24, 0}));
  CG_Reset(5);
  EXPECT_EQ(ask(5), (std::vector<int16_t>{6, 4, 24, 1}));
  CG_Create(1029, 1, 1, 0, 0, 0, 0);
  EXPECT_EQ(ask(1029), (std::vector<int16_t>{1, 1, 24, 1}));
  CG_Clear();
  EXPECT_EQ(ask(1029), (std::vector<int16_t>{3, 2, 24, 0}));
  EXPECT_EQ(host_.loads[5], 1);
  EXPECT_EQ(host_.loads[1029], 1);
  // Nothing there: all 0, and the load error each time.
  EXPECT_EQ(ask(77), (std::vector<int16_t>{0, 0, 0, 0}));
  EXPECT_EQ(host_.loads[77], 3);
}

// The cache's index of slots against a std::map under a long random mix of inserts, finds and
// erases, with keys that crowd into few home positions and keys spread wide.
TEST(CGCacheIndex, FindsWhatWasInsertedAndNothingElseThroughGrowthAndErasure) {
  classicstage::CNumberIndex index;
  std::map<int32_t, uint32_t> model;
  uint32_t seed = 12345;
  const auto next = [&seed] {
    seed = seed * 1103515245u + 12345u;
    return seed >> 8;
  };
  for (int step = 0; step < 40000; ++step) {
    // Multiples of 1024 share their low bits; the wide keys take the sign bit too.
    const int32_t key = step % 2 == 0 ? int32_t(next() % 300) * 1024 : int32_t(next() * 613u);
    const uint32_t op = next() % 3;
    const bool there = model.count(key) != 0;
    if (op == 0 && !there) {
      const uint32_t value = next() % 100000 + 1;
      index.Insert(key, value);
      model[key] = value;
    } else if (op == 1 && there) {
      index.Erase(key);
      model.erase(key);
    }
    const auto now = model.find(key);
    ASSERT_EQ(index.Find(key), now != model.end() ? now->second : 0u) << step;
    ASSERT_EQ(index.Size(), model.size()) << step;
  }
  for (const auto& [key, value] : model) EXPECT_EQ(index.Find(key), value) << key;
  index.Clear();
  EXPECT_EQ(index.Size(), 0u);
  for (const auto& [key, value] : model) EXPECT_EQ(index.Find(key), 0u) << key;
}

TEST_F(StageTest, AMissingPictureShowsTheLoadErrorAtEveryRequest) {
  Init(&host_);
  testsupport::NoticeCapture notices;
  for (int i = 0; i < 2; ++i) {
    const HeldCG cg(99);
    EXPECT_EQ(cg.surface, nullptr);
    EXPECT_EQ(cg.rect, OpaqueRect{});
  }
  int16_t width = 5, height = 5;
  CG_QuerySize(99, &width, &height);
  EXPECT_EQ(width, 0);
  EXPECT_EQ(height, 0);
  EXPECT_EQ(host_.loads[99], 3);
  EXPECT_EQ(DecodedNotices(notices), std::vector<std::string>(3, "CGﾛｰﾄﾞｴﾗｰ\nCG番号(99)\n"));
}

TEST_F(StageTest, ResettingAnAbsentBufferShowsBothMessagesAndChangesNothing) {
  Init(&host_);
  CG_Create(4, 2, 2, 1, 2, 3, 4);
  testsupport::NoticeCapture notices;
  CG_Reset(5);
  EXPECT_EQ(DecodedNotices(notices),
            (std::vector<std::string>{"CUserSurface::Delete(5)", "CG_RESET 5:"}));
  int16_t type = 0;
  CG_QueryType(4, &type);
  EXPECT_EQ(type, 2);
  CG_Reset(4);
  CG_QueryType(4, &type);
  EXPECT_EQ(type, 0);
}

TEST_F(StageTest, ABufferMadeAgainWhileHeldSaysSoAndTheHolderKeepsTheOldPicture) {
  Init(&host_);
  CG_Create(3, 2, 2, 10, 20, 30, 255);
  testsupport::NoticeCapture notices;
  const HeldCG old(3);
  CG_Create(3, 2, 2, 40, 50, 60, 255);
  EXPECT_EQ(DecodedNotices(notices), std::vector<std::string>{"CG重複作成(CG3)\n"});
  EXPECT_EQ(PixelAt(old.surface, 1, 1), (Bgr{30, 20, 10}));
  const HeldCG now(3);
  EXPECT_EQ(PixelAt(now.surface, 1, 1), (Bgr{60, 50, 40}));
  // Nobody holds it now: no message.
  testsupport::NoticeCapture quiet;
  CG_Create(5, 2, 2, 0, 0, 0, 0);
  CG_Create(5, 2, 2, 0, 0, 0, 0);
  EXPECT_TRUE(quiet.Notices().empty());
}

TEST_F(StageTest, MirroredBuffersTurnThePictureAndASourceWithoutAlphaIsOpaque) {
  Init(&host_);
  host_.AddPicture(1, QntPicture(5, 3, PlaceColour,
                                 [](int32_t x, int32_t y) { return uint8_t(10 * x + y); }));
  host_.AddPicture(2, QntPicture(5, 3, PlaceColour));
  struct Case {
    int32_t mirrorX, mirrorY;
    bool flipX, flipY;
  };
  for (const Case& c : {Case{0, 0, false, false}, Case{1, 0, true, false}, Case{0, 1, false, true},
                        Case{1, 1, true, true}}) {
    for (int32_t src : {1, 2}) {
      CG_CreateReverse(10, src, c.mirrorX, c.mirrorY);
      const HeldCG d(10);
      ASSERT_NE(d.surface, nullptr);
      ASSERT_EQ(d->GetWidth(), 5);
      ASSERT_EQ(d->GetHeight(), 3);
      ASSERT_TRUE(d->HasAlphaPlane());
      for (int32_t y = 0; y < 3; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
          const int32_t tx = c.flipX ? 4 - x : x, ty = c.flipY ? 2 - y : y;
          SCOPED_TRACE(testing::Message() << c.mirrorX << c.mirrorY << " src " << src << " at "
                                          << x << "," << y);
          EXPECT_EQ(PixelAt(d.surface, tx, ty), PlaceColour(x, y));
          // Without a source alpha plane the mirrored buffer is opaque (CopyAlpha of a missing
          // plane is Graph's own matter when nothing is mirrored).
          if (src == 1) {
            EXPECT_EQ(AlphaAt(d.surface, tx, ty), 10 * x + y);
          } else if (c.mirrorX || c.mirrorY) {
            EXPECT_EQ(AlphaAt(d.surface, tx, ty), 255);
          }
        }
      }
    }
  }
}

TEST_F(StageTest, CopiesCutsAndPartCopiesTakeTheirBlocks) {
  Init(&host_);
  host_.AddPicture(1, QntPicture(8, 6, PlaceColour,
                                 [](int32_t x, int32_t y) { return uint8_t(1 + x + 8 * y); }));
  host_.AddPicture(2, QntPicture(8, 6, PlaceColour));
  CG_Copy(10, 1);
  {
    const HeldCG d(10);
    ASSERT_NE(d.surface, nullptr);
    EXPECT_EQ(PixelAt(d.surface, 7, 5), PlaceColour(7, 5));
    EXPECT_EQ(AlphaAt(d.surface, 7, 5), 1 + 7 + 40);
  }
  CG_Copy(11, 2);
  EXPECT_FALSE(HeldCG(11)->HasAlphaPlane());
  // A cut reaching past the source keeps what lies inside, aligned.
  CG_Cut(12, 1, 5, 4, 6, 6);
  {
    const HeldCG d(12);
    ASSERT_NE(d.surface, nullptr);
    EXPECT_EQ(d->GetWidth(), 6);
    EXPECT_EQ(PixelAt(d.surface, 2, 1), PlaceColour(7, 5));
    EXPECT_EQ(AlphaAt(d.surface, 2, 1), 1 + 7 + 40);
  }
  // A part copy leaves everything outside its block fully transparent; a source without alpha
  // makes the block opaque.
  for (int32_t src : {1, 2}) {
    CG_PartCopy(13, src, 2, 1, 3, 2);
    const HeldCG d(13);
    ASSERT_NE(d.surface, nullptr);
    EXPECT_EQ(d->GetWidth(), 8);
    for (int32_t y = 0; y < 6; ++y) {
      for (int32_t x = 0; x < 8; ++x) {
        const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
        const uint8_t want = !inside ? 0 : src == 1 ? uint8_t(1 + x + 8 * y) : 255;
        EXPECT_EQ(AlphaAt(d.surface, x, y), want) << src << ": " << x << "," << y;
        if (inside) {
          EXPECT_EQ(PixelAt(d.surface, x, y), PlaceColour(x, y));
        }
      }
    }
  }
  // A size the library refuses makes nothing.
  CG_Cut(14, 1, 0, 0, 0, 5);
  CG_Create(15, 20000, 2, 0, 0, 0, 0);
  int16_t type = -1;
  CG_QueryType(14, &type);
  EXPECT_EQ(type, 0);
  CG_QueryType(15, &type);
  EXPECT_EQ(type, 0);
}

TEST_F(StageTest, AStretchOfAMissingPictureIsAGreyHalfTransparentStandIn) {
  Init(&host_);
  testsupport::NoticeCapture notices;
  CG_CreateStretch(20, 6, 4, 77);
  const std::vector<std::string> texts = DecodedNotices(notices);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "CGﾛｰﾄﾞｴﾗｰ\nCG番号(77)\n");
  EXPECT_EQ(texts[1], "CG_CREATE dst=20 width=6 height=4 src=77\n");
  const HeldCG d(20);
  ASSERT_NE(d.surface, nullptr);
  EXPECT_EQ(PixelAt(d.surface, 5, 3), (Bgr{128, 128, 128}));
  EXPECT_EQ(AlphaAt(d.surface, 0, 0), 128);
  // With a picture: its size doubled, corners kept.
  host_.AddPicture(1, QntPicture(3, 2, PlaceColour));
  CG_CreateStretch(21, 6, 4, 1);
  const HeldCG s(21);
  ASSERT_NE(s.surface, nullptr);
  EXPECT_EQ(s->GetWidth(), 6);
  EXPECT_FALSE(s->HasAlphaPlane());
  EXPECT_EQ(PixelAt(s.surface, 0, 0), PlaceColour(0, 0));
  EXPECT_EQ(PixelAt(s.surface, 5, 3), PlaceColour(2, 1));
}

TEST_F(StageTest, ABlendIntoAHostPictureLandsInTheBufferAndLeavesTheCachedPictureAlone) {
  Init(&host_);
  host_.AddPicture(1, QntPicture(100, 50, [](int32_t, int32_t) { return Bgr{1, 2, 3}; },
                                 [](int32_t, int32_t) { return 255; }));
  host_.AddPicture(2, QntPicture(30, 80, [](int32_t, int32_t) { return Bgr{9, 9, 9}; }));
  // n differs from base: a buffer of both sizes' largest.
  CG_CreateBlend(5, 1, 10, 0, 2, 1);
  {
    const HeldCG d(5);
    ASSERT_NE(d.surface, nullptr);
    EXPECT_EQ(d->GetWidth(), 100);
    EXPECT_EQ(d->GetHeight(), 80);
    EXPECT_EQ(PixelAt(d.surface, 10, 70), (Bgr{9, 9, 9}));
    EXPECT_EQ(AlphaAt(d.surface, 10, 70), 255);  // added over the source's block
    EXPECT_EQ(PixelAt(d.surface, 50, 10), (Bgr{1, 2, 3}));
  }
  // n equal to base, a host picture: the result is user buffer 1; the cached picture is unchanged.
  CG_CreateBlend(1, 1, 0, 0, 2, 0);
  int16_t type = 0;
  CG_QueryType(1, &type);
  EXPECT_EQ(type, 2);
  {
    const HeldCG d(1);
    EXPECT_EQ(PixelAt(d.surface, 0, 0), (Bgr{9, 9, 9}));
  }
  OpaqueRect rect;
  imagereaderdll::ICGSurface* cached = GetCGCache().GetDecoded(1, &rect);
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(PixelAt(cached, 0, 0), (Bgr{1, 2, 3}));
  cached->Release();
  // n equal to base, a user buffer: blended in place.
  CG_CreateBlend(1, 1, 50, 0, 2, 0);
  const HeldCG d(1);
  EXPECT_EQ(PixelAt(d.surface, 50, 0), (Bgr{9, 9, 9}));
  EXPECT_EQ(PixelAt(d.surface, 0, 0), (Bgr{9, 9, 9}));
  EXPECT_EQ(PixelAt(d.surface, 40, 0), (Bgr{1, 2, 3}));
}

TEST_F(StageTest, SpriteSurfacesTakeTheSmallestFreeNumber) {
  Init(&host_);
  auto& table = classicstage::GetSpriteSurfaceTable();
  EXPECT_EQ(table.Allocate(4, 4, 24, true, true), 0);
  EXPECT_EQ(table.Allocate(4, 4, 24, true, false), 1);
  EXPECT_EQ(table.Allocate(4, 4, 24, false, false), -1);  // neither plane
  table.Free(0);
  EXPECT_EQ(table.Allocate(2, 2, 24, false, true), 0);
  classicstage::ISurface* alphaOnly = table.Get(0);
  ASSERT_NE(alphaOnly, nullptr);
  EXPECT_FALSE(alphaOnly->HasPixelPlane());
  alphaOnly->Release();
  EXPECT_EQ(table.Get(7), nullptr);
}

}  // namespace
}  // namespace classicstagetest
