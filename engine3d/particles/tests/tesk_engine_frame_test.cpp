// The TeskEngine frame: the registered declarations of all 332 numbers, the retired numbers and
// their untouched engines, the engine functions, the layer binding, and the 3D layer part of the
// parts engine reaching TeskEngine through a script.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "foundation/fileimage.h"
#include "parts/core/layer3d_engine.h"
#include "tests/support/layer3d_seam.h"
#include "tests/support/tesk_harness.h"
#include "vm/hll.h"

namespace {

using testsupport::PartsArg;
using testsupport::TeskCall;
using testsupport::TeskHarness;

// Result and parameters of every number as the function tables list them: v none, i int, f float,
// b bool, s string, I ref int, F ref float, A array of float, N array of int.
// clang-format off
constexpr const char* kDeclared[teskapi::kTeskEngineFunctionCount] = {
    "i:", "b:i", "b:", "v:i", "i:i", "b:ii", "b:iis",  // 0-6
    "b:iis", "b:iis", "b:iis", "b:iii", "b:iifff", "b:iiFFF", "b:iifff",  // 7-13
    "b:iif", "b:iif", "b:iif", "b:iiF", "b:iiF", "b:iiF", "f:ii",  // 14-20
    "f:ii", "f:ii", "b:iif", "b:iif", "b:iif", "b:", "b:",  // 21-27
    "b:iiifff", "b:iiiff", "b:iifff", "b:iiFFF", "b:iifff", "b:iiFFF", "b:iifff",  // 28-34
    "b:iif", "b:iif", "b:iiF", "b:iif", "b:iiF", "b:", "b:",  // 35-41
    "b:iib", "b:iib", "b:", "b:iib", "b:iib", "b:ii", "b:ii",  // 42-48
    "b:", "b:ii", "b:ii", "b:iiii", "b:iiiI", "b:iis", "b:iis",  // 49-55
    "i:ii", "f:ii", "b:iii", "b:iif", "b:iiff", "b:iiff", "b:iis",  // 56-62
    "b:iii", "b:iif", "b:iiff", "b:iiff", "b:iif", "b:iib", "b:ii",  // 63-69
    "b:ii", "b:iib", "b:ii", "b:ii", "i:ii", "b:iiis", "f:ii",  // 70-76
    "b:ii", "b:ii", "b:", "b:", "b:", "b:", "b:",  // 77-83
    "b:", "b:", "b:", "b:", "b:", "b:", "b:",  // 84-90
    "b:", "b:", "b:", "b:", "b:iiii", "i:iii", "f:ii",  // 91-97
    "b:iif", "i:ii", "b:iiis", "b:iiiI", "i:iis", "b:iiifffFFF", "b:ii",  // 98-104
    "b:iii", "b:iiib", "b:iiiFFF", "b:iiiFFF", "b:iiiFFF", "b:iiifff", "b:iiifff",  // 105-111
    "b:iiif", "b:iiif", "b:iiif", "f:iii", "f:iii", "f:iii", "i:ii",  // 112-118
    "i:iii", "b:iiiFFF", "b:iiiFFF", "f:iii", "i:iii", "b:iiii", "b:iiifff",  // 119-125
    "b:iiifff", "b:iiif", "b:iiii", "b:ii", "b:iii", "i:ii", "i:ii",  // 126-132
    "i:ii", "i:ii", "b:iiis", "i:iii", "i:iii", "i:iii", "b:iii",  // 133-139
    "i:ii", "v:iis", "v:iis", "b:iiFFFFFF", "b:iiffF", "b:ii", "b:iifffifffi",  // 140-146
    "b:", "b:", "f:ii", "b:iif", "b:iif", "f:ii", "b:",  // 147-153
    "b:ii", "b:ii", "b:iib", "b:ii", "b:ii", "b:iib", "b:iiiii",  // 154-160
    "b:iiiii", "b:ii", "b:iis", "b:iiII", "b:ifff", "b:if", "b:if",  // 161-167
    "b:i", "b:iFFF", "b:iF", "b:iF", "b:iI", "b:iFFF", "b:iFFF",  // 168-174
    "b:iFFF", "b:ib", "b:if", "b:if", "b:if", "b:iI", "b:iF",  // 175-181
    "b:iF", "b:iF", "b:ifff", "b:iFFF", "b:if", "f:i", "f:ii",  // 182-188
    "f:ii", "i:i", "f:ii", "b:ii", "b:ifff", "b:ifff", "b:iffffff",  // 189-195
    "b:iif", "b:if", "b:if", "b:iif", "b:ii", "b:iif", "b:ii",  // 196-202
    "b:if", "b:if", "b:ifff", "i:i", "f:i", "f:i", "v:iFFF",  // 203-209
    "b:if", "f:i", "b:if", "f:i", "b:if", "f:i", "b:ifff",  // 210-216
    "b:iFFF", "b:", "b:", "b:iiiii", "b:ifffff", "b:", "b:",  // 217-223
    "b:ii", "i:i", "b:iii", "i:ii", "b:ii", "b:ii", "b:ii",  // 224-230
    "b:ii", "b:ii", "b:ii", "b:ii", "b:ii", "b:", "b:ii",  // 231-237
    "i:i", "i:i", "i:i", "i:i", "i:i", "i:i", "i:i",  // 238-244
    "i:i", "b:", "i:i", "b:iii", "i:ii", "i:i", "i:i",  // 245-251
    "b:ii", "b:ii", "b:", "b:", "b:", "b:", "i:i",  // 252-258
    "b:ii", "i:i", "b:ii", "b:", "b:", "b:", "b:",  // 259-265
    "b:", "b:", "b:iis", "i:ii", "f:ii", "f:ii", "f:ii",  // 266-272
    "f:ii", "f:ii", "b:ii", "b:iis", "b:iii", "b:iif", "b:iiff",  // 273-279
    "b:iif", "b:iif", "b:iib", "f:ii", "b:iif", "f:ii", "b:iif",  // 280-286
    "b:iiiiFFF", "b:iffF", "b:ifffffffFFF", "b:iiiFFF", "b:iffffff", "b:iAAA", "b:iAAA",  // 287-293
    "b:ifffII", "b:i", "b:", "b:", "f:", "f:", "f:s",  // 294-300
    "b:i", "b:iif", "f:ii", "b:ib", "b:i", "b:i", "b:i",  // 301-307
    "b:i", "b:i", "b:iN", "b:", "i:i", "b:iiiI", "b:iiii",  // 308-314
    "b:iiiiiI", "b:iiiiii", "b:iiiiiF", "b:iiiiif", "b:iiiiis", "b:iiiiis", "b:iiiiiF",  // 315-321
    "b:iiiiif", "b:iii", "b:iiii", "b:iii", "b:iiiffffffFFF", "b:iiiiIII", "b:iiiiI",  // 322-328
    "b:iiiii", "b:iiiiF", "b:iiiif",  // 329-331
};
// clang-format on

int32_t TypeOf(char letter) {
  namespace t = hll::type;
  // Each letter maps to one type constant, so "b:iif" is read as a bool result with two ints and a
  // float. A letter outside the legend gives -1 and is then compared like a type, so a new letter
  // needs both a case here and a line in the legend.
  switch (letter) {
    case 'v':
      return t::kVoid;
    case 'i':
      return t::kInt;
    case 'f':
      return t::kFloat;
    case 'b':
      return t::kBool;
    case 's':
      return t::kString;
    case 'I':
      return t::kRefInt;
    case 'F':
      return t::kRefFloat;
    case 'A':
      return t::kArrayFloat;
    case 'N':
      return t::kArrayInt;
    default:
      return -1;
  }
}

// Retired numbers that answer 1. Together with the list below, this covers each number declared as
// "b:" with no parameters. Retiring another number means changing its declaration and adding it to
// one of the two lists.
const std::vector<int32_t> kRetiredTrue = {2,   26,  40,  41,  44,  79,  80,  81,  87,  88,
                                           89,  90,  91,  92,  93,  94,  218, 219, 223, 236,
                                           254, 255, 256, 257, 265, 266, 267, 296, 297};
// Retired numbers that answer 0. The remaining retired numbers, 298 and 299, return a float and
// are checked separately in the test that walks these lists.
const std::vector<int32_t> kRetiredFalse = {27,  49,  82,  83,  84,  85,  86,  147,
                                            148, 153, 222, 246, 262, 263, 264, 311};

// Compares the registered rows with the table in both directions: the row count must match, and so
// must each result type, parameter count and parameter type.
TEST(TeskEngineTable, EveryNumberIsRegisteredWithItsDeclaration) {
  TeskHarness h;  // registers the library for its lifetime
  const hll::FunctionRows registered = hllbinder::CHLLBinder("TeskEngine").GetBuiltinFunctions();
  // This has to be fatal, because the loop below indexes the rows by function number and a shorter
  // table would be read past its end.
  ASSERT_EQ(registered.size(), size_t(teskapi::kTeskEngineFunctionCount));
  EXPECT_EQ(hllbinder::CHLLBinder("TeskEngine").GetBuiltinDispatch(), &TeskEngine_Dispatch);
  for (int32_t n = 0; n < teskapi::kTeskEngineFunctionCount; ++n) {
    SCOPED_TRACE(n);
    const hll::FunctionRow& row = registered[size_t(n)];
    ASSERT_TRUE(row.IsFunction());
    // The row's position and its own number must agree, since callers select a function by number.
    EXPECT_EQ(row.number, n);
    // The text is split by position: index 0 is the result, index 1 the colon, and parameters
    // start at index 2. "b:iif" has 5 characters, so 5 - 2 = 3 parameters are expected.
    const std::string declared = kDeclared[n];
    ASSERT_EQ(declared[1], ':');
    EXPECT_EQ(row.signature.result, TypeOf(declared[0])) << row.name;
    // A wrong count stops the test here, so the loop below does not read parameters that the row
    // does not have.
    ASSERT_EQ(row.signature.count, declared.size() - 2) << row.name;
    for (size_t i = 2; i < declared.size(); ++i) {
      EXPECT_EQ(row.signature.parameters[i - 2], TypeOf(declared[i])) << row.name << " " << i - 2;
    }
  }
}

// The direct hook over a started world with a recording renderer: no GL needed.
class TeskFrame : public testing::Test {
 protected:
  // A fatal failure in SetUp makes the framework skip the test body, so the tests can use the app
  // without checking the start again.
  void SetUp() override { ASSERT_TRUE(h_.Start(false)); }
  teskengine::CApp& app() { return h_.app(); }
  // Serialises an engine to bytes so that two moments can be compared as a whole. The save is
  // checked with EXPECT because the fatal ASSERT form cannot be used in a function that returns a
  // value.
  std::vector<uint8_t> Image(int32_t engine) {
    fileimage::CFileImageMaker writer;
    EXPECT_TRUE(app().SaveEngine(engine, writer));
    return writer.GetBytes();
  }

