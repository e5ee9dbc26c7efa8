// Per-user and per-process folders, as host paths in UTF-8 without a trailing '/'.
#pragma once

#include <string>

namespace platform {

std::string CurrentFolder();     // getcwd
std::string ExecutablePath();    // the running program (/proc/self/exe)
std::string HomeFolder();        // $HOME, else the password entry
std::string DocumentsFolder();   // XDG_DOCUMENTS_DIR from user-dirs.dirs, else ~/Documents
std::string AppDataFolder();     // $XDG_DATA_HOME, else ~/.local/share
std::string ConfigFolder();      // $XDG_CONFIG_HOME, else ~/.config
std::string RuntimeFolder();     // $XDG_RUNTIME_DIR, else a private /tmp/playhost-<uid> (mode 0700)

}  // namespace platform
