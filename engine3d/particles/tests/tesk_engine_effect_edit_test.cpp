// The TeskEngine effect and mesh editing functions (313 to 325, 327 to 331) through the dispatch:
// the failure value of every missing level of the address, property round trips, key add, move
// and remove, emitter insert, copy and remove, the edit counter (raised only by changes a view
// builds from), loop frames, the handle pick and the mesh settings of a loaded model.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <thread>
#include <string>
#include <vector>

#include "engine3d/core/app.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/orvel_engine.h"
#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/particles/particle_effect.h"
#include "engine3d/particles/particle_effect_view.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "foundation/engine_text.h"
#include "tests/support/pol_writer.h"
#include "tests/support/tesk_harness.h"
#include "vm/hll.h"

namespace {

using teskengine::CParticleEffect;
using teskengine::CSceneInstance;
using testsupport::TeskCall;
using testsupport::TeskHarness;
using testsupport::TextSlot;

class TeskEffectEdit : public testing::Test {
 protected:
  void SetUp() override {
    h_.world().host().debugMode = true;  // the resource manager reads loose files
    ASSERT_TRUE(h_.Start(false));
    ASSERT_EQ(h_.app().CreateEngine(), 0);
    teskengine::StartParticles();
    savedPoly_ = teskengine::GetResourceLoaders().poly;
    Loose("fire/fire.3de",
          common::TextFromUtf8("オブジェクト \"a\" = { }\nオブジェクト \"b\" = { }\n"));
    ASSERT_EQ(Ints(4, {0}), 0);  // the effect
    ASSERT_EQ(Ints(4, {0}), 1);  // a plain instance
    CSceneInstance* fire = h_.app().GetInstance(0, 0);
    fire->type = CSceneInstance::kParticleEffect;
    ASSERT_TRUE(fire->Load("fire"));
    h_.app().GetWorker().WaitAll();
    effect_ = dynamic_cast<CParticleEffect*>(fire->GetParticleEffect());
    ASSERT_NE(effect_, nullptr);
    ASSERT_EQ(effect_->GetEmitterCount(), 2);
  }
  void TearDown() override {
    teskengine::ResourceLoaderSet loaders = teskengine::GetResourceLoaders();
    loaders.poly = savedPoly_;
    teskengine::RegisterResourceLoaders(loaders);
    teskengine::EndParticles();
  }
  // The models of the mesh settings need the polygon loader.
  static void UsePolygonLoader() {
    teskengine::ResourceLoaderSet loaders = teskengine::GetResourceLoaders();
    loaders.poly = teskengine::GetPolyDataLoader();
    teskengine::RegisterResourceLoaders(loaders);
  }

  void Loose(const std::string& name, const std::string& bytes) {
    h_.world().dir().WriteFile("DebugData/01_First/3D/" + name, bytes);
  }
  static int32_t Ints(int32_t number, std::vector<int32_t> ints) {
    TeskCall call;
    for (int32_t v : ints) call.Int(v);
    EXPECT_TRUE(call.Run(number)) << number;
    return call.ResultInt();
  }
  // The emitter accessors on instance 0 of engine 0.
  static bool SetInt(int32_t property, int32_t emitter, int32_t key, int32_t value) {
    return Ints(316, {property, 0, 0, emitter, key, value}) == 1;
  }
  static std::optional<int32_t> GetInt(int32_t property, int32_t emitter = 0, int32_t key = 0) {
    int32_t cell = -77;
    TeskCall call;
    EXPECT_TRUE(call.Int(property).Int(0).Int(0).Int(emitter).Int(key).IntCell(&cell).Run(315));
    if (call.ResultInt() != 1) {
      EXPECT_EQ(cell, -77);
      return std::nullopt;
    }
    return cell;
  }
  static bool SetFloat(int32_t number, int32_t property, int32_t emitter, int32_t key,
                       float value) {
    TeskCall call;
    EXPECT_TRUE(call.Int(property).Int(0).Int(0).Int(emitter).Int(key).Float(value).Run(number));
    return call.ResultInt() == 1;
  }
  static std::optional<float> GetFloat(int32_t number, int32_t property, int32_t emitter = 0,
                                       int32_t key = 0) {
    float cell = -77.0f;
    TeskCall call;
    EXPECT_TRUE(
        call.Int(property).Int(0).Int(0).Int(emitter).Int(key).FloatCell(&cell).Run(number));
    if (call.ResultInt() != 1) {
      EXPECT_EQ(cell, -77.0f);
      return std::nullopt;
    }
    return cell;
  }
  static bool SetText(int32_t property, int32_t emitter, const std::string& text) {
    TextSlot slot(text);
    TeskCall call;
    EXPECT_TRUE(call.Int(property).Int(0).Int(0).Int(emitter).Int(0).Text(&slot).Run(320));
    return call.ResultInt() == 1;
  }
  static std::optional<std::string> GetText(int32_t property, int32_t emitter = 0) {
    TextSlot slot("unchanged");
    TeskCall call;
    EXPECT_TRUE(call.Int(property).Int(0).Int(0).Int(emitter).Int(0).Text(&slot).Run(319));
    if (call.ResultInt() != 1) {
      EXPECT_EQ(slot.text, "unchanged");
      return std::nullopt;
    }
    return slot.text;
  }
  int32_t Counter() const { return effect_->GetEditCounter(); }

