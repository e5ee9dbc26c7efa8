// Other processes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

enum class ProcessWait { Ended, TimedOut, Failed };

// Waits until the process ends, at most timeout_ms (pidfd + poll, no busy loop); a negative
// timeout waits without limit. A process that does not exist counts as ended; a pid of 0 or less
// (no single process) is Failed.
ProcessWait WaitForProcessExit(int32_t pid, int timeout_ms);

// Starts argv[0] (looked up in PATH when it holds no '/') with exactly these arguments, UTF-8,
// through posix_spawnp: never a shell, so no piece is split, quoted or expanded. Not waited for;
// a detached thread reaps it when it ends. The process id, or -1 when nothing could start (an
// empty vector, a program that is not there).
int32_t StartProcess(const std::vector<std::string>& argv_utf8);

// True for an existing regular file that this user may execute.
bool IsExecutableFile(const std::string& path_utf8);

}  // namespace platform
