// Init's steps for the keys, timers, texts and utilities.
#include "legacy/classicstage/interaction_init.h"

#include "legacy/classicstage/glyph_cache.h"
#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/message_text.h"
#include "legacy/classicstage/replace_strings.h"
#include "legacy/classicstage/sprite_lists.h"
#include "legacy/classicstage/text_sprite.h"
#include "legacy/classicstage/timers.h"
#include "legacy/classicstage/utilities.h"
#include "legacy/classicstage/xmenu.h"

namespace classicstage {

// Prepares key handling, timers and message text in two steps: one fills the key manager's groups,
// the other reaches the shared objects, loads the replace strings and connects the message exports
// to their sprites.
void RegisterKeyGroups() {
  GetKeyManager().RegisterDefaultGroups();
}

void MakeInteractionObjects() {
  GetStringStack();
  GetTimers();
  GetExpSp();
  GetZKeyHide();
  GetXMenu();
  GetGlyphPainter().Painter();
  GetKeyManager();
  GetMessageBuffer();
  LoadReplaceStrings();
  // Until this is set, MessageOutput and MessageClear find no sprite and show the error dialog.
  SetMessageSpriteQuery(&QueryMessageSprite);
}

}  // namespace classicstage