  TeskHarness h_;
  CParticleEffect* effect_ = nullptr;
  teskengine::IResourceLoaders* savedPoly_ = nullptr;
};

// Every function of the family with one level of its address missing: false, no ref cell or
// output string written, nothing changed (emitter count and edit counter kept).
TEST_F(TeskEffectEdit, EveryMissingLevelGivesFalse) {
  ASSERT_TRUE(SetInt(56, 0, 0, 10));  // one position key, so key 0 exists
  const int32_t counter = Counter();
  struct Case {
    int32_t number;
    std::vector<int32_t> ints;  // the int slots in order; ref and string slots are added
    const char* what;
  };
  const Case cases[] = {
      {313, {1, 9, 0}, "missing engine"},
      {313, {1, 0, 9}, "missing instance"},
      {313, {1, 0, 1}, "instance without an effect"},
      {313, {0, 0, 0}, "no motion"},
      {313, {4, 0, 0}, "unknown what"},
      {313, {-1, 0, 0}, "negative what"},
      {314, {2, 0, 1, 5}, "instance without an effect"},
      {314, {1, 0, 0, 5}, "what 1"},
      {314, {2, -1, 0, 5}, "negative engine"},
      {315, {11, 1, 0, 0, 0}, "missing engine"},
      {315, {11, 0, -1, 0, 0}, "negative instance"},
      {315, {11, 0, 1, 0, 0}, "instance without an effect"},
      {315, {11, 0, 0, 2, 0}, "emitter past the list"},
      {315, {11, 0, 0, -1, 0}, "negative emitter"},
      {315, {49, 0, 0, 0, 1}, "key past the list"},
      {315, {49, 0, 0, 0, -1}, "negative key"},
      {315, {60, 0, 0, 0, 0}, "key of an empty list"},
      {315, {62, 0, 0, 0, 0}, "a float property"},
      {315, {56, 0, 0, 0, 0}, "set-only"},
      {315, {126, 0, 0, 0, 0}, "unknown property"},
      {315, {-3, 0, 0, 0, 0}, "negative property"},
      {316, {11, 0, 0, 2, 0, 5}, "emitter past the list"},
      {316, {7, 0, 0, 0, 0, 5}, "get-only start frame"},
      {316, {48, 0, 0, 0, 0, 5}, "get-only count"},
      {316, {49, 0, 0, 0, 1, 5}, "key past the list"},
      {316, {57, 0, 0, 0, 0, 99}, "remove of a frame without a key"},
      {316, {58, 0, 0, 0, 3, 1}, "link of a missing key"},
      {316, {64, 0, 0, 0, 0, 5}, "remove from an empty list"},
      {316, {10, 0, 0, 0, 0, 5}, "a float property"},
      {317, {62, 0, 0, 0, 0}, "size key of an empty list"},
      {317, {51, 0, 0, 0, 1}, "key past the list"},
      {317, {11, 0, 0, 0, 0}, "an int property"},
      {317, {10, 0, 0, 2, 0}, "emitter past the list"},
      {318, {11, 0, 0, 0, 0}, "an int property"},
      {318, {56, 0, 0, 0, 0}, "add through the float accessor"},
      {319, {11, 0, 0, 0, 0}, "not a string"},
      {319, {5, 0, 1, 0, 0}, "instance without an effect"},
      {320, {11, 0, 0, 0, 0}, "not a string"},
      {320, {5, 0, 0, 5, 0}, "emitter past the list"},
      {321, {10, 0, 0, 0, 0}, "a plain float"},
      {321, {23, 0, 0, 0, 0}, "a direction component"},
      {322, {11, 0, 0, 0, 0}, "an int property"},
      {322, {13, 0, 0, -1, 0}, "negative emitter"},
      {323, {0, 0, 3}, "index past the count"},
      {323, {0, 0, -1}, "negative index"},
      {323, {0, 1, 0}, "instance without an effect"},
      {324, {0, 0, 2, 0}, "destination past the list"},
      {324, {0, 0, 0, -1}, "negative source"},
      {325, {0, 0, 2}, "index past the list"},
      {325, {0, 0, -1}, "negative index"},
      {325, {1, 0, 0}, "missing engine"},
      {327, {0, 1, 10, 10}, "instance without an effect"},
      {327, {0, 0, -1, 5}, "point outside the screen"},
      {327, {0, 0, 800, 5}, "point past the screen"},
      {328, {115, 0, 0, 0}, "a particle instance"},
      {328, {115, 0, 1, 0}, "an instance of type 0"},
      {329, {115, 0, 0, 0, 1}, "a particle instance"},
      {330, {112, 0, 1, 0}, "an instance of type 0"},
      {331, {112, 0, 9, 0}, "missing instance"},
  };
  for (const Case& c : cases) {
    const hll::FunctionRow& row = teskapi::kTeskEngineFunctions[size_t(c.number)];
    SCOPED_TRACE(std::string(row.name) + ": " + c.what);
    std::vector<int32_t> intCells(8, -77);
    std::vector<float> floatCells(8, -77.0f);
    TextSlot text("unchanged");
    TeskCall call;
    size_t next = 0;
    for (int i = 0; i < row.signature.count; ++i) {
      const int32_t type = row.signature.parameters[i];
      if (type == hll::type::kInt) {
        call.Int(next < c.ints.size() ? c.ints[next++] : 0);
      } else if (type == hll::type::kFloat) {
        call.Float(2.5f);
      } else if (type == hll::type::kString) {
        call.Text(&text);
      } else if (type == hll::type::kRefInt) {
        call.IntCell(&intCells[size_t(i)]);
      } else if (type == hll::type::kRefFloat) {
        call.FloatCell(&floatCells[size_t(i)]);
      } else {
        FAIL() << "unexpected parameter type " << type;
      }
    }
    ASSERT_EQ(next, c.ints.size()) << "the case lists more ints than the row takes";
    ASSERT_TRUE(call.Run(c.number, 0x5555));
    EXPECT_EQ(call.result, 0u);
    for (int32_t cell : intCells) EXPECT_EQ(cell, -77);
    for (float cell : floatCells) EXPECT_EQ(cell, -77.0f);
    EXPECT_EQ(text.text, "unchanged");
    EXPECT_EQ(effect_->GetEmitterCount(), 2);
    EXPECT_EQ(Counter(), counter);
  }
  EXPECT_EQ(effect_->emitters[0].positionKeys.size(), 1u);
}

// Each field property set to its own value reads back as it was set, through the field the
// property names; no two properties share a field.
TEST_F(TeskEffectEdit, FieldPropertiesReadBackWhatWasSet) {
  const std::vector<int32_t> ints = {4, 6, 9, 11, 12, 22, 27, 28, 44, 108};
  for (size_t i = 0; i < ints.size(); ++i) ASSERT_TRUE(SetInt(ints[i], 1, 0, int32_t(i) + 20));
  for (size_t i = 0; i < ints.size(); ++i) EXPECT_EQ(GetInt(ints[i], 1), int32_t(i) + 20) << ints[i];
  const teskengine::CEmitter& b = effect_->emitters[1];
  EXPECT_EQ(b.particleCount, 23);
  EXPECT_EQ(b.randomSeed, 29);
  EXPECT_EQ(effect_->emitters[0].particleCount, 1) << "the other emitter is untouched";

  // Flags store value != 0 and read 0 or 1.
  for (int32_t flag : {33, 107, 109, 110, 111}) {
    ASSERT_TRUE(SetInt(flag, 1, 0, 7));
    EXPECT_EQ(GetInt(flag, 1), 1) << flag;
    ASSERT_TRUE(SetInt(flag, 1, 0, 0));
    EXPECT_EQ(GetInt(flag, 1), 0) << flag;
  }

  // Plain floats, then parameters: the value part through 317/318, the range through 321/322.
  const std::vector<int32_t> floats = {10, 23, 24, 25, 26, 34, 35};
  const std::vector<int32_t> params = {13, 14, 15, 16, 17, 18, 19, 20, 21, 29, 30,
                                       31, 32, 36, 37, 38, 39, 40, 41, 42, 43};
  float v = 1.5f;
  for (int32_t p : floats) ASSERT_TRUE(SetFloat(318, p, 1, 0, v++)) << p;
  for (int32_t p : params) ASSERT_TRUE(SetFloat(318, p, 1, 0, v++)) << p;
  for (int32_t p : params) ASSERT_TRUE(SetFloat(322, p, 1, 0, v++)) << p;
  v = 1.5f;
  for (int32_t p : floats) EXPECT_EQ(GetFloat(317, p, 1), v++) << p;
  for (int32_t p : params) EXPECT_EQ(GetFloat(317, p, 1), v++) << p;
  for (int32_t p : params) EXPECT_EQ(GetFloat(321, p, 1), v++) << p;
  EXPECT_EQ(b.direction.y, 3.5f);
  EXPECT_EQ(b.startSize.value, 8.5f);
  EXPECT_EQ(b.fadeOutFrames.range, 49.5f);

  // Strings; the texture runs the texture search (no numbered pictures here: entry 0 only).
  ASSERT_TRUE(SetText(5, 1, "renamed"));
  ASSERT_TRUE(SetText(46, 1, "rock"));
  ASSERT_TRUE(SetText(47, 1, "hero"));
  ASSERT_TRUE(SetText(45, 1, "spark"));
  EXPECT_EQ(GetText(5, 1), "renamed");
  EXPECT_EQ(GetText(46, 1), "rock");
  EXPECT_EQ(GetText(47, 1), "hero");
  EXPECT_EQ(GetText(45, 1), "spark");
  EXPECT_EQ(b.textures[0], "spark");
  EXPECT_EQ(GetText(5, 0), "a");
  EXPECT_EQ(effect_->FindEmitter("renamed"), 1);

  // The emitter's frame range is read-only.
  int32_t start = 0, end = 0;
  b.GetFrameRange(start, end);
  EXPECT_EQ(GetInt(7, 1), start);
  EXPECT_EQ(GetInt(8, 1), end);
}

// Adding keys: the first key has the list's default value and mode 1; between two keys the value
// is blended by the frame and the earlier key's mode taken; at an existing frame the new key goes
// after it; removing by frame takes the first key of that frame.
TEST_F(TeskEffectEdit, KeysAreAddedBlendedMovedAndRemovedByFrame) {
  ASSERT_TRUE(SetInt(56, 0, 0, 10));
  ASSERT_TRUE(SetInt(56, 0, 0, 20));
  EXPECT_EQ(GetInt(48), 2);
  ASSERT_TRUE(SetFloat(318, 51, 0, 1, 10.0f));  // x of the key at 20
  ASSERT_TRUE(SetFloat(318, 54, 0, 1, 4.0f));   // its distance
  EXPECT_EQ(GetInt(50, 0, 0), 1);
  ASSERT_TRUE(SetInt(56, 0, 0, 15));
  ASSERT_EQ(GetInt(48), 3);
  EXPECT_EQ(GetInt(49, 0, 1), 15);
  EXPECT_EQ(GetInt(50, 0, 1), 1);
  EXPECT_EQ(GetFloat(317, 51, 0, 1), 5.0f);
  EXPECT_EQ(GetFloat(317, 54, 0, 1), 2.0f);
  EXPECT_EQ(effect_->emitters[0].positionKeys[1].link, -1);

  // A second key at 15 lands after the first; remove at 15 erases the first of them.
  ASSERT_TRUE(SetInt(50, 0, 1, 0));  // the first key at 15 holds (mode 0)
  ASSERT_TRUE(SetInt(56, 0, 0, 15));
  ASSERT_EQ(GetInt(48), 4);
  EXPECT_EQ(GetInt(49, 0, 2), 15);
  EXPECT_EQ(GetInt(50, 0, 2), 0) << "the mode of the key it follows";
  EXPECT_EQ(GetFloat(317, 51, 0, 2), 5.0f) << "a key of equal frames gives its value";
  ASSERT_TRUE(SetFloat(318, 52, 0, 2, 7.0f));
  ASSERT_TRUE(SetInt(57, 0, 0, 15));
  ASSERT_EQ(GetInt(48), 3);
  EXPECT_EQ(GetInt(49, 0, 1), 15);
  EXPECT_EQ(GetFloat(317, 52, 0, 1), 7.0f) << "the later key at 15 stayed";

  // Before the first key: default value, mode 1. After the last: the last key's mode and value.
  ASSERT_TRUE(SetInt(56, 0, 0, 2));
  EXPECT_EQ(GetInt(49, 0, 0), 2);
  EXPECT_EQ(GetFloat(317, 51, 0, 0), 0.0f);
  ASSERT_TRUE(SetInt(56, 0, 0, 30));
  EXPECT_EQ(GetFloat(317, 51, 0, 4), 10.0f);

  // Moving key 0 past the last key puts it at the end.
  ASSERT_TRUE(SetInt(49, 0, 0, 99));
  EXPECT_EQ(GetInt(49, 0, 0), 10);
  EXPECT_EQ(GetInt(49, 0, 4), 99);

  // The default value of a new key in each list, and the value property of each.
  struct Fresh {
    int32_t add, value, components;
    float expected;
  };
  const Fresh fresh[] = {{63, 62, 1, 1.0f}, {69, 68, 1, 1.0f}, {75, 74, 1, 1.0f},
                         {83, 80, 3, 0.0f}, {89, 88, 1, 1.0f}, {97, 94, 3, 1.0f},
                         {105, 102, 3, 0.0f}};
  for (const Fresh& f : fresh) {
    SCOPED_TRACE(f.add);
    ASSERT_TRUE(SetInt(f.add, 1, 0, 4));
    EXPECT_EQ(GetInt(f.add - 4 - f.components + 1, 1), 1) << "count";
    for (int32_t c = 0; c < f.components; ++c) EXPECT_EQ(GetFloat(317, f.value + c, 1), f.expected);
    EXPECT_FALSE(GetFloat(317, f.value + f.components, 1).has_value());
    ASSERT_TRUE(SetInt(f.add + 1, 1, 0, 4));
    EXPECT_EQ(GetInt(f.add - 4 - f.components + 1, 1), 0);
  }
  EXPECT_FALSE(SetInt(58, 1, 0, 1)) << "the link of a list without keys";
}

// Equal-frame keys keep their order whenever the list is sorted again after a frame change.
TEST_F(TeskEffectEdit, SortingKeepsTheOrderOfEqualFrames) {
  constexpr int32_t kKeys = 64;
  for (int32_t i = 0; i < kKeys; ++i) {
    ASSERT_TRUE(SetInt(59 + 4, 0, 0, 5));  // size keys, all at frame 5
    ASSERT_TRUE(SetFloat(318, 62, 0, i, float(i)));
  }
  ASSERT_TRUE(SetInt(60, 0, 10, 5));   // re-sorts without a real move
  ASSERT_TRUE(SetInt(60, 0, 0, 6));    // key 0 goes to the end
  ASSERT_TRUE(SetInt(60, 0, 20, 1));   // the value 21 goes to the front
  std::vector<float> order;
  for (int32_t i = 0; i < kKeys; ++i) order.push_back(*GetFloat(317, 62, 0, i));
  std::vector<float> expected = {21.0f};
  for (int32_t i = 1; i < kKeys; ++i) {
    if (i != 21) expected.push_back(float(i));
  }
  expected.push_back(0.0f);
  EXPECT_EQ(order, expected);
}

// A key value that is not finite is refused and the key kept.
TEST_F(TeskEffectEdit, KeyValuesMustBeFinite) {
  ASSERT_TRUE(SetInt(56, 0, 0, 0));
  ASSERT_TRUE(SetFloat(318, 51, 0, 0, 3.0f));
  const int32_t counter = Counter();
  for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                    std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    EXPECT_FALSE(SetFloat(318, 51, 0, 0, bad));
  }
  EXPECT_EQ(GetFloat(317, 51, 0, 0), 3.0f);
  EXPECT_EQ(Counter(), counter);
}

