// The ".3de" reader against texts laid down by hand (written in UTF-8 here and turned into GBK
// bytes at test time), and the writer against a text laid down by hand from its layout.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/token_file.h"
#include "engine3d/particles/particle_effect.h"
#include "foundation/engine_text.h"
#include "foundation/ref.h"
#include "tests/support/file_size_limit.h"
#include "tests/support/temp_dir.h"

namespace {

using teskengine::CEmitter;
using teskengine::CParticleEffect;

// The reader stores names and reports messages in the engine's own bytes, so an expected value
// with Japanese text must pass through here before it is compared. Plain ASCII such as "spark" has
// the same bytes in both encodings and is compared as it stands.
std::string Gbk(const std::string& utf8) {
  return common::TextFromUtf8(utf8);
}

// Used for lists of expected messages, keeping their order, because the tests compare the whole
// list of reported errors at once.
std::vector<std::string> GbkAll(const std::vector<std::string>& utf8) {
  std::vector<std::string> out;
  for (const std::string& s : utf8) out.push_back(Gbk(s));
  return out;
}

// gtest builds a new fixture for each test, so effect_ starts fresh there. Within one test the
// same effect is loaded again and again, which also shows what a later load replaces.
class EffectText : public testing::Test {
 protected:
  // Emptying the queue here keeps messages left over from earlier work out of the first load's
  // errors_.
  void SetUp() override {
    teskengine::ResetErrorLogMainThread();
    teskengine::TakeQueuedErrors();
  }
  void TearDown() override { teskengine::TakeQueuedErrors(); }

  // Loads GBK bytes made from the UTF-8 text; the messages the load reported go to errors_.
  bool Load(const std::string& utf8) { return LoadBytes(Gbk(utf8)); }
  // Takes bytes as they are, for text that is already GBK or is broken on purpose. Sending such
  // bytes through Load would convert them a second time.
  bool LoadBytes(const std::string& bytes) {
    const bool ok = effect_->Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                  nullptr);
    // Taking the queue after each load means errors_ holds the messages of the latest load only,
    // never a sum over several.
    errors_ = teskengine::TakeQueuedErrors();
    return ok;
  }
  // at() throws when the load left no such emitter, so the test fails instead of reading past the
  // vector. The reference points into effect_ and must not be used after another load or a change
  // to the emitters vector.
  const CEmitter& Emitter(size_t i = 0) { return effect_->emitters.at(i); }

  common::Ref<CParticleEffect> effect_ =
      common::AdoptRef(new CParticleEffect("effect\\fire", "effect\\fire\\fire.3de"));
  std::vector<std::string> errors_;
};

TEST_F(EffectText, EmptyTextAndHeaderOnly) {
  EXPECT_TRUE(Load(""));
  EXPECT_TRUE(effect_->emitters.empty());
  // -1 stands for a loop frame that the text did not give; 0 is a real frame.
  EXPECT_EQ(effect_->loopStart, -1);
  EXPECT_EQ(effect_->loopEnd, -1);
  EXPECT_EQ(effect_->editCounter, 1);
  // Starts out non-empty so that the check below proves SaveToText replaces the string, even when
  // there is nothing to write.
  std::string saved = "x";
  EXPECT_TRUE(effect_->SaveToText(saved));
  EXPECT_EQ(saved, "");

  EXPECT_TRUE(Load("ループ開始フレーム = 10"));
  EXPECT_EQ(effect_->loopStart, 10);
  EXPECT_EQ(effect_->loopEnd, -1);
  // Each successful load adds one to the counter: 1 after the empty text, 2 after this one.
  EXPECT_EQ(effect_->editCounter, 2);
  EXPECT_TRUE(effect_->SaveToText(saved));
  // The loop end is still -1, so its key is left out altogether instead of being written as -1.
  EXPECT_EQ(saved, Gbk("\tループ開始フレーム = 10\r\n\r\n"));
  EXPECT_TRUE(errors_.empty());

  // Comments of both forms and any white space between tokens.
  EXPECT_TRUE(Load("// a note\r\nループ開始フレーム=\t3 ; the start\nループ終了フレーム =\r\n 7\n"));
  EXPECT_EQ(effect_->loopStart, 3);
  EXPECT_EQ(effect_->loopEnd, 7);
}

