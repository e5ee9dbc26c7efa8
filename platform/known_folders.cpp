// Per-user and per-process folders, following the XDG base-directory rules: a variable that is
// unset, empty or not absolute is ignored.

#include "platform/known_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace platform {
namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// An absolute path from the environment, or empty.
std::string AbsoluteFromEnv(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr || v[0] != '/') return std::string();
  return WithoutTrailingSlash(v);
}

// True when `path` is a real folder (not a link) owned by us with no access for anyone else.
bool IsPrivateFolder(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Makes (if needed) a folder only we can use; false when it exists and is not ours.
bool MakePrivateFolder(const std::string& path) {
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
  if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0) return false;
  return IsPrivateFolder(path);
}

// Value of KEY="..." in a user-dirs.dirs file, with a leading $HOME expanded; empty when absent.
std::string UserDirsValue(const std::string& file, std::string_view key) {
  std::ifstream in(file);
  std::string line;
  std::string result;
  while (std::getline(in, line)) {
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string::npos || line[i] == '#') continue;
    std::string_view rest = std::string_view(line).substr(i);
    if (rest.substr(0, key.size()) != key) continue;
    rest.remove_prefix(key.size());
    if (rest.empty() || rest[0] != '=') continue;
    rest.remove_prefix(1);
    if (rest.size() < 2 || rest[0] != '"') continue;
    const size_t close = rest.find('"', 1);
    if (close == std::string_view::npos) continue;
    std::string value(rest.substr(1, close - 1));
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      value = HomeFolder() + value.substr(5);
    }
    if (!value.empty() && value[0] == '/')
      result = WithoutTrailingSlash(value);  // the last one wins
  }
  return result;
}

}  // namespace

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (getcwd(buffer.data(), buffer.size()) == nullptr) {
    if (errno != ERANGE) return std::string();
    buffer.resize(buffer.size() * 2);
  }
  return WithoutTrailingSlash(buffer.data());
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return std::string();
    if (size_t(n) < buffer.size()) return std::string(buffer.data(), size_t(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::string HomeFolder() {
  std::string home = AbsoluteFromEnv("HOME");
  if (!home.empty()) return home;
  std::vector<char> buffer(16384);
  passwd pw{};
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr && found->pw_dir[0] == '/') {
    return WithoutTrailingSlash(found->pw_dir);
  }
  return "/";
}

std::string DocumentsFolder() {
  std::string documents = UserDirsValue(ConfigFolder() + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR");
  if (!documents.empty()) return documents;
  const std::string home = HomeFolder();
  return (home == "/" ? "" : home) + "/Documents";
}

std::string AppDataFolder() {
  std::string data = AbsoluteFromEnv("XDG_DATA_HOME");
  if (!data.empty()) return data;
  const std::string home = HomeFolder();
  return (home == "/" ? "" : home) + "/.local/share";
}

std::string ConfigFolder() {
  std::string config = AbsoluteFromEnv("XDG_CONFIG_HOME");
  if (!config.empty()) return config;
  const std::string home = HomeFolder();
  return (home == "/" ? "" : home) + "/.config";
}

std::string RuntimeFolder() {
  std::string runtime = AbsoluteFromEnv("XDG_RUNTIME_DIR");
  if (!runtime.empty()) return runtime;
  // A fixed name in /tmp can be taken by someone else first: use it only when it is our own
  // private folder, else fall back to one under the home folder.
  const std::string tmp = "/tmp/playhost-" + std::to_string(geteuid());
  if (MakePrivateFolder(tmp)) return tmp;
  const std::string home = HomeFolder();
  const std::string cache = (home == "/" ? "" : home) + "/.cache";
  mkdir(cache.c_str(), 0700);
  const std::string fallback = cache + "/playhost-runtime";
  MakePrivateFolder(fallback);
  return fallback;
}

}  // namespace platform
