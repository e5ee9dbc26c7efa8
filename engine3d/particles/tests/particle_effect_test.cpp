// The particle effect model: frame ranges, loop frames, emitter lookup and insertion, random
// parameters, the emitter's path, the texture search over a loose-file tree and an archive, and
// the core's loader.
#include "engine3d/particles/particle_effect.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/particles/particle_keys.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/common.h"
#include "tests/support/picture_bytes.h"
#include "tests/support/png_writer.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zrc_writer.h"

namespace {

using teskengine::CEmitter;
using teskengine::CEmitterPos;
using teskengine::CKeyFrame;
using teskengine::CParticleEffect;

common::Ref<CParticleEffect> NewEffect() {
  return common::AdoptRef(new CParticleEffect("effect\\fire", "effect\\fire\\fire.3de"));
}

CEmitter WithKeys(std::initializer_list<int32_t> frames, int32_t count, int32_t life) {
  CEmitter e;
  for (int32_t f : frames) e.positionKeys.emplace_back(f, 1, CEmitterPos());
  e.particleCount = count;
  e.particleLife = life;
  return e;
}

TEST(ParticleEffect, FrameRanges) {
  struct Case {
    std::initializer_list<int32_t> frames;
    int32_t count, life, start, end;
  } cases[] = {
      {{10, 40}, 5, 20, 10, 60},
      {{10, 40}, 1, 20, 10, 40},
      {{10, 20}, 1, 20, 10, 30},  // one particle living past the last key
      {{10, 40}, 0, 20, 10, 40},
      {{10, 40}, -3, 20, 10, 40},
      {{40, 10}, 0, 5, 40, 40},   // keys out of order: the larger of last and first
      {{}, 3, 20, 0, 20},
      {{}, 1, 7, 0, 7},
      {{}, 0, 7, 0, 0},
      {{5}, 2, 0, 5, 5},
      {{0, INT32_MAX}, 2, 100, 0, INT32_MAX},  // held at the int32 limit instead of wrapping
  };
  for (const Case& c : cases) {
    const CEmitter e = WithKeys(c.frames, c.count, c.life);
    int32_t start = -99, end = -99;
    e.GetFrameRange(start, end);
    EXPECT_EQ(start, c.start) << c.count << " " << c.life;
    EXPECT_EQ(end, c.end) << c.count << " " << c.life;
  }
  EXPECT_EQ(WithKeys({}, 1, 0).GetLastKeyFrame(), 0);
  EXPECT_EQ(WithKeys({3, 9}, 1, 0).GetLastKeyFrame(), 9);

  auto effect = NewEffect();
  int32_t start = -1, end = -1;
  effect->GetFrameRange(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 0);
  effect->emitters.push_back(WithKeys({10, 40}, 5, 20));
  effect->emitters.push_back(WithKeys({-5, 0}, 1, 2));
  effect->emitters.push_back(WithKeys({30}, 0, 0));
  effect->GetFrameRange(start, end);
  EXPECT_EQ(start, -5);
  EXPECT_EQ(end, 60);
}

TEST(ParticleEffect, LoopFramesAndEmitters) {
  auto effect = NewEffect();
  int32_t start = 0, end = 0;
  EXPECT_FALSE(effect->GetLoopFrames(start, end));
  effect->loopStart = 4;
  EXPECT_FALSE(effect->GetLoopFrames(start, end));
  EXPECT_EQ(start, -1);
  EXPECT_EQ(end, -1);
  effect->loopEnd = 9;
  EXPECT_TRUE(effect->GetLoopFrames(start, end));
  EXPECT_EQ(start, 4);
  EXPECT_EQ(end, 9);

  EXPECT_EQ(effect->GetEmitter(0), nullptr);
  EXPECT_FALSE(effect->InsertEmitter(1));
  EXPECT_FALSE(effect->InsertEmitter(-1));
  EXPECT_TRUE(effect->InsertEmitter(0));
  EXPECT_TRUE(effect->InsertEmitter(0));
  EXPECT_EQ(effect->editCounter, 2);
  EXPECT_EQ(effect->GetEmitter(0)->name, "Object002");
  EXPECT_EQ(effect->GetEmitter(1)->name, "Object001");
  // Appending at the count; one past it fails and changes nothing.
  EXPECT_TRUE(effect->InsertEmitter(2));
  EXPECT_EQ(effect->GetEmitter(2)->name, "Object003");
  EXPECT_FALSE(effect->InsertEmitter(4));
  EXPECT_EQ(effect->GetEmitterCount(), 3);
  EXPECT_EQ(effect->editCounter, 3);
  EXPECT_EQ(effect->GetEmitter(3), nullptr);
  EXPECT_EQ(effect->GetEmitter(-1), nullptr);
  // The new name is not checked against the others; the first match wins.
  effect->emitters[2].name = "Object002";
  EXPECT_EQ(effect->FindEmitter("Object002"), 0);
  EXPECT_EQ(effect->FindEmitter("Object001"), 1);
  EXPECT_EQ(effect->FindEmitter("object001"), -1);

  // Clear keeps the edit counter and drops the sound.
  auto sound = common::AdoptRef<IMemory>(new common::CIMemory);
  effect->SetSound(sound.get());
  EXPECT_EQ(common::RefCountOf(sound.get()), 2);
  effect->Clear();
  EXPECT_EQ(common::RefCountOf(sound.get()), 1);
  EXPECT_EQ(effect->GetEmitterCount(), 0);
  EXPECT_EQ(effect->loopStart, -1);
  EXPECT_EQ(effect->editCounter, 3);

  CEmitter e;
  EXPECT_EQ(e.GetTextureName(-1), "");
  EXPECT_EQ(e.GetTextureName(32), "");
  e.textures[31] = "last";
  EXPECT_EQ(e.GetTextureName(31), "last");
}

TEST(ParticleEffect, RandomParameters) {
  math::CRand521 generator, same;
  generator.Seed(99);
  same.Seed(99);
  // Range 0: the value, and the generator is left alone.
  const teskengine::CParamWithRandRange fixed(5.0f, 0.0f);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(fixed.Draw(generator), 5.0f);
  EXPECT_EQ(generator.index, -1);
  // Range 2 about 5: value + (x / (2^32 - 1) - 0.5) x 2 from the generator's own words.
  const teskengine::CParamWithRandRange spread(5.0f, 2.0f);
  for (int i = 0; i < 2000; ++i) {
    const float v = spread.Draw(generator);
    const float u = float(double(same.Next()) / 4294967295.0);
    ASSERT_EQ(v, 5.0f + (u - 0.5f) * 2.0f);
    ASSERT_GE(v, 4.0f);
    ASSERT_LE(v, 6.0f);
  }
}

CEmitter Path(int32_t moveType, std::initializer_list<CKeyFrame<CEmitterPos>> keys) {
  CEmitter e;
  e.moveType = moveType;
  e.positionKeys = keys;
  return e;
}

TEST(ParticleEffect, StraightPath) {
  const auto key = [](int32_t frame, int32_t mode, float x) {
    return CKeyFrame<CEmitterPos>(frame, mode, CEmitterPos(x, 2 * x, -x, x + 1, 10 * x));
  };
  struct Case {
    int32_t firstMode;
    float frame, x;
  } cases[] = {
      {1, 5, 5},    {2, 2.5f, 2.5f}, {0, 5, 0},  {1, 20, 10}, {1, -5, 0},
      {1, 10, 10},  {0, 9.99f, 0},   {1, 0, 0},
  };
  for (const Case& c : cases) {
    const CEmitter e = Path(0, {key(0, c.firstMode, 0), key(10, 1, 10)});
    const CEmitterPos p = e.GetPosition(c.frame);
    EXPECT_FLOAT_EQ(p.x, c.x) << c.firstMode << " " << c.frame;
    EXPECT_FLOAT_EQ(p.y, 2 * c.x);
    EXPECT_FLOAT_EQ(p.z, -c.x);
    EXPECT_FLOAT_EQ(p.distance, c.x + 1);
    EXPECT_FLOAT_EQ(p.angle, 10 * c.x);
  }
  // Three keys: the segment the frame falls in; two keys on one frame give the later from it on.
  const CEmitter three = Path(0, {key(0, 1, 0), key(10, 1, 10), key(10, 1, 30), key(20, 1, 40)});
  EXPECT_FLOAT_EQ(three.GetPosition(9).x, 9);
  EXPECT_FLOAT_EQ(three.GetPosition(10).x, 30);
  EXPECT_FLOAT_EQ(three.GetPosition(15).x, 35);
  // No keys, and a move type outside 0 and 1: zeros.
  EXPECT_FLOAT_EQ(Path(0, {}).GetPosition(3).x, 0);
  EXPECT_FLOAT_EQ(Path(2, {key(0, 1, 7)}).GetPosition(0).x, 0);
  EXPECT_FLOAT_EQ(Path(-1, {key(0, 1, 7)}).GetPosition(0).x, 0);
}

// The cubic and quadratic curves through the keys written out plainly: the point at s, and the
// point at frame f found by the same eight halvings.
struct Plain {
  static double Point(const std::vector<double>& v, double s) {
    if (v.size() == 3) return (1 - s) * (1 - s) * v[0] + 2 * s * (1 - s) * v[1] + s * s * v[2];
    return (1 - s) * (1 - s) * (1 - s) * v[0] + 3 * s * (1 - s) * (1 - s) * v[1] +
           3 * s * s * (1 - s) * v[2] + s * s * s * v[3];
  }
  static double At(const std::vector<double>& frames, const std::vector<double>& values, double f) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 8; ++i) {
      const double mid = (lo + hi) / 2;
      (Point(frames, mid) > f ? hi : lo) = mid;
    }
    const double fLo = Point(frames, lo), fHi = Point(frames, hi);
    const double vLo = Point(values, lo), vHi = Point(values, hi);
    if (fLo == fHi) return vLo;
    return vLo + (vHi - vLo) * (f - fLo) / (fHi - fLo);
  }
};

