// The settings store: a registry-export-like text file under the per-user config folder.
//
//   ; comment
//   [HKEY_CURRENT_USER\Software\Vendor\Product]
//   "Name"=dword:0000000c
//   "Text"="C:\\Games"
//   @="the key's default value"
//
// In quoted texts, \\ is a backslash, \" a quote, \n a line feed and \r a carriage return. Lines
// this code does not understand are kept as they are and written back, so nothing another writer
// put there is lost. Every change is a read-modify-write under an flock on a lock file beside the
// store, written to a temporary file, flushed to disk and renamed over the old one.

#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/known_folders.h"

namespace platform::settings {
namespace {

struct Entry {
  enum class Kind { Dword, String, Raw } kind = Kind::Raw;
  std::string name;  // unescaped; empty for '@'
  uint32_t dword = 0;
  std::string text;  // the string value, or the whole line for Raw
};

struct Section {
  std::string header;  // the text between the brackets, as written
  std::vector<Entry> entries;
};

struct Store {
  std::vector<std::string> preamble;  // lines before the first section
  std::vector<Section> sections;
};

char Lower(char c) {
  return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

const char* RootName(Root root) {
  return root == Root::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
}

// "HKEY_...\key" with the key's outer separators removed.
std::string SectionName(Root root, std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  std::string s = RootName(root);
  if (!key.empty()) {
    s += '\\';
    s += key;
  }
  return s;
}

std::string Quote(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    switch (c) {
      case '\\':
        out += "\\\\";
        break;
      case '"':
        out += "\\\"";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      default:
        out.push_back(c);
    }
  }
  out += '"';
  return out;
}

// Reads a quoted text starting at line[pos] == '"'; on success pos is just past the closing quote.
bool Unquote(std::string_view line, size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  out.clear();
  for (size_t i = pos + 1; i < line.size(); ++i) {
    const char c = line[i];
    if (c == '"') {
      pos = i + 1;
      return true;
    }
    if (c == '\\') {
      if (++i >= line.size()) return false;
      const char e = line[i];
      out.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e);
    } else {
      out.push_back(c);
    }
  }
  return false;
}

Entry ParseEntry(const std::string& line) {
  Entry raw;
  raw.text = line;
  Entry e;
  size_t pos = 0;
  if (!line.empty() && line[0] == '@') {
    pos = 1;
  } else if (!Unquote(line, pos, e.name)) {
    return raw;
  }
  if (pos >= line.size() || line[pos] != '=') return raw;
  ++pos;
  std::string_view value = std::string_view(line).substr(pos);
  if (value.substr(0, 6) == "dword:") {
    value.remove_prefix(6);
    if (value.empty() || value.size() > 8) return raw;
    uint32_t v = 0;
    for (char c : value) {
      int digit = (c >= '0' && c <= '9')                 ? c - '0'
                  : (Lower(c) >= 'a' && Lower(c) <= 'f') ? Lower(c) - 'a' + 10
                                                         : -1;
      if (digit < 0) return raw;
      v = v * 16 + uint32_t(digit);
    }
    e.kind = Entry::Kind::Dword;
    e.dword = v;
    return e;
  }
  size_t vpos = 0;
  if (!Unquote(value, vpos, e.text) || vpos != value.size()) return raw;
  e.kind = Entry::Kind::String;
  return e;
}

std::string Path() {
  return ConfigFolder() + "/playhost/registry.txt";
}

Store Parse(std::string_view content) {
  Store store;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string line(content.substr(start, end - start));
    start = end + 1;
    // Every carriage return before the line feed is line ending: one left on the line would be
    // written back before a plain line feed, and the next read would see another line.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      while (!store.preamble.empty() && store.preamble.back().empty()) store.preamble.pop_back();
      store.sections.push_back(Section{line.substr(1, line.size() - 2), {}});
    } else if (store.sections.empty()) {
      store.preamble.push_back(line);
    } else if (!line.empty()) {
      store.sections.back().entries.push_back(ParseEntry(line));
    }
  }
  return store;
}

Store Load() {
  FILE* f = std::fopen(Path().c_str(), "rbe");
  if (f == nullptr) return Store{};
  std::string content;
  char buffer[4096];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) content.append(buffer, n);
  std::fclose(f);
  return Parse(content);
}

