// Character walking over engine text: counts, cuts and pops follow the walk from the start, so
// a byte that looks like a lead byte may be the trail byte of the character before it.
#include "parts/gui/gui_text_chars.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Two double-byte characters: 中 (D6 D0) and 文 (CE C4); 0x81 0x40 has an ASCII trail byte.
const std::string kCharsZhong = "\xD6\xD0";
const std::string kCharsWen = "\xCE\xC4";

// In "\x81\x81\x40" the first 0x81 takes the second as its trail byte, which leaves 0x40 as a
// character of its own, so the count is 2. A lead byte with nothing after it still counts as one
// character.
TEST(TextChars, CountAndByteLengthFollowTheWalkFromTheStart) {
  struct Row {
    const char* name;
    std::string text;
    int chars;
  };
  const Row rows[] = {
      {"empty", "", 0},
      {"ascii", "abc", 3},
      {"line feed is one character", "a\nb", 3},
      {"double-byte", kCharsZhong + kCharsWen, 2},
      {"mixed", "a" + kCharsZhong + "b", 3},
      {"ascii trail byte", "\x81\x40", 1},
      {"lead byte trailed by a lead byte", "\x81\x81\x40", 2},
      {"lead byte at the end", "ab\x81", 3},
      {"lone lead byte", "\xFE", 1},
      {"0x80 and 0xFF stand alone", "\x80\xFF", 2},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(partsengine::CountChars(row.text), row.chars);
    // Asking for the length of all counted characters must give the full size, so both functions
    // have to agree on odd input such as a dangling lead byte.
    EXPECT_EQ(partsengine::ByteLengthOfChars(row.text, row.chars), row.text.size());
  }
  EXPECT_EQ(partsengine::ByteLengthOfChars(kCharsZhong + kCharsWen, 1), 2u);
  // A negative count gives zero bytes instead of wrapping round to a huge unsigned length.
  EXPECT_EQ(partsengine::ByteLengthOfChars("ab", -1), 0u);
}

// The limit counts characters, not bytes: "a", 中, "b" is four bytes, and a limit of 2 keeps the
// first three.
TEST(TextChars, TruncateNeverSplitsACharacter) {
  struct Row {
    const char* name;
    std::string text;
    int limit;
    std::string result;
  };
  const Row rows[] = {
      {"limit zero empties", "abc", 0, ""},
      {"negative limit empties", "abc", -5, ""},
      {"short text stays", "abc", 3, "abc"},
      {"ascii cut", "abcdefg", 5, "abcde"},
      {"double-byte cut after characters", kCharsZhong + kCharsWen + kCharsZhong, 2,
       kCharsZhong + kCharsWen},
      {"more bytes but not more characters", kCharsZhong + kCharsWen, 2, kCharsZhong + kCharsWen},
      {"cut would split: keeps whole character", "a" + kCharsZhong + "b", 2, "a" + kCharsZhong},
      {"trailing lead byte is one character", kCharsZhong + "\x81", 2, kCharsZhong + "\x81"},
      {"trailing lead byte cut away", kCharsZhong + "\x81", 1, kCharsZhong},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The call shortens its argument in place, so each const row is copied first.
    std::string text = row.text;
    partsengine::TruncateToCharCount(text, row.limit);
    EXPECT_EQ(text, row.result);
  }
}

TEST(TextChars, PopFirstAndLastTakeWholeCharacters) {
  struct Row {
    const char* name;
    std::string text;
    bool fromEnd;
    std::string popped;
    std::string rest;
  };
  // Popping from the end cannot judge by the byte before the last: "\x81\x81\x40" gives up only
  // 0x40, while "a\x81\x40" gives up both final bytes.
  const Row rows[] = {
      {"first of empty", "", false, "", ""},
      {"last of empty", "", true, "", ""},
      {"first ascii", "ab", false, "a", "b"},
      {"last ascii", "ab", true, "b", "a"},
      {"first double-byte", kCharsZhong + "a", false, kCharsZhong, "a"},
      {"last double-byte", "a" + kCharsWen, true, kCharsWen, "a"},
      {"last after lead-looking trail", "\x81\x81\x40", true, "\x40", "\x81\x81"},
      {"last with ascii trail byte", "a\x81\x40", true, "\x81\x40", "a"},
      {"last is a dangling lead byte: unchanged", "a\x81", true, "", "a\x81"},
      {"first is a lone lead byte: removed", "\x81", false, "", ""},
      {"first lead byte then one byte", "\x81\x41z", false, "\x81\x41", "z"},
      {"first line feed", "\nx", false, "\n", "x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::string text = row.text;
    const std::string popped =
        row.fromEnd ? partsengine::PopLastChar(text) : partsengine::PopFirstChar(text);
    EXPECT_EQ(popped, row.popped);
    // An empty result does not tell what happened to the text: a dangling lead byte stays when
    // popped from the end but is removed when popped from the front. A loop that pops from the end
    // until the text is empty would never finish on "a\x81".
    EXPECT_EQ(text, row.rest);
  }
}

}  // namespace
