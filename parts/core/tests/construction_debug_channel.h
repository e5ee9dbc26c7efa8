// The debugger channel of the construction tests, sent to a file of the test's own.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace constructiontest {

class DebugChannel {
 public:
  DebugChannel() : env_("PLAYHOST_DEBUG_OUTPUT", dir_.HostPath("debug.txt")) {}
  // The text sent since the last call; the file starts empty again.
  std::string Take() {
    std::string text;
    {
      std::ifstream in(dir_.HostPath("debug.txt"), std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(dir_.HostPath("debug.txt"), std::ios::binary | std::ios::trunc);
    return text;
  }

 private:
  testsupport::TempDir dir_;
  testsupport::ScopedEnv env_;
};

}  // namespace constructiontest
