// The CG manager: its sources in their order (loose folders only in debug mode), the cache by
// exact name and bytes, the loose-file keys, duplicates and masks, the archive notice, and the
// CGManager script library from assembled scripts.
#include "image/cg_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/format_constants.h"
#include "image/cg_manager_library.h"
#include "image/tests/cg_fixture.h"
#include "image/tests/surface_ptr.h"
#include "tests/support/notice_capture.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"
#include "vm/tests/saved_builtin_registration.h"

namespace {

using imagetest::CgPixelAt;
using imagetest::CgSolidTga;
using imagetest::SurfacePtr;
using Bytes = std::vector<uint8_t>;

// Pictures of the same name get a different red value in each source, so one byte shows which
// source answered.
class CGManagerTest : public imagetest::CGManagerFixture {
 protected:
  // The red byte of the top-left pixel, which tells the sources apart.
  static int RedOf(cgmanager::CCGManager* m, const char* name) {
    // GetCG hands over a reference, which the pointer releases on return. The answer -1 lies
    // outside the byte range, so a missing picture cannot be taken for a red of 0.
    auto s = SurfacePtr::Adopt(m->GetCG(name));
    return s == nullptr ? -1 : s->GetPixelAddress(0, 0)[0];
  }
};

TEST_F(CGManagerTest, SourcesAreSearchedInOrderAndLooseFoldersOnlyInDebugMode) {
  // Red values in the tens stand for the first loose folder, the twenties for the archive and the
  // thirties for the last loose folder.
  WriteArchive({{"both.tga", CgSolidTga(2, 2, 20, 0, 0)},
                {"archived.tga", CgSolidTga(2, 2, 21, 0, 0)},
                {"short.tga", {'Q', 'N', 'T'}}});
  WriteLoose(true, "both.tga", CgSolidTga(2, 2, 10, 0, 0));
  WriteLoose(true, "nested/First.TGA", CgSolidTga(2, 2, 11, 0, 0));
  WriteLoose(false, "both.tga", CgSolidTga(2, 2, 30, 0, 0));
  WriteLoose(false, "archived.tga", CgSolidTga(2, 2, 31, 0, 0));
  WriteLoose(false, "lastonly.tga", CgSolidTga(2, 2, 32, 0, 0));
  WriteLoose(false, "broken.tga", {1, 2, 3});

  cgmanager::CCGManager* debug = Start(true);
  ASSERT_NE(debug, nullptr);
  EXPECT_TRUE(debug->IsDebugMode());
  EXPECT_EQ(debug->GetCapacity(), 16u * 1024 * 1024);
  // The name is in three places and the first folder wins. Below, "archived" is in the archive and
  // the last folder and gives 21, so the archive comes before the last folder.
  EXPECT_EQ(RedOf(debug, "both"), 10);
  EXPECT_EQ(RedOf(debug, "first"), 11);  // keys are lower case
  EXPECT_EQ(RedOf(debug, "archived"), 21);
  EXPECT_EQ(RedOf(debug, "lastonly"), 32);
  EXPECT_EQ(RedOf(debug, "short"), -1);          // under 4 bytes
  EXPECT_EQ(RedOf(debug, "broken"), -1);         // not decodable anywhere
  EXPECT_EQ(RedOf(debug, "nested\\first"), -1);  // keys have no folder part
  // The extension and the letter case asked for do not matter: this finds lastonly.tga.
  EXPECT_TRUE(cgmanager::ExistCG("LastOnly.png"));
  EXPECT_TRUE(cgmanager::ExistCG("first"));
  EXPECT_FALSE(cgmanager::ExistCG("none"));

  // Without debug mode the folders are not scanned: the archive alone.
  cgmanager::CCGManager* plain = Start(false);
  // The files on disk are the same as before; the debug flag alone differs, so empty lists mean
  // that the folders were left unread.
  EXPECT_TRUE(plain->GetFirstLoader().GetFiles().empty());
  EXPECT_TRUE(plain->GetLastLoader().GetFiles().empty());
  // The first folder's copy gave 10 above; now the archive's copy answers.
  EXPECT_EQ(RedOf(plain, "both"), 20);
  EXPECT_EQ(RedOf(plain, "first"), -1);
  EXPECT_EQ(RedOf(plain, "lastonly"), -1);
  EXPECT_TRUE(cgmanager::ExistCG("archived"));
  EXPECT_FALSE(cgmanager::ExistCG("lastonly"));
  EXPECT_EQ(cgmanager::GetCGWidth("both"), 2);
  // A missing picture has size 0 instead of an error.
  EXPECT_EQ(cgmanager::GetCGHeight("missing"), 0);
}

TEST_F(CGManagerTest, CacheKeepsPicturesByExactNameAndCountsHits) {
  WriteArchive({{"bg01.tga", CgSolidTga(3, 2, 1, 2, 3)}});
  cgmanager::CCGManager* m = Start();
  auto first = SurfacePtr::Adopt(m->GetCG("bg01"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(m->GetCounters().decodes, 1u);
  auto again = SurfacePtr::Adopt(m->GetCG("bg01"));
  // The same surface object comes back, not an equal copy, so a holder that writes to it changes
  // what later callers get.
  EXPECT_EQ(again.get(), first.get());
  EXPECT_EQ(m->GetCounters().cacheHits, 1u);
  // The cache's reference and the two handed out.
  EXPECT_EQ(first->AddRef(), 4);
  first->Release();
  // Another spelling is another cache entry, decoded again from the same archive entry.
  auto upper = SurfacePtr::Adopt(m->GetCG("BG01"));
  ASSERT_NE(upper, nullptr);
  EXPECT_NE(upper.get(), first.get());
  EXPECT_EQ(m->GetCounters().decodes, 2u);
  // Names are listed from the most recently used to the least.
  EXPECT_EQ(m->GetCache()->GetNames(), (std::vector<std::string>{"BG01", "bg01"}));
  // A decoded picture keeps its origin and its flags.
  auto* cg = dynamic_cast<ICGSurface*>(upper.get());
  ASSERT_NE(cg, nullptr);
  EXPECT_EQ(cg->GetOriginX(), 0);
  // The two flags start at 7, which is neither 0 nor 1, so the values compared below must have
  // been written by the call.
  int32_t w = 0, h = 0, bpp = 0, pixel = 7, alpha = 7;
  EXPECT_TRUE(cgmanager::GetCGInfo("bg01", &w, &h, &bpp, &pixel, &alpha));
  EXPECT_EQ((std::vector<int32_t>{w, h, bpp, pixel, alpha}),
            (std::vector<int32_t>{3, 2, 32, 1, 0}));
  // Not cached, and not found before Init.
  vm_.dir().WriteFile("pic/file.tga", imagetest::CgAsText(CgSolidTga(1, 1, 9, 9, 9)));
  ICGSurface* loaded = cgmanager::LoadCGFromFile((vm_.dir().engine() + "\\pic\\file.tga").c_str());
  ASSERT_NE(loaded, nullptr);
  // A count of 0 after this one Release shows that the cache kept no reference to the picture.
  EXPECT_EQ(loaded->Release(), 0);
  EXPECT_EQ(m->GetCache()->GetNames().size(), 2u);
  // A separate manager on which Init was never called: it finds neither the archived picture nor
  // the file that the global manager has just loaded.
  cgmanager::CCGManager fresh;
  EXPECT_EQ(fresh.GetCG("bg01"), nullptr);
  EXPECT_EQ(fresh.LoadCGFromFile((vm_.dir().engine() + "\\pic\\file.tga").c_str()), nullptr);
}

TEST_F(CGManagerTest, CacheEvictsTheOldestBeyondSixteenMiBButNeverTheNewest) {
  // 1024 x 1024: pitch 4096, 4 MiB each. 2048 x 2049: more than 16 MiB alone.
  WriteArchive({{"a", CgSolidTga(1024, 1024, 1, 0, 0)},
                {"b", CgSolidTga(1024, 1024, 2, 0, 0)},
                {"c", CgSolidTga(1024, 1024, 3, 0, 0)},
                {"d", CgSolidTga(1024, 1024, 4, 0, 0)},
                {"e", CgSolidTga(1024, 2048, 5, 0, 0)},
                {"huge", CgSolidTga(2048, 2049, 6, 0, 0)}});
  cgmanager::CCGManager* m = Start();
  cgmanager::CCGCache* cache = m->GetCache();
  // Each reference is dropped at once, which leaves the pictures to the cache alone.
  for (const char* name : {"a", "b", "c", "d"}) SurfacePtr::Adopt(m->GetCG(name)).reset();
  EXPECT_EQ(cache->GetTotalCost(), 16u * 1024 * 1024);  // exactly full: nothing goes
  EXPECT_EQ(cache->GetNames(), (std::vector<std::string>{"d", "c", "b", "a"}));
  SurfacePtr::Adopt(m->GetCG("a")).reset();  // used again: to the front
  // Order of use is now b, a, d, c. The extra reference is kept so that b can be looked at after
  // its eviction.
  auto keptOutside = SurfacePtr::Adopt(m->GetCG("b"));
  // 16 MiB and 8 more make 24, so c and d must go to come back to exactly 16.
  SurfacePtr::Adopt(m->GetCG("e")).reset();  // 8 MiB: pushes out the two least recently used ones
  EXPECT_EQ(cache->GetNames(), (std::vector<std::string>{"e", "b", "a"}));
  EXPECT_EQ(cache->GetTotalCost(), 16u * 1024 * 1024);
  // 8192 * 2049 is 8192 bytes over 16 MiB, so this picture exceeds the limit even alone. The
  // others are evicted, but the newest entry stays.
  SurfacePtr::Adopt(m->GetCG("huge")).reset();
  EXPECT_EQ(cache->GetNames(), (std::vector<std::string>{"huge"}));
  EXPECT_EQ(cache->GetTotalCost(), 8192u * 2049);
  // c was evicted earlier and is decoded again. With it in front, the oversized picture is no
  // longer the newest and goes.
  SurfacePtr::Adopt(m->GetCG("c")).reset();
  EXPECT_EQ(cache->GetNames(), (std::vector<std::string>{"c"}));
  // An evicted picture lives on with its other holder.
  EXPECT_EQ(keptOutside->GetPixelAddress(0, 0)[0], 2);
  // The test's own reference and this new one; the cache's share is gone.
  EXPECT_EQ(keptOutside->AddRef(), 2);
  keptOutside->Release();
}

TEST_F(CGManagerTest, LooseFilesAreKeyedInLowerCaseButOpenedByTheirRealPath) {
  testsupport::TempDir channel;
  // Must be in place before Start, because the scan during initialisation writes the duplicate
  // messages read back at the end.
  testsupport::ScopedEnv debugger("PLAYHOST_DEBUG_OUTPUT", channel.HostPath("debugger.txt"));
  // Two files whose lower-case paths are equal: the real paths decide, and the file registered
  // first is the one opened (a lowered path would open the other one).
  WriteLoose(true, "Pics/BG01.tga", CgSolidTga(2, 2, 1, 0, 0));
  WriteLoose(true, "Pics/bg01.tga", CgSolidTga(2, 2, 2, 0, 0));
  // One byte is no picture, but the scan goes by names and does not decode, so it still counts as
  // a duplicate of bg01.
  WriteLoose(true, "Pics/zz/Bg01.png", {1});
  WriteLoose(true, "Top.tga", CgSolidTga(2, 2, 3, 0, 0));
  cgmanager::CCGManager* m = Start(true);
  const auto& files = m->GetFirstLoader().GetFiles();
  // Four files share two keys: three are bg01 in different spellings and folders, and one is top.
  ASSERT_EQ(files.size(), 2u);
  const std::string folder = vm_.dir().engine() + "\\DebugData\\01_First\\CG";
  EXPECT_EQ(files.at("bg01"), folder + "\\Pics\\BG01.tga");
  EXPECT_EQ(files.at("top"), folder + "\\Top.tga");
  EXPECT_EQ(RedOf(m, "BG01"), 1);
  // The folder's own files come before its sub-folders; each later one is a duplicate.
  EXPECT_EQ(channel.ReadFile("debugger.txt"),
            "デバッグＣＧフォルダ内で重複が発生しています【bg01】\n"
            "デバッグＣＧフォルダ内で重複が発生しています【bg01】\n");
}

TEST_F(CGManagerTest, AFolderLinkBackUpTheTreeEndsTheScan) {
  WriteLoose(true, "a.tga", CgSolidTga(1, 1, 5, 5, 5));
  // The link points at the folder that holds it, so a scan that followed it without a limit would
  // not return from Start.
  std::filesystem::create_directory_symlink(vm_.dir().HostPath("DebugData/01_First/CG"),
                                            vm_.dir().HostPath("DebugData/01_First/CG/loop"));
  cgmanager::CCGManager* m = Start(true);
  EXPECT_EQ(m->GetFirstLoader().GetFiles().size(), 1u);
  EXPECT_EQ(RedOf(m, "a"), 5);
}

TEST_F(CGManagerTest, MaskInTheSpFolderBecomesTheAlphaOfTheLoosePicture) {
  // Builds an 8-bit BMP whose pixels all hold the same byte.
  auto mask = [](int32_t w, int32_t h, uint8_t value) {
    testsupport::BmpDesc d;
    d.width = w;
    d.height = h;
    d.depth = 8;
    d.coloursUsed = 2;
    d.tableEntries = 2;
    // BMP rows are padded to a multiple of 4 bytes: width 3 takes 4, so the 3 x 2 mask has 8 bytes
    // of pixels.
    const int32_t row = (w + 3) & ~3;
    d.pixels.assign(size_t(row * h), value);
    return testsupport::BmpFile(d);
  };
  WriteLoose(true, "Chara.tga", imagetest::CgTestTga(3, 2, 40, 24));
  // The mask pairs with Chara.tga by name without regard to case. Its value 99 lies beyond the two
  // colour-table entries, and the alpha expected below is that byte itself, not a colour looked
  // up.
  WriteLoose(true, "sp/chara.bmp", mask(3, 2, 99));
  WriteLoose(true, "Odd.tga", CgSolidTga(3, 2, 1, 1, 1));
  WriteLoose(true, "SP/odd.bmp", mask(2, 2, 5));  // another size: not found in this folder
  WriteArchive({{"odd", CgSolidTga(1, 1, 77, 0, 0)}});
  // What a name with separators would reach if the mask path were made from it.
  vm_.dir().WriteFile("DebugData/01_First/evil.bmp", imagetest::CgAsText(mask(3, 2, 1)));
  cgmanager::CCGManager* m = Start(true);
  // The two are chara and odd.
  EXPECT_EQ(m->GetFirstLoader().GetFiles().size(), 2u);  // masks are not pictures
  EXPECT_FALSE(cgmanager::ExistCG("sp\\chara"));
  auto chara = SurfacePtr::Adopt(m->GetCG("CHARA"));
  ASSERT_NE(chara, nullptr);
  EXPECT_TRUE(chara->HasPixel());
  EXPECT_TRUE(chara->HasAlpha());
  EXPECT_EQ(dynamic_cast<ICGSurface*>(chara.get()), nullptr);  // a plain surface
  // Colour comes from the loose picture and alpha from the mask, so just the fourth byte of the
  // expected pixel is replaced.
  std::vector<uint8_t> expected = imagetest::CgTestPixel(2, 1, 40);
  expected[3] = 99;
  EXPECT_EQ(CgPixelAt(chara.get(), 2, 1), expected);
  // The wrong mask size makes the first folder fail for this name, and the search goes on to the
  // archive's copy with red 77.
  EXPECT_EQ(RedOf(m, "odd"), 77);
  // Taken as paths from the CG folder, this name and the next would both lead to
  // DebugData/01_First/evil.bmp, a well-formed mask. Both must find nothing.
  EXPECT_EQ(m->GetCG("..\\evil"), nullptr);
  EXPECT_EQ(m->GetCG("CG\\..\\..\\evil"), nullptr);
}

TEST_F(CGManagerTest, DamagedArchiveShowsTheNoticeAndTheStartGoesOn) {
  vm_.dir().WriteFile("codeCG.kpa", "not an archive at all");
  WriteLoose(true, "still.tga", CgSolidTga(1, 1, 1, 1, 1));
  // Start also expects initialisation to succeed, so a damaged archive must be reported without
  // failing it.
  cgmanager::CCGManager* m = Start(true);
  ASSERT_NE(m, nullptr);
  // The loose folders still serve pictures when the archive could not be read.
  EXPECT_NE(SurfacePtr::Adopt(m->GetCG("still")), nullptr);
  const std::vector<std::string> notices = vm_.Notices();
  // Checked with ASSERT, since back() on an empty list is undefined.
  ASSERT_FALSE(notices.empty());
  EXPECT_EQ(
      testsupport::DecodeNoticeText(notices.back()),
      "CGKPAファイル【 " + vm_.dir().engine() + "\\codeCG.kpa" + " 】の読み込みに失敗しました");
}

TEST_F(CGManagerTest, InitFailsWithoutItsComponents) {
  // Makes sure that no manager exists, so the first refusal is due to that alone.
  cgmanager::DestroyCGManager();
  EXPECT_FALSE(cgmanager::InitCGManager());
  ASSERT_TRUE(cgmanager::CreateCGManager());
  // One component is taken away at a time and put back before the next, so each refusal has a
  // single cause.
  imagereader::DestroyImageReader();
  EXPECT_FALSE(cgmanager::InitCGManager());
  ASSERT_TRUE(imagereader::CreateImageReader());
  kpafactory::DestroyKPAFactory();
  EXPECT_FALSE(cgmanager::InitCGManager());
  ASSERT_TRUE(kpafactory::CreateKPAFactory());
  // The same manager that was refused twice can still be initialised once both components are
  // back.
  EXPECT_TRUE(cgmanager::InitCGManager());
}

// ---- the script library ---------------------------------------------------------------------

TEST_F(CGManagerTest, ScriptsAskForPicturesAndTheirSizes) {
  const brelvm::testing::SavedBuiltinRegistration saved("CGManager");
  ASSERT_TRUE(cgmanager::RegisterCGManagerLibrary());
  // The entry is face.tga, while the script asks for "FACE.qnt" and "face"; both must reach it.
  WriteArchive({{"face.tga", imagetest::CgTestTga(5, 3, 1)}});
  Start();
  scriptasm::Program p;
  p.Library("CGManager")
      .Function("ExistCG", brelvm::kTypeBool, {{"name", brelvm::kTypeString}})
      .Function("GetCGInfo", brelvm::kTypeBool,
                {{"name", brelvm::kTypeString},
                 {"w", brelvm::kTypeRefInt},
                 {"h", brelvm::kTypeRefInt},
                 {"bpp", brelvm::kTypeRefInt},
                 {"pixel", brelvm::kTypeRefInt},
                 {"alpha", brelvm::kTypeRefInt}});
  const std::vector<std::string> outs = {"w", "h", "bpp", "pixel", "alpha"};
  // Starting at 77 tells a result of 0 or 1 that was really assigned from a variable left alone.
  for (const char* g : {"exists", "missing", "info", "noinfo"})
    p.Global(g, brelvm::kTypeInt).Init(77);
  for (const std::string& g : outs) {
    // Two sets of outputs: the plain names for the picture that exists, those with "m" in front
    // for the missing one. No expected value is -1, so a write shows.
    p.Global(g, brelvm::kTypeInt).Init(-1);
    p.Global("m" + g, brelvm::kTypeInt).Init(-1);
  }
  auto& f = p.Function("main", brelvm::kTypeInt);
  // The target variable is pushed first and lies under the call's argument until ASSIGN stores the
  // result in it; POP then clears what is left on the stack.
  f.PushGlobal("exists").Emit("S_PUSH", "FACE.qnt").Emit("CALLHLL", "CGManager", "ExistCG");
  f.Emit("ASSIGN").Emit("POP");
  f.PushGlobal("missing").Emit("S_PUSH", "nobody").Emit("CALLHLL", "CGManager", "ExistCG");
  f.Emit("ASSIGN").Emit("POP");
  for (const auto& [result, name, prefix] :
       {std::tuple{"info", "face", ""}, std::tuple{"noinfo", "nobody", "m"}}) {
    f.PushGlobal(result).Emit("S_PUSH", name);
    // The five references go on the stack after the name, in the order of the declared parameters.
    for (const std::string& g : outs) f.PushGlobal(prefix + g);
    f.Emit("CALLHLL", "CGManager", "GetCGInfo").Emit("ASSIGN").Emit("POP");
  }
  f.Emit("PUSH", 0).Emit("RETURN");
  ASSERT_TRUE(vm_.Run(p));
  EXPECT_EQ(vm_.Int("exists"), 1);
  EXPECT_EQ(vm_.Int("missing"), 0);
  EXPECT_EQ(vm_.Int("info"), 1);
  EXPECT_EQ(vm_.Int("noinfo"), 0);
  // Width, height, bits per pixel, then the pixel and alpha flags, in the order of outs.
  const std::vector<int32_t> want = {5, 3, 32, 1, 1};
  for (size_t i = 0; i < outs.size(); ++i) {
    EXPECT_EQ(vm_.Int(outs[i]), want[i]) << outs[i];
    EXPECT_EQ(vm_.Int("m" + outs[i]), -1) << outs[i];  // untouched for a missing picture
  }
  // Only functions 0 and 1 exist.
  uint64_t args[6] = {};
  // An arbitrary start value: a refused function number must leave it as it is.
  uint64_t result = 55;
  EXPECT_FALSE(CGManager_Dispatch(2, args, &result));
  EXPECT_FALSE(CGManager_Dispatch(-1, args, &result));
  EXPECT_EQ(result, 55u);
  // The binder must find, by library name, the very dispatch function that was called directly
  // above.
  EXPECT_EQ(hllbinder::CHLLBinder("CGManager").GetBuiltinDispatch(), &CGManager_Dispatch);
}

}  // namespace