// Every key of an object block, each in its main form.
TEST_F(EffectText, EveryKeyOfAnObject) {
  // Order matters in this text. The three spin keys (Ｘ軸自転角度 and its two fellows) come before the
  // start and end angle keys, which then overwrite some of the values the spin keys set.
  const std::string text = R"(ループ開始フレーム = 5
ループ終了フレーム = 50
オブジェクト "火の粉" = {
  種類 = ポリゴンオブジェクト
  移動タイプ = ベジェ
  生成位置タイプ = 水平面
  生成距離 = 2.5
  位置リスト = { 0, 1, 2, 3 }, { 10, 4, 5, 6, なし }, { 20, 7, 8, 9, 球面線形, 1.5, 45 }
  サイズリスト = { 0, 1 }, { 10, 2, なし }
  Ｘサイズリスト = { 1, 3, 線形 }
  Ｙサイズリスト = { 2, 4 }
  回転リスト = { 0, 10, 20, 30, 球面線形 }
  アルファリスト = { 0, 0.5 }, { 9, 1, なし }
  乗算カラーリスト = { 0, 0.1, 0.2, 0.3, 線形 }
  加算カラーリスト = { 4, 0.4, 0.5, 0.6, なし }
  開始サイズ = 1.5, 0.5
  終了サイズ = 2
  開始Ｘサイズ = 3, 1
  終了Ｘサイズ = 4, 1
  開始Ｙサイズ = 5, 1
  終了Ｙサイズ = 6, 1
  オフセットＸ = 0.1, 0.2
  オフセットＹ = 0.3
  オフセットＺ = -0.5, 0.25
  テクスチャ = "spark", "ignored", other
  ブレンドタイプ = スクリーン
  ポリゴン = "rock"
  フレーム参照 = ターゲット [ 3 ]
  個数 = 12
  アルファフェードインフレーム = 2, 4
  アルファフェードアウトフレーム = 6, 8
  テクスチャアニメフレーム = 2.5
  Ｘ軸自転角度 = 11, 12
  Ｙ軸自転角度 = 13, 14
  Ｚ軸自転角度 = 15, 16
  Ｘ軸公転角度 = 1, 2
  Ｘ軸公転距離 = 3, 4
  Ｙ軸公転角度 = 5, 6
  Ｙ軸公転距離 = 7, 8
  Ｚ軸公転角度 = 9, 10
  Ｚ軸公転距離 = 11, 12
  子フレーム = 40
  速度 = 1, 0.5
  加速度 = -0.25
  移動距離 = 3, 1
  移動カーブ = 2
  自由落下 = 7
  質量 = 1.25
  空気抵抗係数 = 0.75
  開始Ｘ回転角度 = 1, 2
  終了Ｙ回転角度 = 3, 4
  開始Ｚ回転角度 = 5
  方向タイプ = 任意平面
  方向 = 0, 1, -1
  方向角度 = 30
  姿勢タイプ = ターゲット
  ターゲット名 = "核"
  エミッタ連動タイプ = 2
  ダメージ = 5, 6, 7
  ソフトフォグエッジ = 0
  乱数の種 = 1234
  アップベクトルタイプ = 1
  停止フレーム = 2
  子移動方向タイプ = 3
  カーブＸ距離 = 1.5
  カーブＹ距離 = 2
  カーブＺ距離 = 3
  子傾き = 4
  子傾き２ = 5.5
}
)";
  ASSERT_TRUE(Load(text)) << errors_.size();
  // For the keys from アップベクトルタイプ to 子傾き２ this is the check: they are read without a message, and
  // no field is compared for them below.
  EXPECT_TRUE(errors_.empty());
  EXPECT_EQ(effect_->loopStart, 5);
  EXPECT_EQ(effect_->loopEnd, 50);
  ASSERT_EQ(effect_->emitters.size(), 1u);
  const CEmitter& e = Emitter();
  EXPECT_EQ(e.name, Gbk("火の粉"));
  EXPECT_EQ(e.kind, 1);
  EXPECT_EQ(e.moveType, 1);
  EXPECT_EQ(e.spawnPosType, 2);
  EXPECT_FLOAT_EQ(e.spawnDistance, 2.5f);

  ASSERT_EQ(e.positionKeys.size(), 3u);
  const auto pos = [&](size_t i) { return e.positionKeys[i]; };
  EXPECT_EQ(pos(0).frame, 0);
  EXPECT_EQ(pos(0).mode, 1);  // a missing mode is linear
  EXPECT_EQ(pos(0).link, -1);
  EXPECT_FLOAT_EQ(pos(0).value.z, 3.0f);
  // The short form of a position key has a frame and three coordinates; the distance and angle
  // that may follow a mode word then read as 0.
  EXPECT_FLOAT_EQ(pos(0).value.distance, 0.0f);
  EXPECT_EQ(pos(1).mode, 0);
  EXPECT_FLOAT_EQ(pos(1).value.x, 4.0f);
  EXPECT_EQ(pos(2).mode, 2);
  EXPECT_FLOAT_EQ(pos(2).value.distance, 1.5f);
  EXPECT_FLOAT_EQ(pos(2).value.angle, 45.0f);

  ASSERT_EQ(e.sizeKeys.size(), 2u);
  // Size keys follow the same rule as position keys: no mode word gives 1, while なし gives 0.
  EXPECT_EQ(e.sizeKeys[0].mode, 1);
  EXPECT_EQ(e.sizeKeys[1].mode, 0);
  EXPECT_FLOAT_EQ(e.sizeKeys[1].value.size, 2.0f);
  ASSERT_EQ(e.xSizeKeys.size(), 1u);
  EXPECT_FLOAT_EQ(e.xSizeKeys[0].value.size, 3.0f);
  ASSERT_EQ(e.ySizeKeys.size(), 1u);
  EXPECT_EQ(e.ySizeKeys[0].frame, 2);
  ASSERT_EQ(e.rotationKeys.size(), 1u);
  EXPECT_EQ(e.rotationKeys[0].mode, 2);
  EXPECT_FLOAT_EQ(e.rotationKeys[0].value.y, 20.0f);
  ASSERT_EQ(e.alphaKeys.size(), 2u);
  EXPECT_FLOAT_EQ(e.alphaKeys[0].value.alpha, 0.5f);
  EXPECT_EQ(e.alphaKeys[1].mode, 0);
  ASSERT_EQ(e.mulColorKeys.size(), 1u);
  EXPECT_FLOAT_EQ(e.mulColorKeys[0].value.b, 0.3f);
  // The text has only three colour channels, so the reader fills in alpha: 1 for a multiplying
  // colour here and 0 for an adding colour below.
  EXPECT_FLOAT_EQ(e.mulColorKeys[0].value.a, 1.0f);
  ASSERT_EQ(e.addColorKeys.size(), 1u);
  EXPECT_EQ(e.addColorKeys[0].frame, 4);
  EXPECT_EQ(e.addColorKeys[0].mode, 0);
  EXPECT_FLOAT_EQ(e.addColorKeys[0].value.a, 0.0f);

  // Compares both halves of a pair. A key given as one number, such as 終了サイズ = 2, is expected to
  // have range 0.
  const auto param = [](const teskengine::CParamWithRandRange& p, float v, float r) {
    EXPECT_FLOAT_EQ(p.value, v);
    EXPECT_FLOAT_EQ(p.range, r);
  };
  param(e.startSize, 1.5f, 0.5f);
  param(e.endSize, 2.0f, 0.0f);
  param(e.startXSize, 3, 1);
  param(e.endXSize, 4, 1);
  param(e.startYSize, 5, 1);
  param(e.endYSize, 6, 1);
  param(e.offsetX, 0.1f, 0.2f);
  param(e.offsetY, 0.3f, 0.0f);
  param(e.offsetZ, -0.5f, 0.25f);
  EXPECT_EQ(e.textures[0], "spark");
  // Only the first texture of the list is kept. The reader steps over "ignored" and the unquoted
  // word after it without a message, and the other slots stay empty.
  for (size_t i = 1; i < 32; ++i) EXPECT_EQ(e.textures[i], "") << i;
  EXPECT_EQ(e.blendType, 3);
  EXPECT_EQ(e.polygonName, "rock");
  EXPECT_EQ(e.frameReference, 1);
  EXPECT_EQ(e.frameReferenceTarget, std::vector<int32_t>{3});
  EXPECT_EQ(e.particleCount, 12);
  param(e.fadeInFrames, 2, 4);
  param(e.fadeOutFrames, 6, 8);
  EXPECT_FLOAT_EQ(e.textureAnimeFrames, 2.5f);
  // The spin pairs set the values of the start and end angles; the earlier ranges stay.
  param(e.startXAngle, 1, 2);  // set again by its own key further down
  // Here 12 is the second number of Ｘ軸自転角度 = 11, 12. The 11 went to startXAngle and was replaced
  // by the 1 of 開始Ｘ回転角度 = 1, 2.
  param(e.endXAngle, 12, 0);
  param(e.startYAngle, 13, 0);
  // The spin key first put 14 here, then 終了Ｙ回転角度 = 3, 4 replaced both value and range. On the Z
  // axis it is the start that is replaced, 15 by 5, while the end keeps 16.
  param(e.endYAngle, 3, 4);
  param(e.startZAngle, 5, 0);
  param(e.endZAngle, 16, 0);
  EXPECT_EQ(e.xRevolutionAngle, (std::vector<float>{1, 2}));
  EXPECT_EQ(e.xRevolutionDistance, (std::vector<float>{3, 4}));
  EXPECT_EQ(e.yRevolutionAngle, (std::vector<float>{5, 6}));
  EXPECT_EQ(e.yRevolutionDistance, (std::vector<float>{7, 8}));
  EXPECT_EQ(e.zRevolutionAngle, (std::vector<float>{9, 10}));
  EXPECT_EQ(e.zRevolutionDistance, (std::vector<float>{11, 12}));
  EXPECT_EQ(e.particleLife, 40);
  param(e.speed, 1, 0.5f);
  param(e.acceleration, -0.25f, 0);
  param(e.moveDistance, 3, 1);
  param(e.moveCurve, 2, 0);
  // The text says 7: a flag is true for any non-zero integer, not just for 1.
  EXPECT_TRUE(e.freeFall);
  EXPECT_FLOAT_EQ(e.mass, 1.25f);
  EXPECT_FLOAT_EQ(e.airResistance, 0.75f);
  EXPECT_EQ(e.directionType, 5);
  EXPECT_FLOAT_EQ(e.direction.y, 1.0f);
  EXPECT_FLOAT_EQ(e.direction.z, -1.0f);
  EXPECT_FLOAT_EQ(e.directionAngle, 30.0f);
  EXPECT_EQ(e.postureType, 4);
  EXPECT_EQ(e.targetName, Gbk("核"));
  EXPECT_EQ(e.emitterLinkType, 2);
  EXPECT_EQ(e.damage, (std::vector<int32_t>{5, 6, 7}));
  EXPECT_FALSE(e.softFogEdge);
  EXPECT_EQ(e.randomSeed, 1234);
  // Not in the text: the defaults.
  EXPECT_TRUE(e.visible);
  EXPECT_FALSE(e.showOutline);
  EXPECT_FALSE(e.showPath);
}

