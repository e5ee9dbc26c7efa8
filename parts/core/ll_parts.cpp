// The low-level part: its four state sprites, the state it shows, the state sounds, drawing, hit
// test, record, definition tree and dump.
#include "parts/core/ll_parts.h"

#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "parts/core/cg_sprite.h"
#include "parts/core/gui_seam.h"
#include "parts/core/projection.h"

namespace partsengine {

namespace {

// Keeps one sprite for each of four states and shows at most one of states 1 to 3 at a time. Slots
// are filled lazily: a null slot stands for an empty CG sprite, and SlotSprite makes the real one
// when a caller needs it, while SlotType and SlotHasSurface answer without making it. ResolveState
// picks the state that Draw and HitTest use. The record covers all four slots, but the dump and
// the definition tree cover only states 1 to 3.
PartSoundMaker g_partSoundMaker = &CSound::CreateFromFile;

// The 64-bit parameter takes signed and unsigned 32-bit states without wrapping, so -1 is refused
// instead of becoming a large index.
bool IsPartState(int64_t state) {
  return state >= 0 && state < int64_t(CLLParts::kStateCount);
}

// The three drawn states with their dump and tree labels.
struct ShownStateLabel {
  uint32_t state;
  // A function instead of a string lets the table be constexpr; the text is fetched when the label
  // is used.
  const std::string& (*label)();
};

const std::string& NormalStateLabel() {
  return ENGINE_TEXT("通常状態");
}
const std::string& CursorOnStateLabel() {
  return ENGINE_TEXT("オンカーソル状態");
}
const std::string& KeyDownStateLabel() {
  return ENGINE_TEXT("キーダウン状態");
}

constexpr ShownStateLabel kShownStates[] = {
    {1, &NormalStateLabel}, {2, &CursorOnStateLabel}, {3, &KeyDownStateLabel}};

const std::string& PartsTypeKey() {
  return ENGINE_TEXT("パーツタイプ");
}
const std::string& ClipAllowedKey() {
  return ENGINE_TEXT("クリップ許可");
}

}  // namespace

void SetPartSoundMaker(PartSoundMaker maker) {
  // Null restores the default maker. Sounds that parts already hold are not remade.
  g_partSoundMaker = maker != nullptr ? maker : &CSound::CreateFromFile;
}

CLLParts::CLLParts(int32_t number, CSoundManager* soundManager, CFlatEngine* flatEngine,
                   CConstructionSurfaceMaker* surfaceMaker)
    : number_(number),
      soundManager_(soundManager),
      flatEngine_(flatEngine),
      surfaceMaker_(surfaceMaker) {}

CLLParts::~CLLParts() {
  // The sounds go before the sprites.
  cursorOnSound_.reset();
  keyDownSound_.reset();
  for (common::Ref<CSprite>& sprite : sprites_) sprite.reset();
}

SpriteMakeContext CLLParts::MakeContext() const {
  SpriteMakeContext context;
  context.partsNumber = number_;
  context.soundManager = soundManager_;
  context.flatEngine = flatEngine_;
  context.surfaceMaker = surfaceMaker_;
  return context;
}

CSprite* CLLParts::SlotSprite(uint32_t state) const {
  common::Ref<CSprite>& slot = sprites_[state];
  if (slot == nullptr) {
    slot = common::AdoptRef(CreateSpriteOfType(kSpriteCG, MakeContext()));
    // Draw would have cleared this sprite's change mark had it existed then, so a late-made sprite
    // must not report a change that was already drawn.
    if ((drawnEmpty_ & (1u << state)) != 0) slot->ClearChanged();
  }
  return slot.get();
}

uint32_t CLLParts::SlotType(uint32_t state) const {
  return sprites_[state] != nullptr ? sprites_[state]->GetType() : kSpriteCG;
}

bool CLLParts::SlotHasSurface(uint32_t state) const {
  return sprites_[state] != nullptr && sprites_[state]->HasSurface();
}

void CLLParts::SetSpriteType(uint32_t type, uint32_t state) {
  if (state >= kStateCount) return;
  // An equal type keeps the sprite and its content. A null slot counts as CG, so asking it for CG
  // makes nothing.
  if (SlotType(state) == type) return;
  sprites_[state] = common::AdoptRef(CreateSpriteOfType(type, MakeContext()));
  changed_ = true;
}

CSprite* CLLParts::GetSprite(uint32_t state) const {
  return state < kStateCount ? SlotSprite(state) : nullptr;
}

CSprite* CLLParts::GetSpriteOfKind(uint32_t type, uint32_t state) {
  if (state >= kStateCount) return nullptr;
  SetSpriteType(type, state);
  // The type is checked again because the factory may have put a sprite of another kind in the
  // slot.
  return SlotType(state) == type ? SlotSprite(state) : nullptr;
}

int32_t CLLParts::ResolveState(int32_t state) const {
  // Scripts pass states unchecked.
  if (!IsPartState(state)) return 1;
  // Without clipping the state is used as it is, even if its slot has no surface.
  if (!clipAllowed_) return state;
  if (SlotHasSurface(uint32_t(state))) return state;
  // With clipping on, key down falls back to cursor on and then to normal: if slot 3 has no
  // surface and slot 2 has one, 3 gives 2; if neither has one, 3 gives 1.
  if (state == 3 && SlotHasSurface(2)) return 2;
  return 1;
}

void CLLParts::SetSoundName(const std::string& name, uint32_t state) {
  // An unchanged name returns here, so setting it again does not reload its sound.
  if (state >= kStateCount || soundNames_[state] == name) return;
  soundNames_[state] = name;
  // Every state keeps its name, but only states 2 and 3 have a sound object.
  common::Ref<ISound>* sound = state == 2 ? &cursorOnSound_ : state == 3 ? &keyDownSound_ : nullptr;
  if (sound == nullptr) return;
  sound->reset();
  if (!name.empty()) *sound = common::AdoptRef(g_partSoundMaker(name));
}

std::string CLLParts::GetSoundName(uint32_t state) const {
  return state < kStateCount ? soundNames_[state] : std::string();
}

bool CLLParts::HitTest(int32_t x, int32_t y, int32_t state, const CPartsProjection& projection,
                       bool alphaTest) {
  // A state out of range misses here, whereas ResolveState would turn it into state 1.
  if (!IsPartState(state)) return false;
  // An empty CG sprite has nothing to hit.
  const common::Ref<CSprite>& sprite = sprites_[ResolveState(state)];
  return sprite != nullptr && sprite->HitTest(x, y, projection, alphaTest);
}

void CLLParts::Draw(IPartsComponent& component, const CPartsProjection& parentProjection) {
  const int32_t shown = ResolveState(currentState_);
  const uint8_t mipmap = component.GetMipmapFlag();
  for (const ShownStateLabel& entry : kShownStates) {
    CPartsProjection projection(parentProjection);
    // The states not shown are drawn too, with show false, so that their sprites become hidden
    // when the state changes. If state 0 is resolved, all three are hidden.
    projection.show = parentProjection.show && int32_t(entry.state) == shown;
    CSprite* sprite = sprites_[entry.state].get();
    if (sprite == nullptr) {
      // An empty CG sprite draws nothing; only its change mark would be cleared.
      drawnEmpty_ |= uint8_t(1u << entry.state);
      continue;
    }
    // The flag goes in before Draw because a sprite may pass it straight to its surface without
    // keeping a copy, as the gauges do.
    sprite->SetSpriteFlag(mipmap);
    sprite->Draw(projection);
    sprite->ClearChanged();
  }
}

bool CLLParts::Save(fileimage::CFileImageMaker& writer) {
  writer.WriteBool(clipAllowed_);
  writer.WriteUInt(kStateCount);
  for (const common::Ref<CSprite>& sprite : sprites_) {
    if (sprite == nullptr) {
      // An empty slot is written as an empty CG sprite without making one, so saving leaves the
      // slots as they are.
      CCGSprite::SaveEmptyFramed(writer);
    } else if (!SaveSpriteFramed(*sprite, writer)) {
      return false;
    }
  }
  return true;
}

bool CLLParts::Load(int32_t version, fileimage::CFileImageAnalyser& reader) {
  uint8_t clip = 0;
  if (!reader.ReadU8(clip)) return false;
  clipAllowed_ = clip == 1;
  int32_t count = 0;
  if (!reader.ReadInt(count)) return false;
  // A count below 1 is accepted and leaves the sprites untouched.
  if (count < 1) {
    changed_ = true;
    return true;
  }
  // Four slots hold four states; a longer record cannot be placed.
  if (count > int32_t(kStateCount)) return false;
  // A count below four leaves the remaining slots as they were. A failure midway keeps what the
  // earlier slots have already loaded.
  for (int32_t i = 0; i < count; ++i) {
    uint32_t type = 0;
    if (!reader.ReadUInt(type)) return false;
    SetSpriteType(type, uint32_t(i));
    // The record of an empty CG sprite leaves a slot without a sprite as it is: the sprite it
    // stands for would read it into the state it already has.
    if (sprites_[i] == nullptr && type == kSpriteCG && CCGSprite::SkipEmptyRecord(reader)) {
      // The slot counts as not yet drawn again, so a sprite made before the next Draw keeps its
      // initial change mark.
      drawnEmpty_ &= uint8_t(~(1u << i));
      continue;
    }
    CSprite* sprite = SlotSprite(uint32_t(i));
    // A kind this build cannot make: its record cannot be read by the stand-in CG sprite.
    if (type >= kFirstSpriteType && type <= kLastSpriteType && sprite->GetType() != type) {
      return false;
    }
    if (!sprite->Load(version, reader)) return false;
  }
  changed_ = true;
  return true;
}

bool CLLParts::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpIntLine(ClipAllowedKey(), clipAllowed_ ? 1 : 0));
  const std::string nested = NestedDumpPrefix(prefix);
  for (const ShownStateLabel& entry : kShownStates) {
    // Unlike Save, the dump makes the sprite of an empty slot, because that sprite writes its own
    // lines.
    CSprite* sprite = SlotSprite(entry.state);
    AppendDumpLine(out, prefix, entry.label());
    AppendDumpLine(out, nested, DumpIntLine(PartsTypeKey(), int32_t(sprite->GetType())));
    if (!sprite->DumpText(nested, out)) return false;
  }
  return true;
}

bool CLLParts::LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree) {
  clipAllowed_ = tree.GetInt(ClipAllowedKey()) == 1;
  for (const ShownStateLabel& entry : kShownStates) {
    const std::string& label = entry.label();
    // The type is read from a joined key such as "通常状態.パーツタイプ" and must be set first, so that the
    // right kind of sprite reads the subtree.
    SetSpriteType(uint32_t(tree.GetInt(label + "." + PartsTypeKey())), entry.state);
    if (!SlotSprite(entry.state)->LoadFromTree(passOn, SubTreeOf(tree, label))) return false;
  }
  changed_ = true;
  return true;
}

}  // namespace partsengine