  // The framework builds a new fixture for each test, so each starts with no engines and the first
  // CreateEngine gives number 0.
  TeskHarness h_;
};

TEST_F(TeskFrame, NumbersOutsideTheTableAreRefusedWithoutTouchingTheResult) {
  // 332 is the first number past the end of the table, whose last entry is 331. The negative
  // values check the lower bound. The call itself returns false, and the seeded 0x1234 must
  // survive.
  for (int32_t n : {332, -1, 1000, INT32_MIN}) {
    TeskCall call;
    EXPECT_FALSE(call.Int(0).Run(n, 0x1234)) << n;
    EXPECT_EQ(call.result, 0x1234u) << n;
  }
  // A retired number is still inside the table, so the call succeeds and overwrites the seeded
  // result with 0. That is what separates it from an unknown number.
  TeskCall retired;
  EXPECT_TRUE(retired.Run(311, 0x1234));
  EXPECT_EQ(retired.result, 0u);
}

TEST_F(TeskFrame, RetiredNumbersAnswerTheirFixedValueAndChangeNothing) {
  ASSERT_EQ(app().CreateEngine(), 0);
  teskengine::COrvelEngine* engine = app().GetEngine(0);
  // The engine gets an instance first, so that a retired call which did alter something would have
  // content to change in the image and in the instance count.
  ASSERT_EQ(engine->model.instances.CreateInstance(&engine->model.detection), 0);
  const std::vector<uint8_t> before = Image(0);
  // Passes a plausible engine, instance and value plus an output cell, although these numbers
  // declare no parameters. The cell must keep its -7, which shows that nothing is written through
  // the reference.
  auto check = [&](int32_t n, uint64_t expected) {
    SCOPED_TRACE(n);
    int32_t cell = -7;
    TeskCall call;
    call.Int(0).Int(0).Int(1).IntCell(&cell);
    ASSERT_TRUE(call.Run(n));
    EXPECT_EQ(call.result, expected);
    EXPECT_EQ(cell, -7);
  };
  for (int32_t n : kRetiredTrue) check(n, 1);
  for (int32_t n : kRetiredFalse) check(n, 0);
  // A float result travels as its raw bits in the integer result, so the expected value is the bit
  // pattern of 1.0f, 0x3F800000, and not the integer 1.
  uint32_t one = 0;
  const float value = 1.0f;
  std::memcpy(&one, &value, sizeof one);
  for (int32_t n : {298, 299}) check(n, one);
  // Checked once after all the calls: the saved bytes, the number of engine slots and the number
  // of instances must be as they were before the first one.
  EXPECT_EQ(Image(0), before);
  EXPECT_EQ(app().GetSlotCount(), 1);
  EXPECT_EQ(engine->model.instances.GetCount(), 1);
}

TEST_F(TeskFrame, NumbersThatOnlyLookUpTheirEngineOrInstance) {
  ASSERT_EQ(app().CreateEngine(), 0);
  teskengine::COrvelEngine* engine = app().GetEngine(0);
  ASSERT_EQ(engine->model.instances.CreateInstance(&engine->model.detection), 0);
  // One call and its expected outcome. A cell of -7 means the output must stay unwritten; for
  // calls that pass no cell it holds trivially.
  struct Case {
    int32_t number, engine, instance;
    uint64_t result;
    int32_t cell;
  };
  uint32_t zero = 0;
  // 76, 77 and 78 answer zero even for the existing engine 0, and 76 does so for the absent engine
  // 3 too. 168 answers 1 only where the engine exists. 172 does the same and also writes 0 to its
  // cell, but leaves the cell alone when the engine is absent.
  const Case cases[] = {
      {76, 0, 0, zero, -7}, {76, 3, 0, zero, -7}, {77, 0, 0, 0, -7},
      {78, 0, 0, 0, -7},    {168, 0, 0, 1, -7},   {168, 1, 0, 0, -7},
      {168, -1, 0, 0, -7},  {172, 0, 0, 1, 0},    {172, 2, 0, 0, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.number) + " engine " + std::to_string(c.engine));
    int32_t cell = -7;
    TeskCall call;
    call.Int(c.engine);
    // 172 is declared "b:iI", so its second argument must be a reference cell; the other numbers
    // in the list get a plain instance number there.
    if (c.number == 172)
      call.IntCell(&cell);
    else
      call.Int(c.instance);
    ASSERT_TRUE(call.Run(c.number));
    EXPECT_EQ(call.result, c.result);
    EXPECT_EQ(cell, c.cell);
  }
}

