// The debugger queries of the parts engine: one table by name, each row guarded against a missing
// GUI engine.
#include "parts/api/parts_api_debug.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <type_traits>

#include "foundation/surface.h"
#include "parts/api/parts_api_common.h"
#include "parts/api/parts_api_component.h"
#include "parts/api/parts_api_flat.h"
#include "parts/api/parts_api_sprite.h"
#include "parts/core/construction_sprite.h"
#include "parts/core/decorated_text.h"
#include "parts/core/parts_controller.h"
#include "parts/core/text_decoration.h"
#include "parts/core/text_sprite.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"
#include "render/sprites/sprite.h"

namespace partsapi {

namespace {

// The one result text of the text queries.
// Its characters are copied in place (the buffer moves only when a longer answer needs room), so a
// pointer handed out earlier shows the latest answer.
std::string& DebugResultText() {
  // The lambda reserves the room as part of the one-time construction, so answers of up to 1024
  // characters never move the buffer. It runs on the first call only.
  static std::string text = [] {
    std::string buffer;
    buffer.reserve(1024);
    return buffer;
  }();
  return text;
}

// Copies the answer into the shared text and hands out its buffer. Taking a const reference and
// using assign matters: moving a string in could swap the buffer and break pointers handed out
// earlier. The result is never null, and it holds only until the next text query, so a caller that
// needs two answers must copy the first.
const char* AnswerText(const std::string& text) {
  DebugResultText().assign(text);
  return DebugResultText().c_str();
}

// The parts-number list: changed only by Parts_UpdatePartsNumberList.
std::vector<int32_t>& PartsNumberList() {
  // Empty until the first update. It is a snapshot, so its indexes stay the same between updates
  // even when parts come and go.
  static std::vector<int32_t> numbers;
  return numbers;
}

// Calls the query only while the GUI engine exists; otherwise the neutral answer of its kind.
template <auto F>
struct Guarded;
// Takes the return and parameter types out of the function pointer itself, so Call has the same
// signature as F and can stand in for it wherever F's type is expected.
template <class R, class... A, R (*F)(A...)>
struct Guarded<F> {
  static R Call(A... args) {
    // Tested at every call, not when the table is built, so an address fetched before the engine
    // exists starts giving real answers once it does.
    if (partsengine::CGUIEngine::Get() == nullptr) {
      if constexpr (std::is_void_v<R>) {
        return;
      } else if constexpr (std::is_same_v<R, const char*>) {
        // R{} would be a null pointer here, so text queries get an empty string instead. This also
        // overwrites the shared text, like any other answer.
        return AnswerText({});
      } else {
        return R{};
      }
    }
    return F(args...);
  }
};

// Gives the guarded wrapper's address, not that of F. The signature is lost in the void pointer,
// so whoever calls it must cast back to exactly the return and parameter types of F.
template <auto F>
void* Address() {
  return reinterpret_cast<void*>(&Guarded<F>::Call);
}

}  // namespace

// Like the other queries here, this has no engine check of its own. The check comes from the
// Guarded wrapper, so it applies to calls through the table and not to direct ones.
bool Parts_IsExist(int32_t number) {
  return PartExists(number);
}

const char* Parts_GetSoundName(int32_t number, int32_t state) {
  return AnswerText(GetPartsSoundText(number, state));
}

const char* Parts_GetPartsFlatName(int32_t number, int32_t state) {
  return AnswerText(GetPartsFlatNameText(number, state));
}

// Refills the snapshot that Parts_GetNumofParts and Parts_GetPartsNumber read. Call it before
// walking the list, and again to see parts made or removed since.
void Parts_UpdatePartsNumberList() {
  std::vector<int32_t>& numbers = PartsNumberList();
  numbers.clear();
  MainScene().components().CollectPartsNumbers(numbers);
}

int32_t Parts_GetNumofParts() {
  return int32_t(PartsNumberList().size());
}

// Indexes the snapshot from zero. With three numbers held, 0 to 2 give a part, while -1 and 3 give
// 0, which the sprite queries below also treat as no part.
int32_t Parts_GetPartsNumber(int32_t index) {
  const std::vector<int32_t>& numbers = PartsNumberList();
  if (index < 0 || size_t(index) >= numbers.size()) return 0;
  return numbers[size_t(index)];
}

// Asks the scene directly, unlike the parts numbers, so no update call is needed and an index may
// mean another controller after the scene changes.
int32_t Parts_GetControllerID(int32_t index) {
  return MainScene().controllers().GetControllerID(index);
}

int32_t Parts_GetControllerLength() {
  return int32_t(MainScene().controllers().size());
}

const char* Parts_GetPartsCGName(int32_t number, int32_t state) {
  return AnswerText(GetPartsCGNameText(number, state));
}

const char* Parts_GetHGaugeCG(int32_t number, int32_t state) {
  return AnswerText(GetHGaugeCGText(number, state));
}

const char* Parts_GetVGaugeCG(int32_t number, int32_t state) {
  return AnswerText(GetVGaugeCGText(number, state));
}

const char* Parts_GetNumeralCGName(int32_t number, int32_t state) {
  return AnswerText(GetNumeralCGNameText(number, state));
}

const char* Parts_GetPartsCGDetectionCGName(int32_t number, int32_t state) {
  return AnswerText(GetCGDetectionCGNameText(number, state));
}

int32_t Parts_NumofLoopCGCGList(int32_t number, int32_t state) {
  return int32_t(GetLoopCGNameList(number, state).size());
}

// The name list is fetched anew at each call, so an index is checked against the names of that
// moment. An index outside it gives an empty text.
const char* Parts_GetLoopCGCGName(int32_t number, int32_t index, int32_t state) {
  std::vector<std::string> names = GetLoopCGNameList(number, state);
  if (index < 0 || size_t(index) >= names.size()) return AnswerText({});
  return AnswerText(std::move(names[size_t(index)]));
}

namespace {

// The run at `index` of the decorated text of the text sprite of the state; null when there is
// none.
const partsengine::CDecoratedText* DecoratedRun(int32_t number, int32_t index, int32_t state) {
  // The run returned belongs to the sprite and is only borrowed. Both callers copy what they need
  // into the shared text at once and keep no pointer to it.
  auto* sprite = StateSprite<partsengine::CTextSprite>(number, state);
  if (sprite == nullptr || index < 0) return nullptr;
  const std::vector<const partsengine::CDecoratedText*>& runs = sprite->GetDecoratedRuns();
  return size_t(index) < runs.size() ? runs[size_t(index)] : nullptr;
}

}  // namespace

// A missing sprite, an index out of range and a run with no characters all give the same empty
// text.
const char* Parts_GetPartsDecoratedText(int32_t number, int32_t index, int32_t state) {
  const partsengine::CDecoratedText* run = DecoratedRun(number, index, state);
  return AnswerText(run != nullptr ? run->text : std::string());
}

const char* Parts_GetPartsDecoratedTextFont(int32_t number, int32_t index, int32_t state) {
  const partsengine::CDecoratedText* run = DecoratedRun(number, index, state);
  return AnswerText(run != nullptr ? run->decoration.charProperty.ToFontInfo() : std::string());
}

// Describes the font set on the text sprite as a whole, where Parts_GetPartsDecoratedTextFont
// describes the font of a single run.
const char* Parts_GetPartsFont(int32_t number, int32_t state) {
  auto* sprite = StateSprite<partsengine::CTextSprite>(number, state);
  return AnswerText(sprite != nullptr ? sprite->GetFontProperty().ToFontInfo() : std::string());
}

const char* Parts_GetPartsConstructionProcess(int32_t number, int32_t index, int32_t state) {
  auto* sprite = StateSprite<partsengine::CConstructionSprite>(number, state);
  return AnswerText(sprite != nullptr ? sprite->GetProcess(index).ToString() : std::string());
}

namespace {

// A pixel position truncated towards zero; NaN gives 0 and values beyond the int range stop at
// its ends.
int32_t TruncatedPixel(float value) {
  // NaN is the only value that differs from itself. This and the two range checks must come before
  // the cast, because converting NaN or an out-of-range float to int is undefined behaviour.
  if (!(value == value)) return 0;
  if (value <= -2147483648.0f) return INT32_MIN;
  // A float cannot hold 2147483647, so the bound is the next power of two. The largest float below
  // it is 2147483520, which still fits. Ordinary values just lose their fraction: 12.9 gives 12
  // and -3.7 gives -3.
  if (value >= 2147483648.0f) return INT32_MAX;
  return int32_t(value);
}

// Declared ahead because ShownSurfaces, and through it the handle table, needs the list before its
// definition.
std::vector<pirrow::CSprite*> SpriteListOf(int32_t number, int32_t state);

// The surfaces the sprites of the main scene's parts show now (every state, and the parts of
// controls).
std::vector<ISurface*> ShownSurfaces() {
  std::vector<ISurface*> shown;
  // Needed because ResolveSpriteSurfaceHandle is not a table row and so has no guard. Without an
  // engine nothing counts as shown, and a handle being resolved turns stale.
  if (partsengine::CGUIEngine::Get() == nullptr) return shown;
  std::vector<int32_t> numbers;
  MainScene().components().CollectPartsNumbers(numbers);
  for (int32_t number : numbers) {
    // SpriteListOf ignores the state for a control, so a control's surfaces are listed four times.
    // That does no harm, as the list is only searched for membership.
    for (int32_t state = 0; state <= 3; ++state) {
      for (const pirrow::CSprite* sprite : SpriteListOf(number, state)) {
        if (sprite != nullptr && sprite->GetSurface() != nullptr)
          shown.push_back(sprite->GetSurface());
      }
    }
  }
  return shown;
}

// Compares addresses only. This is reliable for the table's slots because their reference keeps an
// address from being reused while it is compared.
bool SurfaceListed(const std::vector<ISurface*>& surfaces, const ISurface* surface) {
  return std::find(surfaces.begin(), surfaces.end(), surface) != surfaces.end();
}

// The handles of Parts_GetSpriteSurface. A slot keeps one reference to its surface, so a handle
// never reaches freed memory (nor another surface made at the same address); a handle is
// (generation << 8) | (slot + 1), always positive. A surface that no part shows any more has gone:
// its handle turns stale and its slot is freed, found at every resolve and before every new
// handle. When every slot is taken, the one handed out longest ago is freed for the new surface.
class SurfaceHandleTable {
 public:
  // Gives the same handle for a surface as long as its slot is kept. Slots whose surface has gone
  // are freed first, then the surface is looked up, and only if it is not found does it take a
  // free slot or the oldest one. A null surface gives 0, which is never a handle.
  int32_t HandleOf(ISurface* surface) {
    if (surface == nullptr) return 0;
    const std::vector<ISurface*> shown = ShownSurfaces();
    for (size_t i = 0; i < kSlots; ++i) {
      if (slots_[i].surface != nullptr && !SurfaceListed(shown, slots_[i].surface.get())) Free(i);
    }
    // kSlots stands for "no free slot found yet".
    size_t chosen = kSlots;
    for (size_t i = 0; i < kSlots; ++i) {
      if (slots_[i].surface == surface) {
        // Asking again renews the slot's place in the order, so surfaces still being queried are
        // the last to be pushed out.
        slots_[i].handedOut = ++clock_;
        return HandleAt(i);
      }
      // Remembers the first free slot but keeps searching, since the surface may sit in a later
      // slot. Stopping here would give one surface two handles.
      if (chosen == kSlots && slots_[i].surface == nullptr) chosen = i;
    }
    // Every slot is taken, so the one with the lowest tick goes. Its surface may still be shown,
    // but Free changes the generation and the old handle no longer resolves. Ticks are never
    // equal, so the choice is definite.
    if (chosen == kSlots) {
      chosen = 0;
      for (size_t i = 1; i < kSlots; ++i) {
        if (slots_[i].handedOut < slots_[chosen].handedOut) chosen = i;
      }
      Free(chosen);
    }
    slots_[chosen].surface = common::RetainRef(surface);
    slots_[chosen].handedOut = ++clock_;
    return HandleAt(chosen);
  }