// The counter moves for every change a view builds from and stays for the display switches,
// the key link, the loop frames and failed calls.
TEST_F(TeskEffectEdit, OnlyChangesOfTheBuildRaiseTheEditCounter) {
  ASSERT_TRUE(SetInt(56, 0, 0, 0));
  TextSlot name("n");
  struct Case {
    const char* what;
    std::function<bool()> call;
    bool raises;
  };
  const Case cases[] = {
      {"particle count", [] { return SetInt(11, 0, 0, 3); }, true},
      {"key frame", [] { return SetInt(49, 0, 0, 4); }, true},
      {"key mode", [] { return SetInt(50, 0, 0, 2); }, true},
      {"key add", [] { return SetInt(63, 0, 0, 1); }, true},
      {"key remove", [] { return SetInt(64, 0, 0, 1); }, true},
      {"free fall", [] { return SetInt(33, 0, 0, 1); }, true},
      {"visible", [] { return SetInt(109, 0, 0, 0); }, false},
      {"outline", [] { return SetInt(110, 0, 0, 1); }, false},
      {"path", [] { return SetInt(111, 0, 0, 1); }, false},
      {"key link", [] { return SetInt(58, 0, 0, 1); }, false},
      {"float", [] { return SetFloat(318, 26, 0, 0, 1.0f); }, true},
      {"key value", [] { return SetFloat(318, 53, 0, 0, 1.0f); }, true},
      {"range", [] { return SetFloat(322, 29, 0, 0, 1.0f); }, true},
      {"string", [] { return SetText(5, 0, "x"); }, true},
      {"insert", [] { return Ints(323, {0, 0, 2}) == 1; }, true},
      {"copy", [] { return Ints(324, {0, 0, 2, 0}) == 1; }, true},
      {"copy onto itself", [] { return Ints(324, {0, 0, 1, 1}) == 1; }, true},
      {"remove", [] { return Ints(325, {0, 0, 2}) == 1; }, true},
      {"loop start", [] { return Ints(314, {2, 0, 0, 3}) == 1; }, false},
  };
  for (const Case& c : cases) {
    const int32_t before = Counter();
    EXPECT_TRUE(c.call()) << c.what;
    if (c.raises) {
      EXPECT_GT(Counter(), before) << c.what;
    } else {
      EXPECT_EQ(Counter(), before) << c.what;
    }
  }
  EXPECT_FALSE(effect_->emitters[0].visible) << "hidden at once, without a rebuild";
  EXPECT_EQ(effect_->emitters[0].positionKeys[0].link, 1);
}

