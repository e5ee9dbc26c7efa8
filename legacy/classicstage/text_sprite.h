// The sprites the message exports write into: a sprite number becomes a message sprite over the
// sprite manager's sprite, whose text cursor (type 100) takes the text.
#pragma once

#include <cstdint>

#include "legacy/classicstage/message_text.h"

namespace classicstage {

// The sprite manager's answer to the message exports: a new message sprite holding one reference
// to sprite number, or null (reported by the manager) when there is none.
IMessageSprite* QueryMessageSprite(int32_t number);

}  // namespace classicstage
