// The ".3de" text of a particle effect: CParticleEffect::Load and Save.
//
// The text is code page 936 (GBK) bytes. Keywords are kept here as UTF-8 literals and turned into
// their GBK bytes once (ENGINE_TEXT); tokens are compared with them byte for byte. Names are copied
// as bytes both ways. Some GBK trail bytes are '\', '`' or '_', so no keyword is ever compared or
// written as UTF-8 or through an escaped literal.
//
// A text is a series of items: the loop start and end frames and one "object" block per emitter.
// The writer's layout is fixed (tabs, CR LF, "%d" and "%f"); what it writes reads back into the
// same effect, apart from floats (six decimals), the alpha of colour keys (not written) and the
// numbered pictures (searched again from the base name).
#include <cmath>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/token_file.h"
#include "engine3d/particles/particle_effect.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/strings.h"

namespace teskengine {
namespace {

using Words = std::vector<std::string>;

// Keeps the order of the arguments, which matters: the tables below use a word's position as the
// stored value.
Words ToGbk(std::initializer_list<const char*> utf8) {
  Words words;
  for (const char* w : utf8) words.push_back(common::TextFromUtf8(w));
  return words;
}

const Words& KindWords() {
  // The position of a word is the value kept in the emitter's kind, 0 for the first. ReadObject
  // and WriteObject share the table, so a reordered word changes the meaning of both loaded and
  // saved effects; a new word belongs at the end. The same holds for the tables that follow. Each
  // is converted once, on first use.
  static const Words w = ToGbk({"ビルボード", "ポリゴンオブジェクト", "カメラ", "カメラ振動"});
  return w;
}
const Words& MoveTypeWords() {
  static const Words w = ToGbk({"直線", "ベジェ"});
  return w;
}
const Words& SpawnWords() {
  static const Words w = ToGbk({"標準", "球", "水平面"});
  return w;
}
const Words& ModeWords() {
  // Key modes are indices into this table. kModeLinear has to be one of them too, since the writer
  // looks it up here for its default position key.
  static const Words w = ToGbk({"なし", "線形", "球面線形"});
  return w;
}
const Words& BlendWords() {
  static const Words w = ToGbk({"標準", "加算", "乗算", "スクリーン"});
  return w;
}
const Words& DirectionWords() {
  // A word missing from this table does not fail the load, unlike one missing from the tables read
  // through Reader::Word.
  static const Words w = ToGbk({"ランダム", "指定方向", "エミッタ方向", "エミッタ逆方向",
                                "エミッタ座標系", "任意平面", "生成方向"});
  return w;
}
const Words& PostureWords() {
  // ReadObject also takes the tokens "0" and "1" for the words at positions 1 and 2, so those two
  // places are fixed by the reader as well.
  static const Words w = ToGbk({"なし", "カメラ", "移動方向", "移動＆飛行方向", "ターゲット",
                                "飛行＆エミッタ移動方向"});
  return w;
}

// The index of `text` in `words`, or -1.
int32_t FindWord(const Words& words, const std::string& text) {
  // Compares whole byte strings, so nothing is folded: a full-width letter and its ASCII twin are
  // different words.
  for (size_t i = 0; i < words.size(); ++i) {
    if (words[i] == text) return int32_t(i);
  }
  return -1;
}

// The keys of an object block.
enum class Key {
  // The values never reach the text, so the order here is free. A new key needs a row in
  // ObjectKeys and a case in ReadObject's switch. The switch has no default, so without the case
  // the value would stay unread and be taken for the next keyword.
  kKind, kMoveType, kSpawnPosType, kSpawnDistance, kPositions, kSizes, kXSizes, kYSizes,
  kRotations, kAlphas, kMulColors, kAddColors, kStartSize, kEndSize, kStartXSize, kEndXSize,
  kStartYSize, kEndYSize, kOffsetX, kOffsetY, kOffsetZ, kTexture, kBlendType, kPolygon,
  kFrameReference, kCount, kFadeInTime, kFadeOutTime, kTextureAnimeTime, kFadeInFrames,
  kFadeOutFrames, kTextureAnimeFrames, kXSpin, kYSpin, kZSpin, kXRevolutionAngle,
  kXRevolutionDistance, kYRevolutionAngle, kYRevolutionDistance, kZRevolutionAngle,
  kZRevolutionDistance, kLife, kSpeed, kAcceleration, kMoveDistance, kMoveCurve, kFreeFall,
  kMass, kAirResistance, kStartXAngle, kEndXAngle, kStartYAngle, kEndYAngle, kStartZAngle,
  kEndZAngle, kDirectionType, kDirection, kDirectionAngle, kPostureType, kTargetName, kLinkType,
  kDamage, kSoftFogEdge, kRandomSeed, kIgnoredInt, kIgnoredNumber,
};

const std::unordered_map<std::string, Key>& ObjectKeys() {
  static const std::unordered_map<std::string, Key> keys = [] {
    // Two keywords may lead to one key: "位置" and "位置リスト" fill the same track. Those mapped to the
    // two kIgnored keys have their value read and dropped, so a text that holds them still loads.
    const std::pair<const char*, Key> table[] = {
        {"種類", Key::kKind},
        {"移動タイプ", Key::kMoveType},
        {"生成位置タイプ", Key::kSpawnPosType},
        {"生成距離", Key::kSpawnDistance},
        {"位置リスト", Key::kPositions},
        {"位置", Key::kPositions},
        {"サイズリスト", Key::kSizes},
        {"Ｘサイズリスト", Key::kXSizes},
        {"Ｙサイズリスト", Key::kYSizes},
        {"回転リスト", Key::kRotations},
        {"アルファリスト", Key::kAlphas},
        {"乗算カラーリスト", Key::kMulColors},
        {"加算カラーリスト", Key::kAddColors},
        {"開始サイズ", Key::kStartSize},
        {"終了サイズ", Key::kEndSize},
        {"開始Ｘサイズ", Key::kStartXSize},
        {"終了Ｘサイズ", Key::kEndXSize},
        {"開始Ｙサイズ", Key::kStartYSize},
        {"終了Ｙサイズ", Key::kEndYSize},
        {"オフセットＸ", Key::kOffsetX},
        {"オフセットＹ", Key::kOffsetY},
        {"オフセットＺ", Key::kOffsetZ},
        {"テクスチャ", Key::kTexture},
        {"ブレンドタイプ", Key::kBlendType},
        {"ポリゴン", Key::kPolygon},
        {"フレーム参照", Key::kFrameReference},
        {"個数", Key::kCount},
        {"アルファフェードイン時間", Key::kFadeInTime},
        {"アルファフェードアウト時間", Key::kFadeOutTime},
        {"テクスチャアニメ時間", Key::kTextureAnimeTime},
        {"アルファフェードインフレーム", Key::kFadeInFrames},
        {"アルファフェードアウトフレーム", Key::kFadeOutFrames},
        {"テクスチャアニメフレーム", Key::kTextureAnimeFrames},
        {"Ｘ軸自転角度", Key::kXSpin},
        {"Ｙ軸自転角度", Key::kYSpin},
        {"Ｚ軸自転角度", Key::kZSpin},
        {"Ｘ軸公転角度", Key::kXRevolutionAngle},
        {"Ｘ軸公転距離", Key::kXRevolutionDistance},
        {"Ｙ軸公転角度", Key::kYRevolutionAngle},
        {"Ｙ軸公転距離", Key::kYRevolutionDistance},
        {"Ｚ軸公転角度", Key::kZRevolutionAngle},
        {"Ｚ軸公転距離", Key::kZRevolutionDistance},
        {"子フレーム", Key::kLife},
        {"速度", Key::kSpeed},
        {"加速度", Key::kAcceleration},
        {"移動距離", Key::kMoveDistance},
        {"移動カーブ", Key::kMoveCurve},
        {"自由落下", Key::kFreeFall},
        {"質量", Key::kMass},
        {"空気抵抗係数", Key::kAirResistance},
        {"開始Ｘ回転角度", Key::kStartXAngle},
        {"終了Ｘ回転角度", Key::kEndXAngle},
        {"開始Ｙ回転角度", Key::kStartYAngle},
        {"終了Ｙ回転角度", Key::kEndYAngle},
        {"開始Ｚ回転角度", Key::kStartZAngle},
        {"終了Ｚ回転角度", Key::kEndZAngle},
        {"方向タイプ", Key::kDirectionType},
        {"方向", Key::kDirection},
        {"方向角度", Key::kDirectionAngle},
        {"姿勢タイプ", Key::kPostureType},
        {"ターゲット名", Key::kTargetName},
        {"エミッタ連動タイプ", Key::kLinkType},
        {"ダメージ", Key::kDamage},
        {"ソフトフォグエッジ", Key::kSoftFogEdge},
        {"乱数の種", Key::kRandomSeed},
        {"アップベクトルタイプ", Key::kIgnoredInt},
        {"停止フレーム", Key::kIgnoredInt},
        {"子移動方向タイプ", Key::kIgnoredInt},
        {"カーブＸ距離", Key::kIgnoredNumber},
        {"カーブＹ距離", Key::kIgnoredNumber},
        {"カーブＺ距離", Key::kIgnoredNumber},
        {"子傾き", Key::kIgnoredNumber},
        {"子傾き２", Key::kIgnoredNumber},
    };
    std::unordered_map<std::string, Key> map;
    // The map is keyed by GBK bytes, so a token is looked up as it was read. On a doubled keyword
    // emplace would keep the first row.
    for (const auto& [utf8, key] : table) map.emplace(common::TextFromUtf8(utf8), key);
    return map;
  }();
  return keys;
}

// A message with one inserted text, joined whole (the formatter would cut a long token).
std::string Bracketed(const char* beforeUtf8, const std::string& text, const char* afterUtf8) {
  // Only the fixed parts are converted. `text` comes from the file and is in the code page
  // already; converting it again would garble it.
  return common::TextFromUtf8(beforeUtf8) + text + common::TextFromUtf8(afterUtf8);
}

// Milliseconds at 30 frames a second, as the reader has always converted them. The product is
// taken in 64 bits: a large count does not wrap.
float MillisecondsToFrames(int32_t ms) {
  // 1000 ms give 30000 and then 30 frames; 50 ms give 1.5. The product is rounded to float before
  // the multiplication in double, and a different order of the casts could change the last bit of
  // the result.
  return float(double(float(int64_t(ms) * 30)) * 0.001);
}

// The reads of one load over the token reader. Every failed read that met a token the reader
// refused (a token too long for its buffer, a lead byte as the text's last byte, a string that
// does not end) reports "トークン取得エラー" once.
class Reader {
 public:
  // Keeps a reference to the token reader, so all Readers over one CTokenFile share its position.
  // ReadObject relies on this: its own Reader goes on right behind the "オブジェクト" token that Load
  // took.
  explicit Reader(CTokenFile& tokens) : tf(tokens) {}

