// The InstallInfo script library: whether the game's installation key exists in the machine-wide
// settings, and which kind of registration name the start ini carries.
#pragma once

#include <cstdint>

// Functions 0 and 1 return true; any other number returns false and touches nothing.
//   0 ExistsInstallKey(name) -> bool: the key "SOFTWARE\TolvaneGames\<name>" exists. The name is
//     one key: an empty name, or one holding a separator or a control character, never matches.
//   1 GetRegNameKind() -> int: 0 without the start ini, 2 when the registration name's part after
//     its last '\' begins with "DL", else 1.
bool InstallInfo_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace tarn {

// Installs InstallInfo_Dispatch as the built-in library "InstallInfo".
bool RegisterInstallInfoLibrary();

}  // namespace tarn
