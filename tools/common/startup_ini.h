// The start ini ("VarelStart.ini") as the helper programs read it: the same statements as the
// engine's reader, a record of every key with its default, and an interface of its own slot order.
//
// The engine has a reader of the same class and interface names (foundation/startup_ini.h) with
// other operations in another order. These three live in an inline namespace: the names stay
// `ITarnIni`, `ITarnIni2` and `startup::CIniFile`, the two readers link into one program without a
// clash, and a file that sees both cannot name either without the compiler refusing the ambiguity,
// so no program takes one reader for the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

inline namespace helper_ini {

// Questions about the start ini, in this slot order. Texts point into the record and live as long
// as it does.
class ITarnIni {
 public:
  virtual int32_t GetIniFileVersion() = 0;
  virtual int32_t GetViewWidth() = 0;
  virtual int32_t GetViewHeight() = 0;
  virtual const char* GetGameName() = 0;
  virtual const char* GetRegName() = 0;
  virtual const char* GetCodeName() = 0;
  virtual const char* GetMainVM() = 0;
  virtual const char* GetDLLFolder() = 0;
  // Null when the index is negative or not below the number of entries.
  virtual const char* GetLoadDLL(int32_t index) = 0;
  virtual const char* GetSaveFolder() = 0;
  virtual ~ITarnIni() = default;
};

class ITarnIni2 : public ITarnIni {};

namespace startup {

// One entry of the volume list: a sound group's name and its rate (-1: none given).
struct CVolumeInfo {
  std::string name;
  int32_t value = -1;
};

class CIniFile : public ITarnIni2 {
 public:
  // A token is at most this long; a longer one is a token error.
  static constexpr size_t kMaxTokenBytes = 16383;
  // Includes nest at most this deep below the first file; deeper, or a file that is already being
  // read, fails the including statement.
  static constexpr int kMaxIncludeDepth = 16;
  // A volume-list index above this is ignored like a negative one (growing the list to a huge
  // index would only exhaust memory).
  static constexpr int32_t kMaxVolumeIndex = 0xFFFF;

  // Reads the file (a helper path, code page 932) into the record; values accumulate over calls.
  // Shows the message and returns false on failure; values stored before it stay.
  bool Load(const std::string& path);

  int32_t GetIniFileVersion() override { return iniFileVersion; }
  int32_t GetViewWidth() override { return viewWidth; }
  int32_t GetViewHeight() override { return viewHeight; }
  const char* GetGameName() override { return gameName.c_str(); }
  const char* GetRegName() override { return regName.c_str(); }
  const char* GetCodeName() override { return codeName.c_str(); }
  const char* GetMainVM() override { return mainVM.c_str(); }
  const char* GetDLLFolder() override { return dllFolder.c_str(); }
  const char* GetLoadDLL(int32_t index) override;
  const char* GetSaveFolder() override { return saveFolder.c_str(); }

  int32_t iniFileVersion = 1;
  int32_t viewWidth = 800;
  int32_t viewHeight = 600;
  std::string gameName;
  std::string regName;
  std::string codeName = "code.plb";
  std::string bootName = "TarnMutex";
  std::string mainVM = "BrelVM";  // the key is read, never stored
  std::string dllFolder = "DLL";
  std::vector<std::string> loadDLL;
  std::vector<CVolumeInfo> volumeValancer;
  std::string saveFolder = "SaveData";
  bool useJoypad = false;
  int32_t defaultVolumeRate = 100;

 private:
  class CTokenReader;

  bool Parse(CTokenReader& tokens, const std::string& path);
  bool ReadLoadDLL(CTokenReader& tokens, const std::string& path);
  bool ReadVolumeValancer(CTokenReader& tokens);
  // A nested read of an include item; false when it fails or is refused.
  bool LoadInclude(const std::string& path);

  std::vector<std::string> reading_;  // host paths of the files being read, outermost first
};

}  // namespace startup

}  // namespace helper_ini