std::string Serialise(const Store& store) {
  std::string out;
  for (const std::string& line : store.preamble) out += line + "\n";
  if (store.preamble.empty()) out += "; PlayHost settings\n";
  for (const Section& s : store.sections) {
    out += "\n[" + s.header + "]\n";
    for (const Entry& e : s.entries) {
      if (e.kind == Entry::Kind::Raw) {
        out += e.text;
      } else {
        out += e.name.empty() ? std::string("@") : Quote(e.name);
        out += '=';
        if (e.kind == Entry::Kind::Dword) {
          char hex[16];
          std::snprintf(hex, sizeof hex, "dword:%08x", e.dword);
          out += hex;
        } else {
          out += Quote(e.text);
        }
      }
      out += '\n';
    }
  }
  return out;
}

// Replaces the store whole (temporary beside it, flushed, renamed over it); only its owner may
// read it.
bool Save(const Store& store) {
  const std::string text = Serialise(store);
  return WriteFileAtomically(Path(), text.data(), text.size(), FileModeRule::kExact, 0600);
}

// Holds the in-process mutex and the cross-process flock for one read-modify-write.
class WriteLock {
 public:
  WriteLock() : guard_(Mutex()) {
    const std::string config = ConfigFolder();
    mkdir(config.c_str(), 0700);
    const std::string folder = config + "/playhost";
    mkdir(folder.c_str(), 0700);
    fd_ =
        open((folder + "/registry.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  ~WriteLock() {
    if (fd_ >= 0) close(fd_);
  }
  bool ok() const { return fd_ >= 0; }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

Section* FindSection(Store& store, const std::string& name) {
  for (Section& s : store.sections)
    if (SameIgnoringCase(s.header, name)) return &s;
  return nullptr;
}

const Entry* FindEntry(Store& store, Root root, std::string_view key, std::string_view name) {
  Section* s = FindSection(store, SectionName(root, key));
  if (s == nullptr) return nullptr;
  for (const Entry& e : s->entries)
    if (e.kind != Entry::Kind::Raw && SameIgnoringCase(e.name, name)) return &e;
  return nullptr;
}

bool Write(Root root, std::string_view key, std::string_view name, const Entry& value) {
  // A line break in a key would end its section line early and add lines of the caller's making.
  if (key.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) return false;
  WriteLock lock;
  if (!lock.ok()) return false;
  Store store = Load();
  const std::string section = SectionName(root, key);
  Section* s = FindSection(store, section);
  if (s == nullptr) {
    store.sections.push_back(Section{section, {}});
    s = &store.sections.back();
  }
  Entry* target = nullptr;
  for (Entry& e : s->entries)
    if (e.kind != Entry::Kind::Raw && SameIgnoringCase(e.name, name)) target = &e;
  if (target == nullptr) {
    s->entries.push_back(Entry{});
    target = &s->entries.back();
    target->name = std::string(name);
  }
  target->kind = value.kind;
  target->dword = value.dword;
  target->text = value.text;
  return Save(store);
}

}  // namespace

std::string StorePath() {
  return Path();
}

std::optional<uint32_t> ReadDword(Root root, std::string_view key, std::string_view name) {
  Store store = Load();
  const Entry* e = FindEntry(store, root, key, name);
  if (e == nullptr || e->kind != Entry::Kind::Dword) return std::nullopt;
  return e->dword;
}

std::optional<std::string> ReadString(Root root, std::string_view key, std::string_view name) {
  Store store = Load();
  const Entry* e = FindEntry(store, root, key, name);
  if (e == nullptr || e->kind != Entry::Kind::String) return std::nullopt;
  return e->text;
}

bool KeyExists(Root root, std::string_view key) {
  // Like the registry, a key exists when it or any key below it has been written.
  const std::string name = SectionName(root, key);
  for (const Section& s : Load().sections) {
    if (SameIgnoringCase(s.header, name)) return true;
    if (s.header.size() > name.size() && s.header[name.size()] == '\\' &&
        SameIgnoringCase(std::string_view(s.header).substr(0, name.size()), name))
      return true;
  }
  return false;
}

bool WriteDword(Root root, std::string_view key, std::string_view name, uint32_t value) {
  Entry e;
  e.kind = Entry::Kind::Dword;
  e.dword = value;
  return Write(root, key, name, e);
}

bool WriteString(Root root, std::string_view key, std::string_view name, std::string_view value) {
  Entry e;
  e.kind = Entry::Kind::String;
  e.text = std::string(value);
  return Write(root, key, name, e);
}

std::string RewriteStoreText(std::string_view content) {
  return Serialise(Parse(content));
}

}  // namespace platform::settings
