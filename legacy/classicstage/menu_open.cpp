// The item menu: the table's items as a column of text sprites over a frame sprite, a highlight
// bar under the pointer, until an item is chosen or the menu cancelled.
#include <algorithm>
#include <climits>
#include <map>

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/sprite_manager.h"
#include "legacy/classicstage/text_writer.h"
#include "legacy/classicstage/xmenu.h"

namespace classicstage {
namespace {

int32_t Clamp32(int64_t v) {
  return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

CSprite* Find(int32_t number) {
  const auto& sprites = GetSpriteManager().Sprites();
  const auto it = sprites.find(number);
  return it != sprites.end() ? it->second : nullptr;
}

// The chosen item, 0 for cancel; false when the pump said leave.
bool OpenMenu(int32_t* chosenOut, int32_t frame, int32_t size, int32_t margin, int32_t gap,
              int32_t initial, int32_t centre) {
  SetMessageSkip(0);
  CSpriteManager& manager = GetSpriteManager();
  CKeyManager& keys = GetKeyManager();

  // The frame is held for the whole menu: without one, the bar may take the frame's number.
  CSprite* frameSprite = manager.GetSprite(frame);
  struct Release {
    CSprite* s;
    ~Release() {
      if (s != nullptr) s->Release();
    }
  } holdFrame{frameSprite};
  int32_t x0 = 0, y0 = 0, width = 20, z = 1;
  if (frameSprite != nullptr) {
    x0 = Clamp32(int64_t(frameSprite->x) + margin);
    y0 = Clamp32(int64_t(frameSprite->y) + margin);
    width = Clamp32(int64_t(frameSprite->GetCurrentWidth()) - 2 * int64_t(margin));
    z = frameSprite->priority;
  }

  const int32_t bar = manager.FindFreeNumber(frame);
  manager.CreateFrame(bar, Clamp32(int64_t(z) + 1), x0, y0, width, size);

  MenuItemTable& table = GetMenuItemTable();
  const int32_t n = int32_t(std::min<size_t>(table.size(), INT32_MAX));
  std::map<int32_t, int32_t> items;  // sprite number to item number
  int64_t y = y0;
  for (int32_t i = 1; i <= n; ++i) {
    const int32_t s = manager.FindFreeNumber(Clamp32(int64_t(bar) + i - 1));
    manager.CreateText(s, Clamp32(int64_t(z) + 2), x0, Clamp32(y), width, size);
    SetFont(size, -1);
    const std::string text = table[i];  // a missing number gets an empty text
    if (CSprite* sprite = Find(s)) {
      WriteText(*sprite, text, size, 255, 255, 255, 0, 0, centre);
      NewLine(*sprite, gap);
    }
    items[s] = i;
    y += int64_t(size) + gap;
  }

  const bool frameWasShown = frameSprite != nullptr && frameSprite->shown;
  if (frameSprite != nullptr) frameSprite->SetShown(true);
  DrawStep();
  if (initial > 0) {
    const int64_t k = std::min(initial, n);
    MovePointer(Clamp32(int64_t(x0) + width / 2),
                Clamp32(int64_t(y0) + (int64_t(size) + gap) * (k - 1) + size / 2));
  }
  keys.ForgetPresses();

  int32_t chosen = 0;
  for (;;) {
    int32_t mx = 0, my = 0;
    const bool inside = GetPointer(&mx, &my);
    bool left = keys.IsGroupPressed(kGroupAdvance);
    const bool right = keys.IsGroupPressed(kGroupCancel);
    chosen = 0;
    CSprite* barSprite = Find(bar);
    if (inside) {
      for (const auto& [s, item] : items) {
        CSprite* sprite = Find(s);
        if (sprite == nullptr || !sprite->HitTest(mx, my)) continue;
        chosen = item;
        if (barSprite != nullptr) {
          barSprite->SetPosition(sprite->x, sprite->y);
          barSprite->SetShown(true);
        }
        break;
      }
    }
    // A press away from every item is forgotten: it chooses nothing later either.
    if (chosen == 0 && left) {
      left = false;
      keys.ForgetPresses();
    }
    if (chosen == 0 && barSprite != nullptr) barSprite->SetShown(false);
    DrawStep();
    if (chosen != 0 && left) break;
    if (right) {
      chosen = 0;
      break;
    }
    if (!Pump()) return false;
  }

  for (const auto& entry : items) manager.DeleteRange(entry.first, 1);
  manager.DeleteRange(bar, 1);
  if (frameSprite != nullptr) frameSprite->SetShown(frameWasShown);
  *chosenOut = chosen;
  return true;
}

}  // namespace
}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT void MenuOpen(int16_t* out, int32_t frame, int32_t size, int32_t margin,
                                  int32_t gap, int32_t initial, int32_t centre) {
  int32_t chosen = 0;
  if (IsInitialized() && !OpenMenu(&chosen, frame, size, margin, gap, initial, centre)) return;
  if (out != nullptr) *out = int16_t(chosen);
}