TEST_F(EffectText, EmptyBlockGivesTheDefaults) {
  ASSERT_TRUE(Load("オブジェクト \"a\" = { }"));
  const CEmitter& e = Emitter();
  // Damage is compared with a freshly built emitter, so that check follows the constructor. The
  // literal values around it are there to catch a default that changes, since old texts that leave
  // a key out depend on them.
  const CEmitter defaults;
  EXPECT_EQ(e.name, "a");
  EXPECT_EQ(e.kind, 0);
  EXPECT_EQ(e.particleCount, 1);
  // Posture and blend type default to 1, not 0, so a block without these keys differs from one
  // that names the word for 0.
  EXPECT_EQ(e.postureType, 1);
  EXPECT_EQ(e.blendType, 1);
  EXPECT_FLOAT_EQ(e.startSize.value, 1.0f);
  EXPECT_FLOAT_EQ(e.moveCurve.value, 1.0f);
  EXPECT_FLOAT_EQ(e.textureAnimeFrames, 1.0f);
  EXPECT_TRUE(e.softFogEdge);
  EXPECT_EQ(e.damage, defaults.damage);
  EXPECT_EQ(e.frameReferenceTarget, std::vector<int32_t>{0});
  EXPECT_TRUE(e.positionKeys.empty());
  // The name is any one token.
  ASSERT_TRUE(Load("オブジェクト 名前 = { } オブジェクト 12 = { }"));
  // The second load replaced the emitter of the first, so index 0 is the first block of this text
  // and not "a".
  EXPECT_EQ(Emitter(0).name, Gbk("名前"));
  EXPECT_EQ(Emitter(1).name, "12");
}

