// A helper program run as a process in a temporary tree: the game folder "game" with its start
// ini, HOME and the XDG folders redirected into the same tree, notices written to standard error.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/le_bytes.h"
#include "tests/support/temp_dir.h"

namespace helpertest {

struct ProgramRun {
  int exit = -1;
  std::vector<std::string> lines;  // standard error's lines
};

class HelperTree : public ::testing::Test {
 protected:
  void SetUp() override {
    tree_.MakeFolder("home");
    tree_.MakeFolder("elsewhere");
    WriteIni("GameName = \"Game\"\n");
  }

  void WriteIni(const std::string& text) { tree_.WriteFile("game/VarelStart.ini", text); }
  void WriteChoice(uint32_t choice) {
    const auto bytes = testsupport::LeBytes().Tag("SFSF").U32(0).U32(choice).bytes;
    tree_.WriteFile("game/InstallInfo/SaveFolderSetting.ini",
                    std::string(bytes.begin(), bytes.end()));
  }
  std::string Path(const std::string& relative) const { return tree_.HostPath(relative); }

  std::vector<std::string> Environment() const {
    return {"HOME=" + Path("home"), "XDG_CONFIG_HOME=" + Path("config"),
            "XDG_DATA_HOME=" + Path("data")};
  }

  // Runs `program` in the folder `cwd` of the tree with Environment(), the notices on standard
  // error, and `extraEnv`. Standard error goes to a file beside the tree, never into it, so that
  // a snapshot of the tree sees only what the program did.
  ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                        const std::string& cwd, const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = Environment();
    env.push_back("PLAYHOST_NOTICE=stderr");
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    const std::string err = tree_.host() + ".stderr";
    testsupport::ChildProcess child(program, args, env, Path(cwd), err);
    ProgramRun run;
    run.exit = child.Wait();
    std::istringstream lines(testsupport::ChildProcess::ReadText(err));
    std::string line;
    while (std::getline(lines, line)) run.lines.push_back(line);
    std::filesystem::remove(err);
    return run;
  }

  // A copy of `program` named `name` in a folder of the tree, so that its own folder is a known
  // one.
  std::string CopyProgramTo(const std::string& folder, const std::string& program,
                            const std::string& name) {
    tree_.MakeFolder(folder);
    const std::string copy = Path(folder + "/" + name);
    std::filesystem::copy_file(program, copy);
    return copy;
  }

  testsupport::TempDir tree_;
};

}  // namespace helpertest
