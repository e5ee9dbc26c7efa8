// The replacement lists of one flat sprite: picture names used inside a flat mapped to CGs shown
// instead, sound names mapped to sounds played instead, and a speed factor for the sprite's
// clock. Keys are normalised like flat names ('/' becomes '\' outside double-byte characters).
// Every sound pair holds a part sound object that plays the replacement by name in the memory
// sound set (number 2), the set the flat's own sounds play in.
//
// Record (little-endian): u32 CG pair count, that many (name, replacement) NUL-terminated string
// pairs in key order; u32 sound pair count and its pairs (before record version 3 the
// replacement is a u32 sound number, read as its "%05d" name); f32 speed factor.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "foundation/ref.h"

class ISurface;

namespace partsengine {
class ISound;
}

namespace common {
class CEXTreeReader;
}

namespace fileimage {
class CFileImageAnalyser;
class CFileImageMaker;
}  // namespace fileimage

namespace partsengine {

class CFlatProxyData {
 public:
  CFlatProxyData();
  CFlatProxyData(const CFlatProxyData&) = delete;
  CFlatProxyData& operator=(const CFlatProxyData&) = delete;
  virtual ~CFlatProxyData();

  // Replaces any pair of the key; the picture comes from the CG manager (null when it has none).
  void AddCGPair(const std::string& name, const std::string& replacement);
  // "" when the key has no pair.
  std::string GetCGPair(const std::string& name) const;
  void RemoveCGPair(const std::string& name);
  void ClearCGPairs();
  bool ExistsCGPair(const std::string& name) const;
  // No reference added.
  ISurface* GetCGPairPicture(const std::string& name) const;
  // Outputs untouched unless the pair has a picture.
  void GetCGPairSize(const std::string& name, int32_t& width, int32_t& height) const;

  // Makes the replacement's sound object first, then replaces any pair of the key.
  void AddSoundPair(const std::string& name, const std::string& replacement);
  std::string GetSoundPair(const std::string& name) const;
  // The pair's sound object (no reference added), or null.
  ISound* GetSoundPairSound(const std::string& name) const;
  void RemoveSoundPair(const std::string& name);
  void ClearSoundPairs();

  bool Save(fileimage::CFileImageMaker& out) const;
  // Clears both lists first; pairs read before a failure stay.
  bool Load(int32_t version, fileimage::CFileImageAnalyser& in);
  // Appends the code-page-936 dump, every line prefixed by the indent and ended by "\r\n".
  bool DumpText(std::string& out, const std::string& indent) const;
  // Clears both lists, then adds the pairs of the dump's two lists (entries whose elements 0 and
  // 1 are the name and the replacement) and takes the speed factor "FPS".
  bool LoadFromTree(const common::CEXTreeReader& tree);

  float GetSpeedFactor() const { return speedFactor_; }
  void SetSpeedFactor(float factor) { speedFactor_ = factor; }
  void* GetContext() const { return context_; }
  void SetContext(void* context) { context_ = context; }

 private:
  struct CGEntry {
    std::string replacement;
    common::Ref<ISurface> picture;  // null when the CG manager has none
  };

  struct SoundEntry {
    std::string replacement;
    common::Ref<ISound> sound;  // null when there was no memory
  };

  void* context_ = nullptr;
  std::map<std::string, CGEntry> cgPairs_;
  std::map<std::string, SoundEntry> soundPairs_;
  float speedFactor_ = 1.0f;
};

}  // namespace partsengine
