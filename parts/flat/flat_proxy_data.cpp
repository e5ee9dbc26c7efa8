// The replacement lists of a flat sprite: picture and sound pairs, the speed factor, their record,
// definition keys and dump.
#include "parts/flat/flat_proxy_data.h"

#include <cstdio>

#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/surface.h"
#include "image/cg_manager.h"
#include "parts/core/part_sound.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_sound_maker.h"

namespace partsengine {

namespace {

// Quoted, with '\' doubled and line feeds and quotes escaped. Double-byte characters are copied
// whole, so a trail byte 0x5C is not doubled.
std::string ProxyQuoted(const std::string& text) {
  std::string out = "\"";
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = uint8_t(text[i]);
    // A lead byte that ends the text has no trail byte to copy. The size test sends it to the last
    // branch, which copies it alone, so ++i never steps past the end.
    if (c >= 0x81 && c <= 0xFE && i + 1 < text.size()) {
      out += text[i];
      out += text[++i];
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += text[i];
    }
  }
  return out + "\"";
}

}  // namespace

CFlatProxyData::CFlatProxyData() = default;

CFlatProxyData::~CFlatProxyData() {
  ClearCGPairs();
  ClearSoundPairs();
}

// Only the key is normalised; the replacement is stored as given. The picture is fetched once,
// here, and the entry holds it, so later lookups don't ask the CG manager again. The pair is
// stored even when there is no picture, and ExistsCGPair is then still true.
void CFlatProxyData::AddCGPair(const std::string& name, const std::string& replacement) {
  const std::string key = CFlatData::NormalizeName(name);
  RemoveCGPair(key);
  common::Ref<ISurface> picture;
  if (cgmanager::CCGManager* manager = cgmanager::GetCGManager()) {
    // Adopting takes over the reference GetCG returned, so erasing the entry releases it. A plain
    // extra reference here would keep the picture alive after its pair is gone.
    picture = common::AdoptRef(manager->GetCG(replacement.c_str()));
  }
  cgPairs_[key] = CGEntry{replacement, std::move(picture)};
}

// An empty result can also mean a pair whose replacement is itself empty; ExistsCGPair tells the
// two cases apart.
std::string CFlatProxyData::GetCGPair(const std::string& name) const {
  const auto it = cgPairs_.find(CFlatData::NormalizeName(name));
  return it == cgPairs_.end() ? std::string() : it->second.replacement;
}

void CFlatProxyData::RemoveCGPair(const std::string& name) {
  const auto it = cgPairs_.find(CFlatData::NormalizeName(name));
  if (it == cgPairs_.end()) return;
  cgPairs_.erase(it);
}

void CFlatProxyData::ClearCGPairs() {
  cgPairs_.clear();
}

bool CFlatProxyData::ExistsCGPair(const std::string& name) const {
  return cgPairs_.count(CFlatData::NormalizeName(name)) != 0;
}

// The pointer is borrowed from the entry. Replacing or removing the pair, clearing the list or
// loading drops the entry's reference, so a caller that keeps the picture longer needs its own.
ISurface* CFlatProxyData::GetCGPairPicture(const std::string& name) const {
  const auto it = cgPairs_.find(CFlatData::NormalizeName(name));
  return it == cgPairs_.end() ? nullptr : it->second.picture.get();
}

void CFlatProxyData::GetCGPairSize(const std::string& name, int32_t& width, int32_t& height) const {
  ISurface* picture = GetCGPairPicture(name);
  if (picture == nullptr) return;
  width = picture->GetWidth();
  height = picture->GetHeight();
}

void CFlatProxyData::AddSoundPair(const std::string& name, const std::string& replacement) {
  auto sound = common::AdoptRef(MakeFlatNamedSound(replacement));
  const std::string key = CFlatData::NormalizeName(name);
  RemoveSoundPair(key);
  soundPairs_[key] = SoundEntry{replacement, std::move(sound)};
}

std::string CFlatProxyData::GetSoundPair(const std::string& name) const {
  const auto it = soundPairs_.find(CFlatData::NormalizeName(name));
  return it == soundPairs_.end() ? std::string() : it->second.replacement;
}

ISound* CFlatProxyData::GetSoundPairSound(const std::string& name) const {
  const auto it = soundPairs_.find(CFlatData::NormalizeName(name));
  return it == soundPairs_.end() ? nullptr : it->second.sound.get();
}

void CFlatProxyData::RemoveSoundPair(const std::string& name) {
  const auto it = soundPairs_.find(CFlatData::NormalizeName(name));
  if (it == soundPairs_.end()) return;
  soundPairs_.erase(it);
}

void CFlatProxyData::ClearSoundPairs() {
  soundPairs_.clear();
}