  bool Token(std::string& text, int32_t& kind) {
    // At the end of the text this fails without a message; only a refused token is reported here.
    // The caller tells the two apart by `kind`.
    if (tf.GetToken(text, kind)) return true;
    if (kind == CTokenFile::kError) ReportTokenError();
    return false;
  }
  bool Expect(const char* symbol) {
    if (tf.ReadString(symbol)) return true;
    // One failure gives one message: a refused token is reported as such, and the missing symbol
    // is named only when the token itself was readable.
    if (!NoteFailure()) {
      ReportError(Bracketed("トークン【 ", symbol, " 】がありません"));
    }
    return false;
  }
  // Silent on a mismatch. Callers count on the position staying where it was, because after the
  // last list element the token that is not a comma is the next keyword.
  bool Optional(const char* symbol) { return tf.ReadString(symbol); }
  bool Int(int32_t& out) {
    // A readable token that is no integer fails without a message of its own; the callers pass the
    // failure up to Load, which reports the item. Number works the same way.
    if (tf.ReadInt(out)) return true;
    NoteFailure();
    return false;
  }
  bool Number(float& out) {
    if (tf.ReadFloat(out)) return true;
    NoteFailure();
    return false;
  }
  bool Param(CParamWithRandRange& out) {
    // The range is optional: "3" gives value 3 with range 0, and "3, 1.5" gives range 1.5. A
    // left-out range therefore overwrites an earlier one with 0. `out` is set only after
    // everything has been read.
    float value, range = 0.0f;
    if (!Number(value)) return false;
    if (Optional(",") && !Number(range)) return false;
    out = CParamWithRandRange(value, range);
    return true;
  }
  // The value of a parameter with its range kept.
  bool ParamValue(CParamWithRandRange& out) {
    // Used by the axis spin keywords, which carry no range. After a start angle of "10, 5", a spin
    // start of 20 gives value 20 and still range 5.
    float value;
    if (!Number(value)) return false;
    out.value = value;
    return true;
  }
  // `a` may have been written even when the pair fails, so callers pass locals.
  bool Pair(float& a, float& b) { return Number(a) && Expect(",") && Number(b); }
  // One word of the table: its index in `value`. An unknown word is reported with `message`
  // (before and after the word) and fails.
  bool Word(const Words& words, int32_t& value, const char* before, const char* after) {
    std::string text;
    int32_t kind;
    if (!Token(text, kind)) return false;
    // `value` is assigned only for a known word, so the emitter's field keeps its former value on
    // failure.
    const int32_t found = FindWord(words, text);
    if (found < 0) {
      ReportError(Bracketed(before, text, after));
      return false;
    }
    value = found;
    return true;
  }
  bool Mode(int32_t& mode) {
    return Word(ModeWords(), mode, "解析不能な補間タイプ【 ", " 】が現れました");
  }