TEST_F(TeskFrame, EngineCountExistenceAndInstanceCount) {
  auto count = [] {
    TeskCall call;
    EXPECT_TRUE(call.Run(0));
    return call.ResultInt();
  };
  auto exists = [](int32_t engine) {
    TeskCall call;
    EXPECT_TRUE(call.Int(engine).Run(1));
    return call.result;
  };
  EXPECT_EQ(count(), 0);
  ASSERT_EQ(app().CreateEngine(), 0);
  ASSERT_EQ(app().CreateEngine(), 1);
  // Releasing engine 0 empties its slot without removing it, so engine 1 keeps its number. The
  // count therefore stays 2 while the existence check for 0 turns false, and callers cannot treat
  // the count as the number of live engines.
  ASSERT_TRUE(app().ReleaseEngine(0));
  EXPECT_EQ(count(), 2) << "empty slots count";
  EXPECT_EQ(exists(0), 0u);
  EXPECT_EQ(exists(1), 1u);
  EXPECT_EQ(exists(2), 0u);
  EXPECT_EQ(exists(-1), 0u);

  teskengine::COrvelEngine* engine = app().GetEngine(1);
  engine->model.instances.CreateInstance(&engine->model.detection);
  engine->model.instances.CreateInstance(&engine->model.detection);
  // Instances follow the same rule as engine slots: deleting number 1 leaves the count at 2, so it
  // is a bound for numbers and not a tally of live instances.
  engine->model.instances.DeleteInstance(1);
  TeskCall instances;
  ASSERT_TRUE(instances.Int(1).Run(312));
  EXPECT_EQ(instances.ResultInt(), 2) << "deleted numbers count";
  // An empty slot reports 0 instances and the call still succeeds, so 0 does not tell a missing
  // engine from one without instances.
  TeskCall missing;
  ASSERT_TRUE(missing.Int(0).Run(312));
  EXPECT_EQ(missing.ResultInt(), 0);
}