TEST_F(TeskEffectEdit, EmittersAreInsertedCopiedAndRemoved) {
  ASSERT_TRUE(SetInt(56, 1, 0, 8));
  ASSERT_TRUE(SetFloat(318, 51, 1, 0, 2.0f));
  ASSERT_TRUE(SetInt(11, 1, 0, 6));
  EXPECT_EQ(Ints(323, {0, 0, 1}), 1);
  ASSERT_EQ(effect_->GetEmitterCount(), 3);
  EXPECT_EQ(GetText(5, 1), "Object003");
  EXPECT_EQ(GetText(5, 2), "b");
  EXPECT_EQ(GetInt(48, 1), 0);
  EXPECT_EQ(Ints(323, {0, 0, 3}), 1) << "at the end";
  EXPECT_EQ(Ints(325, {0, 0, 3}), 1);

  // The copy takes every field and key list of the source.
  EXPECT_EQ(Ints(324, {0, 0, 0, 2}), 1);
  EXPECT_EQ(GetText(5, 0), "b");
  EXPECT_EQ(GetInt(11, 0), 6);
  EXPECT_EQ(GetInt(49, 0, 0), 8);
  EXPECT_EQ(GetFloat(317, 51, 0, 0), 2.0f);
  ASSERT_TRUE(SetFloat(318, 51, 0, 0, 9.0f));
  EXPECT_EQ(GetFloat(317, 51, 2, 0), 2.0f) << "the copy is its own";

  // Removing moves the later emitters down.
  EXPECT_EQ(Ints(325, {0, 0, 0}), 1);
  ASSERT_EQ(effect_->GetEmitterCount(), 2);
  EXPECT_EQ(GetText(5, 0), "Object003");
  EXPECT_EQ(GetText(5, 1), "b");

  int32_t count = -1;
  TeskCall info;
  ASSERT_TRUE(info.Int(1).Int(0).Int(0).IntCell(&count).Run(313));
  EXPECT_EQ(info.ResultInt(), 1);
  EXPECT_EQ(count, 2);
  int32_t start = -1, end = -1, expectedStart = 0, expectedEnd = 0;
  effect_->GetFrameRange(expectedStart, expectedEnd);
  TeskCall first, last;
  ASSERT_TRUE(first.Int(2).Int(0).Int(0).IntCell(&start).Run(313));
  ASSERT_TRUE(last.Int(3).Int(0).Int(0).IntCell(&end).Run(313));
  EXPECT_EQ(start, expectedStart);
  EXPECT_EQ(end, expectedEnd);
}