TEST(ParticleEffect, BezierPath) {
  const auto key = [](int32_t frame, int32_t mode, float x) {
    return CKeyFrame<CEmitterPos>(frame, mode, CEmitterPos(x, -x, 0, 0, 0));
  };
  // Four keys make one cubic segment; the segment's last key starts the next.
  const CEmitter four =
      Path(1, {key(0, 1, 0), key(10, 1, 30), key(20, 1, -10), key(30, 1, 5), key(40, 1, 25)});
  for (float f : {0.0f, 3.0f, 7.5f, 15.0f, 22.0f, 29.9f}) {
    const double plain = Plain::At({0, 10, 20, 30}, {0, 30, -10, 5}, f);
    EXPECT_NEAR(four.GetPosition(f).x, plain, 1e-4) << f;
    EXPECT_NEAR(four.GetPosition(f).y, -plain, 1e-4) << f;
  }
  // From key 3 on, two keys remain: a linear blend up to the last, then the last key.
  EXPECT_FLOAT_EQ(four.GetPosition(35).x, 15);
  EXPECT_FLOAT_EQ(four.GetPosition(40).x, 25);
  EXPECT_FLOAT_EQ(four.GetPosition(99).x, 25);
  EXPECT_FLOAT_EQ(four.GetPosition(-1).x, 0);

  // Three keys: one quadratic segment, uneven frames.
  const CEmitter three = Path(1, {key(0, 2, 0), key(4, 1, 20), key(30, 1, 10)});
  for (float f : {1.0f, 4.0f, 12.0f, 29.0f}) {
    EXPECT_NEAR(three.GetPosition(f).x, Plain::At({0, 4, 30}, {0, 20, 10}, f), 1e-4) << f;
  }
  EXPECT_FLOAT_EQ(three.GetPosition(30).x, 10);

  // A key of mode 0 holds until the next key, then the walk goes on from that key.
  const CEmitter held = Path(1, {key(0, 0, 7), key(10, 1, 0), key(20, 1, 10)});
  EXPECT_FLOAT_EQ(held.GetPosition(9.5f).x, 7);
  EXPECT_FLOAT_EQ(held.GetPosition(15).x, 5);
  EXPECT_FLOAT_EQ(held.GetPosition(25).x, 10);
  // One key gives its value everywhere.
  EXPECT_FLOAT_EQ(Path(1, {key(5, 1, 3)}).GetPosition(100).x, 3);

  // The segment helpers themselves: the curve runs through its first and last key.
  float frame;
  CEmitterPos value;
  teskengine::BezierPoint(four.positionKeys, 0, 4, 1.0f, frame, value);
  EXPECT_FLOAT_EQ(frame, 30);
  EXPECT_FLOAT_EQ(value.x, 5);
  teskengine::BezierPoint(four.positionKeys, 1, 3, 0.0f, frame, value);
  EXPECT_FLOAT_EQ(frame, 10);
  EXPECT_FLOAT_EQ(value.x, 30);
}

