// The outside editor: which program, with which argument vector, and its start.
#include "adv/adv_engine_editor.h"

#include <cstdlib>
#include <optional>

#include "data/main_ex_file.h"
#include "foundation/common.h"
#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/filesystem.h"
#include "foundation/interface_registry.h"
#include "foundation/ref.h"
#include "platform/host_path.h"
#include "platform/notice.h"
#include "platform/process.h"
#include "platform/settings_store.h"

namespace advengine {

namespace {

// Splits at runs of spaces and tabs and keeps no empty pieces: "code  -w" gives "code" and "-w".
// Quotes have no special meaning, so a program path that holds a space comes apart here.
std::vector<std::string> SplitAtSpaces(const std::string& text) {
  std::vector<std::string> pieces;
  std::string piece;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      // A moved-from string has an unspecified value, so the clear is what makes the next piece
      // start empty.
      piece.clear();
    } else {
      piece += c;
    }
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

// The search goes on behind the inserted text, so a replacement that itself contains `from` is not
// replaced again and the loop ends. `from` must not be empty.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

// An empty value counts as not set, so the caller goes on to its next source or its default.
std::optional<std::string> Setting(const char* name) {
  std::optional<std::string> value = platform::settings::ReadString(
      platform::settings::Root::CurrentUser, kEditorSettingsKey, name);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::string> Environment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// The main EX data's editor key "Ｅ＿EmEditorPath": an absolute path to an existing executable, or
// nothing.
std::optional<std::string> ProgramOfMainEX(IEXReader* main_ex) {
  const std::string& key = ENGINE_TEXT("Ｅ＿EmEditorPath");
  if (main_ex == nullptr || !main_ex->Exists(key.c_str())) return std::nullopt;
  common::CStringWrapper value;
  main_ex->GetString(key.c_str(), &value);
  const std::string& text = value.str();
  // A text that starts with '/' is already a host path and only changes its encoding; any other
  // text is mapped from the engine's path form.
  const std::string host =
      !text.empty() && text[0] == '/' ? common::TextToUtf8(text) : platform::EngineToHostPath(text);
  if (host.empty() || host[0] != '/' || !platform::IsExecutableFile(host)) return std::nullopt;
  return host;
}

}  // namespace

std::vector<std::string> ChooseEditorCommand(const std::string& host_path, int32_t line,
                                             int32_t column, IEXReader* main_ex) {
  std::vector<std::string> argv;
  // The setting is taken whole as one element, so a program path with spaces works here, while
  // $VISUAL and $EDITOR are split and may carry arguments of their own.
  if (std::optional<std::string> program = Setting(kEditorProgramSetting)) {
    argv.push_back(*program);
  } else if (platform::NoticesGoToSink()) {
    // Headless: nobody would see the developer's own editor.
    return {};
  } else if (std::optional<std::string> visual = Environment("VISUAL")) {
    argv = SplitAtSpaces(*visual);
  } else if (std::optional<std::string> editor = Environment("EDITOR")) {
    argv = SplitAtSpaces(*editor);
  } else if (std::optional<std::string> from_data = ProgramOfMainEX(main_ex)) {
    argv.push_back(*from_data);
  }
  // Also reached with a variable of blanks only: it is set, so its branch is taken, but it splits
  // into nothing and no later source is tried.
  if (argv.empty()) return {};

  const std::string form = Setting(kEditorArgumentsSetting).value_or(kDefaultEditorArguments);
  for (std::string piece : SplitAtSpaces(form)) {
    ReplaceAll(piece, "{line}", std::to_string(line));
    ReplaceAll(piece, "{column}", std::to_string(column));
    // The path comes last, so a "{line}" or "{column}" that is part of a file name is left as it
    // is.
    ReplaceAll(piece, "{path}", host_path);
    argv.push_back(std::move(piece));
  }
  return argv;
}

int32_t StartOutsideEditor(const std::string& engine_path, int32_t line, int32_t column) {
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return -1;
  // Only a game with its main EX data opens the editor.
  auto main_ex = common::Ref<IEXReader>::Adopt(
      static_cast<IEXReader*>(main->QueryInterface(&IID_IMainEXFile)));
  if (!main_ex) return -1;
  filesystem::CFilePath full;
  full.SetBaseFolder();
  full.AddSeparator();
  full.Append(engine_path);
  const std::string host_path = platform::ResolveHostPath(full.GetPath());
  const std::vector<std::string> argv = ChooseEditorCommand(host_path, line, column, main_ex.get());
  if (argv.empty()) return -1;
  std::string logged = "ADVEngine: editor:";
  // The brackets show in the log where each argument begins and ends, which spaces alone would
  // not.
  for (const std::string& piece : argv) logged += " [" + piece + "]";
  DebugOutputLine(common::TextFromUtf8(logged));
  return platform::StartProcess(argv);
}

}  // namespace advengine