// The instance's loop range follows only once both loop frames are set.
TEST_F(TeskEffectEdit, LoopFramesReachTheMotionStateWhenBothAreSet) {
  CSceneInstance* fire = h_.app().GetInstance(0, 0);
  fire->motionState.loopBegin = 1.0f;
  fire->motionState.loopEnd = 2.0f;
  EXPECT_EQ(Ints(314, {2, 0, 0, 12}), 1);
  EXPECT_EQ(effect_->loopStart, 12);
  EXPECT_EQ(fire->motionState.loopBegin, 1.0f);
  EXPECT_EQ(Ints(314, {3, 0, 0, 40}), 1);
  EXPECT_EQ(effect_->loopEnd, 40);
  EXPECT_EQ(fire->motionState.loopBegin, 12.0f);
  EXPECT_EQ(fire->motionState.loopEnd, 40.0f);
}

// The handle under the screen point of a key's position (or of its X, Y or Z handle), on the
// emitters whose path is shown, among the keys of the current frame.
TEST_F(TeskEffectEdit, PickFindsTheHandleUnderThePoint) {
  teskengine::COrvelEngine* engine = h_.app().GetEngine(0);
  const math::Vector3 key{0.5f, -0.25f, 30.0f};  // between the near and far planes
  for (int32_t e : {0, 1}) {
    ASSERT_TRUE(SetInt(56, e, 0, 3));
    ASSERT_TRUE(SetInt(56, e, 0, 7));
    for (int32_t c = 0; c < 3; ++c) ASSERT_TRUE(SetFloat(318, 51 + c, e, 1, (&key.x)[c]));
  }
  ASSERT_TRUE(SetInt(111, 1, 0, 1));  // only emitter 1 shows its path
  h_.app().GetInstance(0, 0)->motionState.frame = 7.6f;
  auto pick = [&](const math::Vector3& at) {
    int32_t x = 0, y = 0;
    EXPECT_TRUE(engine->model.IsInView(at, x, y));
    int32_t emitter = -1, keyIndex = -1, handle = -1;
    TeskCall call;
    EXPECT_TRUE(call.Int(0).Int(0).Int(x).Int(y).IntCell(&emitter).IntCell(&keyIndex)
                    .IntCell(&handle).Run(327));
    return call.ResultInt() == 1 ? std::vector<int32_t>{emitter, keyIndex, handle}
                                 : std::vector<int32_t>{};
  };
  EXPECT_EQ(pick(key), (std::vector<int32_t>{1, 1, 0}));
  EXPECT_EQ(pick({key.x + 0.75f, key.y, key.z}), (std::vector<int32_t>{1, 1, 1}));
  EXPECT_EQ(pick({key.x, key.y + 0.75f, key.z}), (std::vector<int32_t>{1, 1, 2}));
  EXPECT_EQ(pick({key.x + 1.5f, key.y + 1.5f, key.z}), std::vector<int32_t>{});
  ASSERT_TRUE(SetInt(111, 1, 0, 0));
  EXPECT_EQ(pick(key), std::vector<int32_t>{}) << "no emitter shows its path";
  ASSERT_TRUE(SetInt(111, 0, 0, 1));
  EXPECT_EQ(pick(key), (std::vector<int32_t>{0, 1, 0}));
  h_.app().GetInstance(0, 0)->motionState.frame = 5.0f;
  EXPECT_EQ(pick(key), std::vector<int32_t>{}) << "no key at the current frame";
}

