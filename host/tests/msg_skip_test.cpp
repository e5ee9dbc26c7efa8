// The read-message flags: bit order, bounds, the "MsgSkip.msk" file laid down byte by byte, the
// loads that are refused, the notices, and the MsgSkip library called from a script.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "host/msg_skip.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace tarn {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeVoid;

// The file as the format lays it down.
std::string MskFile(const std::string& text, int32_t count, const std::string& flags,
                    const std::string& magic = "MSK", int32_t version = 0) {
  // Writes a 32-bit value low byte first. Going through uint32_t keeps the shifts defined for
  // negative values, and the braced list keeps zero bytes as characters of the string.
  auto i32 = [](int32_t v) {
    const uint32_t u = uint32_t(v);
    return std::string{char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF),
                       char(u >> 24)};
  };
  // With an empty text the part before the flags is 4 + 4 + 1 + 4 + 4 = 17 bytes: magic and NUL,
  // version, the text's NUL, message count, flag byte count. The count and the byte count are
  // separate fields, so a test can make them disagree.
  return magic + std::string(1, '\0') + i32(version) + text + std::string(1, '\0') + i32(count) +
         i32(int32_t(flags.size())) + flags;
}

// The tests share one process-wide store behind the msgskip functions, so each starts with a
// fresh, uninitialised one. A test that wants to load a second time calls CreateMsgSkip itself,
// because Init does nothing on a store that is already set up.
class MsgSkip : public ::testing::Test {
 protected:
  void SetUp() override { msgskip::CreateMsgSkip(); }
  void TearDown() override { msgskip::DestroyMsgSkip(); }

  // The engine's spelling of the path, with a backslash. HostFile reads the same file from the
  // host side, so what is compared is the bytes on disk and not the store's own view of them.
  std::string Path() const { return dir_.engine() + "\\MsgSkip.msk"; }
  std::string HostFile() const { return dir_.ReadFile("MsgSkip.msk"); }

  testsupport::TempDir dir_;
};

// Message m lives in byte m / 8 under the mask 0x80 >> (m % 8). Message 3 is therefore 0x80 >> 3 =
// 0x10 in byte 0.
TEST_F(MsgSkip, BitsRunFromTheTopOfEachByteAndSaveInTheFileLayout) {
  testsupport::NoticeCapture notices;
  ASSERT_TRUE(msgskip::InitMsgSkip(8, Path()));
  msgskip::GetMsgSkip()->SetRead(3);
  EXPECT_TRUE(msgskip::GetMsgSkip()->IsRead(3));
  EXPECT_FALSE(msgskip::GetMsgSkip()->IsRead(2));
  ASSERT_TRUE(msgskip::SaveMsgSkip());
  EXPECT_EQ(HostFile(), MskFile("", 8, "\x10"));

  // Replaces the store, so that message 3 can only come back from the file just saved.
  msgskip::CreateMsgSkip();
  // A script with one message more: the stored byte still fits, so message 3 comes back.
  ASSERT_TRUE(msgskip::InitMsgSkip(9, Path()));
  EXPECT_TRUE(msgskip::GetMsgSkip()->IsRead(3));
  msgskip::GetMsgSkip()->SetRead(8);
  msgskip::GetMsgSkip()->SetRead(0);
  // Message 0 adds 0x80 to the loaded 0x10, giving 0x90. Message 8 is the top bit of the second
  // byte, which exists only because nine messages need two bytes.
  EXPECT_EQ(msgskip::GetMsgSkip()->GetFlags(), (std::vector<uint8_t>{0x90, 0x80}));
  ASSERT_TRUE(msgskip::SaveMsgSkip());
  EXPECT_EQ(HostFile(), MskFile("", 9, "\x90\x80"));
  EXPECT_TRUE(notices.Notices().empty());
}