  // The elements of a list: `element` once, then again after each ",". A list may grow to
  // kMaxListEntries elements; one more fails the object.
  template <class Track, class Element>
  bool List(Track& track, Element element) {
    do {
      // The limit counts what the track holds already, because elements are appended: a list
      // keyword given twice in a block continues the same track. The check runs before the element
      // is read, so a full track fails at the comma that promises one more.
      if (track.size() >= CParticleEffect::kMaxListEntries) return false;
      if (!element(track)) return false;
    } while (Optional(","));
    return true;
  }

  bool PositionKey(KeyTrack<CEmitterPos>& keys) {
    // Three lengths are accepted: frame and x, y, z; those with a mode; and those with a mode,
    // distance and angle. The key is built in locals and appended only after the closing brace, so
    // a half-read key never enters the track.
    int32_t frame, mode = kModeLinear;
    CEmitterPos v;
    if (!Expect("{") || !Int(frame) || !Expect(",") || !Number(v.x) || !Expect(",") ||
        !Number(v.y) || !Expect(",") || !Number(v.z)) {
      return false;
    }
    if (Optional(",")) {
      if (!Mode(mode)) return false;
      // Distance and angle come as a pair; a lone distance fails the key.
      if (Optional(",") && (!Number(v.distance) || !Expect(",") || !Number(v.angle))) {
        return false;
      }
    }
    if (!Expect("}")) return false;
    keys.emplace_back(frame, mode, v);
    return true;
  }
  // A size key's frame, value and mode (linear when left out).
  bool ScalarKey(int32_t& frame, float& value, int32_t& mode) {
    // Set before anything is read, so "{ 10, 2.5 }" comes out as linear. On failure the outputs
    // may be unset, and the callers drop them.
    mode = kModeLinear;
    if (!Expect("{") || !Int(frame) || !Expect(",") || !Number(value)) return false;
    if (Optional(",") && !Mode(mode)) return false;
    return Expect("}");
  }
  // A rotation or colour key: frame, three numbers and the mode, all required.
  bool TripleKey(int32_t& frame, float& a, float& b, float& c, int32_t& mode) {
    // The && chain reads strictly from left to right, so its order is the order of the text and it
    // stops at the first mismatch.
    return Expect("{") && Int(frame) && Expect(",") && Number(a) && Expect(",") && Number(b) &&
           Expect(",") && Number(c) && Expect(",") && Mode(mode) && Expect("}");
  }

 private:
  void ReportTokenError() {
    // The flag belongs to this Reader, not to the load: the one in Load and the one in each
    // ReadObject count separately.
    if (tokenErrorReported_) return;
    tokenErrorReported_ = true;
    ReportError(ENGINE_TEXT("トークン取得エラー"));
  }
  // After a failed read: true (and reported) when the token it met is one the reader refused.
  bool NoteFailure() {
    // Works on a copy, so the real position does not move. The copy goes back to the start of the
    // token that the failed read met and takes it again as a plain token. If that succeeds, the
    // token was sound but of the wrong type and the caller may give its own message; the end of
    // the text is no refusal either. This needs tokenStart to still point at that token, so call
    // it directly after the failed read.
    CTokenFile probe = tf;
    probe.current = probe.tokenStart;
    std::string text;
    int32_t kind;
    if (probe.GetToken(text, kind) || kind != CTokenFile::kError) return false;
    ReportTokenError();
    return true;
  }

