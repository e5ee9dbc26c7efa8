// The save-file chooser over zenity.

#include "platform/file_chooser.h"

#include <fcntl.h>
#include <fnmatch.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/notice.h"

// Turns a request into a zenity command line, runs it as a child process, and reads a path out of
// its exit status and printed text. ChooseSaveFile and ChooseFolder take the same route: they
// answer at once when notices go to the sink, otherwise they hand a built argument vector to
// RunChooser and accept only a normal exit with status 0. No state is kept between calls, and the
// calling thread blocks until the child has closed its output and exited.
extern char** environ;

namespace platform {
namespace {

constexpr const char* kChooserProgram = "zenity";

// A path without a slash is already the name; one ending in '/' gives the empty string.
std::string FileNameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Runs the chooser; nothing when it could not be started (no such program), else its exit
// status and what it printed.
struct ChooserRun {
  int status = 0;
  std::string output;
};
// `missing` matters only when nothing is returned: it separates a program that is absent or not
// executable, where callers may fall back to the proposed path, from other failures, which they
// treat as a cancel.
std::optional<ChooserRun> RunChooser(const std::vector<std::string>& arguments, bool& missing) {
  missing = false;
  std::vector<char*> argv;
  std::string program = kChooserProgram;
  argv.push_back(program.data());
  // The argv entries point into these copies, so `args` must not grow or be changed until the
  // spawn is done.
  std::vector<std::string> args = arguments;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int pipeFds[2];
  // Both ends close on exec; the duplicate made on descriptor 1 does not carry that flag, so it is
  // what the child writes to.
  if (pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, kChooserProgram, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's write end has to go before the reading starts: while it is open, read never
  // reports end of file and the loop would hang.
  close(pipeFds[1]);
  if (spawned != 0) {
    close(pipeFds[0]);
    missing = spawned == ENOENT || spawned == EACCES;
    return std::nullopt;
  }
  ChooserRun run;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, size_t(n));
    } else if (n == 0 || errno != EINTR) {
      // End of file, or an error other than an interrupted read; what was read so far is kept.
      break;
    }
  }
  close(pipeFds[0]);
  // Waiting comes after the pipe is drained, because a child with more output than the pipe holds
  // would block on its write and never exit.
  while (waitpid(pid, &run.status, 0) < 0) {
    if (errno != EINTR) return std::nullopt;
  }
  return run;
}

}  // namespace

std::string ProposedSavePath(const SaveFileRequest& request) {
  if (request.proposedName.find('/') != std::string::npos || request.initialFolder.empty())
    return request.proposedName;
  // "/home/a//" with "x.bmp" is trimmed to "/home/a" and gives "/home/a/x.bmp"; the root is kept
  // as it is and gives "/x.bmp".
  std::string folder = request.initialFolder;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder != "/") folder += '/';
  return folder + request.proposedName;
}

std::vector<std::string> BuildZenityArguments(const SaveFileRequest& request) {
  std::vector<std::string> args = {"--file-selection"};
  if (!request.forOpening) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  if (!request.title.empty()) args.push_back("--title=" + request.title);
  std::string proposed = ProposedSavePath(request);
  // A folder alone opens the chooser there with no name filled in.
  if (request.proposedName.empty() && !proposed.empty() && proposed.back() != '/') proposed += '/';
  if (!proposed.empty()) args.push_back("--filename=" + proposed);
  for (const FileFilter& filter : request.filters) {
    std::string name = filter.name;
    for (char& c : name)
      if (c == '|') c = '/';  // '|' ends the name in zenity's filter syntax
    std::string patterns;
    for (const std::string& p : filter.patterns) patterns += (patterns.empty() ? "" : " ") + p;
    // The name "Bitmap" with the patterns "*.bmp" and "*.dib" gives "--file-filter=Bitmap | *.bmp
    // *.dib".
    args.push_back("--file-filter=" + name + " | " + patterns);
  }
  return args;
}

uint32_t MatchingFilterIndex(const std::vector<FileFilter>& filters, const std::string& path) {
  const std::string name = FileNameOf(path);
  // Filters are tried in order, so the earlier one wins when two match. With {"*.txt"} then
  // {"*.bmp"}, "A.BMP" matches at i = 1 and gives 2.
  for (size_t i = 0; i < filters.size(); ++i)
    for (const std::string& pattern : filters[i].patterns)
      if (fnmatch(pattern.c_str(), name.c_str(), FNM_CASEFOLD) == 0) return uint32_t(i + 1);
  return 1;
}

std::vector<std::string> BuildZenityFolderArguments(const FolderRequest& request) {
  std::vector<std::string> args = {"--file-selection", "--directory"};
  if (!request.title.empty()) args.push_back("--title=" + request.title);
  if (!request.initialFolder.empty()) {
    std::string folder = request.initialFolder;
    // The trailing slash opens the chooser inside the folder rather than on it.
    if (folder.back() != '/') folder += '/';
    args.push_back("--filename=" + folder);
  }
  return args;
}

std::optional<std::string> ChooseFolder(const FolderRequest& request) {
  auto proposed = [&]() -> std::optional<std::string> {
    if (request.initialFolder.empty()) return std::nullopt;
    return request.initialFolder;
  };
  if (NoticesGoToSink()) return proposed();
  bool missing = false;
  const std::optional<ChooserRun> run = RunChooser(BuildZenityFolderArguments(request), missing);
  if (!run) return missing ? proposed() : std::nullopt;
  // The exit code can be read only after a normal exit, so a chooser killed by a signal is ruled
  // out first.
  if (!WIFEXITED(run->status) || WEXITSTATUS(run->status) != 0) return std::nullopt;
  std::string path = run->output;
  if (const size_t newline = path.find('\n'); newline != std::string::npos) path.resize(newline);
  while (!path.empty() && path.back() == '\r') path.pop_back();
  // Only a folder is an answer: a name that is not one (or no longer is) is none.
  struct stat info;
  // stat follows links, so a link to a folder is accepted.
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return path;
}

std::optional<SaveFileResult> ChooseSaveFile(const SaveFileRequest& request) {
  const std::string proposed = ProposedSavePath(request);
  if (NoticesGoToSink()) {
    if (request.cancelWithoutChooser) return std::nullopt;
    return SaveFileResult{proposed, 1};
  }
  bool missing = false;
  const std::optional<ChooserRun> run = RunChooser(BuildZenityArguments(request), missing);
  if (!run) {
    if (missing && !request.cancelWithoutChooser) return SaveFileResult{proposed, 1};
    return std::nullopt;
  }
  // Exit 1 is the person's cancel; anything but 0 is a chooser that failed: nothing is written.
  if (!WIFEXITED(run->status) || WEXITSTATUS(run->status) != 0) return std::nullopt;
  std::string path = run->output;
  while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.pop_back();
  if (const size_t newline = path.find('\n'); newline != std::string::npos) path.resize(newline);
  if (path.empty()) return std::nullopt;
  const std::string name = FileNameOf(path);
  // Only the name is searched, so a dot in a folder does not count. With "bmp", "save" becomes
  // "save.bmp", while "v1.2" stays as it is.
  if (!request.defaultExtension.empty() && name.find('.') == std::string::npos)
    path += "." + request.defaultExtension;
  // The filter is matched after the extension is added, so an added extension can decide the
  // index.
  return SaveFileResult{path, MatchingFilterIndex(request.filters, path)};
}

}  // namespace platform
