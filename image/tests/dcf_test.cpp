// DCF difference pictures through the CG manager: a 40 x 24 picture over its base composes
// block by block, chains of DCF entries load through the cache, and entries that lie, loop or
// do not fit their base give null.
#include "image/dcf.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/format_constants.h"
#include "image/tests/cg_fixture.h"
#include "image/tests/surface_ptr.h"
#include "tests/support/dcf_writer.h"
#include "tests/support/le_bytes.h"

namespace {

using imagetest::CgPixelAt;
using imagetest::CgTestPixel;
using imagetest::CgTestTga;
using imagetest::SurfacePtr;
using testsupport::DcfDesc;
using testsupport::DcfFile;
using Bytes = std::vector<uint8_t>;

class DcfTest : public imagetest::CGManagerFixture {
 protected:
  // 40 x 24: blocks (0, 0) and (1, 0); the right 8 columns and the bottom 8 rows are no block.
  static DcfDesc Diff(const std::string& base, std::vector<uint8_t> flags = {1, 0}) {
    DcfDesc d;
    d.baseName = base;
    d.flags = std::move(flags);
    d.picture = CgTestTga(40, 24, 100);
    return d;
  }
};

TEST_F(DcfTest, FlaggedBlocksComeFromTheBaseAndTheRestFromTheDifference) {
  WriteArchive({{"base.tga", CgTestTga(40, 24, 1)},
                {"diff", DcfFile(Diff("base", {0x80, 0}))},
                {"chain", DcfFile(Diff("diff", {0, 1}))}});
  cgmanager::CCGManager* m = Start();
  auto diff = SurfacePtr::Adopt(m->GetCG("diff"));
  ASSERT_NE(diff, nullptr);
  for (int32_t y = 0; y < 24; ++y) {
    for (int32_t x = 0; x < 40; ++x) {
      const uint8_t salt = (x < 16 && y < 16) ? 1 : 100;
      ASSERT_EQ(CgPixelAt(diff.get(), x, y), CgTestPixel(x, y, salt)) << x << "," << y;
    }
  }
  // Its base went into the cache on the way; a DCF base is fetched like any other picture.
  m->ResetCounters();
  auto chain = SurfacePtr::Adopt(m->GetCG("chain"));
  ASSERT_NE(chain, nullptr);
  EXPECT_EQ(m->GetCounters().cacheHits, 1u);  // "diff"
  EXPECT_EQ(CgPixelAt(chain.get(), 0, 0), CgTestPixel(0, 0, 100));
  EXPECT_EQ(CgPixelAt(chain.get(), 16, 15), CgTestPixel(16, 15, 100));
  EXPECT_EQ(m->GetCache()->GetNames(), (std::vector<std::string>{"chain", "diff", "base"}));
}

TEST_F(DcfTest, EntriesThatLieLoopOrDoNotFitTheirBaseGiveNull) {
  auto entry = [](auto change) {
    DcfDesc d = Diff("base");
    change(d);
    return DcfFile(d);
  };
  const Bytes good = entry([](DcfDesc&) {});
  Bytes cut = good;
  cut.resize(cut.size() - 1);
  const std::vector<std::pair<std::string, Bytes>> bad = {
      {"count3", entry([](DcfDesc& d) {
         d.flags = {1, 0, 1};
       })},
      // N flags past the U unpacked bytes.
      {"countpastmap", entry([](DcfDesc& d) { d.count = 9; })},
      {"shortmap", entry([](DcfDesc& d) { d.unpackedLength = 5; })},
      {"otherbase", entry([](DcfDesc& d) { d.baseName = "base40x32"; })},
      {"colouronlybase", entry([](DcfDesc& d) { d.baseName = "base24"; })},
      {"nobase", entry([](DcfDesc& d) { d.baseName = "nothere"; })},
      {"self", entry([](DcfDesc& d) { d.baseName = "self"; })},
      {"loopa", entry([](DcfDesc& d) { d.baseName = "loopb"; })},
      {"loopb", entry([](DcfDesc& d) { d.baseName = "loopa"; })},
      {"small", entry([](DcfDesc& d) {
         d.picture = CgTestTga(15, 24, 3);
         d.flags = {};
         d.count = 0;
       })},
      {"version2", entry([](DcfDesc& d) { d.version = 2; })},
      {"badtag", entry([](DcfDesc& d) { d.tags[1] = "dfdL"; })},
      {"nopicture", entry([](DcfDesc& d) {
         d.picture = {'Q', 'N', 'T'};
       })},
      {"cut", cut},
  };
  std::vector<std::pair<std::string, Bytes>> entries = bad;
  entries.push_back({"base.tga", CgTestTga(40, 24, 1)});
  entries.push_back({"base40x32.tga", CgTestTga(40, 32, 1)});
  entries.push_back({"base24.tga", CgTestTga(40, 24, 1, 24)});
  entries.push_back({"good", good});
  WriteArchive(entries);
  cgmanager::CCGManager* m = Start();
  for (const auto& [name, bytes] : bad) {
    EXPECT_EQ(SurfacePtr::Adopt(m->GetCG(name.c_str())), nullptr) << name;
  }
  EXPECT_NE(SurfacePtr::Adopt(m->GetCG("good")), nullptr);
}

TEST_F(DcfTest, NameRotationFollowsTheFormatConstants) {
  const formatconst::FormatConstants saved = formatconst::Get();
  // One byte rotated by every count from 1 to 7: names of lengths 1 to 8.
  for (int32_t length = 1; length <= 8; ++length) {
    const std::string name(size_t(length), char(0xB1));
    const std::string stored = cgmanager::ScrambleDCFName(name);
    const unsigned r = saved.dcfNameRotation[size_t(length) % 8];
    ASSERT_GE(r, 1u);
    ASSERT_LE(r, 7u);
    EXPECT_EQ(uint8_t(stored[0]), uint8_t((0xB1 >> r) | (0xB1 << (8 - r)))) << length;
    EXPECT_EQ(cgmanager::UnscrambleDCFName(reinterpret_cast<const uint8_t*>(stored.data()), length),
              name);
  }
  // Data made with another table reads with that table.
  formatconst::FormatConstants other = saved;
  other.dcfNameRotation = {1, 1, 1, 1, 1, 1, 1, 1};
  formatconst::Set(other);
  // "bg" stored rotated right by 1 is 0x31 0xB3.
  const Bytes file = DcfFile(Diff("bg", {}));
  EXPECT_EQ(Bytes(file.begin() + 28, file.begin() + 30), (Bytes{0x31, 0xB3}));
  DcfDesc d = Diff("bg", {1});
  d.picture = CgTestTga(16, 16, 9);
  WriteArchive({{"bg.tga", CgTestTga(16, 16, 5)}, {"diff", DcfFile(d)}});
  cgmanager::CCGManager* m = Start();
  auto s = SurfacePtr::Adopt(m->GetCG("diff"));
  formatconst::Set(saved);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(CgPixelAt(s.get(), 15, 15), CgTestPixel(15, 15, 5));
}

}  // namespace
