// The save-file chooser: the headless answer, zenity's argument vector, filter matching, and the
// spawn / read / cancel path through a stand-in chooser program put first on PATH.

#include "platform/file_chooser.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace platform {
namespace {

// Runs the choosers against a shell script named zenity that records its arguments and gives a set
// answer and exit code. WriteFakeChooser puts the script in a temporary folder, and DesktopSession
// leads PATH to it with the environment of a desktop. The headless tests set PLAYHOST_NOTICE to
// stderr instead and expect an answer without any program. Afterwards args.txt shows whether the
// script ran and what it was given. Argument building and filter matching are also checked
// directly, without a process.
SaveFileRequest ScreenshotRequest(const std::string& folder) {
  SaveFileRequest request;
  request.title = "Save picture";
  request.initialFolder = folder;
  request.proposedName = "Game_20140307_090502.bmp";
  // The '|' in the second label is deliberate: zenity separates a filter's name from its patterns
  // with that character, so the argument must carry "JPEG / picture" instead.
  request.filters = {{"Bitmap (*.bmp)", {"*.bmp"}}, {"JPEG | picture", {"*.jpg", "*.jpeg"}}};
  request.defaultExtension = "bmp";
  return request;
}

// A stand-in for zenity: writes its arguments, one a line, to args.txt beside it, then prints
// `output` and exits with `exitCode`.
void WriteFakeChooser(const testsupport::TempDir& dir, const std::string& output, int exitCode) {
  // The path and the output go between single quotes in the script, so neither may contain one. An
  // empty output still prints a newline, which gives the reader a blank line.
  const std::string script =
      "#!/bin/sh\n"
      "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
      dir.HostPath("args.txt") + "'\n" + "printf '%s\\n' '" + output + "'\n" + "exit " +
      std::to_string(exitCode) + "\n";
  dir.WriteFile("zenity", script);
  // The script needs its execute bit to be started through PATH. A failed ASSERT leaves only this
  // helper; the calling test goes on.
  ASSERT_EQ(chmod(dir.HostPath("zenity").c_str(), 0755), 0);
}

// The newline that ends the last line adds no empty entry, so the result compares directly with an
// argument vector.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A desktop session as far as the chooser can tell, with the fake program first on PATH.
struct DesktopSession {
  // The object must stay alive across the chooser call, because the settings last only as long as
  // its members.
  explicit DesktopSession(const testsupport::TempDir& bin)
      : notice("PLAYHOST_NOTICE", nullptr),
        driver("SDL_VIDEODRIVER", nullptr),
        display("DISPLAY", ":99"),
        wayland("WAYLAND_DISPLAY", nullptr),
        path("PATH", bin.host() + ":/usr/bin:/bin") {}
  testsupport::ScopedEnv notice, driver, display, wayland, path;
};

TEST(FileChooser, HeadlessAnswersTheProposedPathWithoutStartingAnything) {
  testsupport::TempDir bin;
  WriteFakeChooser(bin, "/elsewhere/picked.jpg", 0);
  testsupport::ScopedEnv path("PATH", bin.host() + ":/usr/bin:/bin");
  testsupport::ScopedEnv sink("PLAYHOST_NOTICE", "stderr");
  const auto result = ChooseSaveFile(ScreenshotRequest("/home/me/shots/"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->path, "/home/me/shots/Game_20140307_090502.bmp");
  EXPECT_EQ(result->filterIndex, 1u);
  // The script writes args.txt before anything else, so a missing file proves that it was never
  // started.
  EXPECT_FALSE(std::ifstream(bin.HostPath("args.txt")).good());
}

TEST(FileChooser, ZenityArgumentsDescribeTheRequest) {
  const std::vector<std::string> expected = {
      "--file-selection",
      "--save",
      "--confirm-overwrite",
      "--title=Save picture",
      "--filename=/home/me/shots/Game_20140307_090502.bmp",
      "--file-filter=Bitmap (*.bmp) | *.bmp",
      "--file-filter=JPEG / picture | *.jpg *.jpeg",
  };
  EXPECT_EQ(BuildZenityArguments(ScreenshotRequest("/home/me/shots")), expected);

  // No name: the chooser opens in the folder; no title: the chooser's own.
  SaveFileRequest bare;
  bare.initialFolder = "/tmp";
  EXPECT_EQ(BuildZenityArguments(bare),
            (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                      "--filename=/tmp/"}));
  // A proposed path is taken as it is.
  bare.proposedName = "/srv/a.bmp";
  // The folder is still "/tmp" here, but a name that is already a full path is not joined to it.
  EXPECT_EQ(ProposedSavePath(bare), "/srv/a.bmp");
}

TEST(FileChooser, TheFilterIndexIsTheFirstWhosePatternMatches) {
  const auto filters = ScreenshotRequest("/x").filters;
  struct Case {
    const char* path;
    uint32_t index;
  };
  // Indexes count from 1. Case is ignored, so b.JPEG matches "*.jpeg" in the second filter. b.png
  // matches nothing and gets 1, and so does /a.jpg/b, because only the last part of the path is
  // compared.
  const Case cases[] = {
      {"/a/b.bmp", 1}, {"/a/b.JPEG", 2}, {"/a/b.jpg", 2}, {"/a/b.png", 1}, {"/a.jpg/b", 1}};
  for (const Case& c : cases) EXPECT_EQ(MatchingFilterIndex(filters, c.path), c.index) << c.path;
}

TEST(FileChooser, TheChosenPathIsReadFromTheChooser) {
  testsupport::TempDir bin;
  WriteFakeChooser(bin, "/home/me/other/picked.jpg", 0);
  DesktopSession session(bin);
  const auto result = ChooseSaveFile(ScreenshotRequest("/home/me/shots"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->path, "/home/me/other/picked.jpg");
  // The path ends in .jpg, which the second filter lists, so the index follows the chosen name and
  // not the default extension.
  EXPECT_EQ(result->filterIndex, 2u);
  EXPECT_EQ(Lines(bin.ReadFile("args.txt")),
            BuildZenityArguments(ScreenshotRequest("/home/me/shots")));

  // A name typed without an extension gets the default one.
  WriteFakeChooser(bin, "/home/me/other/plain", 0);
  const auto plain = ChooseSaveFile(ScreenshotRequest("/home/me/shots"));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->path, "/home/me/other/plain.bmp");
  // The index fits the completed name: "plain" becomes "plain.bmp", which matches the first
  // filter.
  EXPECT_EQ(plain->filterIndex, 1u);
}

TEST(FileChooser, CancelAndFailureGiveNothing) {
  testsupport::TempDir bin;
  DesktopSession session(bin);
  WriteFakeChooser(bin, "", 1);  // the person cancelled
  EXPECT_FALSE(ChooseSaveFile(ScreenshotRequest("/home/me/shots")).has_value());
  // Without a program the proposed path would be the answer, so this shows that the empty result
  // came from the exit code of a real run.
  EXPECT_TRUE(std::ifstream(bin.HostPath("args.txt")).good());  // it did run
  // A usable path is printed here, yet the exit code 5 outweighs it.
  WriteFakeChooser(bin, "/home/me/x.bmp", 5);                   // the chooser failed
  EXPECT_FALSE(ChooseSaveFile(ScreenshotRequest("/home/me/shots")).has_value());
  WriteFakeChooser(bin, "", 0);  // nothing printed
  EXPECT_FALSE(ChooseSaveFile(ScreenshotRequest("/home/me/shots")).has_value());
}

TEST(FileChooser, NoChooserProgramAnswersTheProposedPath) {
  testsupport::TempDir empty;
  DesktopSession session(empty);
  // This replaces the session's PATH, which also lists /usr/bin and /bin, so that a zenity
  // installed on the machine cannot be found.
  testsupport::ScopedEnv onlyEmpty("PATH", empty.host());
  const auto result = ChooseSaveFile(ScreenshotRequest("/home/me/shots"));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(result->path, "/home/me/shots/Game_20140307_090502.bmp");
  EXPECT_EQ(result->filterIndex, 1u);
}

TEST(FolderChooser, ArgumentsAsATable) {
  // An empty title or folder drops its argument altogether. A folder ends in exactly one slash,
  // whether or not the request had it.
  struct Case {
    FolderRequest request;
    std::vector<std::string> args;
  } cases[] = {
      {{"Export", "/home/me/src"},
       {"--file-selection", "--directory", "--title=Export", "--filename=/home/me/src/"}},
      {{"", "/home/me/src/"}, {"--file-selection", "--directory", "--filename=/home/me/src/"}},
      {{"Pick", ""}, {"--file-selection", "--directory", "--title=Pick"}},
      {{"", ""}, {"--file-selection", "--directory"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request.initialFolder);
    EXPECT_EQ(BuildZenityFolderArguments(c.request), c.args);
  }
}

TEST(FolderChooser, HeadlessAnswersTheInitialFolderAtOnce) {
  testsupport::TempDir bin;
  WriteFakeChooser(bin, "/elsewhere", 0);
  testsupport::ScopedEnv path("PATH", bin.host() + ":/usr/bin:/bin");
  testsupport::ScopedEnv sink("PLAYHOST_NOTICE", "stderr");
  EXPECT_EQ(ChooseFolder({"Export", "/home/me/src"}), std::optional<std::string>("/home/me/src"));
  // With no initial folder there is nothing to propose, so the headless answer is empty.
  EXPECT_EQ(ChooseFolder({"Export", ""}), std::nullopt);
  EXPECT_FALSE(std::ifstream(bin.HostPath("args.txt")).good());
}

TEST(FolderChooser, OnlyAnExistingFolderIsAnAnswer) {
  testsupport::TempDir bin;
  DesktopSession session(bin);
  testsupport::TempDir target;
  target.WriteFile("file.txt", "x");
  WriteFakeChooser(bin, target.host(), 0);
  EXPECT_EQ(ChooseFolder({"Export", "/tmp"}), std::optional<std::string>(target.host()));
  EXPECT_EQ(Lines(bin.ReadFile("args.txt")), BuildZenityFolderArguments({"Export", "/tmp"}));
  // The script exits with 0 in this case and the next, so it is the look at the disk that turns
  // the path down.
  WriteFakeChooser(bin, target.HostPath("file.txt"), 0);  // a file is not a folder
  EXPECT_EQ(ChooseFolder({"Export", "/tmp"}), std::nullopt);
  WriteFakeChooser(bin, target.HostPath("missing"), 0);
  EXPECT_EQ(ChooseFolder({"Export", "/tmp"}), std::nullopt);
  WriteFakeChooser(bin, target.host(), 1);  // cancelled
  EXPECT_EQ(ChooseFolder({"Export", "/tmp"}), std::nullopt);
  testsupport::TempDir empty;
  testsupport::ScopedEnv onlyEmpty("PATH", empty.host());  // no chooser program
  EXPECT_EQ(ChooseFolder({"Export", "/tmp"}), std::optional<std::string>("/tmp"));
}

}  // namespace
}  // namespace platform