  CTokenFile& tf;
  bool tokenErrorReported_ = false;
};

bool ReadLoopFrame(Reader& reader, int32_t& frame) {
  // Reads into a local, so a failed read leaves the loop frame as it was.
  int32_t value;
  if (!reader.Expect("=") || !reader.Int(value)) return false;
  frame = value;
  return true;
}

}  // namespace

bool CParticleEffect::Load(const uint8_t* text, size_t size, CResourceManager* manager) {
  // The old content goes first and a failed load is not rolled back: loop frames and emitters read
  // before the error stay in the effect, so the caller has to act on the result.
  Clear();
  // A null text is read as one of zero bytes, through a pointer that stays valid.
  static const char kEmpty = 0;
  CTokenFile tokens(text != nullptr ? reinterpret_cast<const char*>(text) : &kEmpty,
                    text != nullptr ? size : 0);
  Reader reader(tokens);
  for (;;) {
    std::string item;
    int32_t kind;
    if (!tokens.GetToken(item, kind)) {
      // The end of the text between two items is the only successful exit. Inside an object block
      // the same end is a failure. The edit counter is raised here alone, so a failed load does
      // not count it up.
      if (kind == CTokenFile::kEnd) {
        ++editCounter;
        return true;
      }
      ReportError(ENGINE_TEXT("トークン取得エラー"));
      return false;
    }
    // Items may come in any order, and a repeated loop frame replaces the earlier one.
    if (item == ENGINE_TEXT("ループ開始フレーム")) {
      if (!ReadLoopFrame(reader, loopStart)) {
        ReportError(ENGINE_TEXT("ループ開始フレームの読み込みに失敗しました"));
        return false;
      }
    } else if (item == ENGINE_TEXT("ループ終了フレーム")) {
      if (!ReadLoopFrame(reader, loopEnd)) {
        ReportError(ENGINE_TEXT("ループ終了フレームの読み込みに失敗しました"));
        return false;
      }
    } else if (item == ENGINE_TEXT("オブジェクト")) {
      if (!ReadObject(tokens, manager)) {
        // The detailed cause, where there is one, was reported by ReadObject before this general
        // message.
        ReportError(ENGINE_TEXT("オブジェクトの読み込みに失敗しました"));
        return false;
      }
    } else {
      ReportError(Bracketed("解析不能な先頭トークン【 ", item, " 】が現れました"));
      return false;
    }
  }
}

bool CParticleEffect::ReadObject(CTokenFile& tokens, CResourceManager* manager) {
  Reader r(tokens);
  // The block is read into a local emitter that joins the list only after its closing brace, so a
  // failed block adds nothing. Keywords that do not occur leave the emitter's defaults in place.
  CEmitter e;
  int32_t kind;
  if (!r.Token(e.name, kind) || !r.Expect("=") || !r.Expect("{")) return false;
  for (;;) {
    std::string keyword;
    if (!r.Token(keyword, kind)) return false;  // the text ends inside the block
    // The kind is checked too, so a quoted "}" does not end the block.
    if (kind == CTokenFile::kSymbol && keyword == "}") break;
    const auto found = ObjectKeys().find(keyword);
    if (found == ObjectKeys().end()) {
      ReportError(Bracketed("解析不能なオブジェクトトークン【 ", keyword, " 】が現れました"));
      return false;
    }
    // Each keyword is followed by "=", so the sign is taken once here and the cases begin at the
    // value.
    if (!r.Expect("=")) return false;
    // Cases either set `ok` or return false themselves; both end the block as failed. Fields
    // already written do not matter then, since the emitter is dropped.
    bool ok = true;
    switch (found->second) {
      case Key::kKind:
        ok = r.Word(KindWords(), e.kind, "解析不能な種類【 ", " 】が現れました");
        break;
      case Key::kMoveType:
        ok = r.Word(MoveTypeWords(), e.moveType, "解析不能な移動タイプ【 ", " 】が現れました");
        break;
      case Key::kSpawnPosType:
        ok = r.Word(SpawnWords(), e.spawnPosType, "解析不能な生成位置タイプ【 ",
                    " 】が現れました");
        break;
      case Key::kSpawnDistance: ok = r.Number(e.spawnDistance); break;
      case Key::kPositions:
        ok = r.List(e.positionKeys, [&](auto& keys) { return r.PositionKey(keys); });
        break;
      case Key::kSizes:
      case Key::kXSizes:
      case Key::kYSizes: {
        // The three size keywords share one element format and differ only in the track they fill.
        KeyTrack<CEmitterSize>& track = found->second == Key::kSizes    ? e.sizeKeys
                                        : found->second == Key::kXSizes ? e.xSizeKeys
                                                                        : e.ySizeKeys;
        ok = r.List(track, [&](auto& keys) {
          int32_t frame, mode;
          float value;
          if (!r.ScalarKey(frame, value, mode)) return false;
          keys.emplace_back(frame, mode, CEmitterSize(value));
          return true;
        });
        break;
      }
      case Key::kRotations:
        ok = r.List(e.rotationKeys, [&](auto& keys) {
          int32_t frame, mode;
          CEmitterRotate v;
          if (!r.TripleKey(frame, v.x, v.y, v.z, mode)) return false;
          keys.emplace_back(frame, mode, v);
          return true;
        });
        break;
      case Key::kAlphas:
        ok = r.List(e.alphaKeys, [&](auto& keys) {
          int32_t frame, mode;
          float value;
          if (!r.ScalarKey(frame, value, mode)) return false;
          keys.emplace_back(frame, mode, CFrameMulAlpha(value));
          return true;
        });
        break;
      case Key::kMulColors:
        ok = r.List(e.mulColorKeys, [&](auto& keys) {
          int32_t frame, mode;
          float red, green, blue;
          if (!r.TripleKey(frame, red, green, blue, mode)) return false;
          // The text has no alpha for colour keys, so it gets the neutral value: 1 for a factor,
          // and 0 for the added colour below.
          keys.emplace_back(frame, mode, CFrameMulColor(red, green, blue, 1.0f));
          return true;
        });
        break;
      case Key::kAddColors:
        ok = r.List(e.addColorKeys, [&](auto& keys) {
          int32_t frame, mode;
          float red, green, blue;
          if (!r.TripleKey(frame, red, green, blue, mode)) return false;
          keys.emplace_back(frame, mode, CFrameAddColor(red, green, blue, 0.0f));
          return true;
        });
        break;
      case Key::kStartSize: ok = r.Param(e.startSize); break;
      case Key::kEndSize: ok = r.Param(e.endSize); break;
      case Key::kStartXSize: ok = r.Param(e.startXSize); break;
      case Key::kEndXSize: ok = r.Param(e.endXSize); break;
      case Key::kStartYSize: ok = r.Param(e.startYSize); break;
      case Key::kEndYSize: ok = r.Param(e.endYSize); break;
      case Key::kOffsetX: ok = r.Param(e.offsetX); break;
      case Key::kOffsetY: ok = r.Param(e.offsetY); break;
      case Key::kOffsetZ: ok = r.Param(e.offsetZ); break;
      case Key::kTexture: {
        std::string base, ignored;
        if (!r.Token(base, kind)) return false;
        // Only the first name counts; the others are read to get past them. SetTexture receives it
        // together with the effect's name and the manager and fills in the pictures from there.
        while (r.Optional(",")) {
          if (!r.Token(ignored, kind)) return false;
        }
        e.SetTexture(base, name_, manager);
        break;
      }
      case Key::kBlendType:
        ok = r.Word(BlendWords(), e.blendType, "解釈不能なブレンドタイプ【 ", " 】です");
        break;
      case Key::kPolygon: ok = r.Token(e.polygonName, kind); break;
      case Key::kFrameReference: {
        std::string word;
        if (!r.Token(word, kind)) return false;
        // Two forms: the effect word alone gives reference 0, while the target word followed by
        // "[2]" gives reference 1 with 2 in the first target slot. Any other word fails the block
        // without naming the word.
        if (word == ENGINE_TEXT("エフェクト")) {
          e.frameReference = 0;
        } else if (word == ENGINE_TEXT("ターゲット")) {
          int32_t target;
          // The whole bracket is read before the emitter is touched.
          if (!r.Expect("[") || !r.Int(target) || !r.Expect("]")) return false;
          e.frameReference = 1;
          if (e.frameReferenceTarget.empty()) e.frameReferenceTarget.resize(1);
          e.frameReferenceTarget[0] = target;
        } else {
          return false;
        }
        break;
      }
      case Key::kCount: ok = r.Int(e.particleCount); break;
      case Key::kFadeInTime:
      case Key::kFadeOutTime:
      case Key::kTextureAnimeTime: {
        int32_t ms;
        if (!r.Int(ms)) return false;
        // These keywords carry milliseconds while the emitter counts frames: 500 becomes 15. For
        // the two fades only the value is replaced and the range stays; the frame keywords below
        // set both.
        const float frames = MillisecondsToFrames(ms);
        if (found->second == Key::kFadeInTime) e.fadeInFrames.value = frames;
        if (found->second == Key::kFadeOutTime) e.fadeOutFrames.value = frames;
        if (found->second == Key::kTextureAnimeTime) e.textureAnimeFrames = frames;
        break;
      }
      case Key::kFadeInFrames: ok = r.Param(e.fadeInFrames); break;
      case Key::kFadeOutFrames: ok = r.Param(e.fadeOutFrames); break;
      case Key::kTextureAnimeFrames: ok = r.Number(e.textureAnimeFrames); break;
      case Key::kXSpin:
        // The spin keywords write into the same parameters as the start and end angle keywords, so
        // for the value the later keyword in the block wins.
        ok = r.ParamValue(e.startXAngle) && r.Expect(",") && r.ParamValue(e.endXAngle);
        break;
      case Key::kYSpin:
        ok = r.ParamValue(e.startYAngle) && r.Expect(",") && r.ParamValue(e.endYAngle);
        break;
      case Key::kZSpin:
        ok = r.ParamValue(e.startZAngle) && r.Expect(",") && r.ParamValue(e.endZAngle);
        break;
      case Key::kXRevolutionAngle:
      case Key::kXRevolutionDistance:
      case Key::kYRevolutionAngle:
      case Key::kYRevolutionDistance:
      case Key::kZRevolutionAngle:
      case Key::kZRevolutionDistance: {
        // Picks the list by keyword; all six share the rest of the case. A branch missing here
        // would fall through to the last list, the Z distance.
        std::vector<float>& list = found->second == Key::kXRevolutionAngle      ? e.xRevolutionAngle
                                   : found->second == Key::kXRevolutionDistance ? e.xRevolutionDistance
                                   : found->second == Key::kYRevolutionAngle    ? e.yRevolutionAngle
                                   : found->second == Key::kYRevolutionDistance ? e.yRevolutionDistance
                                   : found->second == Key::kZRevolutionAngle    ? e.zRevolutionAngle
                                                                                : e.zRevolutionDistance;
        float a, b;
        if (!r.Pair(a, b)) return false;
        // The first two entries are set and the list is grown to hold them. The writer accepts
        // exactly two.
        if (list.size() < 2) list.resize(2);
        list[0] = a;
        list[1] = b;
        break;
      }
      case Key::kLife: ok = r.Int(e.particleLife); break;
      case Key::kSpeed: ok = r.Param(e.speed); break;
      case Key::kAcceleration: ok = r.Param(e.acceleration); break;
      case Key::kMoveDistance: ok = r.Param(e.moveDistance); break;
      case Key::kMoveCurve: ok = r.Param(e.moveCurve); break;
      case Key::kFreeFall: {
        int32_t v;
        ok = r.Int(v);
        // Any nonzero number means true; the writer puts out 1 or 0.
        if (ok) e.freeFall = v != 0;
        break;
      }
      case Key::kMass: ok = r.Number(e.mass); break;
      case Key::kAirResistance: ok = r.Number(e.airResistance); break;
      case Key::kStartXAngle: ok = r.Param(e.startXAngle); break;
      case Key::kEndXAngle: ok = r.Param(e.endXAngle); break;
      case Key::kStartYAngle: ok = r.Param(e.startYAngle); break;
      case Key::kEndYAngle: ok = r.Param(e.endYAngle); break;
      case Key::kStartZAngle: ok = r.Param(e.startZAngle); break;
      case Key::kEndZAngle: ok = r.Param(e.endZAngle); break;
      case Key::kDirectionType: {
        std::string word;
        if (!r.Token(word, kind)) return false;
        // Gentler than Word: an unknown direction is reported, but the block goes on and the
        // emitter keeps the type it had. A true result from Load therefore does not mean that
        // nothing was reported.
        const int32_t type = FindWord(DirectionWords(), word);
        if (type >= 0) {
          e.directionType = type;
        } else {
          ReportError(Bracketed("解釈不能な方向タイプ【 ", word, " 】です"));
        }
        break;
      }
      case Key::kDirection:
        ok = r.Number(e.direction.x) && r.Expect(",") && r.Number(e.direction.y) &&
             r.Expect(",") && r.Number(e.direction.z);
        break;
      case Key::kDirectionAngle: ok = r.Number(e.directionAngle); break;
      case Key::kPostureType: {
        std::string word;
        if (!r.Token(word, kind)) return false;
        // FindWord gives -1 for the digits, and the next two lines turn "0" into 1 (カメラ) and "1"
        // into 2 (移動方向). As with the direction, an unknown word is reported and the old type kept.
        int32_t type = FindWord(PostureWords(), word);
        if (word == "0") type = 1;
        if (word == "1") type = 2;
        if (type >= 0) {
          e.postureType = type;
        } else {
          ReportError(Bracketed("解釈不能な姿勢タイプ【 ", word, " 】です"));
        }
        break;
      }
      case Key::kTargetName: {
        std::string text;
        // Only a quoted string will do here, while the polygon name and the texture names accept
        // any kind of token.
        if (!r.Token(text, kind) || kind != CTokenFile::kString) return false;
        e.SetTargetName(text);
        break;
      }
      case Key::kLinkType: ok = r.Int(e.emitterLinkType); break;
      case Key::kDamage:
        // Cleared first because List appends: the numbers read replace what the emitter held, and
        // a second keyword starts over. The key tracks have no such clearing.
        e.damage.clear();
        ok = r.List(e.damage, [&](std::vector<int32_t>& list) {
          int32_t v;
          if (!r.Int(v)) return false;
          list.push_back(v);
          return true;
        });
        break;
      case Key::kSoftFogEdge: {
        int32_t v;
        ok = r.Int(v);
        if (ok) e.softFogEdge = v != 0;
        break;
      }
      case Key::kRandomSeed: ok = r.Int(e.randomSeed); break;
      case Key::kIgnoredInt: {
        // The value is dropped but must still be a readable integer, or the block fails.
        int32_t ignored;
        ok = r.Int(ignored);
        break;
      }
      case Key::kIgnoredNumber: {
        float ignored;
        ok = r.Number(ignored);
        break;
      }
    }
    if (!ok) return false;
  }
  // Tested after the block has been read, so one emitter more than the limit fails the whole load
  // instead of being skipped.
  if (emitters.size() >= kMaxEmitters) return false;
  emitters.push_back(std::move(e));
  return true;
}

// ---- writer

namespace {

// True when the bytes read back whole between double quotes: no '"' where a character starts, no
// lead byte whose second byte would be the closing quote, and short enough for one token.
bool Quotable(const std::string& text) {
  // Counted in bytes, not characters: a two-byte character takes two.
  if (text.size() > CTokenFile::kMaxTokenBytes) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // Reached only where a character starts, since the index jumps over second bytes below.
    if (c == '"') return false;
    if (common::IsLeadByte(c)) {
      // A lead byte at the very end would pair with the closing quote, and the string would then
      // have no end for the reader.
      if (i + 1 >= text.size()) return false;
      ++i;
    }
  }
  return true;
}

// Appends the pieces of the text; `ok` drops to false at the first value the text cannot carry.
class Writer {
 public:
  // Appends to the caller's string and goes on after a value it cannot carry, so the text may be
  // incomplete while `ok` is false. Whoever uses a Writer must look at `ok` before trusting the
  // text.
  explicit Writer(std::string& out) : out_(out) {}

