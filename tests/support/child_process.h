// A program started by a test (PlayHost in a game folder): spawned with its own environment,
// waited for with a guard against a hang, and watched for a line in a file it writes.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace testsupport {

class ChildProcess {
 public:
  // Starts `program` with `args` in the folder `dir`, its standard output thrown away and its
  // standard error written to `stderrPath` (shared with the test when empty). The environment is
  // `env` and, for names `env` leaves unset, this process's search path, home, library path,
  // sanitizer options and display.
  ChildProcess(const std::string& program, const std::vector<std::string>& args,
               std::vector<std::string> env, const std::string& dir,
               const std::string& stderrPath = "") {
    for (char** e = environ; *e; ++e) {
      const std::string entry = *e;
      const std::string name = entry.substr(0, entry.find('=') + 1);
      bool kept = false;
      for (const char* keep :
           {"PATH=", "HOME=", "XDG_RUNTIME_DIR=", "LD_LIBRARY_PATH=", "ASAN_OPTIONS=",
            "UBSAN_OPTIONS=", "LSAN_OPTIONS=", "DISPLAY=", "XAUTHORITY="}) {
        kept = kept || name == keep;
      }
      bool given = false;
      for (const std::string& e2 : env) given = given || e2.rfind(name, 0) == 0;
      if (kept && !given) env.push_back(entry);
    }
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argvp, envp;
    for (auto& a : argv) argvp.push_back(a.data());
    argvp.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!stderrPath.empty()) {
      posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(),
                                       O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argvp.data(), envp.data()) != 0) {
      pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
  }
  ~ChildProcess() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The process id; -1 when the start failed or the program has been waited for.
  pid_t pid() const { return pid_; }

  // Leaves an ended program unreaped, so that Wait still finds it and its exit status.
  bool Running() const {
    siginfo_t info{};
    return pid_ > 0 && waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == 0;
  }

  // Waits for the program to end: its exit status, or -1 when it did not exit normally or was
  // still running after `seconds` (a guard against a hang, not a measure of speed) and killed.
  int Wait(int seconds = 120) {
    if (pid_ <= 0) return -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(pid_, &status, WNOHANG) != pid_) {
      if (std::chrono::steady_clock::now() > until) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return -1;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // Waits until the file at `path` holds `text`; false when the program ends first without it,
  // or after `seconds` as a guard against a hang.
  bool WaitForText(const std::string& path, const std::string& text, int seconds = 120) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      if (ReadText(path).find(text) != std::string::npos) return true;
      if (!Running()) return ReadText(path).find(text) != std::string::npos;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  static std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

 private:
  pid_t pid_ = -1;
};

}  // namespace testsupport