// Keys whose value has more than one form, and keys given twice.
TEST_F(EffectText, ValueFormsAndRepeats) {
  // The body is placed between the braces of a single object block, and check then gets the
  // emitter read from it.
  struct Case {
    const char* body;
    std::function<void(const CEmitter&)> check;
  } cases[] = {
      {"アルファフェードインフレーム = 2, 4 アルファフェードイン時間 = 1000",
       [](const CEmitter& e) {
         // Times are turned into frames by a factor of 0.03: 1000 becomes 30, and in the cases
         // below 100 becomes 3 and 50 becomes 1.5. The time key replaces the 2 set before it.
         EXPECT_FLOAT_EQ(e.fadeInFrames.value, 30.0f);
         // A time key sets the value alone, so the range 4 from the earlier frame key stays.
         EXPECT_FLOAT_EQ(e.fadeInFrames.range, 4.0f);
       }},
      {"アルファフェードアウト時間 = 100",
       [](const CEmitter& e) { EXPECT_FLOAT_EQ(e.fadeOutFrames.value, 3.0f); }},
      {"テクスチャアニメ時間 = 50",
       [](const CEmitter& e) { EXPECT_EQ(e.textureAnimeFrames, 1.5f); }},
      // Far past 32 bits once multiplied: converted without wrapping.
      {"テクスチャアニメ時間 = 2000000000",
       [](const CEmitter& e) { EXPECT_FLOAT_EQ(e.textureAnimeFrames, 6.0e7f); }},
      {"姿勢タイプ = 0", [](const CEmitter& e) { EXPECT_EQ(e.postureType, 1); }},
      {"姿勢タイプ = 1", [](const CEmitter& e) { EXPECT_EQ(e.postureType, 2); }},
      {"姿勢タイプ = なし", [](const CEmitter& e) { EXPECT_EQ(e.postureType, 0); }},
      {"姿勢タイプ = カメラ", [](const CEmitter& e) { EXPECT_EQ(e.postureType, 1); }},
      {"姿勢タイプ = 移動方向", [](const CEmitter& e) { EXPECT_EQ(e.postureType, 2); }},
      {"姿勢タイプ = 移動＆飛行方向", [](const CEmitter& e) { EXPECT_EQ(e.postureType, 3); }},
      {"姿勢タイプ = 飛行＆エミッタ移動方向",
       [](const CEmitter& e) { EXPECT_EQ(e.postureType, 5); }},
      {"種類 = カメラ振動", [](const CEmitter& e) { EXPECT_EQ(e.kind, 3); }},
      {"種類 = カメラ", [](const CEmitter& e) { EXPECT_EQ(e.kind, 2); }},
      {"種類 = ビルボード 移動タイプ = 直線 生成位置タイプ = 球",
       [](const CEmitter& e) {
         EXPECT_EQ(e.kind, 0);
         EXPECT_EQ(e.moveType, 0);
         EXPECT_EQ(e.spawnPosType, 1);
       }},
      {"生成位置タイプ = 標準 ブレンドタイプ = 標準",
       [](const CEmitter& e) {
         EXPECT_EQ(e.spawnPosType, 0);
         // The default blend type is 1, so reading 0 here proves that the word was taken.
         EXPECT_EQ(e.blendType, 0);
       }},
      {"ブレンドタイプ = 加算", [](const CEmitter& e) { EXPECT_EQ(e.blendType, 1); }},
      {"ブレンドタイプ = 乗算", [](const CEmitter& e) { EXPECT_EQ(e.blendType, 2); }},
      {"方向タイプ = ランダム", [](const CEmitter& e) { EXPECT_EQ(e.directionType, 0); }},
      {"方向タイプ = 指定方向", [](const CEmitter& e) { EXPECT_EQ(e.directionType, 1); }},
      {"方向タイプ = エミッタ方向", [](const CEmitter& e) { EXPECT_EQ(e.directionType, 2); }},
      {"方向タイプ = エミッタ逆方向", [](const CEmitter& e) { EXPECT_EQ(e.directionType, 3); }},
      {"方向タイプ = エミッタ座標系", [](const CEmitter& e) { EXPECT_EQ(e.directionType, 4); }},
      {"方向タイプ = 生成方向", [](const CEmitter& e) { EXPECT_EQ(e.directionType, 6); }},
      {"フレーム参照 = ターゲット[2] フレーム参照 = エフェクト",
       [](const CEmitter& e) {
         EXPECT_EQ(e.frameReference, 0);
         // Going back to エフェクト changes the kind of reference but leaves the target index from the
         // earlier key in place.
         EXPECT_EQ(e.frameReferenceTarget, std::vector<int32_t>{2});
       }},
      {"位置 = { 1, 2, 3, 4 } 位置リスト = { 5, 6, 7, 8 }",
       [](const CEmitter& e) {
         // 位置 is accepted as another spelling of 位置リスト, and both add to the same list instead of
         // starting it anew.
         ASSERT_EQ(e.positionKeys.size(), 2u);
         EXPECT_EQ(e.positionKeys[1].frame, 5);
       }},
      // Keys are kept in file order, not sorted.
      {"サイズリスト = { 9, 1 } サイズリスト = { 3, 2 }, { 5, 3 }",
       [](const CEmitter& e) {
         // A repeated key list is appended, giving frames 9, 3, 5. Damage behaves the other way in
         // the next case: the later list {4} replaces {1, 2, 3}.
         ASSERT_EQ(e.sizeKeys.size(), 3u);
         EXPECT_EQ(e.sizeKeys[0].frame, 9);
         EXPECT_EQ(e.sizeKeys[2].frame, 5);
       }},
      {"ダメージ = 1, 2, 3 ダメージ = 4",
       [](const CEmitter& e) { EXPECT_EQ(e.damage, std::vector<int32_t>{4}); }},
      {"個数 = 3 個数 = 8", [](const CEmitter& e) { EXPECT_EQ(e.particleCount, 8); }},
      {"自由落下 = 0 ソフトフォグエッジ = -1",
       [](const CEmitter& e) {
         EXPECT_FALSE(e.freeFall);
         EXPECT_TRUE(e.softFogEdge);
       }},
      {"ポリゴン = 岩 ターゲット名 = \"\"",
       [](const CEmitter& e) {
         // A polygon name may be given without quotes. A target name may not: the failure cases
         // further down refuse ターゲット名 = 核.
         EXPECT_EQ(e.polygonName, Gbk("岩"));
         EXPECT_EQ(e.targetName, "");
       }},
      {"テクスチャ = 12", [](const CEmitter& e) { EXPECT_EQ(e.textures[0], "12"); }},
      // Integers where numbers are asked for.
      {"生成距離 = 3 方向 = 1, 2, 3 方向角度 = -4",
       [](const CEmitter& e) {
         EXPECT_FLOAT_EQ(e.spawnDistance, 3.0f);
         EXPECT_FLOAT_EQ(e.direction.x, 1.0f);
         EXPECT_FLOAT_EQ(e.directionAngle, -4.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // An ASSERT is needed because check reads the first emitter, which does not exist after a
    // failed load of the only block.
    ASSERT_TRUE(Load(std::string("オブジェクト \"o\" = { ") + c.body + " }"));
    // Checked for each case, since the reader can report an unknown direction or posture word and
    // still return true.
    EXPECT_TRUE(errors_.empty());
    c.check(Emitter());
  }
}

// Words the reader reports but reads past.
TEST_F(EffectText, UnknownDirectionAndPostureWordsAreReportedAndReadingGoesOn) {
  ASSERT_TRUE(Load("オブジェクト \"o\" = { 方向タイプ = 指定方向 方向タイプ = 斜め "
                   "姿勢タイプ = 2 個数 = 4 } オブジェクト \"p\" = { }"));
  ASSERT_EQ(effect_->emitters.size(), 2u);
  // The unknown word leaves the value of the earlier valid key, 1, instead of resetting it.
  EXPECT_EQ(Emitter().directionType, 1);
  // As numbers only 0 and 1 are known postures, stored as 1 and 2. The number 2 is reported like
  // an unknown word, and the default 1 stays.
  EXPECT_EQ(Emitter().postureType, 1);
  EXPECT_EQ(Emitter().particleCount, 4);
  EXPECT_EQ(errors_, GbkAll({"解釈不能な方向タイプ【 斜め 】です", "解釈不能な姿勢タイプ【 2 】です"}));
}

TEST_F(EffectText, FailuresReportTheirCauseAndKeepWhatWasRead) {
  // A whole, valid block put in front of the fault, so the cases can show that it survives a
  // failure later in the text.
  const std::string good = "オブジェクト \"ok\" = { 個数 = 2 } ";
  // Reported last, after any more exact cause, whenever a fault lies inside an object block.
  // Faults at the top level do not bring it.
  const std::string object = "オブジェクトの読み込みに失敗しました";
  struct Case {
    std::string text;
    // All messages in the order they are reported, the inner cause first. A value of the wrong
    // type has no message of its own, so 個数 = 3.5 gives only the object message.
    std::vector<std::string> errors;
    size_t emitters;  // the blocks read whole before the fault
  } cases[] = {
      {"ループ開始フレーム 10", {"トークン【 = 】がありません", "ループ開始フレームの読み込みに失敗しました"}, 0},
      {"ループ開始フレーム = 1.5", {"ループ開始フレームの読み込みに失敗しました"}, 0},
      {"ループ終了フレーム = x", {"ループ終了フレームの読み込みに失敗しました"}, 0},
      {"ループ終了フレーム =", {"ループ終了フレームの読み込みに失敗しました"}, 0},
      {good + "エフェクト = 1", {"解析不能な先頭トークン【 エフェクト 】が現れました"}, 1},
      {good + "\"quoted\"", {"解析不能な先頭トークン【 quoted 】が現れました"}, 1},
      {good + "@", {"トークン取得エラー"}, 1},
      {good + "オブジェクト \"x\" { }", {"トークン【 = 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = 個数", {"トークン【 { 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { 個数 = 3", {object}, 1},
      {good + "オブジェクト \"x\" = { 色 = 3 }", {"解析不能なオブジェクトトークン【 色 】が現れました", object}, 1},
      {good + "オブジェクト \"x\" = { 個数 3 }", {"トークン【 = 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { 個数 = 3.5 }", {object}, 1},
      {good + "オブジェクト \"x\" = { 種類 = 光 }", {"解析不能な種類【 光 】が現れました", object}, 1},
      {good + "オブジェクト \"x\" = { 移動タイプ = 曲線 }", {"解析不能な移動タイプ【 曲線 】が現れました", object}, 1},
      {good + "オブジェクト \"x\" = { 生成位置タイプ = 箱 }", {"解析不能な生成位置タイプ【 箱 】が現れました", object}, 1},
      {good + "オブジェクト \"x\" = { ブレンドタイプ = 減算 }", {"解釈不能なブレンドタイプ【 減算 】です", object}, 1},
      {good + "オブジェクト \"x\" = { サイズリスト = { 0, 1, 跳ぶ } }", {"解析不能な補間タイプ【 跳ぶ 】が現れました", object}, 1},
      // A mode word and one more number: the second number's "," is missing.
      {good + "オブジェクト \"x\" = { 位置リスト = { 0, 1, 2, 3, 線形, 5 } }", {"トークン【 , 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { 位置リスト = { 0, 1, 2 } }", {"トークン【 , 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { 位置リスト = { 0, 1, 2, 3 ] }", {"トークン【 } 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { 回転リスト = { 0, 1, 2, 3 } }", {"トークン【 , 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { 乗算カラーリスト = { 0, 1, 2, 3 } }", {"トークン【 , 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { 加算カラーリスト = { 0, 1, 2, 3 } }", {"トークン【 , 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { Ｘ軸公転角度 = 1 }", {"トークン【 , 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { フレーム参照 = ターゲット 3 }", {"トークン【 [ 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { フレーム参照 = ターゲット [ 3 }", {"トークン【 ] 】がありません", object}, 1},
      {good + "オブジェクト \"x\" = { フレーム参照 = 自分 }", {object}, 1},
      {good + "オブジェクト \"x\" = { ターゲット名 = 核 }", {object}, 1},
      {good + "オブジェクト \"x\" = { 速度 = , }", {object}, 1},
      {good + "オブジェクト \"x\" = { 位置リスト = { 1.5, 1, 2, 3 } }", {object}, 1},
      {good + "オブジェクト \"x\" = { ダメージ = 1, }", {object}, 1},
      {good + "オブジェクト \"x\" = { 子フレーム = 99999999999 }", {object}, 1},
      {good + "オブジェクト \"x\" = { 個数 = @ }", {"トークン取得エラー", object}, 1},
      {good + "オブジェクト \"x\" = { ポリゴン = \"open", {"トークン取得エラー", object}, 1},
      {good + "オブジェクト", {object}, 1},
  };
  // The cases run on one effect in turn. Among them, a number too large for 32 bits, 99999999999,
  // fails instead of wrapping, and a comma with no number after it fails instead of ending the
  // list.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Taken before each load, because the check is that a failed load leaves the counter where it
    // was, whatever its value.
    const int32_t counter = effect_->editCounter;
    EXPECT_FALSE(Load(c.text));
    EXPECT_EQ(errors_, GbkAll(c.errors));
    // The count stays at 1 from case to case, so each load starts by dropping the earlier
    // emitters, and the block that was cut short is not added.
    EXPECT_EQ(effect_->emitters.size(), c.emitters);
    if (c.emitters > 0) {
      // The good block has 2 and some broken blocks have 3, so this tells the kept emitter from a
      // half-read one.
      EXPECT_EQ(Emitter().particleCount, 2);
    }
    EXPECT_EQ(effect_->editCounter, counter);
  }
}

TEST_F(EffectText, RefusedTokensFailWithTheTokenError) {
  // A token longer than the reader's buffer, in a block and at item level.
  const std::string longName(teskengine::CTokenFile::kMaxTokenBytes + 1, 'a');
  EXPECT_FALSE(LoadBytes(Gbk("オブジェクト \"") + longName + "\" = { }"));
  EXPECT_EQ(errors_, GbkAll({"トークン取得エラー", "オブジェクトの読み込みに失敗しました"}));
  EXPECT_FALSE(LoadBytes(longName));
  // Outside a block there is no object message, only the token error.
  EXPECT_EQ(errors_, GbkAll({"トークン取得エラー"}));
  // A lead byte as the text's last byte is never read past.
  const std::string lead = Gbk("ループ開始フレーム = 1 ") + "\x81";
  EXPECT_FALSE(LoadBytes(lead));
  EXPECT_EQ(errors_, GbkAll({"トークン取得エラー"}));
  // The item read before the fault keeps its value although the load returned false.
  EXPECT_EQ(effect_->loopStart, 1);
  // Null text is the empty text.
  EXPECT_TRUE(effect_->Load(nullptr, 0, nullptr));
}

TEST_F(EffectText, ListsAndEmittersAreCapped) {
  // The list already begins with one number, so adding kMaxListEntries more makes it exactly one
  // too long.
  std::string many = "オブジェクト \"o\" = { ダメージ = 0";
  for (size_t i = 0; i < CParticleEffect::kMaxListEntries; ++i) many += ",1";
  EXPECT_FALSE(Load(many + " }"));
  // The block with the overlong list is dropped whole; it is not kept with a shortened list.
  EXPECT_TRUE(effect_->emitters.empty());

  std::string blocks;
  // The loop runs to and including the limit, so the text has one block too many. The blocks also
  // show that no white space is needed around = or the braces.
  for (size_t i = 0; i <= CParticleEffect::kMaxEmitters; ++i) blocks += "オブジェクト a={}";
  EXPECT_FALSE(Load(blocks));
  // Blocks up to the limit are kept, and it is the next one that makes the load fail.
  EXPECT_EQ(effect_->emitters.size(), CParticleEffect::kMaxEmitters);
}

// ---- writer

// What Save writes for one emitter of defaults but for the listed fields, laid down by hand from
// the writer's layout.
std::string HandWrittenSmallEffect() {
  std::string t;
  // A loop start of 0 is written, unlike -1. The loop keys carry a leading tab although they stand
  // outside any block.
  t += "\tループ開始フレーム = 0\r\n\r\n";
  t += "\tループ終了フレーム = 30\r\n\r\n";
  t += "オブジェクト \"煙\" = {\r\n";
  t += "\t種類 =\r\n\t\tビルボード\r\n\r\n";
  t += "\t移動タイプ =\r\n\t\tベジェ\r\n\r\n";
  t += "\t生成位置タイプ =\r\n\t\t球\r\n\r\n";
  t += "\t生成距離 = 0.500000\r\n\r\n";
  t += "\t位置リスト =\r\n";
  // Position keys are written in full, with distance and angle even when the mode does not need
  // them. A comma follows every key but the last.
  t += "\t\t{ 0, 1.000000, 2.000000, 3.000000, 線形, 0.000000, 0.000000 },\r\n";
  t += "\t\t{ 10, -1.500000, 0.000000, 0.000000, なし, 2.000000, 90.000000 }\r\n\r\n";
  t += "\tサイズリスト =\r\n\t\t{ 0, 1.000000, 線形 },\r\n\t\t{ 20, 3.000000, 球面線形 }\r\n\r\n";
  // Ｘサイズリスト is missing before this because that list is empty, and an empty size list is not
  // written.
  t += "\tＹサイズリスト =\r\n\t\t{ 5, 0.250000, なし }\r\n\r\n";
  t += "\t回転リスト =\r\n\t\t{ 0, 10.000000, 20.000000, 30.000000, 線形 }\r\n\r\n";
  t += "\tアルファリスト =\r\n\t\t{ 0, 0.500000, 線形 }\r\n\r\n";
  // Only three channels are written for either kind of colour key, so alpha does not appear in the
  // text.
  t += "\t乗算カラーリスト =\r\n\t\t{ 1, 0.100000, 0.200000, 0.300000, なし }\r\n\r\n";
  t += "\t加算カラーリスト =\r\n\t\t{ 2, 0.400000, 0.500000, 0.600000, 線形 }\r\n\r\n";
  // Fields left at their defaults are written too, so the file does not rely on the reader's
  // defaults for them.
  t += "\t開始サイズ = 1.000000, 0.000000\r\n\r\n";
  t += "\t終了サイズ = 2.000000, 0.500000\r\n\r\n";
  t += "\t開始Ｘサイズ = 1.000000, 0.000000\r\n\r\n";
  t += "\t終了Ｘサイズ = 1.000000, 0.000000\r\n\r\n";
  t += "\t開始Ｙサイズ = 1.000000, 0.000000\r\n\r\n";
  t += "\t終了Ｙサイズ = 1.000000, 0.000000\r\n\r\n";
  t += "\tオフセットＸ = 0.000000, 0.000000\r\n\r\n";
  t += "\tオフセットＹ = 0.000000, 0.000000\r\n\r\n";
  t += "\tオフセットＺ = 0.000000, 0.000000\r\n\r\n";
  t += "\tテクスチャ =\r\n\t\t\"smoke\"";
  // The writer puts out all 32 texture slots: the one name above and 31 empty strings from this
  // loop.
  for (int i = 1; i < 32; ++i) t += ",\r\n\t\t\"\"";
  t += "\r\n";
  t += "\tブレンドタイプ =\r\n\t\t乗算\r\n\r\n";
  t += "\tテクスチャアニメフレーム = 1.000000\r\n\r\n";
  t += "\tポリゴン =\r\n\t\t\"\"\r\n\r\n";
  t += "\tフレーム参照 =\r\n\t\tターゲット[4]\r\n\r\n";
  t += "\t個数 = 3\r\n\r\n";
  t += "\tアルファフェードインフレーム = 0.000000, 0.000000\r\n\r\n";
  t += "\tアルファフェードアウトフレーム = 5.000000, 1.000000\r\n\r\n";
  // The revolution keys come as three angles and then three distances, each ending in a single
  // line break without a blank line. The comparison is byte for byte, so such differences in
  // spacing count.
  t += "\tＸ軸公転角度 =\r\n\t\t0.000000,\r\n\t\t0.000000\r\n";
  t += "\tＹ軸公転角度 =\r\n\t\t0.000000,\r\n\t\t0.000000\r\n";
  t += "\tＺ軸公転角度 =\r\n\t\t1.000000,\r\n\t\t2.000000\r\n";
  t += "\tＸ軸公転距離 =\r\n\t\t0.000000,\r\n\t\t0.000000\r\n";
  t += "\tＹ軸公転距離 =\r\n\t\t0.000000,\r\n\t\t0.000000\r\n";
  t += "\tＺ軸公転距離 =\r\n\t\t0.000000,\r\n\t\t0.000000\r\n";
  t += "\t子フレーム = 15\r\n\r\n";
  t += "\t速度 = 0.000000, 0.000000\r\n\r\n";
  t += "\t加速度 = 0.000000, 0.000000\r\n\r\n";
  t += "\t移動距離 = 0.000000, 0.000000\r\n\r\n";
  t += "\t移動カーブ = 1.000000, 0.000000\r\n\r\n";
  t += "\t自由落下 = 1\r\n\r\n";
  t += "\t質量 = 0.000000\r\n\r\n";
  t += "\t空気抵抗係数 = 0.000000\r\n\r\n";
  t += "\t開始Ｘ回転角度 = 0.000000, 0.000000\r\n\r\n";
  t += "\t終了Ｘ回転角度 = 0.000000, 0.000000\r\n\r\n";
  t += "\t開始Ｙ回転角度 = 0.000000, 0.000000\r\n\r\n";
  t += "\t終了Ｙ回転角度 = 0.000000, 0.000000\r\n\r\n";
  t += "\t開始Ｚ回転角度 = 0.000000, 0.000000\r\n\r\n";
  t += "\t終了Ｚ回転角度 = 45.000000, 0.000000\r\n\r\n";
  t += "\t姿勢タイプ =\r\n\t\t移動＆飛行方向\r\n";
  t += "\tターゲット名 = \"核\"\r\n";
  t += "\tエミッタ連動タイプ =\r\n\t\t1\r\n";
  t += "\t方向タイプ =\r\n\t\tエミッタ逆方向\r\n";
  t += "\t方向 =\r\n\t\t0.000000, 1.000000, 0.000000\r\n";
  t += "\t方向角度 = 15.000000\r\n\r\n";
  t += "\tダメージ =\r\n\t\t0,\r\n\t\t0\r\n";
  t += "\tソフトフォグエッジ = 0\r\n\r\n";
  t += "\t乱数の種 = 77\r\n\r\n";
  t += "}\r\n\r\n";
  // Converted in one go at the end, so the result holds the same bytes as a saved file and can be
  // given to LoadBytes as it is.
  return Gbk(t);
}

// The same effect, built field by field.
void FillSmallEffect(CParticleEffect& effect) {
  effect.loopStart = 0;
  effect.loopEnd = 30;
  // Any field not set below keeps its default and must match the default values written out in the
  // text above.
  CEmitter e;
  e.name = Gbk("煙");
  e.moveType = 1;
  e.spawnPosType = 1;
  e.spawnDistance = 0.5f;
  // The arguments are the frame, the mode and the value. Mode 1 is written as 線形, 0 as なし and 2 as
  // 球面線形.
  e.positionKeys.emplace_back(0, 1, teskengine::CEmitterPos(1, 2, 3, 0, 0));
  e.positionKeys.emplace_back(10, 0, teskengine::CEmitterPos(-1.5f, 0, 0, 2, 90));
  e.sizeKeys.emplace_back(0, 1, teskengine::CEmitterSize(1));
  e.sizeKeys.emplace_back(20, 2, teskengine::CEmitterSize(3));
  e.ySizeKeys.emplace_back(5, 0, teskengine::CEmitterSize(0.25f));
  e.rotationKeys.emplace_back(0, 1, teskengine::CEmitterRotate(10, 20, 30));
  e.alphaKeys.emplace_back(0, 1, teskengine::CFrameMulAlpha(0.5f));
  // Alpha is 1 here and 0 in the adding key below, the values the reader fills in, so nothing is
  // lost when this effect is saved and read back.
  e.mulColorKeys.emplace_back(1, 0, teskengine::CFrameMulColor(0.1f, 0.2f, 0.3f, 1));
  e.addColorKeys.emplace_back(2, 1, teskengine::CFrameAddColor(0.4f, 0.5f, 0.6f, 0));
  e.endSize = {2, 0.5f};
  e.textures[0] = "smoke";
  e.blendType = 2;
  e.frameReference = 1;
  e.frameReferenceTarget = {4};
  e.particleCount = 3;
  e.fadeOutFrames = {5, 1};
  e.zRevolutionAngle = {1, 2};
  e.particleLife = 15;
  e.freeFall = true;
  e.endZAngle = {45, 0};
  e.postureType = 3;
  e.targetName = Gbk("核");
  e.emitterLinkType = 1;
  e.directionType = 3;
  e.direction = {0, 1, 0};
  e.directionAngle = 15;
  e.softFogEdge = false;
  e.randomSeed = 77;
  // This adds to the emitters already there. A caller that fills the same effect twice must clear
  // them first.
  effect.emitters.push_back(e);
}

TEST_F(EffectText, SaveWritesTheLayoutAndReadsBackTheSame) {
  FillSmallEffect(*effect_);
  std::string saved;
  ASSERT_TRUE(effect_->SaveToText(saved));
  EXPECT_EQ(saved, HandWrittenSmallEffect());

  // The hand-laid text reads into the same fields and writes the same bytes again.
  ASSERT_TRUE(LoadBytes(HandWrittenSmallEffect()));
  EXPECT_TRUE(errors_.empty());
  std::string again;
  ASSERT_TRUE(effect_->SaveToText(again));
  EXPECT_EQ(again, saved);
  const CEmitter& e = Emitter();
  // Comparing texts alone would miss a reader and a writer that swap two fields in the same way,
  // so some fields are checked directly as well.
  EXPECT_EQ(e.name, Gbk("煙"));
  EXPECT_EQ(e.frameReferenceTarget, std::vector<int32_t>{4});
  EXPECT_EQ(e.positionKeys[1].mode, 0);
  EXPECT_FLOAT_EQ(e.positionKeys[1].value.angle, 90.0f);
}

TEST_F(EffectText, SaveOfAnEmptyBlockAndTheListedExceptions) {
  // The block has no position keys, yet the saved text below has one, at frame 0 with all zeros.
  ASSERT_TRUE(Load("オブジェクト \"a\" = { }"));
  std::string first;
  ASSERT_TRUE(effect_->SaveToText(first));
  // One stand-in position key and 32 empty texture names.
  EXPECT_NE(first.find(Gbk("\t位置リスト =\r\n\t\t{ 0, 0.000000, 0.000000, 0.000000, 線形, "
                           "0.000000, 0.000000 }\r\n\r\n")),
            std::string::npos);
  size_t quotes = 0;
  // The search text includes " =" so that it does not stop at テクスチャアニメフレーム. The loop counts the
  // quotes up to the next key: 32 names with two quotes each make 64.
  for (size_t at = first.find(Gbk("テクスチャ =")); at < first.find(Gbk("ブレンドタイプ")); ++at) {
    quotes += first[at] == '"';
  }
  EXPECT_EQ(quotes, 64u);
  ASSERT_TRUE(LoadBytes(first));
  std::string second;
  ASSERT_TRUE(effect_->SaveToText(second));
  // After reading back, the emitter has one real position key instead of none, and both forms save
  // as the same text.
  EXPECT_EQ(second, first);

  // Floats come back to six decimals; colour keys' alpha comes back as 1 and 0.
  CEmitter& e = effect_->emitters[0];
  e.spawnDistance = 0.1234567f;
  e.mulColorKeys.emplace_back(0, 1, teskengine::CFrameMulColor(1, 1, 1, 0.25f));
  e.addColorKeys.emplace_back(0, 1, teskengine::CFrameAddColor(0, 0, 0, 0.75f));
  ASSERT_TRUE(effect_->SaveToText(first));
  ASSERT_TRUE(LoadBytes(first));
  EXPECT_FLOAT_EQ(Emitter().spawnDistance, 0.123457f);
  EXPECT_FLOAT_EQ(Emitter().mulColorKeys[0].value.a, 1.0f);
  EXPECT_FLOAT_EQ(Emitter().addColorKeys[0].value.a, 0.0f);
  ASSERT_TRUE(effect_->SaveToText(second));
  // The rounding happens once: 0.1234567 is written as 0.123457, which reads back and is written
  // the same way again.
  EXPECT_EQ(second, first);
}

TEST_F(EffectText, LongNamesAreWrittenWhole) {
  const std::string name(20000, 'n');  // longer than the formatter keeps of a piece
  FillSmallEffect(*effect_);
  // This long polygon name stays for both saves. The second one succeeds with it, so the refusal
  // of the first is due to the emitter's name alone.
  effect_->emitters[0].polygonName = std::string(16383, 'p');
  effect_->emitters[0].name = name;
  std::string saved;
  EXPECT_FALSE(effect_->SaveToText(saved));  // past one token: would not read back

  effect_->emitters[0].name = std::string(16383, 'n');
  ASSERT_TRUE(effect_->SaveToText(saved));
  ASSERT_TRUE(LoadBytes(saved));
  EXPECT_EQ(Emitter().name, std::string(16383, 'n'));
  EXPECT_EQ(Emitter().polygonName, std::string(16383, 'p'));
}

TEST_F(EffectText, SavesThatWouldNotReadBackAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Each case changes a single thing in an effect that saves well, so a refusal can only come from
  // that change; what names the case in a failure message.
  struct Case {
    const char* what;
    std::function<void(CEmitter&)> spoil;
  } cases[] = {
      {"kind 4", [](CEmitter& e) { e.kind = 4; }},
      {"negative kind", [](CEmitter& e) { e.kind = -1; }},
      {"move type 2", [](CEmitter& e) { e.moveType = 2; }},
      {"spawn type 3", [](CEmitter& e) { e.spawnPosType = 3; }},
      {"key mode 3", [](CEmitter& e) { e.sizeKeys.emplace_back(0, 3, teskengine::CEmitterSize(1)); }},
      {"position mode -1", [](CEmitter& e) { e.positionKeys[0].mode = -1; }},
      {"blend type 7", [](CEmitter& e) { e.blendType = 7; }},
      {"frame reference 2", [](CEmitter& e) { e.frameReference = 2; }},
      {"posture 6", [](CEmitter& e) { e.postureType = 6; }},
      {"direction 7", [](CEmitter& e) { e.directionType = 7; }},
      {"NaN", [nan](CEmitter& e) { e.mass = nan; }},
      {"infinity", [inf](CEmitter& e) { e.positionKeys[0].value.y = inf; }},
      {"NaN range", [nan](CEmitter& e) { e.speed.range = nan; }},
      {"quote in name", [](CEmitter& e) { e.name = "say \"hi\""; }},
      {"quote in texture", [](CEmitter& e) { e.textures[5] = "a\"b"; }},
      {"quote in polygon", [](CEmitter& e) { e.polygonName = "\""; }},
      {"quote in target", [](CEmitter& e) { e.targetName = "t\""; }},
      // A lead byte before the closing quote would take the quote as its second byte.
      {"lead byte at the end", [](CEmitter& e) { e.name = "ab\x81"; }},
      {"no damage", [](CEmitter& e) { e.damage.clear(); }},
      {"three revolution numbers", [](CEmitter& e) { e.yRevolutionDistance = {1, 2, 3}; }},
  };
  testsupport::TempDir dir;
  const std::string path = dir.engine() + "\\fire.3de";
  // An existing file with known content, to show that a refused save does not touch it.
  dir.WriteFile("fire.3de", "old bytes");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // FillSmallEffect appends, so without this the spoiled emitter of the last case would stay at
    // index 0.
    effect_->emitters.clear();
    FillSmallEffect(*effect_);
    std::string text;
    // Proves the effect is good before it is spoiled, and leaves text non-empty so that the check
    // for "" below means the failed save emptied it.
    ASSERT_TRUE(effect_->SaveToText(text));
    c.spoil(effect_->emitters[0]);
    EXPECT_FALSE(effect_->SaveToText(text));
    EXPECT_EQ(text, "");
    EXPECT_FALSE(effect_->Save(path));
    EXPECT_EQ(dir.ReadFile("fire.3de"), "old bytes");
  }
  // A trail byte that is a double quote's byte stays inside its character: that name reads back.
  effect_->emitters.clear();
  FillSmallEffect(*effect_);
  // The reader takes the byte after 0x81 as part of the same character, so this quote does not end
  // the name. The quote check therefore has to go by characters, not by single bytes.
  effect_->emitters[0].name = "\x81\"x";
  std::string text;
  ASSERT_TRUE(effect_->SaveToText(text));
  ASSERT_TRUE(LoadBytes(text));
  EXPECT_EQ(Emitter().name, "\x81\"x");
}

TEST_F(EffectText, SaveWritesTheFileWholeOrLeavesTheOldOne) {
  testsupport::TempDir dir;
  FillSmallEffect(*effect_);
  ASSERT_TRUE(effect_->Save(dir.engine() + "\\fire.3de"));
  EXPECT_EQ(dir.ReadFile("fire.3de"), HandWrittenSmallEffect());

  // A write that fails part-way (as on a full disk) leaves the old file as it was.
  dir.WriteFile("full.3de", "old bytes");
  const std::string full = dir.engine() + "\\full.3de";
  // The saved text is far longer than the 64 allowed, so the write starts and then breaks off.
  EXPECT_FALSE(testsupport::WithFileSizeLimit(64, [&] { return effect_->Save(full); }));
  EXPECT_EQ(dir.ReadFile("full.3de"), "old bytes");

  // A folder of that name cannot be replaced: the save fails and the folder stays.
  dir.MakeFolder("taken.3de");
  // A file inside the folder lets the check below show that its contents survived, not only its
  // name.
  dir.WriteFile("taken.3de/inside", "x");
  EXPECT_FALSE(effect_->Save(dir.engine() + "\\taken.3de"));
  EXPECT_EQ(dir.ReadFile("taken.3de/inside"), "x");
  // A missing folder: nothing is made.
  EXPECT_FALSE(effect_->Save(dir.engine() + "\\missing\\fire.3de"));
}

}  // namespace