  Writer& operator<<(const std::string& text) {
    out_ += text;
    return *this;
  }
  Writer& operator<<(const char* text) {
    out_ += text;
    return *this;
  }
  // A keyword, already in the text's code page.
  Writer& Kw(const std::string& keyword) {
    out_ += keyword;
    return *this;
  }
  Writer& Int(int32_t v) {
    out_ += FormatToString("%d", v);
    return *this;
  }
  Writer& Float(float v) {
    // Infinity and NaN have no form the text can carry. Finite values are cut to six decimals:
    // 0.0000001 is written as 0.000000 and reads back as 0.
    if (!std::isfinite(v)) ok = false;
    out_ += FormatToString("%f", v);
    return *this;
  }
  Writer& Quoted(const std::string& text) {
    // A text that cannot be quoted is refused, not escaped, because the format written here has no
    // escapes.
    if (!Quotable(text)) ok = false;
    out_ += '"';
    out_ += text;
    out_ += '"';
    return *this;
  }
  Writer& Word(const Words& words, int32_t value) {
    // An index outside the table writes no word at all and marks the text as unusable; the check
    // also keeps the access below in range.
    if (value < 0 || size_t(value) >= words.size()) {
      ok = false;
      return *this;
    }
    out_ += words[size_t(value)];
    return *this;
  }
  // "\tKEY =\r\n\t\tWORD\r\n" and the closing text.
  void WordLine(const std::string& key, const Words& words, int32_t value, const char* close) {
    *this << "\t";
    Kw(key) << " =\r\n\t\t";
    Word(words, value) << close;
  }
  void FloatLine(const std::string& key, float v) {
    *this << "\t";
    Kw(key) << " = ";
    Float(v) << "\r\n\r\n";
  }
  void IntLine(const std::string& key, int32_t v) {
    *this << "\t";
    Kw(key) << " = ";
    Int(v) << "\r\n\r\n";
  }
  void ParamLine(const std::string& key, const CParamWithRandRange& p) {
    *this << "\t";
    Kw(key) << " = ";
    Float(p.value) << ", ";
    Float(p.range) << "\r\n\r\n";
  }
  // "\tKEY =\r\n", the elements separated by ",\r\n", then `close`.
  template <class List, class Element>
  void ListLines(const std::string& key, const List& list, Element element, const char* close) {
    *this << "\t";
    Kw(key) << " =\r\n";
    for (size_t i = 0; i < list.size(); ++i) {
      // The comma goes between elements and never after the last, because the reader takes it as
      // the promise of another one. For an empty list only the keyword line and `close` are
      // written.
      if (i > 0) *this << ",\r\n";
      element(list[i]);
    }
    *this << close;
  }
  void FloatList(const std::string& key, const std::vector<float>& list) {
    // The reader takes exactly two numbers back.
    if (list.size() != 2) ok = false;
    ListLines(
        key, list,
        [&](float v) {
          *this << "\t\t";
          Float(v);
        },
        "\r\n");
  }