TEST_F(MsgSkip, MessagesOutsideTheScriptAreIgnored) {
  msgskip::CMsgSkip* store = msgskip::GetMsgSkip();
  store->SetRead(0);  // before Init: nothing
  EXPECT_FALSE(store->IsRead(0));
  ASSERT_TRUE(store->Init(10, Path()));
  // Messages 10 and 11 would still have bits in the second byte, since ten messages take two bytes
  // with six bits spare. They must be refused by the message count, not by the size of the flag
  // array.
  for (int32_t message : {-1, 10, 11, INT32_MIN, INT32_MAX}) {
    store->SetRead(message);
    EXPECT_FALSE(store->IsRead(message)) << message;
  }
  // Looks at the raw bytes because IsRead refuses these numbers too and would hide a stray write.
  EXPECT_EQ(store->GetFlags(), (std::vector<uint8_t>{0, 0}));
  // The last valid message: 9 is bit 1 of byte 1, so 0x80 >> 1 = 0x40.
  store->SetRead(9);
  EXPECT_EQ(store->GetFlags(), (std::vector<uint8_t>{0, 0x40}));
  // A second Init changes nothing.
  EXPECT_TRUE(store->Init(100, dir_.engine() + "\\other.msk"));
  EXPECT_EQ(store->GetMessageCount(), 10);
  EXPECT_EQ(store->GetFilePath(), Path());
  EXPECT_TRUE(store->IsRead(9));
}

TEST_F(MsgSkip, AScriptWithoutMessagesNeitherReadsNorWrites) {
  testsupport::NoticeCapture notices;
  dir_.WriteFile("MsgSkip.msk", "");  // would show the read notice if it were read
  ASSERT_TRUE(msgskip::InitMsgSkip(0, Path()));
  msgskip::GetMsgSkip()->SetRead(0);
  EXPECT_FALSE(msgskip::GetMsgSkip()->IsRead(0));
  // Saving with no messages counts as success although nothing is written. The file stays empty,
  // where even an image without flags would have 17 bytes.
  EXPECT_TRUE(msgskip::SaveMsgSkip());
  EXPECT_EQ(HostFile(), "");
  EXPECT_TRUE(notices.Notices().empty());
}

TEST_F(MsgSkip, TheFileTextIsKeptAndWrittenBack) {
  // 0x41 is 0100 0001, messages 1 and 7; 0x20 in the second byte is bit 2, message 8 + 2 = 10.
  // Setting message 11 later adds 0x10, which makes that byte 0x30.
  dir_.WriteFile("MsgSkip.msk", MskFile("memo", 12, std::string("\x41\x20", 2)));
  ASSERT_TRUE(msgskip::InitMsgSkip(12, Path()));
  msgskip::CMsgSkip* store = msgskip::GetMsgSkip();
  EXPECT_EQ(store->GetFileText(), "memo");
  for (int32_t m = 0; m < 12; ++m) {
    EXPECT_EQ(store->IsRead(m), m == 1 || m == 7 || m == 10) << m;
  }
  store->SetRead(11);
  ASSERT_TRUE(store->Save());
  EXPECT_EQ(HostFile(), MskFile("memo", 12, std::string("\x41\x30", 2)));
}

