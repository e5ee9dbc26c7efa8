#include "foundation/system_helpers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <regex>
#include <string>

#include "foundation/engine_text.h"
#include "platform/clipboard.h"
#include "platform/settings_store.h"
#include "platform/system_info.h"
#include "tests/support/temp_dir.h"

namespace {

std::string UniqueName(const std::string& stem) {
  return stem + "-" + std::to_string(getpid());
}

// Points XDG_CONFIG_HOME at a fresh folder for the test and puts the old value back afterwards.
class ScopedConfigHome {
 public:
  ScopedConfigHome() {
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_ = old;
    setenv("XDG_CONFIG_HOME", dir_.host().c_str(), 1);
  }
  ~ScopedConfigHome() {
    if (old_)
      setenv("XDG_CONFIG_HOME", old_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
  }

 private:
  testsupport::TempDir dir_;
  std::optional<std::string> old_;
};

}  // namespace

// --- CDualBoot ---

TEST(CDualBoot, SecondCheckFailsUntilTheFirstGuardIsGone) {
  // An ASCII name and an engine-text name (bytes above 0x80 must make a valid, distinct guard).
  const std::string names[] = {UniqueName("TarnMutex"), ENGINE_TEXT("起動テスト") + UniqueName("")};
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    auto first = std::make_unique<tarn::CDualBoot>();
    tarn::CDualBoot second;
    EXPECT_TRUE(first->Check(name));
    EXPECT_FALSE(second.Check(name));
    // Another name is not held by anybody.
    tarn::CDualBoot other;
    EXPECT_TRUE(other.Check(name + "-other"));
    first.reset();
    EXPECT_TRUE(second.Check(name));
    // Checking again replaces the object's own guard instead of colliding with it.
    EXPECT_TRUE(second.Check(name));
  }
}

// --- CRegistry ---

namespace {

class CRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    using platform::settings::Root;
    ASSERT_TRUE(platform::settings::WriteDword(Root::CurrentUser, kKey, "FontSize", 12));
    ASSERT_TRUE(platform::settings::WriteString(Root::CurrentUser, kKey, "Path", "C:\\Games"));
    ASSERT_TRUE(platform::settings::WriteString(Root::CurrentUser, kKey, "Title", "夜の図書館"));
    ASSERT_TRUE(platform::settings::WriteString(Root::CurrentUser, kKey, "Longest",
                                                std::string(2047, 'a')));
    ASSERT_TRUE(platform::settings::WriteString(Root::CurrentUser, kKey, "TooLong",
                                                std::string(2048, 'b')));
    ASSERT_TRUE(
        platform::settings::WriteString(Root::CurrentUser, kKey, "Huge", std::string(3000, 'c')));
    // 1000 characters of 3 UTF-8 bytes each are 2000 engine bytes: the limit counts engine bytes.
    std::string kana;
    for (int i = 0; i < 1000; ++i) kana += "あ";
    ASSERT_TRUE(platform::settings::WriteString(Root::CurrentUser, kKey, "Kana", kana));
  }

  static constexpr const char* kKey = "Software\\Tolvane\\QuenIDE\\XvAnalysis";
  ScopedConfigHome configHome_;
};

TEST_F(CRegistryTest, ReadsValuesOfAnOpenKey) {
  win32only::CRegistry key;
  ASSERT_TRUE(key.Open(win32only::RootKey::CurrentUser, kKey));

  uint32_t number = 0;
  EXPECT_TRUE(key.QueryDWORD("FontSize", number));
  EXPECT_EQ(number, 12u);

  std::string text;
  EXPECT_TRUE(key.QueryString("Path", text));
  EXPECT_EQ(text, "C:\\Games");
  EXPECT_TRUE(key.QueryString("Title", text));
  EXPECT_EQ(text, ENGINE_TEXT("夜の図書館"));
  EXPECT_TRUE(key.QueryString("Kana", text));
  EXPECT_EQ(text.size(), 2000u);

  EXPECT_FALSE(key.QueryDWORD("Missing", number));
  EXPECT_EQ(number, 12u);
}

TEST_F(CRegistryTest, StringsFrom2048BytesOnFailAndLeaveTheResult) {
  win32only::CRegistry key;
  ASSERT_TRUE(key.Open(win32only::RootKey::CurrentUser, kKey));
  std::string text;
  EXPECT_TRUE(key.QueryString("Longest", text));
  EXPECT_EQ(text, std::string(2047, 'a'));
  for (const char* name : {"TooLong", "Huge"}) {
    SCOPED_TRACE(name);
    std::string out = "unchanged";
    EXPECT_FALSE(key.QueryString(name, out));
    EXPECT_EQ(out, "unchanged");
  }
}

TEST_F(CRegistryTest, NoKeyNoValues) {
  win32only::CRegistry key;
  uint32_t number = 7;
  std::string text = "unchanged";
  EXPECT_FALSE(key.QueryDWORD("FontSize", number));
  EXPECT_FALSE(key.QueryString("Path", text));

  EXPECT_FALSE(key.Open(win32only::RootKey::CurrentUser, "Software\\Nobody"));
  EXPECT_FALSE(key.QueryDWORD("FontSize", number));
  // The same path under the other root is another key.
  EXPECT_FALSE(key.Open(win32only::RootKey::LocalMachine, kKey));

  // An open key that is opened again on a missing path is closed, not kept.
  ASSERT_TRUE(key.Open(win32only::RootKey::CurrentUser, kKey));
  EXPECT_FALSE(key.Open(win32only::RootKey::CurrentUser, "Software\\Nobody"));
  EXPECT_FALSE(key.QueryString("Path", text));
  EXPECT_EQ(number, 7u);
  EXPECT_EQ(text, "unchanged");
}