  // Gives the surface behind a handle, or null for one that was never issued or is stale. The
  // pointer is borrowed: the table's reference covers it only until the slot is freed, which a
  // later HandleOf or Resolve may do.
  ISurface* Resolve(int32_t handle) {
    if (handle <= 0) return nullptr;
    const uint32_t bits = uint32_t(handle);
    // The low byte is the slot plus one and the rest is the generation. Handle 259 (0x103) means
    // generation 1 and slot 2. A low byte of 0 or above 64 belongs to no slot.
    const size_t index = size_t(bits & 0xFFu);
    if (index < 1 || index > kSlots) return nullptr;
    Slot& slot = slots_[index - 1];
    // A different generation means the slot was freed after this handle was issued, even if
    // another surface fills it now.
    if (slot.surface == nullptr || slot.generation != (bits >> 8)) return nullptr;
    if (!SurfaceListed(ShownSurfaces(), slot.surface.get())) {
      Free(index - 1);
      return nullptr;
    }
    return slot.surface.get();
  }

 private:
  // A slot number plus one must fit in the handle's low byte, so this can be at most 255.
  static constexpr size_t kSlots = 64;
  // The highest generation, 8388607, uses 23 bits. Shifted by 8 it leaves the sign bit clear, so
  // the largest handle is 0x7FFFFF40, still a positive int32_t.
  static constexpr uint32_t kGenerations = (1u << 23) - 1;

