// The low-level part: the drawable core of a GUI component. Four state slots (0 kept but never
// drawn, 1 normal, 2 cursor on, 3 key down), each holding one sprite of any kind; a sound name
// per state, with sound objects for the cursor-on and key-down states; the state actually shown
// (falling back when a state has nothing to show); hit tests against the shown sprite; and the
// part's record, dump and definition tree.
//
// Record (little-endian): u8 clip allowed, u32 state count (4), then per state the u32 type code
// and the sprite's own record. A stored count above 4 is refused.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/interface.h"
#include "foundation/recycled_memory.h"
#include "parts/core/part_sound.h"
#include "parts/core/sprite.h"

namespace partsengine {

class CPartsProjection;
class IPartsComponent;

// Makes a part sound (cursor-on or key-down) for a file name: a new reference, or null. The
// sound engine's part sounds (CSound::CreateFromFile) unless a test puts another maker in; null
// puts them back.
using PartSoundMaker = ISound* (*)(const std::string& fileName);
void SetPartSoundMaker(PartSoundMaker maker);

class CLLParts : public common::RefCounted<IInterface>, public memory::RecycledMemory {
 public:
  static constexpr uint32_t kStateCount = 4;

  CLLParts(int32_t number, CSoundManager* soundManager, CFlatEngine* flatEngine,
           CConstructionSurfaceMaker* surfaceMaker);

  int32_t GetNumber() const { return number_; }

  // Replaces the state's sprite by a new one of the type unless it already is of that type;
  // nothing for a state of 4 or more.
  void SetSpriteType(uint32_t type, uint32_t state);
  // The state's sprite (borrowed); null for a state of 4 or more. A slot starts without a
  // sprite and stands for an empty CG sprite, which is made when something asks for it.
  CSprite* GetSprite(uint32_t state) const;
  // The state's sprite as the given kind, replaced first when it is of another kind; null for a
  // state of 4 or more, or when the kind's row is not built (the slot then holds a CG sprite).
  CSprite* GetSpriteOfKind(uint32_t type, uint32_t state);
  // The typed accessors of the kinds: GetSpriteAs<CLoopCGSprite>(state) and so on.
  template <class Kind>
  Kind* GetSpriteAs(uint32_t state) {
    return static_cast<Kind*>(GetSpriteOfKind(Kind::kType, state));
  }
  // The flat sprite is cast by the flat subsystem itself.
  CSprite* GetFlatSprite(uint32_t state) { return GetSpriteOfKind(kSpriteFlat, state); }

  // The state shown for a requested state; a state outside 0..3 resolves to 1.
  int32_t ResolveState(int32_t state) const;

  void SetSoundName(const std::string& name, uint32_t state);
  std::string GetSoundName(uint32_t state) const;
  ISound* GetCursorOnSound() const { return cursorOnSound_.get(); }
  ISound* GetKeyDownSound() const { return keyDownSound_.get(); }

  // False for a state outside 0..3.
  bool HitTest(int32_t x, int32_t y, int32_t state, const CPartsProjection& projection,
               bool alphaTest);
  // Brings the sprites of states 1, 2 and 3 up to date, only the resolved current state shown;
  // the component gives the mipmap flag.
  void Draw(IPartsComponent& component, const CPartsProjection& parentProjection);

  bool IsChanged() const { return changed_; }
  void SetChanged() { changed_ = true; }
  void ClearChanged() { changed_ = false; }
  int32_t GetCurrentState() const { return currentState_; }
  void SetCurrentState(int32_t state) { currentState_ = state; }
  bool IsClipAllowed() const { return clipAllowed_; }
  void SetClipAllowed(bool allowed) { clipAllowed_ = allowed; }

  bool Save(fileimage::CFileImageMaker& writer);
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader);
  bool DumpText(const std::string& prefix, std::string& out);
  bool LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree);

 protected:
  ~CLLParts() override;

 private:
  SpriteMakeContext MakeContext() const;
  // The slot's sprite, an empty CG sprite made first when the slot has none.
  CSprite* SlotSprite(uint32_t state) const;
  uint32_t SlotType(uint32_t state) const;
  bool SlotHasSurface(uint32_t state) const;

  int32_t number_;
  std::string soundNames_[kStateCount];
  bool changed_ = true;
  int32_t currentState_ = 1;
  bool clipAllowed_ = true;
  common::Ref<ISound> cursorOnSound_;
  common::Ref<ISound> keyDownSound_;
  // Made on demand (see GetSprite); drawnEmpty_ marks the slots without a sprite that were
  // drawn since, whose sprite is made with its change mark cleared as the draw would have left it.
  mutable common::Ref<CSprite> sprites_[kStateCount];
  uint8_t drawnEmpty_ = 0;
  CSoundManager* soundManager_;
  CFlatEngine* flatEngine_;
  CConstructionSurfaceMaker* surfaceMaker_;
};

}  // namespace partsengine
