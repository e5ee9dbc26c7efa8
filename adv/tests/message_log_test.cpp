// The message log: the edge cases of entries, lines and the maximum as the script sees them,
// TDL images laid down by hand byte by byte, loads that must fail and leave the log as it was,
// and round trips through our own image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adv/message_log.h"
#include "adv/tests/message_log_bytes.h"
#include "tests/support/script_int_array.h"

namespace brusk {
namespace {

using testsupport::ScriptIntArray;

using Bytes = testing::TdlBytes;

// Everything the script can read of a log, entry by entry.
struct Seen {
  std::vector<std::vector<std::string>> lines;
  std::vector<std::vector<std::string>> attachments;
  // Compares both members, lines first. The round-trip test relies on this to check a whole log in
  // one expectation.
  bool operator==(const Seen&) const = default;
};

// Walks the log through its counting readers, so whatever they leave out is left out here too: an
// empty last entry together with its attachments, and one trailing empty line of an entry. Two
// logs can therefore read equal and still hold different data; compare their images to see that.
Seen Read(const CADVLogList& log) {
  Seen seen;
  for (int32_t e = 0; e < log.EntryCount(); ++e) {
    seen.lines.emplace_back();
    for (int32_t l = 0; l < log.LineCount(e); ++l) seen.lines.back().push_back(log.Line(e, l));
    seen.attachments.emplace_back();
    for (int32_t a = 0; a < log.AttachmentCount(e); ++a) {
      seen.attachments.back().push_back(log.Attachment(e, a));
    }
  }
  return seen;
}

// Uses EXPECT because the fatal ASSERT form needs a function returning void. After a failed save
// the caller still gets whatever the array holds.
std::vector<int32_t> Image(const CADVLogList& log) {
  ScriptIntArray array;
  EXPECT_TRUE(log.Save(&array));
  return array.values;
}

TEST(ADVMessageLog, EntriesAndLinesAsTheScriptSeesThem) {
  using Lines = std::vector<std::vector<std::string>>;
  struct Case {
    const char* name;
    // Gets a newly built log, so no case depends on what an earlier one wrote.
    std::function<void(CADVLogList&)> feed;
    Lines lines;
  };
  const std::vector<Case> cases = {
      {"fresh", [](CADVLogList&) {}, {}},
      {"one piece", [](CADVLogList& l) { l.AddText("A", 1); }, {{"A"}}},
      {"ids 1 1 2 join and split",
       [](CADVLogList& l) {
         l.AddText("a", 1);
         l.AddText("b", 1);
         l.AddText("c", 2);
       },
       {{"ab"}, {"c"}}},
      {"an empty entry is not followed by a new one",
       [](CADVLogList& l) {
         // Leaves the only line empty, so the change from id 1 to id 2 finds an entry without text
         // and reuses it.
         l.AddText("", 1);
         l.AddText("x", 2);
       },
       {{"x"}}},
      {"AddLine between pieces of one id",
       [](CADVLogList& l) {
         l.AddText("one", 1);
         l.AddLine();
         l.AddText("two", 1);
       },
       {{"one", "two"}}},
      {"a trailing empty line is not counted",
       [](CADVLogList& l) {
         l.AddText("one", 1);
         l.AddLine();
       },
       {{"one"}}},
      {"only the last empty line is dropped",
       [](CADVLogList& l) {
         l.AddText("one", 1);
         l.AddLine();
         // The entry now holds "one", "" and "". The readers hide a single trailing empty line, so
         // two lines remain visible.
         l.AddLine();
       },
       {{"one", ""}}},
      {"NewEntry after text, twice, makes one new entry",
       [](CADVLogList& l) {
         l.AddText("a", 1);
         l.NewEntry();
         // The first call has already opened an empty entry, and this one finds it still without
         // text and adds nothing.
         l.NewEntry();
         l.AddText("b", 1);
       },
       {{"a"}, {"b"}}},
      {"an entry of empty lines counts as empty",
       [](CADVLogList& l) {
         // A fresh log already holds one empty line, so this makes two. NewEntry still sees no
         // text and stays in the entry, and "b" lands on its second line.
         l.AddLine();
         l.NewEntry();
         l.AddText("b", 3);
       },
       {{"", "b"}}},
      {"recording off ignores every write",
       [](CADVLogList& l) {
         l.AddText("kept", 1);
         l.SetRecording(false);
         l.AddText("lost", 2);
         l.AddLine();
         l.NewEntry();
         l.AddAttachment("lost");
       },
       {{"kept"}}},
      {"a reset empties and switches recording on",
       [](CADVLogList& l) {
         l.AddText("gone", 1);
         l.SetRecording(false);
         // Without recording switched on again here, the text that follows would be ignored like
         // the writes of the case before.
         l.Reset();
         l.AddText("new", 1);
       },
       {{"new"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CADVLogList log;
    c.feed(log);
    EXPECT_EQ(Read(log).lines, c.lines);
    EXPECT_EQ(log.EntryCount(), int32_t(c.lines.size()));
  }
}

TEST(ADVMessageLog, AResetKeepsTheLastIdSoTheNextNewIdStillSplits) {
  CADVLogList log;
  log.AddText("a", 7);
  log.Reset();
  EXPECT_EQ(log.LastMessageId(), 7);
  // Goes into the empty entry the reset left. The remembered id is still 7, so the 8 that follows
  // counts as a change and opens a second entry.
  log.AddText("b", 7);
  log.AddText("c", 8);
  EXPECT_EQ(Read(log).lines, (std::vector<std::vector<std::string>>{{"b"}, {"c"}}));
}

TEST(ADVMessageLog, AttachmentsGoToTheLastEntry) {
  CADVLogList log;
  // Goes to the empty entry a fresh log starts with. An attachment is not text, so "a" still joins
  // that entry, and "voice1" ends up beside it.
  log.AddAttachment("voice1");
  log.AddText("a", 1);
  log.AddText("b", 2);
  log.AddAttachment("voice2");
  // An empty attachment is kept and counted, unlike a trailing empty line.
  log.AddAttachment("");
  Seen seen = Read(log);
  EXPECT_EQ(seen.attachments, (std::vector<std::vector<std::string>>{{"voice1"}, {"voice2", ""}}));
}

TEST(ADVMessageLog, TheThousandAndFirstEntryDropsTheOldest) {
  CADVLogList log;
  // The first text fills the entry the log starts with and each later id opens one more, so ids 0
  // to 999 give exactly 1000 entries.
  for (int32_t id = 0; id < CADVLogList::kMaximumEntries; ++id) log.AddText(std::to_string(id), id);
  EXPECT_EQ(log.EntryCount(), 1000);
  EXPECT_EQ(log.Line(0, 0), "0");
  log.AddText("1000", 1000);
  EXPECT_EQ(log.EntryCount(), 1000);
  // Dropping the oldest entry moves the others down by one index, so an index a caller kept now
  // names the next entry.
  EXPECT_EQ(log.Line(0, 0), "1");
  EXPECT_EQ(log.Line(999, 0), "1000");
  // The empty entry a NewEntry opens counts towards the maximum too.
  log.NewEntry();
  EXPECT_EQ(log.HeldEntryCount(), 1000u);
  // Entry "1" was dropped to make room for the empty one. 1000 are held, but the empty last entry
  // is not counted, which leaves 999 with "2" in front.
  EXPECT_EQ(log.EntryCount(), 999);
  EXPECT_EQ(log.Line(0, 0), "2");
}

TEST(ADVMessageLog, ReadersAnswerNeutrallyOutsideWhatIsHeld) {
  CADVLogList log;
  log.AddText("a", 1);
  log.AddAttachment("x");
  // The log holds entry 0 alone, so 1 is the first index past the end.
  for (int32_t entry : {-1, 1, 2, 1000000}) {
    SCOPED_TRACE(entry);
    EXPECT_EQ(log.LineCount(entry), 0);
    EXPECT_EQ(log.Line(entry, 0), "");
    EXPECT_EQ(log.AttachmentCount(entry), 0);
    EXPECT_EQ(log.Attachment(entry, 0), "");
  }
  for (int32_t index : {-1, 1, 99}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(log.Line(0, index), "");
    EXPECT_EQ(log.Attachment(0, index), "");
  }
}

TEST(ADVMessageLog, AFreshLogSavesAsTheTwentyEightByteImage) {
  CADVLogList log;
  const std::vector<int32_t> expected = Bytes()
                                            .Text("TDL")
                                            .I32(1)
                                            .I32(1)
                                            .U32(1)
                                            .U8(0)  // one empty line
                                            .U32(0)
                                            .U8(1)
                                            .I32(-99)
                                            .U8(0)
                                            .U8(0)
                                            .Ints();
  // The fields take 4+4+4+4+1+4+1+4 = 26 bytes, "TDL" counting its terminator, and two zero bytes
  // fill the seventh element.
  ASSERT_EQ(expected.size(), 7u);
  EXPECT_EQ(Image(log), expected);
}

TEST(ADVMessageLog, SavesAFedLogByteForByte) {
  CADVLogList log;
  log.AddText("ab", 1);
  log.AddLine();
  log.AddText("c", 1);
  log.AddAttachment("v");
  log.AddText("d", 2);
  log.SetRecording(false);
  // Fields are packed without alignment: 12 bytes of header, entries of 15 and 10, the flag at
  // offset 37 and the id at 38. That is 42 bytes, padded to 44, or 11 elements. The flag is 0
  // because recording was switched off before saving.
  const std::vector<int32_t> expected = Bytes()
                                            .Text("TDL")
                                            .I32(1)
                                            .I32(2)
                                            .Entry({"ab", "c"}, {"v"})
                                            .Entry({"d"}, {})
                                            .U8(0)
                                            .I32(2)
                                            .Ints();
  EXPECT_EQ(Image(log), expected);
}

TEST(ADVMessageLog, LoadsAnImageLaidDownByHand) {
  const std::string wide = "\xD6\xD0\xCE\xC4";  // two double-byte characters
  ScriptIntArray array(Bytes()
                           .Text("TDL")
                           .I32(1)
                           .I32(3)
                           .Entry({"first", ""}, {})
                           .Entry({wide, "x"}, {"a1", "a2"})
                           .Entry({""}, {"late"})
                           .U8(1)
                           .I32(42)
                           .Ints());
  CADVLogList log;
  // Set opposite to the image's flag, so the check after the load shows that the flag was taken
  // from the image.
  log.SetRecording(false);
  ASSERT_TRUE(log.Load(&array));
  EXPECT_TRUE(log.IsRecording());
  EXPECT_EQ(log.LastMessageId(), 42);
  EXPECT_EQ(log.HeldEntryCount(), 3u);
  Seen seen = Read(log);
  // Two of the three held entries show, because the last has no text. The first also loses its
  // trailing empty line.
  EXPECT_EQ(seen.lines, (std::vector<std::vector<std::string>>{{"first"}, {wide, "x"}}));
  EXPECT_EQ(seen.attachments, (std::vector<std::vector<std::string>>{{}, {"a1", "a2"}}));
  EXPECT_EQ(log.AttachmentCount(2), 1);  // the empty last entry keeps its attachment
  // The same id goes on in the last entry; the image comes back as it was.
  log.AddText("more", 42);
  EXPECT_EQ(log.Line(2, 0), "more");
}

TEST(ADVMessageLog, RecordingFlagAndCountZeroOfALoadedImage) {
  struct Case {
    const char* name;
    uint8_t flag;
    int32_t count;
    bool recording;
  };
  const Case cases[] = {
      {"flag 0", 0, 0, false},
      {"flag 1", 1, 0, true},
      {"flag 2 is not 1", 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptIntArray array(Bytes().Text("TDL").I32(1).I32(0).U8(c.flag).I32(5).Ints());
    CADVLogList log;
    // Gives the load something to replace: if this entry survived, the counts below would be off.
    log.AddText("old", 1);
    ASSERT_TRUE(log.Load(&array));
    EXPECT_EQ(log.IsRecording(), c.recording);
    EXPECT_EQ(log.HeldEntryCount(), 1u);  // count 0: one new entry
    EXPECT_EQ(log.EntryCount(), 0);
    EXPECT_EQ(log.LastMessageId(), 5);
  }
}

TEST(ADVMessageLog, AnEntryLoadedWithoutLinesCountsNoneAndTakesText) {
  ScriptIntArray array(Bytes().Text("TDL").I32(1).I32(1).U32(0).U32(0).U8(1).I32(3).Ints());
  CADVLogList log;
  ASSERT_TRUE(log.Load(&array));
  EXPECT_EQ(log.LineCount(0), 0);
  EXPECT_EQ(log.EntryCount(), 0);
  EXPECT_EQ(log.Line(0, 0), "");
  log.AddLine();  // gives it one empty line, still no text
  log.AddText("t", 3);
  EXPECT_EQ(Read(log).lines, (std::vector<std::vector<std::string>>{{"t"}}));
  CADVLogList noLine;
  ASSERT_TRUE(noLine.Load(&array));
  // Here no AddLine came first, so AddText itself has to create the line it writes to.
  noLine.AddText("u", 3);
  EXPECT_EQ(Read(noLine).lines, (std::vector<std::vector<std::string>>{{"u"}}));
}

TEST(ADVMessageLog, ALoadedLogKeepsEntriesBeyondTheMaximum) {
  Bytes image;
  image.Text("TDL").I32(1).I32(1002);
  for (int i = 0; i < 1002; ++i) image.Entry({std::to_string(i)}, {});
  image.U8(1).I32(1001);
  ScriptIntArray array(image.Ints());
  CADVLogList log;
  ASSERT_TRUE(log.Load(&array));
  EXPECT_EQ(log.EntryCount(), 1002);
  log.AddText("next", 1001);  // same id: no new entry, nothing dropped
  EXPECT_EQ(log.EntryCount(), 1002);
  EXPECT_EQ(log.Line(1001, 0), "1001next");
  log.AddText("new", 7);
  // The new id makes 1003 entries, and the log is cut back to 1000 in one go: "0", "1" and "2" go,
  // not just the oldest.
  EXPECT_EQ(log.EntryCount(), 1000);
  EXPECT_EQ(log.Line(0, 0), "3");
}

TEST(ADVMessageLog, FailedLoadsLeaveTheLogExactlyAsItWas) {
  const Bytes good =
      Bytes().Text("TDL").I32(1).I32(2).Entry({"ab", "c"}, {"v"}).Entry({"d"}, {}).U8(0).I32(2);
  // The good image cut after every whole element (an array holds whole elements only): each
  // cut ends inside or right after one of its fields.
  std::vector<std::pair<std::string, std::vector<int32_t>>> cases;
  const std::vector<int32_t> whole = good.Ints();
  // The image has 11 elements, so the cuts run from 1 to 10. Even the longest keeps 40 bytes,
  // which ends halfway through the id at offsets 38 to 41.
  for (size_t cut = 1; cut < whole.size(); ++cut) {
    cases.push_back({"cut after element " + std::to_string(cut),
                     std::vector<int32_t>(whole.begin(), whole.begin() + std::ptrdiff_t(cut))});
  }
  auto add = [&](const char* name, const Bytes& b) { cases.push_back({name, b.Ints()}); };
  add("no elements", Bytes());
  add("magic TDS", Bytes().Text("TDS").I32(1).I32(0).U8(1).I32(0));
  add("magic TDLX", Bytes().Text("TDLX").I32(1).I32(0).U8(1).I32(0));
  add("magic without NUL", Bytes().Chars("TDLTDLTD"));
  add("version 0", Bytes().Text("TDL").I32(0).I32(0).U8(1).I32(0));
  add("version 2", Bytes().Text("TDL").I32(2).I32(0).U8(1).I32(0));
  add("negative count", Bytes().Text("TDL").I32(1).I32(-1).U8(1).I32(0));
  // Read as a second entry, the flag and id give a line count of 1 and one empty line, and then a
  // single byte is left for the attachment count.
  add("count past the end", Bytes().Text("TDL").I32(1).I32(3).Entry({"a"}, {}).U8(1).I32(0));
  add("count far past the end", Bytes().Text("TDL").I32(1).I32(0x7FFFFFFF).U8(1).I32(0));
  add("line count past the end",
      Bytes().Text("TDL").I32(1).I32(1).U32(0xFFFFFFFF).Text("a").U32(0).U8(1).I32(0));
  // The ten bytes after the count contain eight zeros, so at most eight texts can be read where 40
  // are claimed.
  add("attachment count lies",
      Bytes().Text("TDL").I32(1).I32(1).U32(1).Text("a").U32(40).Text("b").U8(1).I32(0));
  // The image is exactly 24 bytes long, so Ints adds no zero padding that could pass for the
  // missing terminator.
  add("line without terminator", Bytes().Text("TDL").I32(1).I32(1).U32(1).Chars("abcdefgh"));
  add("no flag or id", Bytes().Text("TDL").I32(1).I32(1).Entry({"a"}, {}));
  // Padding brings this to 16 bytes, which leaves three after the flag where the id needs four.
  add("flag but no id", Bytes().Text("TDL").I32(1).I32(0).U8(1).U8(0).U8(0));
  for (const auto& [name, ints] : cases) {
    SCOPED_TRACE(name);
    CADVLogList log;
    log.AddText("kept", 4);
    log.AddAttachment("kept too");
    // Together with the text, the attachment and id 4, this gives every saved field a value unlike
    // a fresh log's, so a partial load or a reset would show.
    log.SetRecording(false);
    const std::vector<int32_t> before = Image(log);
    ScriptIntArray array(ints);
    EXPECT_FALSE(log.Load(&array));
    // Compares images rather than Read, because the image also covers the flag, the last id and
    // empty lines the readers hide.
    EXPECT_EQ(Image(log), before);
  }
  CADVLogList log;
  EXPECT_FALSE(log.Load(nullptr));
}

TEST(ADVMessageLog, SaveIntoAnArrayThatRefusesToGrowFails) {
  CADVLogList log;
  log.AddText("a", 1);
  // Saving this log takes seven elements, so an array stuck at two cannot hold it.
  ScriptIntArray full({9, 9}, /*refuseAlloc=*/true);
  EXPECT_FALSE(log.Save(&full));
  EXPECT_FALSE(log.Save(nullptr));
}

TEST(ADVMessageLog, RoundTripsKeepEveryEntryLineAndAttachment) {
  CADVLogList log;
  log.AddText(std::string("\x81\x40 x", 4), 1);
  log.AddLine();
  log.AddAttachment("v1");
  log.AddText("y", 2);
  log.AddLine();
  // The entry holds "y" and two empty lines, of which the readers show one. Only the image
  // comparison at the end proves that the hidden line survives.
  log.AddLine();
  log.AddText("z", 3);
  const std::vector<int32_t> first = Image(log);
  ScriptIntArray array(first);
  CADVLogList loaded;
  ASSERT_TRUE(loaded.Load(&array));
  EXPECT_EQ(Read(loaded), Read(log));
  EXPECT_EQ(loaded.LastMessageId(), 3);
  EXPECT_EQ(Image(loaded), first);
}

}  // namespace
}  // namespace brusk