TEST_F(TeskFrame, TimeMultiplierReachesTheEnginesThatExist) {
  TeskCall none;
  // Function 3 is declared void. The seeded 0x55 shows that the result is left alone, and calling
  // it with no engines at all is accepted.
  EXPECT_TRUE(none.Int(5).Run(3, 0x55));
  EXPECT_EQ(none.result, 0x55u) << "no result";
  ASSERT_EQ(app().CreateEngine(), 0);
  EXPECT_EQ(app().GetEngine(0)->GetTimeMultiplier(), 1);
  TeskCall call;
  ASSERT_TRUE(call.Int(3).Run(3));
  EXPECT_EQ(app().GetEngine(0)->GetTimeMultiplier(), 3);
  // The multiplier is applied to the engines present at the time of the call and is not
  // remembered: an engine created afterwards starts at 1 again.
  ASSERT_EQ(app().CreateEngine(), 1);
  EXPECT_EQ(app().GetEngine(1)->GetTimeMultiplier(), 1);

  // Every frame a time-scaled instance advances by the step times the multiplier.
  teskengine::COrvelEngine* engine = app().GetEngine(0);
  const int32_t n = engine->model.instances.CreateInstance(&engine->model.detection);
  teskengine::CSceneInstance* scaled = engine->model.instances.Get(n);
  const int32_t m = engine->model.instances.CreateInstance(&engine->model.detection);
  teskengine::CSceneInstance* plain = engine->model.instances.Get(m);
  // With scaling off this instance ignores the engine's multiplier, which makes it the control for
  // the scaled one.
  plain->timeScaled = false;
  scaled->motionSpeed = plain->motionSpeed = 1000.0f;  // one frame per millisecond
  for (teskengine::CSceneInstance* instance : {scaled, plain}) {
    instance->motionState.mode = teskengine::CMotionState::kPlayOnce;
    // The end lies far beyond the frames reached here, so play-once mode cannot stop the motion
    // and distort the measured advance.
    instance->motionState.end = 100000.0f;
  }
  h_.world().host().time = 1000;
  ASSERT_TRUE(h_.models().BuildFrame());
  // Positions are read after a first build and only differences are compared, so whatever that
  // first step did to the frames does not matter.
  const float scaledStart = scaled->motionState.frame, plainStart = plain->motionState.frame;
  h_.world().host().time = 1040;
  ASSERT_TRUE(h_.models().BuildFrame());
  // The clock moves from 1000 to 1040, a step of 40 ms. At one frame per millisecond and a
  // multiplier of 3, the scaled instance advances 40 * 3 = 120 frames, while the plain one
  // advances 40.
  EXPECT_FLOAT_EQ(scaled->motionState.frame - scaledStart, 120.0f);
  EXPECT_FLOAT_EQ(plain->motionState.frame - plainStart, 40.0f);
}