// The mesh settings of a loaded separate-mesh model: defaults, then each set value read back.
TEST_F(TeskEffectEdit, MeshSettingsReadBackOnASeparateMeshModel) {
  testsupport::PolDesc d;
  d.materials = {{"m"}};
  d.bones = {{"Root", 1}};
  testsupport::PolObjectDesc mesh;
  mesh.name = "body";
  mesh.vertices = {{0, 0, 0, {{1, 1}}}, {1, 0, 0, {{1, 1}}}, {0, 1, 0, {{1, 1}}}};
  mesh.uv1 = {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}};
  mesh.faces.resize(1);
  d.objects = {mesh};
  const std::vector<uint8_t> bytes = testsupport::WritePol(d);
  Loose("box/box.pol", std::string(bytes.begin(), bytes.end()));
  Loose("box/box.opr", "");
  UsePolygonLoader();
  ASSERT_EQ(Ints(4, {0}), 2);
  CSceneInstance* box = h_.app().GetInstance(0, 2);
  box->type = CSceneInstance::kStaticSeparate;
  ASSERT_TRUE(box->Load("box"));
  h_.app().GetWorker().WaitAll();
  auto* data = dynamic_cast<teskengine::CPolyData*>(box->GetPolyData());
  std::string errors;
  for (const std::string& m : teskengine::TakeQueuedErrors()) errors += m + "\n";
  ASSERT_NE(data, nullptr) << errors;
  ASSERT_EQ(data->meshes.size(), 1u);

  auto getInt = [](int32_t property) -> std::optional<int32_t> {
    int32_t cell = -77;
    TeskCall call;
    EXPECT_TRUE(call.Int(property).Int(0).Int(2).Int(0).IntCell(&cell).Run(328));
    if (call.ResultInt() != 1) return std::nullopt;
    return cell;
  };
  auto getFloat = [](int32_t property) -> std::optional<float> {
    float cell = -77.0f;
    TeskCall call;
    EXPECT_TRUE(call.Int(property).Int(0).Int(2).Int(0).FloatCell(&cell).Run(330));
    if (call.ResultInt() != 1) return std::nullopt;
    return cell;
  };
  auto setFloat = [](int32_t property, float value) {
    TeskCall call;
    EXPECT_TRUE(call.Int(property).Int(0).Int(2).Int(0).Float(value).Run(331));
    return call.ResultInt() == 1;
  };
  const struct {
    int32_t property, value;
  } ints[] = {{114, 0}, {115, 1}, {116, 1}, {123, 0}, {124, 1}, {125, 0}};
  for (const auto& c : ints) EXPECT_EQ(getInt(c.property), c.value) << c.property;
  const struct {
    int32_t property;
    float value;
  } floats[] = {{112, 0.0f}, {113, 0.0f}, {117, 1.0f}, {118, 1.0f},
                {119, 1.0f}, {120, 0.0f}, {121, 0.1f}, {122, 0.1f}};
  for (const auto& c : floats) EXPECT_EQ(getFloat(c.property), c.value) << c.property;

  EXPECT_EQ(Ints(329, {114, 0, 2, 0, 5}), 1);
  EXPECT_EQ(getInt(114), 5) << "the blend mode as given";
  EXPECT_EQ(Ints(329, {115, 0, 2, 0, 9}), 1);
  EXPECT_EQ(getInt(115), 1);
  EXPECT_EQ(Ints(329, {116, 0, 2, 0, 0}), 1);
  EXPECT_EQ(getInt(116), 0);
  EXPECT_FALSE(data->meshes[0]->zWrite);
  EXPECT_EQ(Ints(329, {112, 0, 2, 0, 1}), 0) << "a float property";
  EXPECT_FALSE(getInt(117).has_value());
  EXPECT_FALSE(getFloat(114).has_value());
  EXPECT_EQ(Ints(329, {115, 0, 2, 1, 1}), 0) << "mesh past the list";
  EXPECT_EQ(Ints(329, {115, 0, 2, -1, 1}), 0) << "negative mesh";

  float v = 0.5f;
  for (const auto& c : floats) ASSERT_TRUE(setFloat(c.property, v++)) << c.property;
  v = 0.5f;
  for (const auto& c : floats) EXPECT_EQ(getFloat(c.property), v++) << c.property;
  EXPECT_EQ(data->meshes[0]->specularColor[1], 3.5f);
  EXPECT_EQ(data->meshes[0]->specularColor[3], 0.0f) << "the fourth component is kept";
}

