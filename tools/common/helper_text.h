// The helper programs' messages: texts in code page 932, formatted into one fixed buffer and shown
// as a notice under the program's title (converted to UTF-8 only there).
#pragma once

#include <cstddef>
#include <string>

#include "foundation/engine_text.h"

// A text of the helper programs: a UTF-8 literal turned into its code page 932 bytes once.
#define HELPER_TEXT(literal) ENGINE_TEXT_932(literal)

namespace helpers {

// Every message is formatted into a buffer of this many bytes; a longer text is cut.
constexpr size_t kMessageBufferBytes = 16384;

// printf formatting into the message buffer (code page 932 in, code page 932 out).
std::string FormatMessageText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The title every later message is shown under (code page 932; empty by default).
void SetMessageTitle(const std::string& title);

// Shows the text with an OK button.
void ShowMessage(const std::string& text);

// Shows the text with OK and Cancel; true only for OK.
bool AskOkCancel(const std::string& text);

}  // namespace helpers