TEST_F(TeskFrame, DrawModeSuspendResumeAndLoading) {
  ASSERT_EQ(app().CreateEngine(), 0);
  // Runs a function with integer arguments only and returns the raw result, where a bool is 0 or
  // 1.
  auto run = [](int32_t number, std::vector<int32_t> ints) {
    TeskCall call;
    for (int32_t v : ints) call.Int(v);
    EXPECT_TRUE(call.Run(number));
    return call.result;
  };
  EXPECT_EQ(run(224, {1, 1}), 0u) << "no engine 1";
  EXPECT_EQ(run(295, {0}), 0u);
  EXPECT_EQ(run(295, {4}), 0u);
  // 308 reports the suspended state: 0 at first, 1 after 307 suspends the engine, and 0 again
  // after 309 resumes it. The order of these calls is the test.
  EXPECT_EQ(run(308, {0}), 0u);
  EXPECT_EQ(run(307, {0}), 1u);
  EXPECT_EQ(run(308, {0}), 1u);
  EXPECT_EQ(run(309, {0}), 1u);
  EXPECT_EQ(run(308, {0}), 0u);
  // With no engine 3, all three answer 0, so for 308 a 0 means either running or absent.
  for (int32_t n : {307, 308, 309}) EXPECT_EQ(run(n, {3}), 0u) << n;
  // The shared resource cache of an engine.
  EXPECT_EQ(run(306, {0}), 1u);
  EXPECT_EQ(run(306, {2}), 0u);
  // Mode 0 on an engine without a view: set and every engine unbound.
  EXPECT_EQ(run(224, {0, 0}), 1u);
  EXPECT_EQ(app().GetEngine(0)->GetDrawMode(), 0);
}

