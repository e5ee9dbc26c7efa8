// Character walking over engine text (code page 936 bytes), shared by the text boxes and their
// editing. A byte from 0x81 to 0xFE leads a two-byte character together with the byte after
// it; every other byte, the line feed among them, is a character by itself; a lead byte that
// ends the text counts as one character.
#pragma once

#include <cstdint>
#include <string>

namespace partsengine {

// True for the bytes that lead a two-byte character.
constexpr bool IsLeadByte(unsigned char byte) {
  return byte >= 0x81 && byte <= 0xFE;
}

// The number of characters of the text.
int CountChars(const std::string& text);

// Keeps at most `limit` characters: a limit below 1 empties the text; a text with no more bytes
// than the limit stays as it is; otherwise the text is cut after `limit` characters, never
// between the two bytes of one character.
void TruncateToCharCount(std::string& text, int limit);

// Removes the last character (one or two bytes) and returns it. An empty text gives an empty
// result; when the walk ends on a lead byte whose second byte is missing, the text stays as it
// is and the result is empty.
std::string PopLastChar(std::string& text);

// Removes the first character and returns it. An empty text gives an empty result; a lead byte
// that is the text's only byte is removed and the result is empty.
std::string PopFirstChar(std::string& text);

// The byte length of the first `count` characters of the text (the whole text when it has no
// more); a count below 1 gives 0. A lead byte at the very end counts as one character.
size_t ByteLengthOfChars(const std::string& text, int64_t count);

}  // namespace partsengine