// --- CClipboard ---

}  // namespace

TEST(CClipboard, EngineTextRoundTripsThroughTheHostClipboard) {
  win32only::CClipboard clipboard;
  const std::string text = ENGINE_TEXT("日本語のテキスト、コピー") + "\r\nabc";
  ASSERT_NE(clipboard.SetText(text), 0);
  EXPECT_EQ(clipboard.GetText(), text);
  // The host side sees UTF-8.
  EXPECT_EQ(platform::GetClipboardText().value_or(""), "日本語のテキスト、コピー\r\nabc");

  // Text read from the host is engine text again.
  ASSERT_TRUE(platform::SetClipboardText("夜の図書館"));
  EXPECT_EQ(clipboard.GetText(), ENGINE_TEXT("夜の図書館"));
}

TEST(CClipboard, EmptyClipboardGivesEmptyText) {
  win32only::CClipboard clipboard;
  ASSERT_NE(clipboard.SetText("something"), 0);
  ASSERT_TRUE(platform::SetClipboardText(""));
  EXPECT_EQ(clipboard.GetText(), "");
  EXPECT_FALSE(clipboard.opened);
}

// --- CFileMapping ---

TEST(CFileMapping, CreatesSharesAndRemovesABlock) {
  const std::string name = UniqueName("MappingTest");
  {
    win32only::CFileMapping first;
    ASSERT_TRUE(first.Create(name, 100));
    EXPECT_EQ(first.GetSize(), 100u);
    ASSERT_NE(first.GetView(), nullptr);
    std::memcpy(first.GetView(), "shared", 7);

    // The same name opens the same block with the size it already has.
    win32only::CFileMapping larger;
    ASSERT_TRUE(larger.Create(name, 200));
    EXPECT_EQ(larger.GetSize(), 100u);
    EXPECT_STREQ(static_cast<const char*>(larger.GetView()), "shared");

    win32only::CFileMapping smaller;
    ASSERT_TRUE(smaller.Create(name, 10));
    EXPECT_EQ(smaller.GetSize(), 10u);

    first.Close();
    EXPECT_EQ(first.GetView(), nullptr);
    EXPECT_EQ(first.GetSize(), 0u);
  }
  // The creator removed the name: a new block starts at the new size.
  win32only::CFileMapping fresh;
  ASSERT_TRUE(fresh.Create(name, 16));
  EXPECT_EQ(fresh.GetSize(), 16u);
  EXPECT_EQ(static_cast<const char*>(fresh.GetView())[0], '\0');
}

// --- resources and machine texts ---

TEST(LoadResourceData, CopiesTheRangeAndRefusesNone) {
  const uint8_t bytes[] = {0x42, 0x4D, 0x00, 0xFF};
  std::vector<uint8_t> out = {9};
  ASSERT_TRUE(win32only::LoadResourceData(bytes, sizeof(bytes), out));
  EXPECT_EQ(out, std::vector<uint8_t>(bytes, bytes + 4));

  std::vector<uint8_t> untouched = {1, 2};
  EXPECT_FALSE(win32only::LoadResourceData(nullptr, 4, untouched));
  EXPECT_FALSE(win32only::LoadResourceData(bytes, 0, untouched));
  EXPECT_EQ(untouched, (std::vector<uint8_t>{1, 2}));
}

TEST(GetDesktopModeText, FormatsTheDesktopMode) {
  int width = 0, height = 0, bits = 0;
  const bool has_display = platform::DesktopMode(width, height, bits);
  std::string text = "stale";
  win32only::GetDesktopModeText(text);
  if (!has_display) {
    EXPECT_EQ(text, "");
    return;
  }
  EXPECT_TRUE(std::regex_match(text, std::regex(R"(\d+ x \d+ \(\d+bpp\))"))) << text;
  EXPECT_EQ(text, std::to_string(width) + " x " + std::to_string(height) + " (" +
                      std::to_string(bits) + "bpp)");
}

TEST(GetOSName, NamesTheRunningSystemWithATrailingSpace) {
  std::string text = "stale";
  win32only::GetOSName(text);
  ASSERT_GE(text.size(), 2u);
  EXPECT_EQ(text.back(), ' ');
  EXPECT_NE(text[text.size() - 2], ' ');
  // os-release's PRETTY_NAME, when the machine has one, is what the player reads.
  std::ifstream release("/etc/os-release");
  std::string line;
  while (std::getline(release, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string pretty = line.substr(12);
    if (pretty.size() >= 2 && (pretty.front() == '"' || pretty.front() == '\''))
      pretty = pretty.substr(1, pretty.size() - 2);
    EXPECT_EQ(text, common::TextFromUtf8(pretty) + " ");
  }
}

#if defined(__x86_64__)
TEST(GetCPUName, ReportsWhatEveryX86_64ProcessorHas) {
  const win32only::CPUName cpu = win32only::GetCPUName();
  EXPECT_EQ(cpu.vendor.size(), 12u) << cpu.vendor;
  // MMX, SSE and SSE2 are part of x86-64 itself.
  EXPECT_EQ(cpu.features & 0x7u, 0x7u);
  EXPECT_EQ(cpu.features & ~0x1FFu, 0u);
  EXPECT_NE(cpu.signature, 0u);
  // SSE4.2 implies SSE4.1 and SSSE3.
  if (cpu.features & (1u << 6)) {
    EXPECT_EQ(cpu.features & 0x38u, 0x38u);
  }
}
#endif