// The editing functions sort a list after a key's frame changed: keys of one frame keep their order.
TEST(ParticleEffect, KeySortKeepsTheOrderOfEqualFrames) {
  teskengine::KeyTrack<CEmitterPos> keys;
  const int32_t frames[] = {5, 1, 5, 0, 5, 1, 9, 5};
  for (size_t i = 0; i < std::size(frames); ++i) {
    keys.emplace_back(frames[i], 1, CEmitterPos(float(i), 0, 0, 0, 0));
  }
  teskengine::SortKeys(keys);
  std::vector<std::pair<int32_t, float>> order;
  for (const auto& k : keys) order.emplace_back(k.frame, k.value.x);
  EXPECT_EQ(order, (std::vector<std::pair<int32_t, float>>{
                       {0, 3}, {1, 1}, {1, 5}, {5, 0}, {5, 2}, {5, 4}, {5, 7}, {9, 6}}));
}

// ---- texture search and loading through the resource manager

class FakeDebugMode : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

class ParticleFiles : public testing::Test {
 protected:
  void SetUp() override {
    teskengine::ResetErrorLogMainThread();
    teskengine::TakeQueuedErrors();
    looseFolder_ = dir_.engine() + "\\DebugData\\3D\\";
  }
  void TearDown() override {
    manager_.reset();
    teskengine::RegisterResourceLoaders({});
    teskengine::TakeQueuedErrors();
  }
  void Loose(std::string relative, const std::vector<uint8_t>& bytes) {
    for (char& c : relative) c = c == '\\' ? '/' : c;
    dir_.WriteFile("DebugData/3D/" + relative, std::string(bytes.begin(), bytes.end()));
  }
  void Open(const testsupport::ZRCArchiveDesc* archive = nullptr) {
    if (archive != nullptr) {
      const std::vector<uint8_t> bytes = testsupport::BuildZRC(*archive);
      dir_.WriteFile("Data/3DData.red", std::string(bytes.begin(), bytes.end()));
    }
    manager_ = std::make_unique<teskengine::CResourceManager>(&debug_);
    ASSERT_TRUE(manager_->Open(dir_.engine(), looseFolder_));
  }
  static std::vector<uint8_t> Png() {
    testsupport::PngDesc d;
    d.width = d.height = 1;
    d.rows = {1, 2, 3};
    return testsupport::PngFile(d);
  }
  static std::vector<uint8_t> Bmp() {
    testsupport::BmpDesc d;
    d.width = d.height = 1;
    d.pixels = {1, 2, 3, 0};
    return testsupport::BmpFile(d);
  }
  static std::vector<uint8_t> Tga() {
    testsupport::TgaDesc d;
    d.width = d.height = 1;
    d.data = {1, 2, 3};
    return testsupport::TgaFile(d);
  }
  std::vector<std::string> Table(const std::string& base, const std::string& folder) {
    CEmitter e;
    e.textures[7] = "stale";
    e.SetTexture(base, folder, manager_.get());
    return std::vector<std::string>(e.textures.begin(), e.textures.end());
  }
  static std::vector<std::string> Expected(std::initializer_list<const char*> names) {
    std::vector<std::string> out(names.begin(), names.end());
    out.resize(32);
    return out;
  }

