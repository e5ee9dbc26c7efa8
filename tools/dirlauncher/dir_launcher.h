// DirLauncher: opens the game's save folder in the desktop's file manager, creating it first when
// it is missing. One pass, no window; the only messages are the start-ini reader's.
#pragma once

#include <string>

namespace dirlauncher {

// Exit codes.
constexpr int kExitOpened = 0;
constexpr int kExitNoStartIni = -1;  // the reader has shown its message
// The folder could not be made or reached as a plain folder, its name was refused, or the opener
// could not start. Nothing is shown.
constexpr int kExitNotOpened = 1;

// Creates a folder and every missing folder above it, the highest first (helper path). A path of
// the form "X:\" counts as made.
bool CreateFolderLevels(const std::string& path);

// The whole program; returns its exit code.
int Run();

}  // namespace dirlauncher