TEST_F(MsgSkip, FilesFromOtherScriptsLoadOnlyWhenTheirBytesFit) {
  struct Case {
    const char* name;
    int32_t count;     // messages of the running script
    std::string file;  // what lies on disk
    std::vector<uint8_t> flags;
  };
  // What decides is the number of stored flag bytes against the bytes the running script needs,
  // not the two message counts. Twenty messages need three bytes, so one stored byte loads and the
  // rest stay zero; a file for ten messages loads into eight when it holds one byte and is refused
  // when it holds two. The short body is cut at 17 bytes, just before the two flag bytes its
  // header announces.
  const std::vector<Case> cases = {
      {"fewer messages", 20, MskFile("", 4, "\xF0"), {0xF0, 0, 0}},
      {"more messages, same bytes", 8, MskFile("", 10, "\xFF"), {0xFF}},
      {"more messages, more bytes", 8, MskFile("", 10, "\xFF\xC0"), {0}},
      {"wrong magic", 8, MskFile("", 8, "\xFF", "MSQ"), {0}},
      {"wrong version", 8, MskFile("", 8, "\xFF", "MSK", 1), {0}},
      {"no flag bytes", 8, MskFile("", 8, ""), {0}},
      {"short body", 16, MskFile("", 16, "\xFF\xFF").substr(0, 17), {0, 0}},
      {"text without end", 8, std::string("MSK\0\0\0\0\0memo", 12), {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::NoticeCapture notices;
    dir_.WriteFile("MsgSkip.msk", c.file);
    msgskip::CreateMsgSkip();
    // Init succeeds even when the file is refused: the store is then usable with all flags clear,
    // and no notice is shown. Only the flags tell a refused file from a loaded one.
    ASSERT_TRUE(msgskip::InitMsgSkip(c.count, Path()));
    EXPECT_TRUE(msgskip::GetMsgSkip()->IsInitialised());
    EXPECT_EQ(msgskip::GetMsgSkip()->GetFlags(), c.flags);
    EXPECT_TRUE(notices.Notices().empty());
  }
}

TEST_F(MsgSkip, AnEmptyFileAndAFailedSaveShowTheirNotices) {
  testsupport::NoticeCapture notices;
  dir_.WriteFile("MsgSkip.msk", "");
  msgskip::CMsgSkip* store = msgskip::GetMsgSkip();
  // An empty file is the case that does show a notice, yet Init still succeeds. The direct Load
  // afterwards reports the same failure through its return value and shows the notice a second
  // time.
  EXPECT_TRUE(store->Init(8, Path()));
  EXPECT_TRUE(store->IsInitialised());
  EXPECT_FALSE(store->Load());

  msgskip::CreateMsgSkip();
  // The folder "missing" is never made, so the load finds no file and the save cannot create one.
  const std::string unwritable = dir_.engine() + "\\missing\\MsgSkip.msk";
  ASSERT_TRUE(msgskip::InitMsgSkip(8, unwritable));  // a missing file is no error
  EXPECT_FALSE(msgskip::SaveMsgSkip());
  std::vector<std::string> texts;
  // A captured notice is one line with its line break and backslashes escaped; decoding gives back
  // the text as it was shown, so the paths can be compared directly.
  for (const std::string& line : notices.Notices()) {
    texts.push_back(testsupport::DecodeNoticeText(line));
  }
  // One notice from Init, one from Load, one from the failed save. The missing file adds none. The
  // assertion also guards the indexing below.
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0],
            "セーブファイル【 " + dir_.engine() + "\\MsgSkip.msk 】\nの読み込みに失敗しました");
  EXPECT_EQ(texts[1], texts[0]);
  EXPECT_EQ(texts[2], "セーブファイル【 " + unwritable + " 】\nの保存に失敗しました");
}

// The folder may come with or without its closing backslash; the result has exactly one either
// way. The suite has its own name because GoogleTest does not let TEST and TEST_F share one.
TEST(MsgSkipPath, PrefixAndNameFollowTheSaveFolder) {
  EXPECT_EQ(msgskip::MsgSkipFilePath("Z:\\save\\Game", "abc_"), "Z:\\save\\Game\\abc_MsgSkip.msk");
  EXPECT_EQ(msgskip::MsgSkipFilePath("Z:\\save\\Game\\", ""), "Z:\\save\\Game\\MsgSkip.msk");
}