// Script edits that grow and shrink the key and emitter vectors while a view builds from the
// same effect on another thread: the build copies under the effect's lock, which every edit
// holds, so the build never reads a vector being reallocated.
TEST_F(TeskEffectEdit, ThreadedEditsDuringAViewBuild) {
  std::atomic<bool> editing{true};
  std::atomic<int32_t> builds{0};
  std::thread builder([&] {
    teskengine::CParticleEffectView view(nullptr, nullptr);
    while (editing.load()) {
      if (view.Build(effect_, nullptr)) builds.fetch_add(1);
    }
  });
  // No early return while the builder runs.
  for (int32_t i = 0; i < 300; ++i) {
    EXPECT_TRUE(SetInt(56, 0, 0, i % 17));
    EXPECT_TRUE(SetFloat(318, 51, 0, 0, float(i)));
    EXPECT_TRUE(SetInt(63, 1, 0, i));
    EXPECT_EQ(Ints(323, {0, 0, 2}), 1);
    EXPECT_TRUE(SetInt(11, 0, 0, 1 + i % 4));
    EXPECT_EQ(Ints(324, {0, 0, 2, 0}), 1);
    EXPECT_EQ(Ints(325, {0, 0, 2}), 1);
    if (i % 10 == 9) {
      EXPECT_TRUE(SetInt(57, 0, 0, i % 17));
    }
  }
  editing.store(false);
  builder.join();
  EXPECT_EQ(effect_->GetEmitterCount(), 2);
  // A build after the edits sees all of them.
  teskengine::CParticleEffectView view(nullptr, nullptr);
  ASSERT_TRUE(view.Build(effect_, nullptr));
  size_t particles = 0;
  for (const teskengine::CEmitter& e : effect_->emitters) particles += size_t(e.particleCount);
  EXPECT_EQ(view.particleCount(), particles);
  EXPECT_TRUE(view.IsBuiltFrom(effect_->GetName(), effect_->GetEditCounter()));
}

}  // namespace
