// The message exports over recording text sprites: which lines reach which sprite with which
// parameters, the line buffer between MessageNewLine and the output, the skip that shows text at
// once, the error of a sprite that is not a text sprite, and MessageIsEmpty.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "legacy/classicstage/message_text.h"
#include "legacy/classicstage/replace_strings.h"
#include "legacy/classicstage/tests/interaction_fixture.h"

namespace classicstagetest {
namespace {

// A sprite that records what the message exports ask of it, and its references.
class RecordingSprite final : public classicstage::IMessageSprite {
 public:
  // The flag is fixed for the sprite's life and decides what IsTextSprite answers, which is how
  // one class plays both the accepted and the refused sprite.
  explicit RecordingSprite(bool text) : text_(text) {}
  bool IsTextSprite() override { return text_; }
  void WriteText(const std::string& line, int32_t size, int32_t red, int32_t green, int32_t blue,
                 int32_t face, int32_t wait, int32_t centre) override {
    calls.push_back("text " + line + " " + Join({size, red, green, blue, face, wait, centre}));
  }
  void WriteRubyText(const std::string& line,
                     const classicstage::RubyTextParams& p) override {
    calls.push_back("ruby " + line + " " +
                    Join({p.size, p.red, p.green, p.blue, p.face, p.gap, p.wait, p.centre,
                          p.rubySize, p.rubyFace, p.rubyGap}));
  }
  void NewLine(int32_t gap) override { calls.push_back("newline " + std::to_string(gap)); }
  void RaiseLineHeight(int32_t h) override { calls.push_back("raise " + std::to_string(h)); }
  void ClearText() override { calls.push_back("clear"); }
  // Only counts down. The sprites are members of the fixture, so reaching zero must not delete
  // them.
  void Release() override { --references; }

  std::vector<std::string> calls;
  int32_t references = 0;

 private:
  // Puts a comma before every value but the first, told by the string still being empty: {20, 255,
  // 0} gives "20,255,0".
  static std::string Join(std::initializer_list<int32_t> values) {
    std::string s;
    for (int32_t v : values) s += (s.empty() ? "" : ",") + std::to_string(v);
    return s;
  }
  bool text_;
};

// A function-local static, so that FindSprite, a plain function pointer without a fixture to hold
// on to, can reach the sprites. The map does not own them.
std::map<int32_t, RecordingSprite*>& Sprites() {
  static std::map<int32_t, RecordingSprite*> sprites;
  return sprites;
}

// Counts a reference for each sprite it hands out, which the library must release. An unknown
// number gives null and counts nothing.
classicstage::IMessageSprite* FindSprite(int32_t number) {
  const auto it = Sprites().find(number);
  if (it == Sprites().end()) return nullptr;
  ++it->second->references;
  return it->second;
}

class MessageTest : public InteractionTest {
 protected:
  void SetUp() override {
    InteractionTest::SetUp();
    // Number 5 accepts text and 6 refuses it. Other numbers, such as 77 and 99 below, stand for
    // sprites that do not exist.
    Sprites() = {{5, &text_}, {6, &plain_}};
    classicstage::SetMessageSpriteQuery(&FindSprite);
  }
  void TearDown() override {
    // The query goes before the map is emptied, and the map before the fixture's members die, so
    // no pointer to a dead sprite stays behind.
    classicstage::SetMessageSpriteQuery(nullptr);
    Sprites().clear();
    // Every reference taken was given back.
    EXPECT_EQ(text_.references, 0);
    EXPECT_EQ(plain_.references, 0);
    InteractionTest::TearDown();
  }
  const std::vector<std::string>& Traces() { return host_.base.traceTexts; }

