// The start ini's statements: one key, then its form (mostly "=" and a value). Unknown keys are
// reported and skipped one token at a time; a malformed statement ends loading.
#include "foundation/startup_ini.h"

#include <array>
#include <utility>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"

namespace startup {

namespace {

// A volume-list index past this is ignored like a negative one: the list is indexed by sound
// group, and growing it to a huge index would only exhaust memory.
constexpr int32_t kMaxVolumeIndex = 0xFFFF;

bool ShowParseError(const std::string& path) {
  return usernotice::ShowError(FormatToString(ENGINE_TEXT("【 %s 】解析エラー"), path));
}

bool ShowParseFailure(const std::string& path) {
  return usernotice::ShowError(FormatToString(ENGINE_TEXT("【 %s 】の解析に失敗しました"), path));
}

// A statement that could not be completed. When the reason is a lexical error (a stray byte, an
// unterminated quoted text), the data ends there, and that is what the notice says.
bool ShowStatementError(const CTokenFile& tokens, const std::string& path) {
  return tokens.GetEndState() == CTokenFile::kLexicalError ? ShowParseFailure(path)
                                                           : ShowParseError(path);
}

// "= token" into a text field.
bool ReadTextValue(CTokenFile& tokens, std::string& out) {
  // ReadToken empties its argument when it fails, so reading into a local keeps the field's
  // earlier value after a malformed statement.
  std::string value;
  if (!tokens.Expect("=") || !tokens.ReadToken(value)) return false;
  out = std::move(value);
  return true;
}

// "= integer" into a number field.
bool ReadIntValue(CTokenFile& tokens, int32_t& out) {
  int32_t value = 0;
  if (!tokens.Expect("=") || !tokens.ReadInt(value)) return false;
  out = value;
  return true;
}

// "= { v, v, ... }" of exactly `count` integers, each from low to high.
bool ReadIntList(CTokenFile& tokens, size_t count, int32_t low, int32_t high,
                 std::vector<int32_t>& out) {
  if (!tokens.Expect("=") || !tokens.Expect("{")) return false;
  out.clear();
  for (;;) {
    int32_t value = 0;
    // The count is tested before the push, so with a count of 9 a tenth value fails as soon as it
    // is read. An empty list or a comma before the closing brace fails too, because "}" does not
    // read as an integer.
    if (!tokens.ReadInt(value) || value < low || value > high || out.size() == count) return false;
    out.push_back(value);
    if (tokens.Expect("}")) break;
    if (!tokens.Expect(",")) return false;
  }
  return out.size() == count;
}

// Keep this in step with ReadFormatConstant: a key listed here without a branch there would be
// parsed as XxiByteMap, which is the fall-through case.
bool IsFormatConstantKey(const std::string& key) {
  return key == "ScriptMessageKey" || key == "FlatScrambleKey" || key == "ZrcNameMask" ||
         key == "ExBodyRotation" || key == "DcfNameRotation" || key == "XxiByteMap";
}

}  // namespace

bool CIniFile::ReadFormatConstant(CTokenFile& tokens, const std::string& key) {
  formatconst::FormatConstants& c = formatConstants;
  if (key == "ScriptMessageKey" || key == "FlatScrambleKey" || key == "ZrcNameMask") {
    int32_t value = 0;
    // The range is checked on the full integer, since the cast below would turn 256 into 0.
    if (!ReadIntValue(tokens, value) || value < 0 || value > 255) return false;
    uint8_t& field = key == "ScriptMessageKey" ? c.scriptMessageKey
                     : key == "FlatScrambleKey" ? c.flatScrambleKey
                                                : c.zrcNameMask;
    field = uint8_t(value);
    return true;
  }
  std::vector<int32_t> values;
  if (key == "ExBodyRotation") {
    // The list is collected in full before anything is copied, so a malformed one leaves the
    // earlier constants whole.
    if (!ReadIntList(tokens, c.exBodyRotation.size(), 0, 7, values)) return false;
    for (size_t i = 0; i < values.size(); ++i) c.exBodyRotation[i] = uint8_t(values[i]);
    return true;
  }
  if (key == "DcfNameRotation") {
    if (!ReadIntList(tokens, c.dcfNameRotation.size(), 1, 7, values)) return false;
    for (size_t i = 0; i < values.size(); ++i) c.dcfNameRotation[i] = uint8_t(values[i]);
    return true;
  }
  // XxiByteMap.
  if (!ReadIntList(tokens, c.xxiByteMap.size(), 0, 255, values)) return false;
  std::array<uint8_t, 256> map{};
  for (size_t i = 0; i < values.size(); ++i) map[i] = uint8_t(values[i]);
  // The map is tested as a local copy, and one that repeats a value is refused before it can
  // replace the current map.
  if (!formatconst::IsByteMapInvertible(map)) return false;
  c.xxiByteMap = map;
  return true;
}

const char* CIniFile::GetLoadDLL(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= loadDll.size()) return nullptr;
  return loadDll[static_cast<size_t>(index)].c_str();
}