  // A slot is free exactly when its surface is null. The generation outlives the surface and
  // starts at 1, and handedOut is the tick of the last HandleOf that returned this slot.
  struct Slot {
    common::Ref<ISurface> surface;
    uint32_t generation = 1;
    uint64_t handedOut = 0;
  };

  // Drops the table's reference and makes every handle issued for the slot so far stale. Both must
  // happen together, or an old handle would reach the slot's next surface.
  void Free(size_t index) {
    Slot& slot = slots_[index];
    slot.surface.reset();
    // Steps through 1 to kGenerations and never gives 0: 1 becomes 2, and 8388607 % 8388607 + 1
    // goes back to 1.
    slot.generation = slot.generation % kGenerations + 1;
  }
  // Slot 0 at generation 1 gives 257, and slot 2 at generation 3 gives 768 + 3 = 771.
  int32_t HandleAt(size_t index) const {
    return int32_t((slots_[index].generation << 8) | uint32_t(index + 1));
  }

  Slot slots_[kSlots];
  // A counter raised at each handle given out, not a time. It only orders the slots by age.
  uint64_t clock_ = 0;
};

// Made once and never destroyed: the surfaces it holds stay valid until the process ends, whatever
// order the statics go in.
SurfaceHandleTable& SurfaceHandles() {
  static SurfaceHandleTable* table = new SurfaceHandleTable;
  return *table;
}

// The sprite list of part `number`: for a plain part the sprite-engine sprites of the state's
// sprite (none for a state outside 0..3); for a control those of states 1 to 3 of every part its
// view is made of. Empty entries (a holder without a sprite) stay in the list.
std::vector<pirrow::CSprite*> SpriteListOf(int32_t number, int32_t state) {
  std::vector<pirrow::CSprite*> sprites;
  partsengine::CGUIComponent* part = LookupPart(number);
  partsengine::CGUIView* view = part != nullptr ? part->view() : nullptr;
  if (view == nullptr) return sprites;
  // The view kind is what makes the downcast valid, so it must be tested before the cast.
  if (view->GetViewKind() == partsengine::kViewParts) {
    partsengine::CLLParts* parts = static_cast<partsengine::CGUIPartsView*>(view)->GetParts();
    if (parts == nullptr || state < 0 || state > 3) return sprites;
    if (partsengine::CSprite* sprite = parts->GetSprite(uint32_t(state))) {
      // Despite its name, the call fills the list with sprites. Their surfaces are read from them
      // later.
      sprite->CollectSurfaces(sprites);
    }
    return sprites;
  }
  // From here on the state argument plays no part, so a control gives the same list for any state,
  // even one outside 0..3.
  std::vector<partsengine::CPartsController*> controllers;
  view->CollectPartsControllers(controllers);
  for (partsengine::CPartsController* controller : controllers) {
    // A controller may have no owner, and an owner no parts. Such a controller is skipped and the
    // rest are still collected.
    partsengine::IGUIPartsView* owner = controller != nullptr ? controller->GetOwner() : nullptr;
    partsengine::CLLParts* parts = owner != nullptr ? owner->GetParts() : nullptr;
    if (parts == nullptr) continue;
    for (uint32_t s = 1; s <= 3; ++s) {
      if (partsengine::CSprite* sprite = parts->GetSprite(s)) sprite->CollectSurfaces(sprites);
    }
  }
  return sprites;
}

// The sprite at `index` among the non-empty entries of the list; null out of range.
const pirrow::CSprite* DebugSpriteAt(int32_t number, int32_t index, int32_t state) {
  if (number < 1 || index < 0) return nullptr;
  int32_t seen = 0;
  for (const pirrow::CSprite* sprite : SpriteListOf(number, state)) {
    if (sprite == nullptr) continue;
    // Compares the count before raising it, so index 0 matches the first sprite found.
    if (seen++ == index) return sprite;
  }
  return nullptr;
}

// Finds the sprite and applies the reader to it. The caller names R, and the reader's result is
// converted to it. Without a sprite the answer is 0 or false, so it cannot be told apart from a
// real value of 0 or false.
template <class R, class Read>
R ReadSprite(int32_t number, int32_t index, int32_t state, Read read) {
  const pirrow::CSprite* sprite = DebugSpriteAt(number, index, state);
  return sprite != nullptr ? R(read(*sprite)) : R{};
}

}  // namespace

// Counts the raw list, empty entries included, so it is an upper bound for the indexes that find a
// sprite.
int32_t Parts_GetNumofSprite(int32_t number, int32_t state) {
  if (number < 1) return 0;
  return int32_t(SpriteListOf(number, state).size());
}

// The sprite engine's sprites carry their number in their Z value.
int32_t Parts_GetSpriteNumber(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<int32_t>(number, index, state,
                             [](const pirrow::CSprite& s) { return s.GetZ(); });
}

// A handle is returned instead of the pointer, so a debugger can keep the number after the surface
// has gone. It gives 0 when the sprite is missing or has no surface.
int32_t Parts_GetSpriteSurface(int32_t number, int32_t index, int32_t state) {
  const pirrow::CSprite* sprite = DebugSpriteAt(number, index, state);
  return sprite != nullptr ? SurfaceHandles().HandleOf(sprite->GetSurface()) : 0;
}

// Turns a number from Parts_GetSpriteSurface back into a surface. Each call walks the scene's
// parts again to check that the surface is still shown, so a null result must be expected at any
// time.
ISurface* ResolveSpriteSurfaceHandle(int32_t handle) {
  return SurfaceHandles().Resolve(handle);
}

// The position is the first corner's, in pixels from the top-left of the screen as last drawn.
int32_t Parts_GetSpriteX(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<int32_t>(number, index, state, [](const pirrow::CSprite& s) {
    return TruncatedPixel(s.GetPixelCorner(0).x);
  });
}

int32_t Parts_GetSpriteY(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<int32_t>(number, index, state, [](const pirrow::CSprite& s) {
    return TruncatedPixel(s.GetPixelCorner(0).y);
  });
}

int32_t Parts_GetSpriteZ(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<int32_t>(number, index, state,
                             [](const pirrow::CSprite& s) { return s.GetZ(); });
}

int32_t Parts_GetSpriteWidth(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<int32_t>(number, index, state,
                             [](const pirrow::CSprite& s) { return s.GetWidth(); });
}

int32_t Parts_GetSpriteHeight(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<int32_t>(number, index, state,
                             [](const pirrow::CSprite& s) { return s.GetHeight(); });
}

int32_t Parts_GetSpriteAlpha(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<int32_t>(number, index, state,
                             [](const pirrow::CSprite& s) { return s.GetAlpha(); });
}

int32_t Parts_GetSpriteFilterType(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<int32_t>(number, index, state,
                             [](const pirrow::CSprite& s) { return s.GetFilterMode(); });
}

// False means either a hidden sprite or no sprite at that index.
bool Parts_IsSpriteShow(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<bool>(number, index, state,
                          [](const pirrow::CSprite& s) { return s.IsVisible(); });
}

bool Parts_ExistsSpriteAMap(int32_t number, int32_t index, int32_t state) {
  return ReadSprite<bool>(number, index, state, [](const pirrow::CSprite& s) {
    // A sprite may have no surface, so that is tested before the surface is asked about its alpha.
    return s.GetSurface() != nullptr && s.GetSurface()->HasAlpha();
  });
}

const std::vector<DebugQuery>& PartsDebugQueries() {
  // Built on first use and kept for the life of the program, so the returned reference stays
  // valid. The names are matched by text alone, so a new query needs its own row here, with the
  // name spelled as callers will ask for it.
  static const std::vector<DebugQuery> queries = {
      {"Parts_UpdatePartsNumberList", Address<Parts_UpdatePartsNumberList>()},
      {"Parts_GetNumofParts", Address<Parts_GetNumofParts>()},
      {"Parts_GetPartsNumber", Address<Parts_GetPartsNumber>()},
      {"Parts_GetNumofSprite", Address<Parts_GetNumofSprite>()},
      {"Parts_GetSpriteNumber", Address<Parts_GetSpriteNumber>()},
      {"Parts_GetSpriteSurface", Address<Parts_GetSpriteSurface>()},
      {"Parts_GetSpriteX", Address<Parts_GetSpriteX>()},
      {"Parts_GetSpriteY", Address<Parts_GetSpriteY>()},
      {"Parts_GetSpriteZ", Address<Parts_GetSpriteZ>()},
      {"Parts_GetSpriteWidth", Address<Parts_GetSpriteWidth>()},
      {"Parts_GetSpriteHeight", Address<Parts_GetSpriteHeight>()},
      {"Parts_GetSpriteAlpha", Address<Parts_GetSpriteAlpha>()},
      {"Parts_GetSpriteFilterType", Address<Parts_GetSpriteFilterType>()},
      {"Parts_IsSpriteShow", Address<Parts_IsSpriteShow>()},
      {"Parts_ExistsSpriteAMap", Address<Parts_ExistsSpriteAMap>()},
      {"Parts_IsExist", Address<Parts_IsExist>()},
      {"Parts_GetControllerID", Address<Parts_GetControllerID>()},
      {"Parts_GetControllerLength", Address<Parts_GetControllerLength>()},
      {"Parts_GetComponentType", Address<Parts_GetComponentType>()},
      {"Parts_GetComponentPosX", Address<Parts_GetComponentPosX>()},
      {"Parts_GetComponentPosY", Address<Parts_GetComponentPosY>()},
      {"Parts_GetComponentPosZ", Address<Parts_GetComponentPosZ>()},
      {"Parts_GetComponentOriginPosMode", Address<Parts_GetComponentOriginPosMode>()},
      {"Parts_GetPartsWidth", Address<Parts_GetPartsWidth>()},
      {"Parts_GetPartsHeight", Address<Parts_GetPartsHeight>()},
      {"Parts_IsComponentShow", Address<Parts_IsComponentShow>()},
      {"Parts_IsComponentMessageWindowShowLink", Address<Parts_IsComponentMessageWindowShowLink>()},
      {"Parts_GetComponentAlpha", Address<Parts_GetComponentAlpha>()},
      {"Parts_GetComponentAddColorR", Address<Parts_GetComponentAddColorR>()},
      {"Parts_GetComponentAddColorG", Address<Parts_GetComponentAddColorG>()},
      {"Parts_GetComponentAddColorB", Address<Parts_GetComponentAddColorB>()},
      {"Parts_GetComponentMulColorR", Address<Parts_GetComponentMulColorR>()},
      {"Parts_GetComponentMulColorG", Address<Parts_GetComponentMulColorG>()},
      {"Parts_GetComponentMulColorB", Address<Parts_GetComponentMulColorB>()},
      {"Parts_GetComponentDrawFilter", Address<Parts_GetComponentDrawFilter>()},
      {"Parts_GetComponentMagX", Address<Parts_GetComponentMagX>()},
      {"Parts_GetComponentMagY", Address<Parts_GetComponentMagY>()},
      {"Parts_GetComponentRotateX", Address<Parts_GetComponentRotateX>()},
      {"Parts_GetComponentRotateY", Address<Parts_GetComponentRotateY>()},
      {"Parts_GetComponentRotateZ", Address<Parts_GetComponentRotateZ>()},
      {"Parts_GetComponentAlphaClipper", Address<Parts_GetComponentAlphaClipper>()},
      {"Parts_GetOnCursorShowLinkPartsNumber", Address<Parts_GetOnCursorShowLinkPartsNumber>()},
      {"Parts_GetComponentSpeedupRateByMessageSkip",
       Address<Parts_GetComponentSpeedupRateByMessageSkip>()},
      {"Parts_NumofChild", Address<Parts_NumofChild>()},
      {"Parts_GetChild", Address<Parts_GetChild>()},
      {"Parts_GetPartsPassCursor", Address<Parts_GetPartsPassCursor>()},
      {"Parts_GetPartsClickable", Address<Parts_GetPartsClickable>()},
      {"Parts_GetSoundName", Address<Parts_GetSoundName>()},
      {"Parts_IsPartsPixelDecide", Address<Parts_IsPartsPixelDecide>()},
      {"Parts_GetPartsCGName", Address<Parts_GetPartsCGName>()},
      {"Parts_GetPartsCGDeform", Address<Parts_GetPartsCGDeform>()},
      {"Parts_NumofLoopCGCGList", Address<Parts_NumofLoopCGCGList>()},
      {"Parts_GetLoopCGCGName", Address<Parts_GetLoopCGCGName>()},
      {"Parts_GetLoopCGTimeParCG", Address<Parts_GetLoopCGTimeParCG>()},
      {"Parts_GetPartsDecoratedText", Address<Parts_GetPartsDecoratedText>()},
      {"Parts_GetPartsDecoratedTextFont", Address<Parts_GetPartsDecoratedTextFont>()},
      {"Parts_GetPartsFont", Address<Parts_GetPartsFont>()},
      {"Parts_GetTextCharSpace", Address<Parts_GetTextCharSpace>()},
      {"Parts_GetTextLineSpace", Address<Parts_GetTextLineSpace>()},
      {"Parts_GetHGaugeCG", Address<Parts_GetHGaugeCG>()},
      {"Parts_GetHGaugeNumerator", Address<Parts_GetHGaugeNumerator>()},
      {"Parts_GetHGaugeDenominator", Address<Parts_GetHGaugeDenominator>()},
      {"Parts_GetVGaugeCG", Address<Parts_GetVGaugeCG>()},
      {"Parts_GetVGaugeNumerator", Address<Parts_GetVGaugeNumerator>()},
      {"Parts_GetVGaugeDenominator", Address<Parts_GetVGaugeDenominator>()},
      {"Parts_GetNumeralCGName", Address<Parts_GetNumeralCGName>()},
      {"Parts_GetNumeralCGNumberWidth", Address<Parts_GetNumeralCGNumberWidth>()},
      {"Parts_GetNumeralNumber", Address<Parts_GetNumeralNumber>()},
      {"Parts_IsNumeralShowComma", Address<Parts_IsNumeralShowComma>()},
      {"Parts_GetNumeralSpace", Address<Parts_GetNumeralSpace>()},
      {"Parts_GetNumeralCGType", Address<Parts_GetNumeralCGType>()},
      {"Parts_GetPartsCGDetectionCGName", Address<Parts_GetPartsCGDetectionCGName>()},
      {"Parts_GetPartsFlatName", Address<Parts_GetPartsFlatName>()},
      {"Parts_IsPartsFlatEnd", Address<Parts_IsPartsFlatEnd>()},
      {"Parts_IsPartsFlatStop", Address<Parts_IsPartsFlatStop>()},
      {"Parts_GetPartsFlatCurrentFrameNumber", Address<Parts_GetPartsFlatCurrentFrameNumber>()},
      {"Parts_GetPartsFlatEndFrame", Address<Parts_GetPartsFlatEndFrame>()},
      {"Parts_GetPartsConstructionProcessCount", Address<Parts_GetPartsConstructionProcessCount>()},
      {"Parts_GetPartsConstructionProcess", Address<Parts_GetPartsConstructionProcess>()},
  };
  return queries;
}

// Finds a query by its exact, case-sensitive name. A null or unknown name gives null, so the
// result must be tested before it is cast and called.
void* FindPartsDebugQuery(const char* name) {
  if (name == nullptr) return nullptr;
  for (const DebugQuery& query : PartsDebugQueries()) {
    if (std::strcmp(query.name, name) == 0) return query.address;
  }
  return nullptr;
}

}  // namespace partsapi
