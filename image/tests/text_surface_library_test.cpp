// The TextSurfaceManager library: each function on the current property record, called the way
// the dispatch receives it and from an assembled script.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/text_surface_library.h"
#include "image/text_surface_manager.h"
#include "tests/support/assembler/text_parser.h"
#include "tests/support/vm_harness.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"

namespace {

using textsurface::CTextSurfaceProperty;

// Fill value for the result slot before a dispatch. Finding it there afterwards shows that the
// function wrote no result; zero could not tell that apart from a returned false.
constexpr uint64_t kUntouched = 0x5A5A5A5A5A5A5A5Aull;

// Each test gets a fresh manager and property record. Call goes in by function number with 64-bit
// argument slots, as the dispatch expects, and Property reads back what the setters stored. No
// canvas maker or graph is created here, so these tests set and measure but draw nothing.
class TextLibrary : public ::testing::Test {
 protected:
  void SetUp() override { textsurface::CreateTextSurfaceManager(); }
  // Also runs after a test that has already destroyed the globals itself, so destroying twice has
  // to work.
  void TearDown() override { textsurface::DestroyTextSurfaceGlobals(); }

  static bool Call(int32_t function, std::vector<uint64_t> args, uint64_t* result = nullptr) {
    // The dispatch gets a bare pointer with no count, so short lists are padded with zeros to
    // eight readable slots.
    args.resize(8, 0);
    uint64_t slot = kUntouched;
    const bool ok = TextSurfaceManager_Dispatch(function, args.data(), &slot);
    if (result != nullptr) *result = slot;
    return ok;
  }
  // Looks the record up afresh at each call. It must not be used after DestroyTextSurfaceGlobals,
  // when the current property is null.
  static CTextSurfaceProperty& Property() { return *textsurface::GetCurrentProperty(); }
  // GetCharWidth of `text`: the result slot and the written width.
  static std::pair<uint64_t, int32_t> Width(const std::string& text) {
    common::CStringWrapper wrapper;
    wrapper.Set(text.c_str());
    // No case expects -99, so a call that leaves the width unwritten is noticed.
    int32_t width = -99;
    uint64_t result = 0;
    // The returned bool only says that function 6 exists; the function's own bool arrives in the
    // slot. The cast to IString* comes first because the integer keeps no type by which the
    // address could be adjusted later.
    EXPECT_TRUE(Call(
        6, {hll::FromPointer(static_cast<IString*>(&wrapper)), hll::FromPointer(&width)}, &result));
    return {result, width};
  }
};

TEST_F(TextLibrary, SettersStoreTheirValuesAndClampOnlyColours) {
  const struct {
    int32_t function;
    std::vector<uint64_t> args;
    void (*check)(const CTextSurfaceProperty&);
  } cases[] = {
      {0, {hll::FromInt(512)}, [](const CTextSurfaceProperty& p) { EXPECT_EQ(p.FontType, 512); }},
      {1, {hll::FromInt(-7)}, [](const CTextSurfaceProperty& p) { EXPECT_EQ(p.FontSize, -7); }},
      {2,
       {hll::FromInt(300), hll::FromInt(-5), hll::FromInt(128)},
       [](const CTextSurfaceProperty& p) {
         // 300 is cut to 255 and -5 raised to 0, while 128 passes. Alpha is no argument and ends
         // as 255.
         EXPECT_EQ(p.FontColor, (common::Color{255, 0, 128, 255}));
       }},
      {3,
       {hll::FromFloat(1.25f)},
       [](const CTextSurfaceProperty& p) { EXPECT_EQ(p.FontWeight, 1.25f); }},
      {4,
       {hll::FromFloat(-3.5f)},
       [](const CTextSurfaceProperty& p) { EXPECT_EQ(p.EdgeWeight, -3.5f); }},
      {5,
       {hll::FromInt(-1), hll::FromInt(256), hll::FromInt(7)},
       [](const CTextSurfaceProperty& p) {
         EXPECT_EQ(p.EdgeColor, (common::Color{0, 255, 7, 255}));
       }},
  };
  for (const auto& c : cases) {
    uint64_t result = 0;
    EXPECT_TRUE(Call(c.function, c.args, &result)) << c.function;
    EXPECT_EQ(result, kUntouched) << c.function;
    // The record is not reset between cases, so each check reads just the field its own setter
    // wrote.
    c.check(Property());
  }
}

TEST_F(TextLibrary, NumbersOutsideTheTableChangeNothing) {
  const CTextSurfaceProperty before = Property();
  // 7 is the first number after GetCharWidth; the negative ones would index before a table.
  for (int32_t function : {7, 8, -1, std::numeric_limits<int32_t>::min()}) {
    uint64_t result = 0;
    EXPECT_FALSE(Call(function, {hll::FromInt(300), hll::FromInt(300), hll::FromInt(300)}, &result))
        << function;
    EXPECT_EQ(result, kUntouched);
  }
  EXPECT_EQ(Property().FontType, before.FontType);
  EXPECT_EQ(Property().FontSize, before.FontSize);
  EXPECT_EQ(Property().FontColor, before.FontColor);
  EXPECT_EQ(Property().EdgeColor, before.EdgeColor);
}

TEST_F(TextLibrary, GetCharWidthMeasuresTheCellAndTheGrowth) {
  Property().FontSize = 16;
  EXPECT_EQ(Width("A"), std::make_pair(uint64_t(1), 8));
  // A double-byte character takes the full 16 pixels, a single-byte one half of them.
  EXPECT_EQ(Width(ENGINE_TEXT("中")), std::make_pair(uint64_t(1), 16));
  EXPECT_EQ(Width(""), std::make_pair(uint64_t(1), 0));
  Property().FontWeight = 1.5f;
  Property().EdgeWeight = 2.0f;
  // The weight 1.5 rounds up to 2 and the edge is 2; the larger, not the sum, is added on both
  // sides: 8 + 2 * 2 = 12.
  EXPECT_EQ(Width("A"), std::make_pair(uint64_t(1), 8 + 4));
  // A pack font that no pack answers: the GDI cell, and false.
  Property().FontType = 300;
  EXPECT_EQ(Width("A"), std::make_pair(uint64_t(0), 8 + 4));
  // Without the text objects the width is still written.
  textsurface::DestroyTextSurfaceGlobals();
  // The written 0 replaces the -99 that Width starts from.
  EXPECT_EQ(Width("A"), std::make_pair(uint64_t(0), 0));
}

TEST_F(TextLibrary, AScriptSetsThePropertiesAndMeasures) {
  brelvm::testing::SavedBuiltinRegistration saved("TextSurfaceManager");
  ASSERT_TRUE(textsurface::RegisterTextSurfaceManagerLibrary());
  // The first page and index pair stays on the stack beneath the call's arguments, so that ASSIGN
  // can store the returned bool in ok. The second pair is the ref@int argument through which width
  // is written. Both globals start at -1, which neither a bool nor a measured width gives.
  const char* source = R"(
.library TextSurfaceManager
.hllfunc SetFontType void
.param type int
.hllfunc SetFontSize void
.param size int
.hllfunc SetFontColor void
.param r int
.param g int
.param b int
.hllfunc SetFontWeight void
.param weight float
.hllfunc SetEdgeWeight void
.param weight float
.hllfunc SetEdgeColor void
.param r int
.param g int
.param b int
.hllfunc GetCharWidth bool
.param text string
.param width ref@int
.global width int = -1
.global ok int = -1
.function main int
  PUSH 1
  CALLHLL TextSurfaceManager SetFontType
  PUSH 24
  CALLHLL TextSurfaceManager SetFontSize
  PUSH 300
  PUSH -5
  PUSH 128
  CALLHLL TextSurfaceManager SetFontColor
  F_PUSH 0.5
  CALLHLL TextSurfaceManager SetFontWeight
  F_PUSH 2.0
  CALLHLL TextSurfaceManager SetEdgeWeight
  PUSH 1
  PUSH 2
  PUSH 3
  CALLHLL TextSurfaceManager SetEdgeColor
  PUSHGLOBALPAGE
  PUSH global:ok
  S_PUSH "A"
  PUSHGLOBALPAGE
  PUSH global:width
  CALLHLL TextSurfaceManager GetCharWidth
  ASSIGN
  POP
  PUSH 0
  RETURN
)";
  scriptasm::Program p = scriptasm::ProgramFromText(source);
  brelvm::testing::VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  // The sole message expected is the notice that main has finished, so a script error would show
  // up as a difference.
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  EXPECT_EQ(vm.Int("ok"), 1);
  // Half of 24 is 12; the edge growth 2 outweighs the weight 0.5, rounded up to 1, and counts on
  // both sides.
  EXPECT_EQ(vm.Int("width"), 12 + 4);
  const CTextSurfaceProperty& property = Property();
  EXPECT_EQ(property.FontType, 1);
  EXPECT_EQ(property.FontSize, 24);
  EXPECT_EQ(property.FontColor, (common::Color{255, 0, 128, 255}));
  EXPECT_EQ(property.FontWeight, 0.5f);
  EXPECT_EQ(property.EdgeWeight, 2.0f);
  EXPECT_EQ(property.EdgeColor, (common::Color{1, 2, 3, 255}));
}

}  // namespace