// A view that counts the show switch it is given.
struct ShowScript {
  int calls = 0;
  bool last = true;
};

// Reports success and readiness from its other methods so that the engine can use it like a
// working view. The counts live outside the view, which lets the test read them without holding a
// pointer to it.
class CountingView final : public teskengine::IOrvelSceneView {
 public:
  explicit CountingView(ShowScript& s) : s_(s) {}
  void SetManagers(teskengine::CResourceManager*, teskengine::CGameTextureManager*) override {}
  void SetUseWorker(bool use) override {
    ++s_.calls;
    s_.last = use;
  }
  bool Init(teskengine::COrvelModel*, IGraphEngine*) override { return true; }
  bool Build(uint32_t) override { return true; }
  bool Draw() override { return true; }
  bool IsReady() override { return true; }
  bool IsLoading() override { return false; }
  void SetLoaded() override {}

 private:
  ShowScript& s_;
};

TEST_F(TeskFrame, TheShowSwitchReachesTheModelAndTheViewOnlyWhenItChanges) {
  ASSERT_EQ(app().CreateEngine(), 0);
  teskengine::COrvelEngine* engine = app().GetEngine(0);
  ShowScript script;
  // The maker is installed before the draw mode is set, so that the view the engine ends up with
  // is the counting one.
  engine->SetSceneViewMaker(
      [&script](thread::CWorkerThreadManager*) { return new CountingView(script); });
  ASSERT_TRUE(app().SetDrawMode(0, 1));
  const int32_t n = engine->model.instances.CreateInstance(&engine->model.detection);
  // Calls made while the view was being set up are taken as the baseline, so the checks below
  // count only those caused by function 304.
  const int madeWith = script.calls;
  auto show = [](int32_t engine, bool on) {
    TeskCall call;
    EXPECT_TRUE(call.Int(engine).Bool(on).Run(304));
    return call.result;
  };
  auto shown = [](int32_t engine) {
    TeskCall call;
    EXPECT_TRUE(call.Int(engine).Run(305));
    return call.result;
  };
  EXPECT_EQ(shown(0), 1u);
  EXPECT_EQ(show(0, true), 1u) << "the same value";
  // Setting the current value again answers success, yet nothing is passed on to the view.
  EXPECT_EQ(script.calls, madeWith);
  EXPECT_TRUE(engine->model.instances.Get(n)->useWorker);

  EXPECT_EQ(show(0, false), 1u);
  // A real change reaches the view exactly once, and it also reaches both the instance list and
  // the instance that already existed.
  EXPECT_EQ(script.calls, madeWith + 1);
  EXPECT_FALSE(script.last);
  EXPECT_FALSE(engine->model.instances.GetUseWorker());
  EXPECT_FALSE(engine->model.instances.Get(n)->useWorker);
  EXPECT_EQ(shown(0), 0u);
  EXPECT_EQ(show(1, false), 0u) << "no engine";
  // A missing engine reads as 0, the same answer as a hidden one.
  EXPECT_EQ(shown(1), 0u);
}

TEST_F(TeskFrame, BindingALayerStoresItsNumber) {
  EXPECT_FALSE(TeskEngine_SetLayerEngine(0, 7)) << "no engine";
  ASSERT_EQ(app().CreateEngine(), 0);
  ASSERT_EQ(app().CreateEngine(), 1);
  // This leaves three refusals to tell apart: a number never created, a slot that exists but is
  // empty, and a negative number.
  ASSERT_TRUE(app().ReleaseEngine(0));
  EXPECT_FALSE(TeskEngine_SetLayerEngine(0, 7)) << "an empty slot";
  EXPECT_FALSE(TeskEngine_SetLayerEngine(-1, 7));
  ASSERT_NE(app().GetPluginManager(), nullptr);
  EXPECT_TRUE(TeskEngine_SetLayerEngine(1, 7));
  EXPECT_EQ(app().GetSlot(1)->partsNumber, 7);
  // The seam binds through the same rule.
  EXPECT_TRUE(partsengine::Get3DLayerEngine()->SetLayerEngine(1, 9));
  // The second bind replaces the 7 with 9, so an engine holds one part number, the latest.
  EXPECT_EQ(app().GetBoundPartsNumber(1), 9);
}

