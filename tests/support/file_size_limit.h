// Runs a write while the process may not grow a file past a few bytes, so the write fails part-way
// as on a full disk (SIGXFSZ is ignored for the while, so the failing write returns an error).
#pragma once

#include <signal.h>
#include <sys/resource.h>

namespace testsupport {

template <class F>
auto WithFileSizeLimit(rlim_t bytes, F&& f) {
  struct sigaction ignore {};
  struct sigaction old_action {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGXFSZ, &ignore, &old_action);
  rlimit old_limit{};
  getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  small.rlim_cur = bytes;
  setrlimit(RLIMIT_FSIZE, &small);
  auto result = f();
  setrlimit(RLIMIT_FSIZE, &old_limit);
  sigaction(SIGXFSZ, &old_action, nullptr);
  return result;
}

}  // namespace testsupport
