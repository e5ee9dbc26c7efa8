// playhost-debug-probe run as a process by the tests: its standard output and exit status for a
// command line, and a table of command lines checked against the output each must give.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Starts a sibling executable with its standard output sent into a pipe, reads the pipe to its
// end, then collects the exit status. The table check does this once per row and names the command
// line in a mismatch. The child gets this process's environment through environ, and its standard
// error is thrown away.
extern char** environ;

namespace debugprobe::testing {

// The probe beside this test program.
inline std::string ProbePath() {
  std::vector<char> buffer(4096);
  const ssize_t size = readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
  std::string self = size > 0 ? std::string(buffer.data(), size_t(size)) : std::string();
  // For "/out/bin/tests" this keeps "/out/bin/". If readlink failed, rfind gives npos, npos + 1
  // wraps to 0 and the bare file name is left.
  return self.substr(0, self.rfind('/') + 1) + "playhost-debug-probe";
}

struct Outcome {
  std::string out;
  int status = -1;
};

inline Outcome RunProbe(const std::vector<std::string>& args) {
  Outcome outcome;
  int fds[2];
  if (pipe(fds) != 0) return outcome;
  std::vector<std::string> argv = {ProbePath()};
  argv.insert(argv.end(), args.begin(), args.end());
  std::vector<char*> argvp;
  for (std::string& a : argv) argvp.push_back(a.data());
  argvp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argvp[0], &actions, nullptr, argvp.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The read loop sees end of file only once the parent's own write end is closed too.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    return outcome;
  }
  char chunk[4096];
  ssize_t n;
  while ((n = read(fds[0], chunk, sizeof(chunk))) > 0) outcome.out.append(chunk, size_t(n));
  // Waiting comes after the draining, as a child blocked on a full pipe would never exit.
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal gives -1, like a failed start.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return outcome;
}

struct Row {
  std::vector<std::string> args;
  std::string out;
  int status = 0;
};

inline void ExpectRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    std::string line;
    for (const std::string& a : row.args) line += a + " ";
    const Outcome got = RunProbe(row.args);
    EXPECT_EQ(got.out, row.out) << line;
    EXPECT_EQ(got.status, row.status) << line;
  }
}

}  // namespace debugprobe::testing