  testsupport::TempDir dir_;
  std::string looseFolder_;
  FakeDebugMode debug_;
  std::unique_ptr<teskengine::CResourceManager> manager_;
};

TEST_F(ParticleFiles, TextureSearchTables) {
  Loose("effect\\fire\\fire.png", Png());     // the unnumbered picture is not searched for
  Loose("effect\\fire\\fire_01.png", Png());
  Loose("effect\\fire\\fire_02.bmp", Bmp());
  Loose("effect\\fire\\fire_03.tga", Tga());
  Loose("effect\\fire\\fire_03.png", Png());  // both: found once
  Loose("effect\\fire\\fire_05.png", Png());  // after the gap at 04: never reached
  Loose("effect\\fire\\fire_6.png", Png());
  Loose("effect\\fire\\glow_01.jpg", Png());  // not one of the three extensions
  Loose("effect\\fire\\glow_1.png", Png());
  Loose("effect\\fire\\smoke_01.bmp", Bmp());
  Loose("..\\outside_01.png", Png());         // outside the 3D folder
  testsupport::ZRCArchiveDesc archive;
  archive.entries.push_back({"effect\\fire\\smoke_02.tga", "tga"});
  archive.entries.push_back({"effect\\fire\\smoke_03.PNG", "png"});  // the archive ignores case
  Open(&archive);

  EXPECT_EQ(Table("fire", "effect\\fire"), Expected({"fire", "fire_01", "fire_02", "fire_03"}));
  EXPECT_EQ(Table("fire", "effect\\fire\\"), Expected({"fire", "fire_01", "fire_02", "fire_03"}));
  EXPECT_EQ(Table("glow", "effect\\fire"), Expected({"glow"}));
  EXPECT_EQ(Table("smoke", "effect\\fire"), Expected({"smoke", "smoke_01", "smoke_02", "smoke_03"}));
  EXPECT_EQ(Table("none", "effect\\fire"), Expected({"none"}));
  EXPECT_EQ(Table("..\\..\\..\\outside", "effect\\fire"), Expected({"..\\..\\..\\outside"}));
  EXPECT_EQ(Table("", "effect\\fire"), Expected({""}));

  // Thirty-one numbered pictures fill the table; a 32nd is never looked for.
  for (int i = 1; i <= 32; ++i) {
    char name[32];
    std::snprintf(name, sizeof(name), "effect\\fire\\full_%02d.png", i);
    Loose(name, Png());
  }
  const std::vector<std::string> full = Table("full", "effect\\fire");
  ASSERT_EQ(full.size(), 32u);
  EXPECT_EQ(full[1], "full_01");
  EXPECT_EQ(full[31], "full_31");
}