// Writes names only: Load makes the pictures and sounds again through AddCGPair and AddSoundPair.
// Sound replacements are written as strings, so the record must be read back with version 3 or
// later.
bool CFlatProxyData::Save(fileimage::CFileImageMaker& out) const {
  out.WriteUInt(uint32_t(cgPairs_.size()));
  for (const auto& [key, entry] : cgPairs_) {
    out.WriteString(key);
    out.WriteString(entry.replacement);
  }
  out.WriteUInt(uint32_t(soundPairs_.size()));
  for (const auto& [key, entry] : soundPairs_) {
    out.WriteString(key);
    out.WriteString(entry.replacement);
  }
  out.WriteFloat(speedFactor_);
  return true;
}

bool CFlatProxyData::Load(int32_t version, fileimage::CFileImageAnalyser& in) {
  ClearCGPairs();
  ClearSoundPairs();
  // A pair takes at least two terminators (a sound number: a terminator and 4 bytes), so a
  // count larger than the bytes left can hold fails before any pair is read.
  int32_t count = 0;
  if (!in.ReadInt(count)) return false;
  // With 10 bytes left, 5 pairs pass and 6 fail. The product is taken in 64 bits so that a large
  // count can't wrap to a small one. A zero or negative count skips both the check and the loop
  // and gives an empty list.
  if (count > 0 && uint64_t(count) * 2 > in.GetRemaining()) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::string name, replacement;
    if (!in.ReadString(name) || !in.ReadString(replacement)) return false;
    // Going through AddCGPair normalises the key again and lets a later pair of the same key
    // replace the earlier one.
    AddCGPair(name, replacement);
  }
  if (!in.ReadInt(count)) return false;
  if (count > 0 && uint64_t(count) * (version < 3 ? 5 : 2) > in.GetRemaining()) return false;
  for (int32_t i = 0; i < count; ++i) {
    std::string name, replacement;
    if (!in.ReadString(name)) return false;
    if (version < 3) {
      uint32_t number = 0;
      if (!in.ReadUInt(number)) return false;
      char text[16];
      // Number 7 becomes "00007"; 123456 keeps its six digits. The cast makes 0xFFFFFFFF "-0001",
      // and the longest result, 11 characters and the terminator, fits the buffer.
      std::snprintf(text, sizeof text, "%05d", int32_t(number));
      replacement = text;
    } else if (!in.ReadString(replacement)) {
      return false;
    }
    AddSoundPair(name, replacement);
  }
  // The factor comes last, so a failure in either list returns with the old speed factor still
  // set, although the lists were already cleared.
  return in.ReadFloat(speedFactor_);
}

bool CFlatProxyData::DumpText(std::string& out, const std::string& indent) const {
  const auto line = [&](const std::string& text) { out += indent + text + "\r\n"; };
  const auto pairs = [&](const std::string& key, const std::string& replacement, int index) {
    line("*\t" + ENGINE_TEXT("ペア") + std::to_string(index) + " = [" + ProxyQuoted(key) + ", " +
         ProxyQuoted(replacement) + "]");
  };
  line(ENGINE_TEXT("ＣＧ名ペアリスト"));
  int index = 0;
  for (const auto& [key, entry] : cgPairs_) pairs(key, entry.replacement, index++);
  line(ENGINE_TEXT("サウンド名ペアリスト"));
  index = 0;
  for (const auto& [key, entry] : soundPairs_) pairs(key, entry.replacement, index++);
  char fps[64];
  // A factor of 1.5 gives "FPS = 1.500000". The largest float has 39 digits before the point, so
  // label, sign, point and decimals come to 53 characters at most.
  std::snprintf(fps, sizeof fps, "FPS = %f", double(speedFactor_));
  line(fps);
  return true;
}

bool CFlatProxyData::LoadFromTree(const common::CEXTreeReader& tree) {
  ClearCGPairs();
  ClearSoundPairs();
  // The first pass fills the picture list, the second the sound list; the flag picks both the
  // subtree name and the method that adds the pair.
  for (const bool cg : {true, false}) {
    const common::CEXTreeReader list(tree.GetSubTree(cg ? ENGINE_TEXT("ＣＧ名ペアリスト")
                                                        : ENGINE_TEXT("サウンド名ペアリスト")));
    IEXTreeReader* node = list.Get();
    // A dump without this list gives a null node, which counts as no entries, so the list stays
    // empty and loading goes on.
    const int32_t count = node != nullptr ? node->GetEntryCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
      const std::string pair = list.GetChildNameOfOtherType(i);
      const std::string name = list.GetArrayString(pair, 0);
      const std::string replacement = list.GetArrayString(pair, 1);
      if (cg) {
        AddCGPair(name, replacement);
      } else {
        AddSoundPair(name, replacement);
      }
    }
  }
  speedFactor_ = tree.GetFloat("FPS");
  return true;
}

}  // namespace partsengine