bool CIniFile::Load(const std::string& path) {
  // The counter still holds the number of files being parsed around this one: 0 for the top file,
  // 16 for the sixteenth nested include, which still loads. The seventeenth is refused.
  if (includeDepth_ > kMaxIncludeDepth) return ShowParseFailure(path);
  CTokenFile tokens;
  if (!tokens.Open(path)) {
    return usernotice::ShowError(
        FormatToString(ENGINE_TEXT("【 %s 】の読み込みに失敗しました"), path));
  }
  return ParseNested(tokens, path);
}

bool CIniFile::LoadImage(std::vector<uint8_t> bytes, const std::string& path) {
  if (includeDepth_ > kMaxIncludeDepth) return ShowParseFailure(path);
  CTokenFile tokens;
  // Only this file comes from memory; its includes go through Load and are read from disk.
  tokens.SetData(std::move(bytes));
  return ParseNested(tokens, path);
}

bool CIniFile::ParseNested(CTokenFile& tokens, const std::string& path) {
  // The top file is depth 1; each include adds one.
  ++includeDepth_;
  const bool ok = Parse(tokens, path);
  // Runs after a failed parse as well, so the object can load another file with the depth back at
  // its earlier value.
  --includeDepth_;
  return ok;
}

bool CIniFile::Parse(CTokenFile& tokens, const std::string& path) {
  std::string key;
  // Each branch consumes exactly its statement's form, so the next token read here is again a key.
  // A repeated key overwrites the earlier value, while LoadDLL lists add up.
  while (tokens.ReadToken(key)) {
    bool ok = true;
    std::string ignored;
    int32_t ignoredInt = 0;
    if (key == "IniFileVersion") {
      ok = ReadIntValue(tokens, iniFileVersion);
    } else if (key == "ViewWidth") {
      ok = ReadIntValue(tokens, viewWidth);
    } else if (key == "ViewHeight") {
      ok = ReadIntValue(tokens, viewHeight);
    } else if (key == "GameName") {
      ok = ReadTextValue(tokens, gameName);
    } else if (key == "RegName") {
      ok = ReadTextValue(tokens, regName);
    } else if (key == "CodeName") {
      ok = ReadTextValue(tokens, codeName);
    } else if (key == "BootName") {
      ok = ReadTextValue(tokens, bootName);
    } else if (key == "DLL") {
      ok = ReadTextValue(tokens, dllFolder);
    } else if (key == "MainVM" || key == "UseCD" || key == "MsgSkipName" ||
               key == "ShowSoundSettingMenu") {
      // The value is read and dropped so that "=" and the value are not taken for unknown keys.
      ok = ReadTextValue(tokens, ignored);
    } else if (key == "LoadDLL") {
      if (!tokens.Expect("=") || !tokens.Expect("{")) return ShowStatementError(tokens, path);
      // The list shows its own notices (a failed include shows the included file's).
      if (!ReadLoadDllList(tokens, path)) return false;
    } else if (key == "VolumeValancer") {
      ok = ReadVolumeValancer(tokens);
    } else if (key == "SaveFolder") {
      ok = ReadTextValue(tokens, saveFolder);
    } else if (key == "UseJoypad") {
      ok = ReadTextValue(tokens, ignored);
      // Only the exact text "true" turns the option on; "TRUE" or "1" turns it off without an
      // error.
      if (ok) useJoypad = ignored == "true";
    } else if (key == "MainSurfaceBpp") {
      // The number is not kept, yet a value that is not a number still makes the statement
      // malformed.
      ok = ReadIntValue(tokens, ignoredInt);
    } else if (key == "DefaultVolumeRate") {
      ok = ReadIntValue(tokens, defaultVolumeRate);
    } else if (IsFormatConstantKey(key)) {
      ok = ReadFormatConstant(tokens, key);
    } else {
      // ok stays true, so loading goes on with the next token. An unknown "Foo = 3" therefore
      // shows three notices, for "Foo", "=" and "3".
      usernotice::ShowError(FormatToString(
          ENGINE_TEXT("ＩＮＩファイルに解析不能な記号【 %s 】が見つかりました"), key));
    }
    if (!ok) return ShowStatementError(tokens, path);
  }
  // ReadToken returns false both at the end of the data and at a lexical error; only the end state
  // tells them apart.
  if (tokens.GetEndState() == CTokenFile::kLexicalError) return ShowParseFailure(path);
  return true;
}