  bool ok = true;

 private:
  std::string& out_;
};

}  // namespace

void CParticleEffect::WriteHeader(std::string& out) const {
  Writer w(out);
  // -1 stands for a loop frame that is not set, and then the keyword is left out. Integers cannot
  // fail, so `ok` need not be looked at.
  if (loopStart != -1) w.IntLine(ENGINE_TEXT("ループ開始フレーム"), loopStart);
  if (loopEnd != -1) w.IntLine(ENGINE_TEXT("ループ終了フレーム"), loopEnd);
}

bool CParticleEffect::WriteObject(const CEmitter& e, std::string& out) const {
  // Appends one whole block. When it returns false, part of the block is already in `out`, and the
  // caller has to throw it away.
  Writer w(out);
  w.Kw(ENGINE_TEXT("オブジェクト")) << " ";
  w.Quoted(e.name) << " = {\r\n";
  w.WordLine(ENGINE_TEXT("種類"), KindWords(), e.kind, "\r\n\r\n");
  w.WordLine(ENGINE_TEXT("移動タイプ"), MoveTypeWords(), e.moveType, "\r\n\r\n");
  w.WordLine(ENGINE_TEXT("生成位置タイプ"), SpawnWords(), e.spawnPosType, "\r\n\r\n");
  w.FloatLine(ENGINE_TEXT("生成距離"), e.spawnDistance);

  // Writes the longest of the three forms PositionKey accepts, with mode, distance and angle, so
  // nothing in the key depends on the reader's defaults.
  const auto position = [&](const CKeyFrame<CEmitterPos>& k) {
    w << "\t\t{ ";
    w.Int(k.frame) << ", ";
    w.Float(k.value.x) << ", ";
    w.Float(k.value.y) << ", ";
    w.Float(k.value.z) << ", ";
    w.Word(ModeWords(), k.mode) << ", ";
    w.Float(k.value.distance) << ", ";
    w.Float(k.value.angle) << " }";
  };
  // This list is written even when empty, as one linear key at frame 0 with default values. An
  // effect saved without position keys therefore comes back with one. The other key lists are left
  // out when empty, since the reader needs at least one element after a keyword.
  if (e.positionKeys.empty()) {
    const KeyTrack<CEmitterPos> standIn{CKeyFrame<CEmitterPos>(0, kModeLinear, CEmitterPos())};
    w.ListLines(ENGINE_TEXT("位置リスト"), standIn, position, "\r\n\r\n");
  } else {
    w.ListLines(ENGINE_TEXT("位置リスト"), e.positionKeys, position, "\r\n\r\n");
  }
  // Shared by the size lists and the alpha list, whose keys ScalarKey reads back.
  const auto scalar = [&](int32_t frame, float value, int32_t mode) {
    w << "\t\t{ ";
    w.Int(frame) << ", ";
    w.Float(value) << ", ";
    w.Word(ModeWords(), mode) << " }";
  };
  const auto size = [&](const CKeyFrame<CEmitterSize>& k) { scalar(k.frame, k.value.size, k.mode); };
  if (!e.sizeKeys.empty()) w.ListLines(ENGINE_TEXT("サイズリスト"), e.sizeKeys, size, "\r\n\r\n");
  if (!e.xSizeKeys.empty()) w.ListLines(ENGINE_TEXT("Ｘサイズリスト"), e.xSizeKeys, size, "\r\n\r\n");
  if (!e.ySizeKeys.empty()) w.ListLines(ENGINE_TEXT("Ｙサイズリスト"), e.ySizeKeys, size, "\r\n\r\n");
  // Shared by rotations and both colour lists. The fields must come in the order TripleKey
  // expects, mode last.
  const auto triple = [&](int32_t frame, float a, float b, float c, int32_t mode) {
    w << "\t\t{ ";
    w.Int(frame) << ", ";
    w.Float(a) << ", ";
    w.Float(b) << ", ";
    w.Float(c) << ", ";
    w.Word(ModeWords(), mode) << " }";
  };
  if (!e.rotationKeys.empty()) {
    w.ListLines(ENGINE_TEXT("回転リスト"), e.rotationKeys,
        [&](const CKeyFrame<CEmitterRotate>& k) {
          triple(k.frame, k.value.x, k.value.y, k.value.z, k.mode);
        },
        "\r\n\r\n");
  }
  if (!e.alphaKeys.empty()) {
    w.ListLines(ENGINE_TEXT("アルファリスト"), e.alphaKeys,
        [&](const CKeyFrame<CFrameMulAlpha>& k) { scalar(k.frame, k.value.alpha, k.mode); },
        "\r\n\r\n");
  }
  if (!e.mulColorKeys.empty()) {
    // Only red, green and blue go out; the alpha of a key is lost here and comes back as 1.
    w.ListLines(ENGINE_TEXT("乗算カラーリスト"), e.mulColorKeys,
        [&](const CKeyFrame<CFrameMulColor>& k) {
          triple(k.frame, k.value.r, k.value.g, k.value.b, k.mode);
        },
        "\r\n\r\n");
  }
  if (!e.addColorKeys.empty()) {
    w.ListLines(ENGINE_TEXT("加算カラーリスト"), e.addColorKeys,
        [&](const CKeyFrame<CFrameAddColor>& k) {
          triple(k.frame, k.value.r, k.value.g, k.value.b, k.mode);
        },
        "\r\n\r\n");
  }
  w.ParamLine(ENGINE_TEXT("開始サイズ"), e.startSize);
  w.ParamLine(ENGINE_TEXT("終了サイズ"), e.endSize);
  w.ParamLine(ENGINE_TEXT("開始Ｘサイズ"), e.startXSize);
  w.ParamLine(ENGINE_TEXT("終了Ｘサイズ"), e.endXSize);
  w.ParamLine(ENGINE_TEXT("開始Ｙサイズ"), e.startYSize);
  w.ParamLine(ENGINE_TEXT("終了Ｙサイズ"), e.endYSize);
  w.ParamLine(ENGINE_TEXT("オフセットＸ"), e.offsetX);
  w.ParamLine(ENGINE_TEXT("オフセットＹ"), e.offsetY);
  w.ParamLine(ENGINE_TEXT("オフセットＺ"), e.offsetZ);
  // Writes the full list of names, although the reader uses the first as the base name and passes
  // over the rest.
  w.ListLines(ENGINE_TEXT("テクスチャ"), e.textures,
      [&](const std::string& t) {
        w << "\t\t";
        w.Quoted(t);
      },
      "\r\n");
  w.WordLine(ENGINE_TEXT("ブレンドタイプ"), BlendWords(), e.blendType, "\r\n\r\n");
  // Times are written with the frame keywords only. The millisecond keywords are understood by the
  // reader but never written, which avoids a second conversion.
  w.FloatLine(ENGINE_TEXT("テクスチャアニメフレーム"), e.textureAnimeFrames);
  w << "\t";
  w.Kw(ENGINE_TEXT("ポリゴン")) << " =\r\n\t\t";
  w.Quoted(e.polygonName) << "\r\n\r\n";
  w << "\t";
  w.Kw(ENGINE_TEXT("フレーム参照")) << " =\r\n";
  // The same two forms the reader knows. Any other reference, or a target reference with an empty
  // target list, cannot be expressed and fails the save.
  if (e.frameReference == 0) {
    w << "\t\t";
    w.Kw(ENGINE_TEXT("エフェクト")) << "\r\n";
  } else if (e.frameReference == 1 && !e.frameReferenceTarget.empty()) {
    w << "\t\t";
    w.Kw(ENGINE_TEXT("ターゲット")) << "[";
    w.Int(e.frameReferenceTarget[0]) << "]\r\n";
  } else {
    w.ok = false;
  }
  w << "\r\n";
  w.IntLine(ENGINE_TEXT("個数"), e.particleCount);
  w.ParamLine(ENGINE_TEXT("アルファフェードインフレーム"), e.fadeInFrames);
  w.ParamLine(ENGINE_TEXT("アルファフェードアウトフレーム"), e.fadeOutFrames);
  // Each of the six lists must hold exactly two numbers, or FloatList fails the object. The order
  // of the lines does not matter to the reader, which finds the list by keyword.
  w.FloatList(ENGINE_TEXT("Ｘ軸公転角度"), e.xRevolutionAngle);
  w.FloatList(ENGINE_TEXT("Ｙ軸公転角度"), e.yRevolutionAngle);
  w.FloatList(ENGINE_TEXT("Ｚ軸公転角度"), e.zRevolutionAngle);
  w.FloatList(ENGINE_TEXT("Ｘ軸公転距離"), e.xRevolutionDistance);
  w.FloatList(ENGINE_TEXT("Ｙ軸公転距離"), e.yRevolutionDistance);
  w.FloatList(ENGINE_TEXT("Ｚ軸公転距離"), e.zRevolutionDistance);
  w.IntLine(ENGINE_TEXT("子フレーム"), e.particleLife);
  w.ParamLine(ENGINE_TEXT("速度"), e.speed);
  w.ParamLine(ENGINE_TEXT("加速度"), e.acceleration);
  w.ParamLine(ENGINE_TEXT("移動距離"), e.moveDistance);
  w.ParamLine(ENGINE_TEXT("移動カーブ"), e.moveCurve);
  w.IntLine(ENGINE_TEXT("自由落下"), e.freeFall ? 1 : 0);
  w.FloatLine(ENGINE_TEXT("質量"), e.mass);
  w.FloatLine(ENGINE_TEXT("空気抵抗係数"), e.airResistance);
  // The angles go out as start and end parameters with their ranges; the shorter spin keywords
  // would lose the ranges.
  w.ParamLine(ENGINE_TEXT("開始Ｘ回転角度"), e.startXAngle);
  w.ParamLine(ENGINE_TEXT("終了Ｘ回転角度"), e.endXAngle);
  w.ParamLine(ENGINE_TEXT("開始Ｙ回転角度"), e.startYAngle);
  w.ParamLine(ENGINE_TEXT("終了Ｙ回転角度"), e.endYAngle);
  w.ParamLine(ENGINE_TEXT("開始Ｚ回転角度"), e.startZAngle);
  w.ParamLine(ENGINE_TEXT("終了Ｚ回転角度"), e.endZAngle);
  w.WordLine(ENGINE_TEXT("姿勢タイプ"), PostureWords(), e.postureType, "\r\n");
  w << "\t";
  w.Kw(ENGINE_TEXT("ターゲット名")) << " = ";
  // The quotes are required: the reader refuses a target name that is not a string token.
  w.Quoted(e.targetName) << "\r\n";
  w << "\t";
  w.Kw(ENGINE_TEXT("エミッタ連動タイプ")) << " =\r\n\t\t";
  w.Int(e.emitterLinkType) << "\r\n";
  w.WordLine(ENGINE_TEXT("方向タイプ"), DirectionWords(), e.directionType, "\r\n");
  w << "\t";
  w.Kw(ENGINE_TEXT("方向")) << " =\r\n\t\t";
  w.Float(e.direction.x) << ", ";
  w.Float(e.direction.y) << ", ";
  w.Float(e.direction.z) << "\r\n";
  w.FloatLine(ENGINE_TEXT("方向角度"), e.directionAngle);
  // The reader needs at least one number after the keyword.
  if (e.damage.empty()) w.ok = false;
  // The numbers are written as one comma-separated list, which replaces the emitter's damage list
  // on loading.
  w.ListLines(ENGINE_TEXT("ダメージ"), e.damage,
      [&](int32_t v) {
        w << "\t\t";
        w.Int(v);
      },
      "\r\n");
  w.IntLine(ENGINE_TEXT("ソフトフォグエッジ"), e.softFogEdge ? 1 : 0);
  w.IntLine(ENGINE_TEXT("乱数の種"), e.randomSeed);
  w << "}\r\n\r\n";
  return w.ok;
}

bool CParticleEffect::SaveToText(std::string& out) const {
  // All or nothing: `out` holds the complete text on success and is empty after a failure,
  // whichever emitter caused it. An effect without emitters is valid and gives just the loop
  // frames, or an empty text.
  out.clear();
  WriteHeader(out);
  for (const CEmitter& emitter : emitters) {
    if (!WriteObject(emitter, out)) {
      out.clear();
      return false;
    }
  }
  return true;
}

bool CParticleEffect::Save(const std::string& path) const {
  std::string text;
  // The text is complete before the file is touched, so an effect that cannot be written leaves
  // the file at `path` alone. The size check protects the cast to int32_t in the next line, where
  // a larger size would not fit.
  if (!SaveToText(text) || text.size() > size_t(INT32_MAX)) return false;
  return filesystem::SaveFile(path, text.data(), int32_t(text.size()));
}

}  // namespace teskengine
