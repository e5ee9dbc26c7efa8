// Shared helpers of the playback tests: a flat built from the test writer's records, and a sound
// maker that records what plays instead of playing it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref.h"
#include "parts/core/part_sound.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_sound_maker.h"
#include "tests/support/flat_writer.h"
#include "tests/support/parts_world.h"

namespace flatplaytest {

using testsupport::FlatBytes;

inline constexpr int32_t kFlatVersion = 11;

// A recording sound: Play appends its label to the log.
class RecordedSound final : public common::RefCounted<partsengine::ISound> {
 public:
  RecordedSound(std::string label, std::vector<std::string>* log)
      : label_(std::move(label)), log_(log) {}
  bool Play() override {
    log_->push_back(label_);
    return true;
  }

 private:
  std::string label_;
  std::vector<std::string>* log_;
};

// Installed for its lifetime: a flat's sound plays as its bytes (the tests store text), a
// replacement as "named:" and its name.
class SoundRecorder final : public partsengine::IFlatSoundMaker {
 public:
  SoundRecorder() { partsengine::SetFlatSoundMaker(this); }
  ~SoundRecorder() override { partsengine::SetFlatSoundMaker(nullptr); }
  partsengine::ISound* FromImage(const uint8_t* image, int32_t size) override {
    return new RecordedSound(std::string(reinterpret_cast<const char*>(image), size_t(size)),
                             &played);
  }
  partsengine::ISound* FromName(const std::string& name) override {
    return new RecordedSound("named:" + name, &played);
  }
  // The plays since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> out;
    out.swap(played);
    return out;
  }

  std::vector<std::string> played;
};

struct FlatRecipe {
  testsupport::FlatHeader header;
  std::vector<testsupport::FlatLayer> layers;
  std::vector<testsupport::FlatLibraryEntry> library;
  std::vector<testsupport::FlatAtlas> atlases;
};

inline FlatBytes BuildFlat(FlatRecipe recipe) {
  recipe.header.version = kFlatVersion;
  std::vector<FlatBytes> chunks;
  chunks.push_back(testsupport::FlatHeaderChunk32(recipe.header));
  chunks.push_back(testsupport::FlatChunk(
      "MTLC", testsupport::FlatTimeLinePayload(recipe.layers, int32_t(kFlatVersion))));
  if (!recipe.library.empty())
    chunks.push_back(testsupport::FlatLibraryChunk(recipe.library, false));
  if (!recipe.atlases.empty()) chunks.push_back(testsupport::FlatAtlasChunk(recipe.atlases));
  return testsupport::FlatJoin(chunks);
}

// Null when the bytes do not load.
inline common::Ref<partsengine::CFlatData> LoadFlat(const FlatRecipe& recipe) {
  const FlatBytes bytes = BuildFlat(recipe);
  auto data = common::AdoptRef(new partsengine::CFlatData);
  if (!data->Load(bytes.data(), int64_t(bytes.size()))) return nullptr;
  return data;
}

// A picture entry (TGA bytes of the parts world's pattern unless given).
inline testsupport::FlatLibraryEntry PictureEntry(const std::string& name, int32_t width = 8,
                                                  int32_t height = 4,
                                                  std::vector<uint8_t> picture = {}) {
  if (picture.empty()) picture = testsupport::PartsPicture::Pattern(width, height);
  return {name, 2, testsupport::FlatPictureData(picture, 0, kFlatVersion)};
}

// A sound entry whose bytes are its label.
inline testsupport::FlatLibraryEntry SoundEntry(const std::string& name, const std::string& label) {
  return {name, 4, FlatBytes(label.begin(), label.end())};
}

// A graphic layer of `frames` keys from `start`, key i placed at (x0 + i, y0 + 2 i).
inline testsupport::FlatLayer MovingLayer(const std::string& source, int32_t start, int32_t frames,
                                          float x0 = 0, float y0 = 0) {
  testsupport::FlatLayer layer;
  layer.name = "g:" + source;
  layer.source = source;
  layer.kind = 3;
  layer.startFrame = start;
  layer.frameCount = frames;
  for (int32_t i = 0; i < frames; ++i) {
    testsupport::FlatGraphicKey key;
    key.posX = x0 + float(i);
    key.posY = y0 + 2.0f * float(i);
    layer.graphicKeys.push_back(key);
  }
  return layer;
}

inline testsupport::FlatLayer SoundLayer(const std::string& source, std::vector<int32_t> frames) {
  testsupport::FlatLayer layer;
  layer.name = "s:" + source;
  layer.source = source;
  layer.kind = 4;
  layer.frameCount = 1;
  layer.soundFrames = std::move(frames);
  return layer;
}

inline testsupport::FlatLayer ScriptLayer(std::vector<testsupport::FlatScriptKey> keys) {
  testsupport::FlatLayer layer;
  layer.name = "script";
  layer.kind = 5;
  layer.frameCount = 1;
  layer.scriptKeys = std::move(keys);
  return layer;
}

inline testsupport::FlatScriptKey JumpKey(int32_t frame, int32_t target) {
  testsupport::FlatScriptKey key;
  key.frame = frame;
  key.hasJump = true;
  key.jumpFrame = target;
  return key;
}

inline testsupport::FlatScriptKey StopKey(int32_t frame) {
  testsupport::FlatScriptKey key;
  key.frame = frame;
  key.stop = true;
  return key;
}

// Opaque and never black, so every drawn pixel shows and compares exactly.
inline uint32_t WalkPixel(int32_t x, int32_t y) {
  return (testsupport::PartsPicture::PatternPixel(x, y) & 0xFFFFFF00u) | 0x01000000u | 0xFFu;
}

inline constexpr int32_t kWalkWidth = 12, kWalkHeight = 6;

// One point-filtered picture at 10 frames per second, frame k's key at (10 + 7k, 20 + 3k), seen
// by a camera of the game screen's size.
inline FlatRecipe WalkRecipe() {
  testsupport::FlatLayer layer;
  layer.name = "picture";
  layer.source = "walk.tga";
  layer.kind = 3;
  layer.frameCount = 8;
  for (int32_t k = 0; k < 8; ++k) {
    testsupport::FlatGraphicKey key;
    key.posX = float(10 + 7 * k);
    key.posY = float(20 + 3 * k);
    key.filterType = 0;
    layer.graphicKeys.push_back(key);
  }
  FlatRecipe recipe;
  recipe.header.fps = 10;
  recipe.header.viewWidth = testsupport::kPartsScreenWidth;
  recipe.header.viewHeight = testsupport::kPartsScreenHeight;
  recipe.layers.push_back(layer);
  recipe.library.push_back(
      PictureEntry("walk.tga", kWalkWidth, kWalkHeight,
                   testsupport::PartsPicture::FromPixels(kWalkWidth, kWalkHeight, WalkPixel)));
  return recipe;
}

}  // namespace flatplaytest