// TearDown destroys the store once more after this test, so DestroyMsgSkip has to accept that
// there is none.
TEST_F(MsgSkip, WithoutAStoreTheEntryPointsFail) {
  msgskip::DestroyMsgSkip();
  EXPECT_EQ(msgskip::GetMsgSkip(), nullptr);
  EXPECT_FALSE(msgskip::InitMsgSkip(8, Path()));
  EXPECT_FALSE(msgskip::SaveMsgSkip());
  uint64_t args[26] = {hll::FromInt(1)};
  // A non-zero start value shows that IsRead really writes its 0. The dispatcher still returns
  // true, as that only says the function number is known.
  uint64_t result = 0x5A5A5A5A5A5A5A5Aull;
  EXPECT_TRUE(MsgSkip_Dispatch(1, args, &result));
  EXPECT_EQ(result, 0u);
}

TEST_F(MsgSkip, DispatchWritesOnlyTheIsReadResult) {
  ASSERT_TRUE(msgskip::InitMsgSkip(16, Path()));
  const uint64_t kSentinel = 0x5A5A5A5A5A5A5A5Aull;
  uint64_t args[26] = {hll::FromInt(12)};
  uint64_t result = kSentinel;
  // Function 0 marks message 12 and returns nothing, so the result slot must keep its old value.
  // Function 1 then reads the mark back as 1.
  EXPECT_TRUE(MsgSkip_Dispatch(0, args, &result));
  EXPECT_EQ(result, kSentinel);
  EXPECT_TRUE(MsgSkip_Dispatch(1, args, &result));
  EXPECT_EQ(result, 1u);
  for (int32_t unknown : {2, -1}) {
    result = kSentinel;
    EXPECT_FALSE(MsgSkip_Dispatch(unknown, args, &result));
    EXPECT_EQ(result, kSentinel);
  }
}

TEST_F(MsgSkip, TheScriptMarksAndAsksMessages) {
  const brelvm::testing::SavedBuiltinRegistration saved("MsgSkip");
  ASSERT_TRUE(RegisterMsgSkipLibrary());
  EXPECT_EQ(hllbinder::CHLLBinder("MsgSkip").GetBuiltinDispatch(), &MsgSkip_Dispatch);
  ASSERT_TRUE(msgskip::InitMsgSkip(9, Path()));

  scriptasm::Program p;
  p.Library("MsgSkip")
      .Function("SetRead", kTypeVoid, {{"message", kTypeInt}})
      .Function("IsRead", kTypeBool, {{"message", kTypeInt}});
  // With nine messages the valid numbers are 0 to 8. The script marks 8, 9 and -1, so only r8 may
  // become 1: r7 is valid but unmarked, the other two are out of range.
  const std::vector<std::pair<std::string, int32_t>> asks = {
      {"r8", 8}, {"r7", 7}, {"r9", 9}, {"rMinus", -1}};
  // 77 is no answer IsRead gives, so a 0 at the end proves that the call ran and its result was
  // stored.
  for (const auto& ask : asks) p.Global(ask.first, kTypeInt).Init(77);
  auto& f = p.Function("main", kTypeInt);
  for (int32_t message : {8, 9, -1}) f.Emit("PUSH", message).Emit("CALLHLL", "MsgSkip", "SetRead");
  for (const auto& ask : asks) {
    // The target global is pushed before the call, so that ASSIGN finds it beneath the result; POP
    // then drops the value ASSIGN leaves.
    f.PushGlobal(ask.first).Emit("PUSH", ask.second).Emit("CALLHLL", "MsgSkip", "IsRead");
    f.Emit("ASSIGN").Emit("POP");
  }
  f.Emit("PUSH", 0).Emit("RETURN");
  brelvm::testing::VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Int("r8"), 1);
  EXPECT_EQ(vm.Int("r7"), 0);
  EXPECT_EQ(vm.Int("r9"), 0);
  EXPECT_EQ(vm.Int("rMinus"), 0);
  // The end text is expected when main returns. Being the only entry, it shows that the
  // out-of-range calls raised no script error.
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  // Read from C++, the script's mark is in the same store: message 8 is the top bit of byte 1.
  EXPECT_EQ(msgskip::GetMsgSkip()->GetFlags(), (std::vector<uint8_t>{0, 0x80}));
}

}  // namespace
}  // namespace tarn
