// The start-up ini ("VarelStart.ini" beside the program): the game's name, script file, mutex
// name, DLL folder and start-up DLLs, save folder and a few options. It is not a profile file but
// a list of statements (key = value) read by a small tokenizer over 8-bit double-byte text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/format_constants.h"
#include "foundation/interface.h"

// Read-only questions about the start ini. Every text is borrowed from the ini object and lives
// as long as it does.
class ITarnIni {
 public:
  virtual int32_t GetIniFileVersion() = 0;
  virtual const char* GetGameName() = 0;
  virtual const char* GetRegName() = 0;
  virtual const char* GetCodeName() = 0;
  virtual const char* GetDLLFolder() = 0;
  // Null when the index is negative or not below the number of entries.
  virtual const char* GetLoadDLL(int32_t index) = 0;
  virtual const char* GetSaveFolder() = 0;
  virtual ~ITarnIni() = default;
};

// Adds nothing; the main system answers both IDs with the same object.
class ITarnIni2 : public ITarnIni {};

constexpr InterfaceID IID_ITarnIni = MakeInterfaceID("E9249BF2-BEB1-4881-9AF4-ACCC143780AE");
constexpr InterfaceID IID_ITarnIni2 = MakeInterfaceID("6219FD92-CC7F-44EA-85ED-C629EA0C15E8");

namespace startup {

// The tokenizer. Blanks (bytes below 0x21 and 0x7F) and comments (";" or "//" to the next line
// feed, stepped double-byte aware) are skipped before each token. A token is a word of letters and
// digits, a number ("-" or a digit, then digits with at most one "."), a quoted text (no escapes;
// double-byte characters copied whole) or one of , = [ ] { }. Anything else is a lexical error.
class CTokenFile {
 public:
  // A token, terminator included, fits in this many bytes; a longer one is a lexical error.
  static constexpr size_t kTokenBufferBytes = 16384;

  // End states.
  static constexpr int32_t kRunning = -1;
  static constexpr int32_t kCleanEnd = 0;
  static constexpr int32_t kLexicalError = 1;

  virtual ~CTokenFile() = default;

  // Reads the whole file; false when it cannot be read. An empty file is valid.
  bool Open(const std::string& path);
  // Takes the bytes directly (as if read from a file).
  void SetData(std::vector<uint8_t> bytes);

  // The next token; false at the end of the data or at a lexical error (the token is then empty
  // and the read position stays at the offending token, so reading again fails the same way).
  bool ReadToken(std::string& out);
  // Reads a token; when it is not `text`, the read position goes back to before it.
  bool Expect(const std::string& text);
  // Reads a token and converts it like sscanf "%d": leading integer part, false when there is none.
  bool ReadInt(int32_t& out);

  int32_t GetEndState() const { return endState_; }

 private:
  // Steps over blanks and comments; false (end state clean) at the end of the data.
  bool SkipBlanks();
  bool LexicalError(size_t start, std::string& out);

  std::vector<uint8_t> data_;
  size_t position_ = 0;
  size_t end_ = 0;
  int32_t endState_ = kRunning;
};

// One entry of the volume list: a sound group's name and its default volume rate (−1: none).
class CVolumeInfo {
 public:
  CVolumeInfo() = default;
  CVolumeInfo(std::string name, int32_t value) : name(std::move(name)), value(value) {}
  virtual ~CVolumeInfo() = default;

  std::string name;
  int32_t value = -1;
};

class CIniFile : public ITarnIni2 {
 public:
  // Includes nest at most this deep below the file that starts loading; a deeper include (an
  // include cycle, usually) fails with the parse-failure notice.
  static constexpr int kMaxIncludeDepth = 16;

  // Parses the file into this object. Values the file does not set keep their current values.
  // Shows the notice and returns false on failure; values set before the failure stay set.
  bool Load(const std::string& path);
  // The same for a file already in memory; `path` names it in notices and is where its includes
  // are looked for.
  bool LoadImage(std::vector<uint8_t> bytes, const std::string& path);

  int32_t GetIniFileVersion() override { return iniFileVersion; }
  const char* GetGameName() override { return gameName.c_str(); }
  const char* GetRegName() override { return regName.c_str(); }
  const char* GetCodeName() override { return codeName.c_str(); }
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
  std::string dllFolder = "DLL";
  std::vector<std::string> loadDll;
  std::vector<CVolumeInfo> volumeInfo;
  std::string saveFolder = "SaveData";
  bool useJoypad = false;
  int32_t defaultVolumeRate = 100;
  // The format constants (the defaults unless the file replaces some), for data made with other
  // tools: "ScriptMessageKey", "FlatScrambleKey" and "ZrcNameMask" = a byte; "ExBodyRotation" =
  // { nine counts 0 to 7 }, "DcfNameRotation" = { eight counts 1 to 7 }, "XxiByteMap" = { 256
  // bytes, each value once }. A value out of range, a list of another length or a byte map that
  // cannot be undone is a malformed statement.
  formatconst::FormatConstants formatConstants;

 private:
  bool ParseNested(CTokenFile& tokens, const std::string& path);
  bool Parse(CTokenFile& tokens, const std::string& path);
  bool ReadLoadDllList(CTokenFile& tokens, const std::string& path);
  bool ReadVolumeValancer(CTokenFile& tokens);
  // One of the format-constant statements (the key read); false when it is malformed.
  bool ReadFormatConstant(CTokenFile& tokens, const std::string& key);

  int includeDepth_ = 0;
};

}  // namespace startup