// Through scripts: a 3D layer part made by PartsEngine hands its engine to TeskEngine.
TEST(TeskEngineScripts, ALayerPartsEngineIsReachedByTeskEngine) {
  // The checks go through script calls here, so the parts engine, the binding and the dispatch by
  // number are exercised together.
  TeskHarness h;
  ASSERT_TRUE(h.Start());
  testsupport::PartsScript s;
  testsupport::DeclareTeskEngine(s);
  // 538 makes the layer on part 7 and 539 fetches its engine number. That number is kept in a
  // script variable, and the later calls read it while the script runs, so the order of this chain
  // matters. Calling 4 twice makes two instances, numbered 0 and 1, and 312 then counts 2.
  s.Store("made", 538, {7, 1})
      .Store("engine", 539, {7, 1})
      .StoreFrom("TeskEngine", "exists", 1, {PartsArg::Value("engine")})
      .StoreFrom("TeskEngine", "first", 4, {PartsArg::Value("engine")})
      .StoreFrom("TeskEngine", "second", 4, {PartsArg::Value("engine")})
      .StoreFrom("TeskEngine", "count", 312, {PartsArg::Value("engine")})
      .StoreFrom("TeskEngine", "engines", 0, {});
  ASSERT_TRUE(h.parts().Run(s));
  EXPECT_EQ(h.parts().vm().Int("made"), 1);
  const int32_t engine = h.parts().vm().Int("engine");
  ASSERT_EQ(engine, 0);
  EXPECT_EQ(h.parts().vm().Int("exists"), 1);
  EXPECT_EQ(h.parts().vm().Int("first"), 0);
  EXPECT_EQ(h.parts().vm().Int("second"), 1);
  EXPECT_EQ(h.parts().vm().Int("count"), 2);
  EXPECT_EQ(h.parts().vm().Int("engines"), 1);
  // The layer bound the engine to its part.
  EXPECT_EQ(h.app().GetSlot(0)->partsNumber, 7);

  // Removing the part releases its engine.
  testsupport::PartsScript r;
  testsupport::DeclareTeskEngine(r);
  // Parts function 0 removes part 7. The literal 0 passed to the existence check is the engine
  // number asserted above.
  r.Call(0, {7}).StoreFrom("TeskEngine", "after", 1, {0}).StoreFrom("TeskEngine", "slots", 0, {});
  ASSERT_TRUE(h.parts().Run(r));
  EXPECT_EQ(h.parts().vm().Int("after"), 0);
  EXPECT_EQ(h.parts().vm().Int("slots"), 1) << "the slot stays";
}

}  // namespace

namespace {

// With the real engine started, the test hook takes it away for a scope: a 3D layer then fails
// as it does without any engine, and the engine is back afterwards.
TEST(TeskEngineScripts, TheSeamHookHidesTheStartedEngineForAScope) {
  TeskHarness h;
  ASSERT_TRUE(h.Start());
  // Establishes that the started app is the registered layer engine; otherwise the failures inside
  // the scope would prove nothing.
  ASSERT_EQ(partsengine::Get3DLayerEngine(), &h.app());
  {
    testsupport::Scoped3DLayerEngine none;
    testsupport::PartsScript s;
    s.Store("made", 538, {7, 1}).Store("engine", 539, {7, 1});
    ASSERT_TRUE(h.parts().Run(s));
    // Making the layer fails with 0 and its engine number reads -1. The slot count of 0 shows that
    // the real engine was not asked behind the hook.
    EXPECT_EQ(h.parts().vm().Int("made"), 0);
    EXPECT_EQ(h.parts().vm().Int("engine"), -1);
    EXPECT_EQ(h.app().GetSlotCount(), 0);
  }
  EXPECT_EQ(partsengine::Get3DLayerEngine(), &h.app());
  // A different part is used after the scope. Its engine gets number 0, so the failed attempt used
  // up no slot.
  testsupport::PartsScript again;
  again.Store("made", 538, {8, 1}).Store("engine", 539, {8, 1});
  ASSERT_TRUE(h.parts().Run(again));
  EXPECT_EQ(h.parts().vm().Int("made"), 1);
  EXPECT_EQ(h.parts().vm().Int("engine"), 0);
}

}  // namespace