// The start puts the effect loader in the particle slot and keeps the others; the end takes it
// out again only while it is still this library's.
TEST(ParticleStart, StartRegistersTheLoaderAndEndWithdrawsOnlyItsOwn) {
  FakeDebugMode other;  // any object's address stands for another library's loader
  auto* elsewhere = reinterpret_cast<teskengine::IResourceLoaders*>(&other);
  teskengine::RegisterResourceLoaders({elsewhere, elsewhere, nullptr});
  teskengine::StartParticles();
  EXPECT_EQ(teskengine::GetResourceLoaders().particles, teskengine::GetParticleEffectLoader());
  EXPECT_EQ(teskengine::GetResourceLoaders().poly, elsewhere);
  EXPECT_EQ(teskengine::GetResourceLoaders().motion, elsewhere);
  teskengine::EndParticles();
  EXPECT_EQ(teskengine::GetResourceLoaders().particles, nullptr);
  EXPECT_EQ(teskengine::GetResourceLoaders().poly, elsewhere);
  teskengine::StartParticles();
  teskengine::RegisterResourceLoaders({nullptr, nullptr, elsewhere});
  teskengine::EndParticles();
  EXPECT_EQ(teskengine::GetResourceLoaders().particles, elsewhere);
  teskengine::RegisterResourceLoaders({});
}

TEST_F(ParticleFiles, TheCoreLoadsEffectsThroughTheRegisteredLoader) {
  teskengine::StartParticles();
  const std::string text = common::TextFromUtf8(
      "ループ開始フレーム = 2 オブジェクト \"炎\" = { テクスチャ = \"fire\" 位置リスト = "
      "{ 0, 0, 0, 0 }, { 30, 1, 0, 0 } 個数 = 4 子フレーム = 10 }");
  Loose("effect\\fire\\fire.3de", std::vector<uint8_t>(text.begin(), text.end()));
  Loose("effect\\fire\\fire_01.tga", Tga());
  Loose("effect\\fire\\fire.wav", {1, 2, 3, 4});
  Loose("effect\\bad\\bad.3de", {'x', '=', '1'});
  Open();

  teskengine::IParticleEffect* loaded = manager_->LoadParticleEffect("effect\\fire");
  ASSERT_NE(loaded, nullptr);
  auto* effect = dynamic_cast<CParticleEffect*>(loaded);
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->GetName(), "effect\\fire");
  EXPECT_EQ(effect->GetPath(), looseFolder_ + "effect\\fire\\fire.3de");
  EXPECT_EQ(effect->editCounter, 1);
  EXPECT_EQ(effect->loopStart, 2);
  ASSERT_EQ(effect->GetEmitterCount(), 1);
  EXPECT_EQ(effect->emitters[0].textures[0], "fire");
  EXPECT_EQ(effect->emitters[0].textures[1], "fire_01");
  EXPECT_EQ(effect->emitters[0].textures[2], "");
  ASSERT_NE(effect->GetSound(), nullptr);
  EXPECT_EQ(effect->GetSound()->GetSize(), 4u);
  int32_t start, end;
  loaded->GetFrameRange(start, end);
  EXPECT_EQ(start, 0);
  EXPECT_EQ(end, 40);
  EXPECT_EQ(loaded->Release(), 0);

  EXPECT_EQ(manager_->LoadParticleEffect("effect\\bad"), nullptr);
  EXPECT_EQ(teskengine::TakeQueuedErrors(),
            std::vector<std::string>{
                common::TextFromUtf8("解析不能な先頭トークン【 x 】が現れました")});
  EXPECT_EQ(manager_->LoadParticleEffect("effect\\missing"), nullptr);
}

}  // namespace