bool CIniFile::ReadLoadDllList(CTokenFile& tokens, const std::string& path) {
  while (true) {
    std::string entry;
    // A closing brace is accepted here too, so the list may be empty or end in a comma. A lexical
    // error also returns true, but the read position stays at the bad token, so Parse's next read
    // fails again and its final check shows the notice.
    if (!tokens.ReadToken(entry) || entry == "}") return true;
    const std::string extension = common::GetExtension(entry);
    if (extension == "inc") {
      // An included file is a complete ini parsed into this same object: it may set any key, and
      // its DLL entries land in loadDll at this point of the order. Its name is taken relative to
      // the folder of the including file.
      if (!Load(common::GetFolder(path) + entry)) return false;
    } else if (extension == "inn") {
      const std::string included = common::GetFolder(path) + entry;
      // Unlike "inc", a missing "inn" file is skipped silently, but one that exists and fails to
      // load still ends loading.
      if (filesystem::IsExistFile(included) && !Load(included)) return false;
    } else {
      loadDll.push_back(entry);
    }
    std::string next;
    if (!tokens.ReadToken(next) || next == "}") return true;
    if (next != ",") {
      return usernotice::ShowError(FormatToString(
          ENGINE_TEXT("ＩＮＩファイル【 %s 】\n【 %s 】の後に【 , 】がありません"), path, entry));
    }
  }
}

// Reads the form [index] = name, with an optional ", value" after it.
bool CIniFile::ReadVolumeValancer(CTokenFile& tokens) {
  int32_t index = 0;
  std::string name;
  if (!tokens.Expect("[") || !tokens.ReadInt(index) || !tokens.Expect("]") || !tokens.Expect("=") ||
      !tokens.ReadToken(name)) {
    return false;
  }
  int32_t value = -1;
  // Without a comma, Expect puts the token back, so the next statement's key is not lost and the
  // value stays -1.
  if (tokens.Expect(",") && !tokens.ReadInt(value)) return false;
  // Tested only after the whole statement has been consumed, so an ignored entry leaves no tokens
  // behind to be misread as keys.
  if (index < 0 || index > kMaxVolumeIndex) return true;
  // Growing fills the gap with default entries: index 3 on an empty list also creates 0 to 2, each
  // with an empty name and value -1. A later statement for the same index replaces the entry.
  if (static_cast<size_t>(index) >= volumeInfo.size())
    volumeInfo.resize(static_cast<size_t>(index) + 1);
  volumeInfo[static_cast<size_t>(index)].name = std::move(name);
  volumeInfo[static_cast<size_t>(index)].value = value;
  return true;
}

}  // namespace startup
