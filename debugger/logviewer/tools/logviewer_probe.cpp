// The probe's "logviewer" command: runs a list of LobrinLogViewer calls through the library's
// dispatch with a minimal main system and prints what the log holds afterwards.
//
//   playhost-debug-probe logviewer CALLS.txt [FOLDER]
//
// CALLS.txt holds one call a line: a function number, then (after one space) its text argument,
// UTF-8 with the escapes \n, \r, \\ and \xHH for raw engine bytes. "save PATH" writes the log as
// the window's save does, to the host path PATH. Empty lines and lines starting with '#' are
// skipped. FOLDER (a host path) is the save root and, set before the first call, the save folder:
// the window-position file is read there.
//
// Output, UTF-8, one answer a line: "<number> <name>: true|false|done" per call ("<number>:
// refused" when the dispatch refuses it), "save: ok|failed", then "place: X Y W H (stored |
// default)", "lines: N", each line as "<i>: <text>" with the same escapes, and "widest: W".
// Exit status: 0 ran, 1 the calls file could not be read, 2 a bad command line or call line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "debugger/logviewer/lobrin_log_viewer.h"
#include "debugger/logviewer/window_position.h"
#include "debugger/logviewer/tools/logviewer_probe.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/window_interfaces.h"
#include "platform/host_path.h"
#include "vm/hll.h"

namespace {

constexpr int kUsage = debugprobe::kUsage;

const char* const kNames[] = {"Open",    "Close", "IsOpen",       "SetTitle",
                              "AddText", "Clear", "SetSaveFolder"};

// The main system of a run without a game: the callback list, a main window that is there, and
// the save root.
class ProbeMainSystem : public IMainSystem, public ISetCallback, public IWindow, public IDorvPath {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_ISetCallback)) return static_cast<ISetCallback*>(this);
    if (IsEqualInterfaceID(*id, IID_IWindow)) return static_cast<IWindow*>(this);
    if (IsEqualInterfaceID(*id, IID_IDorvPath)) return static_cast<IDorvPath*>(this);
    return nullptr;
  }
  void SetCallback(IInterface* finalizer) override { callbacks.push_back(finalizer); }
  platform::HWND GetHWND() override { return platform::HWND{}; }
  const char* GetGameFolder() override { return ""; }
  const char* GetSecondFolder() override { return ""; }
  const char* GetSaveRoot() override { return saveRoot.c_str(); }

  std::vector<IInterface*> callbacks;
  std::string saveRoot;
};

class ProbeString : public IString {
 public:
  explicit ProbeString(std::string text) : text_(std::move(text)) {}
  const char* GetText() override { return text_.c_str(); }
  void Set(const char* text) override { text_ = text != nullptr ? text : ""; }

 private:
  std::string text_;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// UTF-8 runs become engine text; escapes give their bytes. False on a bad escape.
bool Unescape(const std::string& text, std::string& out) {
  std::string run;
  auto flush = [&] {
    out += common::TextFromUtf8(run);
    run.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      run.push_back(text[i]);
      continue;
    }
    if (++i >= text.size()) return false;
    flush();
    switch (text[i]) {
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case '\\':
        out.push_back('\\');
        break;
      case 'x': {
        const int high = i + 1 < text.size() ? HexDigit(text[i + 1]) : -1;
        const int low = i + 2 < text.size() ? HexDigit(text[i + 2]) : -1;
        if (high < 0 || low < 0) return false;
        out.push_back(char(high * 16 + low));
        i += 2;
        break;
      }
      default:
        return false;
    }
  }
  flush();
  return true;
}

// Engine text as UTF-8, with control bytes, backslashes and bytes that are no GBK character
// escaped so that every byte shows.
std::string Shown(const std::string& engine) {
  std::string out;
  for (size_t i = 0; i < engine.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(engine[i]);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x81 && c <= 0xFE && i + 1 < engine.size() &&
               static_cast<unsigned char>(engine[i + 1]) >= 0x40 &&
               static_cast<unsigned char>(engine[i + 1]) != 0x7F &&
               static_cast<unsigned char>(engine[i + 1]) != 0xFF) {
      const std::string utf8 = common::TextToUtf8(engine.substr(i, 2));
      if (utf8.empty() || utf8 == "?") {
        char buffer[16];
        std::snprintf(buffer, sizeof buffer, "\\x%02X\\x%02X", c,
                      static_cast<unsigned char>(engine[i + 1]));
        out += buffer;
      } else {
        out += utf8;
      }
      ++i;
    } else if (c < 0x20 || c >= 0x7F) {
      char buffer[8];
      std::snprintf(buffer, sizeof buffer, "\\x%02X", c);
      out += buffer;
    } else {
      out.push_back(char(c));
    }
  }
  return out;
}

