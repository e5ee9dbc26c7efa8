// The GUI save records around the components: the message vector and the controller stack. The
// scene record (CGUIScene::Save, SaveVisible, Load) and the engine's six save and load operations
// are built on these in gui_save.cpp.
//
// Save image: u32 version (11 when written), then a scene record or one component record.
// Scene record: u8 motion playing, i32 clock, i32 length, the two shake lists and the timed-sound
// list (motion list records), the saved playing flags (u32 count, u32 each; from version 7), the
// saved clocks and lengths (u32 count, i32 each), the controller stack, the message queue, the
// incoming messages (from version 6) and the activity table.
// Controller stack: i32 input-start depth (from version 10), the background click sound (text;
// an i32 shown as "%05d" below version 3), the component list record, i32 current controller ID
// (0 for none), the base controller, i32 count and the stacked controllers bottom first.
// Controller: i32 background number, i32 owner number, the input state record.
// Message vector: u32 count; per message u32 sender number, u32 sender value, i32 type, i32
// variable count; per variable u32 kind and by kind an i32 (1), an f32 (2), a u8 bool (3) or a
// text (4).
#pragma once

#include <cstdint>

#include "parts/gui/gui_message.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIControllerStack;

inline constexpr int32_t kGUISaveVersion = 11;

void SaveMessageVector(fileimage::CFileImageMaker& maker, const MessageQueue& messages);
// Replaces the vector's messages. False when a message or a variable is cut short or the count is
// more than the bytes left could hold; the vector then holds the messages read before.
bool LoadMessageVector(fileimage::CFileImageAnalyser& analyser, MessageQueue& messages);

// `visibleOnly` writes the component list with the visible filter. False without a base
// controller (a finalised scene) or when a component record fails.
bool SaveControllerStack(fileimage::CFileImageMaker& maker, CGUIControllerStack& stack,
                         bool visibleOnly);
// Empties the stack, then reads it with the components below it. A controller number below 1, a
// number shared by two controller components, a negative count or depth, or a count above the
// stack's limit or the bytes left fail the load. A count of 0 (a scene saved before its first
// frame) loads as an empty stack above the base controller.
bool LoadControllerStack(int32_t version, fileimage::CFileImageAnalyser& analyser,
                         CGUIControllerStack& stack);

}  // namespace partsengine
