// The outside editor that a scenario is opened in at a line and column. It is a program named by
// the user, never by game data alone: the settings store's value first, then $VISUAL, then
// $EDITOR, and only when none of these is set the main EX data's key, when it names an absolute
// path to an existing executable. While notices go to the sink (headless runs, tests) only the
// program of the setting starts. The arguments are a setting too, each piece one element of the
// argument vector, so a path reaches the editor as one argument whatever it holds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class IEXReader;

namespace advengine {

// Where the settings live: key, program name and argument form.
inline constexpr const char kEditorSettingsKey[] = "Software\\PlayHost\\ADVEngine";
inline constexpr const char kEditorProgramSetting[] = "Editor";
inline constexpr const char kEditorArgumentsSetting[] = "EditorArguments";
// Pieces separated by spaces; {line}, {column} and {path} are replaced inside each piece.
inline constexpr const char kDefaultEditorArguments[] = "/l {line} /cl {column} {path}";

// The argument vector (program first) that opens `host_path` at the position; empty when no
// editor may start. `main_ex` may be null.
std::vector<std::string> ChooseEditorCommand(const std::string& host_path, int32_t line,
                                             int32_t column, IEXReader* main_ex);

// Opens the scenario at `engine_path` (relative to the game folder) in the editor, when the main
// system and its main EX data are there. The process id, or -1 when nothing started.
int32_t StartOutsideEditor(const std::string& engine_path, int32_t line, int32_t column);

}  // namespace advengine