std::string StripLineEnd(std::string line) {
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool ParseFunction(const std::string& text, int32_t& number) {
  if (text.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || value < INT32_MIN || value > INT32_MAX) return false;
  number = int32_t(value);
  return true;
}

int Usage() {
  std::fputs("usage: playhost-debug-probe logviewer CALLS.txt [FOLDER]\n", stderr);
  return kUsage;
}

// One call line; false for a line that is no call.
bool RunLine(const std::string& line) {
  if (line.rfind("save ", 0) == 0) {
    const std::string path = platform::HostToEnginePath(line.substr(5));
    const bool saved = lobrin::GetLogViewer()->GetLog().SaveAsText(path);
    std::printf("save: %s\n", saved ? "ok" : "failed");
    return true;
  }
  const size_t space = line.find(' ');
  int32_t function = 0;
  if (!ParseFunction(line.substr(0, space), function)) return false;
  std::string text;
  if (space != std::string::npos && !Unescape(line.substr(space + 1), text)) return false;
  ProbeString argument(text);
  uint64_t args[1] = {hll::FromPointer(static_cast<IString*>(&argument))};
  uint64_t result = 0xFFFFFFFFu;
  if (!LobrinLogViewer_Dispatch(function, args, &result)) {
    std::printf("%d: refused\n", function);
    return true;
  }
  const char* name = kNames[function];
  if (result == 0xFFFFFFFFu) {
    std::printf("%d %s: done\n", function, name);
  } else {
    std::printf("%d %s: %s\n", function, name, result != 0 ? "true" : "false");
  }
  return true;
}

int RunLogViewerCommand(int argc, char** argv) {
  if (argc < 1 || argc > 2) return Usage();
  std::ifstream in(argv[0], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "logviewer: cannot read %s\n", argv[0]);
    return 1;
  }
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(StripLineEnd(line));

  ProbeMainSystem main;
  std::string folder;
  if (argc == 2) {
    folder = platform::HostToEnginePath(argv[1]);
    main.saveRoot = folder;
  }
  mainsystem::CreateRegistry();
  mainsystem::RegisterEntry() = &main;
  lobrin::CreateLogViewer(nullptr);
  lobrin::CLobrinLogViewer& viewer = *lobrin::GetLogViewer();
  if (!folder.empty()) viewer.SetSaveFolder(folder);

  int status = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.empty() || line[0] == '#') continue;
    if (!RunLine(line)) {
      std::fprintf(stderr, "logviewer: line %zu is no call: %s\n", i + 1, line.c_str());
      status = kUsage;
      break;
    }
  }
  if (status == 0) {
    common::CRect place;
    const bool stored = lobrin::ReadWindowPosition(viewer.GetSaveFolder(), place);
    if (!stored) place = lobrin::DefaultWindowPlace();
    std::printf("place: %d %d %d %d (%s)\n", place.x, place.y, place.width, place.height,
                stored ? "stored" : "default");
    const lobrin::CLogList& log = viewer.GetLog();
    std::printf("lines: %d\n", log.GetNumofLine());
    for (int32_t i = 0; i < log.GetNumofLine(); ++i) {
      std::printf("%d: %s\n", i, Shown(std::string(log.GetLine(i))).c_str());
    }
    std::printf("widest: %d\n", log.GetWidest());
  }
  // The end of the run, as the host ends one.
  for (IInterface* callback : main.callbacks) callback->Release();
  lobrin::DestroyLogViewer();
  mainsystem::DestroyRegistry();
  return status;
}

const debugprobe::Command kLogViewerCommands[] = {
    {"logviewer", "CALLS.txt [FOLDER]", RunLogViewerCommand},
};

}  // namespace

namespace lobrin {

std::span<const debugprobe::Command> LogViewerProbeCommands() {
  return kLogViewerCommands;
}

}  // namespace lobrin
