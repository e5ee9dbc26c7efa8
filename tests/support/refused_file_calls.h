// Runs a piece of a test in a child process whose file calls the kernel refuses the way it does
// in a folder without write permission or for a file without read permission, for every user,
// the superuser included (a seccomp filter the child installs on itself). Permission bits cannot
// stand in for these where the tests run as root: they do not bind the superuser.
#pragma once

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace testsupport {

enum class FileRefusal {
  // Every call that makes, renames or removes a folder entry fails with EACCES, as in folders
  // their writer may not change; files already there stay writable. (An open that may create,
  // O_CREAT, is refused even for a file that exists: the filter cannot see the folder.)
  kReadOnlyFolders,
  // Every open of a file (not of a folder) fails with EACCES, as for a file its reader may not
  // read.
  kUnreadableFiles,
};

namespace refusal_detail {

#if defined(__x86_64__)
inline constexpr uint32_t kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
inline constexpr uint32_t kArch = AUDIT_ARCH_AARCH64;
#else
inline constexpr uint32_t kArch = 0;
#endif

// The kernel's own flag of O_TMPFILE (which C libraries spell together with O_DIRECTORY).
inline constexpr uint32_t kTmpFile = 020000000;

// One call the filter refuses: always, or when its flags argument has (or lacks) one of `mask`.
struct Rule {
  long call;
  int flagsArgument = -1;  // -1: refused whatever its arguments
  uint32_t mask = 0;
  bool refuseWhenSet = true;
};

inline std::vector<Rule> Rules(FileRefusal refusal) {
  std::vector<Rule> rules;
  if (refusal == FileRefusal::kUnreadableFiles) {
    rules.push_back({SYS_openat, 2, O_DIRECTORY, false});
#ifdef SYS_open
    rules.push_back({SYS_open, 1, O_DIRECTORY, false});
#endif
    return rules;
  }
  const uint32_t creates = O_CREAT | kTmpFile;
  rules.push_back({SYS_openat, 2, creates, true});
  for (const long call :
       {long(SYS_linkat), long(SYS_renameat), long(SYS_renameat2), long(SYS_unlinkat),
        long(SYS_mkdirat), long(SYS_symlinkat), long(SYS_mknodat)}) {
    rules.push_back({call});
  }
#ifdef SYS_open
  rules.push_back({SYS_open, 1, creates, true});
  for (const long call : {long(SYS_creat), long(SYS_link), long(SYS_rename), long(SYS_unlink),
                          long(SYS_rmdir), long(SYS_mkdir), long(SYS_symlink), long(SYS_mknod)}) {
    rules.push_back({call});
  }
#endif
  return rules;
}

inline sock_filter Statement(uint16_t code, uint32_t k) {
  return sock_filter{code, 0, 0, k};
}
inline sock_filter Jump(uint16_t code, uint32_t k, uint8_t jumpIfTrue, uint8_t jumpIfFalse) {
  return sock_filter{code, jumpIfTrue, jumpIfFalse, k};
}

// The filter program: calls of another architecture and calls without a rule pass.
inline std::vector<sock_filter> Program(FileRefusal refusal) {
  const uint32_t refuse = SECCOMP_RET_ERRNO | uint32_t(EACCES);
  std::vector<sock_filter> p;
  p.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
  p.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0));
  p.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  for (const Rule& rule : Rules(refusal)) {
    p.push_back(Statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
    if (rule.flagsArgument < 0) {
      // Another call: past the refusal.
      p.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(rule.call), 0, 1));
      p.push_back(Statement(BPF_RET | BPF_K, refuse));
      continue;
    }
    // Another call: past the flag test and both answers. The low half of the argument holds
    // the flags on a little-endian machine.
    p.push_back(Jump(BPF_JMP | BPF_JEQ | BPF_K, uint32_t(rule.call), 0, 4));
    p.push_back(Statement(BPF_LD | BPF_W | BPF_ABS,
                          uint32_t(offsetof(seccomp_data, args) + 8 * size_t(rule.flagsArgument))));
    p.push_back(rule.refuseWhenSet ? Jump(BPF_JMP | BPF_JSET | BPF_K, rule.mask, 0, 1)
                                   : Jump(BPF_JMP | BPF_JSET | BPF_K, rule.mask, 1, 0));
    p.push_back(Statement(BPF_RET | BPF_K, refuse));
    p.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  }
  p.push_back(Statement(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
  return p;
}

}  // namespace refusal_detail

// Runs `f` (returning bool) in a child process under the refusal; its answer, or nothing when the
// child could not refuse the calls or did not end normally. The child leaves without running any
// exit handler, so nothing of this process is written or freed twice.
template <class F>
std::optional<bool> RunWithRefusedFileCalls(FileRefusal refusal, F&& f) {
  if (refusal_detail::kArch == 0) return std::nullopt;
  const std::vector<sock_filter> program = refusal_detail::Program(refusal);
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    sock_fprog filter{uint16_t(program.size()), const_cast<sock_filter*>(program.data())};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) != 0) {
      _exit(3);
    }
    _exit(f() ? 1 : 0);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) return std::nullopt;
  return WEXITSTATUS(status) == 1;
}

}  // namespace testsupport
