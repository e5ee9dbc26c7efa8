// The sprite manager: creation and replacement, access, the range operations and the pointer
// support of the sprite waits.
#include "legacy/classicstage/sprite_manager.h"

#include <algorithm>
#include <string>

namespace classicstage {
namespace {

// The lowest-numbered sprite naming a CG, for the CG store's messages.
int32_t FirstSpriteNamingCG(int32_t cgNumber) {
  // The query walks a map ordered by number, so the front entry is the lowest; -1 means that no
  // sprite names the CG.
  const std::vector<int32_t> numbers = GetSpriteManager().SpritesUsingCG(cgNumber);
  return numbers.empty() ? -1 : numbers.front();
}

}  // namespace

CSpriteManager& GetSpriteManager() {
  return ModuleObject<CSpriteManager>();
}

// Created on the first call and shared by every caller, so a change made through the reference
// stays in force for later positions.
ScriptOrigin& Origin() {
  static ScriptOrigin origin;
  return origin;
}

Rect ScreenRect() {
  // Without a main surface the screen is empty, and MarkSpriteArea then clips every area away.
  IHostMainSurface* main = Host().mainSurface;
  if (main == nullptr) return {};
  return {0, 0, main->GetWidth(), main->GetHeight()};
}

CSpriteManager::CSpriteManager() {
  // The stopwatch started with the manager and is never restarted.
  SetSpriteNamingCGQuery(FirstSpriteNamingCG);
}

CSpriteManager::~CSpriteManager() {
  // Unhooked before the sprites are released, so the CG store cannot query a manager that is being
  // taken apart.
  SetSpriteNamingCGQuery(nullptr);
  Teardown();
}

void CSpriteManager::Teardown() {
  // Ascending order; the map is emptied as it goes so nothing is released twice.
  while (!sprites_.empty()) {
    CSprite* sprite = sprites_.begin()->second;
    sprites_.erase(sprites_.begin());
    sprite->Release();
  }
  dirtyList_.clear();
}

// The map takes over the reference the sprite was created with; no further one is added. A
// replaced sprite must be marked before its release, while its area can still be read. The new
// sprite's own area is not marked here.
void CSpriteManager::Store(int32_t number, CSprite* sprite) {
  const auto it = sprites_.find(number);
  if (it != sprites_.end()) {
    MarkSpriteArea(it->second);
    it->second->Release();
    it->second = sprite;
    return;
  }
  sprites_.emplace(number, sprite);
}

template <class Init>
bool CSpriteManager::MakeSprite(int32_t number, bool keepWhenInitFails, Init&& init) {
  auto* sprite = new CSprite();
  // init runs in both modes; keepWhenInitFails only decides whether its false answer discards the
  // sprite.
  if (!init(*sprite) && !keepWhenInitFails) {
    sprite->Release();
    return false;
  }
  Store(number, sprite);
  return true;
}

bool CSpriteManager::CreatePicture(int32_t number, int32_t priority, int32_t cg1) {
  return MakeSprite(number, false, [&](CSprite& s) { return s.InitPicture(number, priority, cg1); });
}

// A button, text or frame sprite is kept even when its construction fell short (a text sprite
// whose surface could not be made shows nothing).
bool CSpriteManager::CreateButton(int32_t number, int32_t priority, int32_t cg1, int32_t cg2,
                                  int32_t cg3, int32_t type) {
  return MakeSprite(number, true,
                    [&](CSprite& s) { return s.InitButton(number, priority, cg1, cg2, cg3, type); });
}

bool CSpriteManager::CreateText(int32_t number, int32_t priority, int32_t x, int32_t y,
                                int32_t width, int32_t height) {
  return MakeSprite(number, true,
                    [&](CSprite& s) { return s.InitText(number, priority, x, y, width, height); });
}

bool CSpriteManager::CreateFrame(int32_t number, int32_t priority, int32_t x, int32_t y,
                                 int32_t width, int32_t height) {
  return MakeSprite(number, true,
                    [&](CSprite& s) { return s.InitFrame(number, priority, x, y, width, height); });
}

bool CSpriteManager::CreateSprite(int32_t n, int32_t cg1, int32_t cg2, int32_t cg3,
                                  int32_t type) {
  // The old sprite goes before the arguments are looked at, so a call that fails further down
  // leaves the number empty.
  DeleteRange(n, 1);
  // Type 5 needs two CGs, types 1 to 4 and 6 need three, and type 0 or an unknown type is checked
  // for the first only.
  const int32_t needed = type == 5 ? 2 : (type >= 1 && type <= 6 ? 3 : 1);
  const int32_t cgs[3] = {cg1, cg2, cg3};
  static const char* const kMissing[3] = {"１つ目のＣＧ番号が設定されていません",
                                          "２つ目のＣＧ番号が設定されていません",
                                          "３つ目のＣＧ番号が設定されていません"};
  // Only the first missing number is reported, and creation still goes ahead after the warning.
  // Type 5 with CGs 7, 0, 0 warns about the second one.
  for (int32_t i = 0; i < needed; ++i) {
    if (cgs[i] != 0) continue;
    std::string text = Text932("【ClassicStage】警告\n");
    text += "SP_SET" + std::to_string(n) + "," + std::to_string(cg1) + "," + std::to_string(cg2) +
            "," + std::to_string(cg3) + "," + std::to_string(type) + "\n";
    text += Text932(kMissing[i]) + "\n";
    ShowErrorDialog(text);
    break;
  }
  // Sprite 10 gets priority 30 and sprite 11 gets 33, which leaves two values free between
  // neighbours. The unsigned multiplication lets huge numbers wrap instead of overflowing a signed
  // integer.
  const int32_t priority = int32_t(uint32_t(n) * 3u);
  if (type == 0) return CreatePicture(n, priority, cg1);
  if (type >= 1 && type <= 6) return CreateButton(n, priority, cg1, cg2, cg3, type);
  std::string text = Text932("【ClassicStage】実行時エラー\n~SP_SETのタイプが異常\n");
  text += Text932("スプライト番号 = ") + std::to_string(n) + "\n";
  text += Text932("ＣＧ１ = ") + std::to_string(cg1) + "\n";
  text += Text932("ＣＧ２ = ") + std::to_string(cg2) + "\n";
  text += Text932("ＣＧ３ = ") + std::to_string(cg3) + "\n";
  text += Text932("タイプ = ") + std::to_string(type) + "\n";
  ShowErrorDialog(text);
  return false;
}

CSprite* CSpriteManager::GetSprite(int32_t number) {
  const auto it = sprites_.find(number);
  if (it == sprites_.end()) {
    ShowErrorDialog(Text932("【ClassicStage】実行中\n設定されていない(もしくは削除された)"
                            "スプライトを使用しようとしています\nスプライト番号 = ") +
                    std::to_string(number) + "\n");
    return nullptr;
  }
  // The caller's own reference keeps the sprite alive even if its number is deleted or replaced
  // meanwhile; the caller must Release it.
  it->second->AddRef();
  return it->second;
}

bool CSpriteManager::HasSprite(int32_t number) const {
  return sprites_.count(number) != 0;
}

// Walks the run of consecutive numbers from start and stops at the first gap: with sprites 5, 6
// and 8, a start of 5 gives 7. The candidate is 64-bit so that stepping past the largest 32-bit
// number cannot overflow.
int32_t CSpriteManager::FindFreeNumber(int32_t start) const {
  int64_t candidate = start;
  for (auto it = sprites_.lower_bound(start); it != sprites_.end() && it->first == candidate;
       ++it) {
    ++candidate;
  }
  return candidate > 2147483646 ? -1 : int32_t(candidate);
}

std::vector<int32_t> CSpriteManager::SpritesUsingCG(int32_t cgNumber) const {
  std::vector<int32_t> numbers;
  for (const auto& [number, sprite] : sprites_) {
    const auto& slots = sprite->cgSet.slots;
    if (std::any_of(std::begin(slots), std::end(slots),
                    [&](const CSpriteCGSet::Slot& s) { return s.cgNumber == cgNumber; })) {
      numbers.push_back(number);
    }
  }
  return numbers;
}

// An unknown number counts as 0 and raises no dialog, unlike GetSprite.
int32_t CSpriteManager::CountSpriteCGs(int32_t number) const {
  const auto it = sprites_.find(number);
  return it != sprites_.end() ? it->second->cgSet.CountCGs() : 0;
}

// The end is computed in 64 bits, so a range reaching past the largest number still works, and a
// count of 0 or less touches nothing. f must not add the current sprite's removal to its work,
// because the loop steps on from that map entry afterwards; DeleteRange has its own loop for this
// reason.
template <class F>
void CSpriteManager::ForRange(int32_t first, int32_t count, F&& f) {
  const int64_t end = int64_t(first) + count;
  for (auto it = sprites_.lower_bound(first); it != sprites_.end() && it->first < end; ++it) {
    f(it->second);
  }
}

void CSpriteManager::DeleteRange(int32_t first, int32_t count) {
  const int64_t end = int64_t(first) + count;
  auto it = sprites_.lower_bound(first);
  while (it != sprites_.end() && it->first < end) {
    CSprite* sprite = it->second;
    // The area is marked while the sprite still exists. The entry then leaves the map before the
    // release, so the map never holds a pointer to a sprite already given up.
    MarkSpriteArea(sprite);
    it = sprites_.erase(it);
    sprite->Release();
  }
}

void CSpriteManager::SetShownRange(int32_t first, int32_t count, bool shown) {
  ForRange(first, count, [&](CSprite* s) { s->SetShown(shown); });
}

void CSpriteManager::SetRateRange(int32_t first, int32_t count, int32_t rate) {
  ForRange(first, count, [&](CSprite* s) { s->SetRate(rate); });
}

void CSpriteManager::UseMoveSpeedRange(int32_t first, int32_t count, int32_t speed) {
  ForRange(first, count, [&](CSprite* s) { s->UseMoveSpeed(speed); });
}

void CSpriteManager::SetAnimeIntervalRange(int32_t first, int32_t count, int32_t milliseconds) {
  ForRange(first, count, [&](CSprite* s) { s->animeInterval = milliseconds; });
}

void CSpriteManager::FreezeRange(int32_t first, int32_t count, int32_t cg) {
  // Shows at the next repaint of the area: nothing is marked.
  ForRange(first, count, [&](CSprite* s) {
    s->frozenCG = cg;
    // The script's CG position counts from 1 and the slots from 0, so freezing at 1 selects slot
    // 0.
    s->cgSet.current = cg - 1;
  });
}

void CSpriteManager::ThawRange(int32_t first, int32_t count) {
  ForRange(first, count, [&](CSprite* s) { s->frozenCG = -1; });
}

// Unlike Teardown, this goes through DeleteRange, so the places where the sprites stood are marked
// for repainting.
void CSpriteManager::ClearAll() {
  while (!sprites_.empty()) DeleteRange(sprites_.begin()->first, 1);
}

int32_t CSpriteManager::HitTestSprites(bool enabled, int32_t px, int32_t py) const {
  if (!enabled) return -1;
  int32_t found = -1, best = 0;
  for (const auto& [number, sprite] : sprites_) {
    // The dragged sprite lies under the pointer and would otherwise hide the target beneath it.
    if (number == heldSprite) continue;
    // With nothing held, buttons of every type but 4 can be hit. During a drag only types 4 and 6
    // qualify, the ones WaitSprite accepts as drop targets.
    const bool typeQualifies =
        heldSprite == -1 ? sprite->type != 4 : (sprite->type == 4 || sprite->type == 6);
    if (!typeQualifies || !sprite->IsButton() || !sprite->HitTest(px, py)) continue;
    // Priority -1 can still be hit, anything lower cannot. As best starts at 0, the test for a
    // first find below is what lets a lone sprite of priority -1 win.
    if (sprite->priority < -1) continue;
    // The later of equal priorities wins.
    if (found == -1 || sprite->priority >= best) {
      found = number;
      best = sprite->priority;
    }
  }
  return found;
}

// Chooses slot 0 for a button at rest, 1 under the pointer and 2 while pressed. The held sprite
// stays on 2 wherever the pointer is, since that case is tested first.
void CSpriteManager::UpdateButtons(int32_t pointerSprite, bool pressed) {
  for (const auto& [number, sprite] : sprites_) {
    if (!sprite->IsButton()) continue;
    int32_t index = 0;
    if (number == heldSprite) {
      index = 2;
    } else if (number == pointerSprite) {
      index = pressed ? 2 : 1;
    }
    sprite->SetCurrentCG(index);
  }
}

// Edges are added in 64 bits because position plus width may exceed 32. On a screen 640 wide, x =
// -20 with width 100 gives left 0 and right 80, so a strip 80 wide is listed. An area wholly off
// the screen adds nothing.
void CSpriteManager::MarkSpriteArea(const CSprite* sprite) {
  const Rect area = sprite->Area();
  if (area.Empty()) return;
  const Rect screen = ScreenRect();
  const int64_t left = std::max<int64_t>(area.x, 0), top = std::max<int64_t>(area.y, 0);
  const int64_t right = std::min<int64_t>(int64_t(area.x) + area.width, screen.width);
  const int64_t bottom = std::min<int64_t>(int64_t(area.y) + area.height, screen.height);
  if (left >= right || top >= bottom) return;
  dirtyList_.push_back(
      {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)});
}

}  // namespace classicstage