  RecordingSprite text_{true};
  RecordingSprite plain_{false};
};

using Calls = std::vector<std::string>;

TEST_F(MessageTest, LinesBufferedByNewLineAreWrittenWithBreaksBetweenThem) {
  host_.messageText = "first";
  MessageNewLine(5, 16);
  host_.messageText = "second";
  // After the sprite come size 20, the colour 255, 128, 0, face 1, wait 3, gap 4 and centre 0. The
  // gap is no part of the recorded text call; it shows only as "newline 4" between the two lines.
  MessageOutput(5, 20, 255, 128, 0, 1, 3, 4, 0);
  EXPECT_EQ(text_.calls, (Calls{"raise 16", "text first 20,255,128,0,1,3,0", "newline 4",
                                "text second 20,255,128,0,1,3,0"}));
  EXPECT_EQ(host_.messageText, "");
  EXPECT_TRUE(classicstage::GetMessageBuffer().IsEmpty());
  // The next output starts afresh, on one line.
  text_.calls.clear();
  host_.messageText = "third";
  // A single line has no break after it, so the gap of 4 leaves no call.
  MessageOutput(5, 20, 1, 2, 3, 0, 0, 4, 1);
  EXPECT_EQ(text_.calls, (Calls{"text third 20,1,2,3,0,0,1"}));
  EXPECT_TRUE(Traces().empty());
}

TEST_F(MessageTest, ReplaceStringsRewriteTheTakenText) {
  classicstage::GetReplaceStrings().Register("HERO", "Taro");
  host_.messageText = "HERO!";
  MessageOutput(5, 16, 0, 0, 0, 0, 0, 0, 0);
  EXPECT_EQ(text_.calls, (Calls{"text Taro! 16,0,0,0,0,0,0"}));
}

// The wait is the sixth recorded value: 7 normally, 0 when either the host's skip or Ctrl asks for
// the text at once.
TEST_F(MessageTest, SkipShowsTheTextAtOnce) {
  struct Case {
    const char* name;
    bool skip;
    bool ctrl;
    std::string call;
  };
  const std::vector<Case> cases = {
      {"neither", false, false, "text m 16,1,1,1,0,7,0"},
      {"message skip on", true, false, "text m 16,1,1,1,0,0,0"},
      {"Ctrl held", false, true, "text m 16,1,1,1,0,0,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    text_.calls.clear();
    host_.skip = c.skip;
    // Both inputs are set afresh in each pass, so a skip or a held key from the case before cannot
    // leak into the next.
    host_.held = c.ctrl ? std::set<int32_t>{17} : std::set<int32_t>{};
    host_.messageText = "m";
    MessageOutput(5, 16, 1, 1, 1, 0, 7, 0, 0);
    EXPECT_EQ(text_.calls, Calls{c.call});
  }
}

TEST_F(MessageTest, RubyOutputStepsByTheRubyLineAsWell) {
  host_.messageText = "a";
  MessageNewLine(5, 0);
  host_.messageText = "b";
  host_.skip = true;
  // The break is the gap 6 plus the ruby size 10 plus the ruby gap 2, hence "newline 18". The wait
  // of 5 is recorded as 0 because the skip is on.
  MessageOutputEx(5, 24, 9, 8, 7, 2, 5, 6, 1, 10, 3, 2);
  EXPECT_EQ(text_.calls, (Calls{"raise 0", "ruby a 24,9,8,7,2,6,0,1,10,3,2", "newline 18",
                                "ruby b 24,9,8,7,2,6,0,1,10,3,2"}));
}

TEST_F(MessageTest, ASpriteThatIsNotATextSpriteGetsTheErrorAndTheTextIsDropped) {
  const std::string error =
      "【ClassicStage】\n文字描画エラー\n文字描画スプライト番号の設定が異常です\n"
      "スプライト番号 = ";
  host_.messageText = "lost";
  MessageOutput(6, 16, 0, 0, 0, 0, 0, 0, 0);
  MessageOutputEx(99, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  MessageClear(6);
  ASSERT_EQ(Traces().size(), 3u);
  // Only the start of the trace is compared: the error text, then the number and a line break, so
  // 2 more bytes for "6\n" and 3 for "99\n".
  EXPECT_EQ(Traces()[0].substr(0, error.size() + 2), error + "6\n");
  EXPECT_EQ(Traces()[1].substr(0, error.size() + 3), error + "99\n");
  EXPECT_EQ(Traces()[2].substr(0, error.size() + 2), error + "6\n");
  EXPECT_TRUE(plain_.calls.empty());
  EXPECT_TRUE(classicstage::GetMessageBuffer().IsEmpty());
  EXPECT_EQ(host_.messageText, "");
  // The taken text went with the failed output.
  MessageOutput(5, 16, 0, 0, 0, 0, 0, 0, 0);
  // The two spaces enclose an empty line: output with nothing pending still writes once.
  EXPECT_EQ(text_.calls, (Calls{"text  16,0,0,0,0,0,0"}));
  // A text sprite is cleared, the buffer untouched.
  host_.messageText = "kept";
  MessageNewLine(77, 10);  // missing: the text stays buffered
  MessageClear(5);
  EXPECT_EQ(text_.calls.back(), "clear");
  // Two lines: "kept", and the new one that MessageNewLine opened after it.
  EXPECT_EQ(classicstage::GetMessageBuffer().Count(), 2);
  EXPECT_EQ(classicstage::GetMessageBuffer().Line(0), "kept");
}

TEST_F(MessageTest, MessageIsEmptyAnswersOneWhilePendingTextWaits) {
  // Starts at 9, a value the export does not answer here, so the first check proves that it was
  // written.
  int16_t out = 9;
  MessageIsEmpty(&out);
  EXPECT_EQ(out, 0);  // nothing pending
  host_.messageText = "pending";
  MessageIsEmpty(&out);
  EXPECT_EQ(out, 1);  // kept as the library always answered
  MessageNewLine(5, 0);
  host_.messageText = "more";
  MessageIsEmpty(&out);
  EXPECT_EQ(out, 0);  // lines are buffered
  // Empties the line buffer, so the next pending text is again answered with 1.
  MessageOutput(5, 16, 0, 0, 0, 0, 0, 0, 0);
  host_.messageText = "again";
  MessageIsEmpty(&out);
  EXPECT_EQ(out, 1);
}

// A plain TEST without the fixture, so no Init is called and no sprite query is set here.
// MessageIsEmpty must still write 0 over the 9; the other three only have to return.
TEST(ClassicStageBeforeInit, MessageExportsAreNeutral) {
  int16_t out = 9;
  MessageIsEmpty(&out);
  MessageOutput(5, 16, 0, 0, 0, 0, 0, 0, 0);
  MessageNewLine(5, 16);
  MessageClear(5);
  EXPECT_EQ(out, 0);
}

}  // namespace
}  // namespace classicstagetest
