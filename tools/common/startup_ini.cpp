// The helpers' start-ini reader: a tokenizer over the whole file in memory and the statement
// loop. Include items are read from the including file's folder by nested loads.
//
// Departures from the plain reading on purpose: an include that names a file already being read,
// or nests deeper than kMaxIncludeDepth, fails its statement instead of recursing without end; an
// include item that is absolute, names a drive or holds ".." is refused the same way; a token
// over kMaxTokenBytes is a token error; a volume index above kMaxVolumeIndex is ignored.
#include "tools/common/startup_ini.h"

#include <algorithm>
#include <climits>

#include "platform/folder_walk.h"
#include "tools/common/helper_text.h"
#include "tools/common/sjis_path.h"

inline namespace helper_ini {
namespace startup {

namespace {

bool IsLetter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(uint8_t c) {
  return c >= '0' && c <= '9';
}
bool IsSymbol(uint8_t c) {
  return c == ',' || c == '=' || c == '[' || c == ']' || c == '{' || c == '}';
}
bool IsBlank(uint8_t c) {
  return c <= 0x20 || c == 0x7F;
}

// C's "%d": leading blanks, a sign, at least one digit; the rest is ignored. A value beyond 32 bits
// is held at the nearest end.
bool ConvertInt(const std::string& text, int32_t& out) {
  size_t pos = 0;
  while (pos < text.size() && (text[pos] == ' ' || (text[pos] >= '\t' && text[pos] <= '\r'))) ++pos;
  bool negative = false;
  if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) negative = text[pos++] == '-';
  if (pos >= text.size() || !IsDigit(uint8_t(text[pos]))) return false;
  int64_t value = 0;
  for (; pos < text.size() && IsDigit(uint8_t(text[pos])); ++pos) {
    value = std::min<int64_t>(value * 10 + (text[pos] - '0'), int64_t(INT32_MAX) + 1);
  }
  if (negative) value = -value;
  out = int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  return true;
}

void ShowReadFailure(const std::string& path) {
  helpers::ShowMessage(helpers::FormatMessageText(
      HELPER_TEXT("【 %s 】の読み込みに失敗しました").c_str(), path.c_str()));
}

bool ShowParseFailure(const std::string& path) {
  helpers::ShowMessage(helpers::FormatMessageText(
      HELPER_TEXT("【 %s 】の解析に失敗しました").c_str(), path.c_str()));
  return false;
}

bool ShowParseError(const std::string& path) {
  helpers::ShowMessage(
      helpers::FormatMessageText(HELPER_TEXT("【 %s 】解析エラー").c_str(), path.c_str()));
  return false;
}

}  // namespace

// Tokens of one file. A token error (a byte that starts no token, a quoted text that never ends,
// a token too long) stops the reader where it happened.
class CIniFile::CTokenReader {
 public:
  enum class Result { Token, End, Error };

  explicit CTokenReader(const std::vector<uint8_t>& data) : data_(data) {}

  Result Next(std::string& out) {
    out.clear();
    if (!SkipBlanks()) return Result::End;
    const size_t start = position_;
    const uint8_t first = data_[position_];
    size_t end = position_ + 1;
    if (IsLetter(first)) {
      while (end < data_.size() && (IsLetter(data_[end]) || IsDigit(data_[end]))) ++end;
    } else if (IsDigit(first) || first == '-') {
      bool point = false;
      while (end < data_.size() && (IsDigit(data_[end]) || (data_[end] == '.' && !point))) {
        point = point || data_[end] == '.';
        ++end;
      }
    } else if (first == '"') {
      while (end < data_.size() && data_[end] != '"')
        end += helpers::IsLeadByte(data_[end]) ? 2 : 1;
      if (end >= data_.size()) return Result::Error;
      if (end - start - 1 > kMaxTokenBytes) return Result::Error;
      out.assign(reinterpret_cast<const char*>(data_.data()) + start + 1, end - start - 1);
      position_ = end + 1;
      return Result::Token;
    } else if (!IsSymbol(first)) {
      return Result::Error;
    }
    if (end - start > kMaxTokenBytes) return Result::Error;
    out.assign(reinterpret_cast<const char*>(data_.data()) + start, end - start);
    position_ = end;
    return Result::Token;
  }

  // Reads one token; when it is not `symbol`, the position goes back to before it.
  bool Expect(const char* symbol) {
    const size_t before = position_;
    std::string token;
    if (Next(token) == Result::Token && token == symbol) return true;
    position_ = before;
    return false;
  }

  bool NextInt(int32_t& out) {
    std::string token;
    return Next(token) == Result::Token && ConvertInt(token, out);
  }

 private:
  // False at the end of the data.
  bool SkipBlanks() {
    while (position_ < data_.size()) {
      const uint8_t c = data_[position_];
      if (IsBlank(c)) {
        ++position_;
        continue;
      }
      const bool comment =
          c == ';' || (c == '/' && position_ + 1 < data_.size() && data_[position_ + 1] == '/');
      if (!comment) return true;
      while (position_ < data_.size() && data_[position_] != '\n')
        position_ += helpers::IsLeadByte(data_[position_]) ? 2 : 1;
    }
    position_ = data_.size();
    return false;
  }

  const std::vector<uint8_t>& data_;
  size_t position_ = 0;
};

const char* CIniFile::GetLoadDLL(int32_t index) {
  if (index < 0 || size_t(index) >= loadDLL.size()) return nullptr;
  return loadDLL[size_t(index)].c_str();
}

bool CIniFile::Load(const std::string& path) {
  const std::string host = helpers::ToHostPath(path);
  std::vector<uint8_t> bytes;
  if (host.empty() || !platform::ReadWholeFile(host, bytes)) {
    ShowReadFailure(path);
    return false;
  }
  reading_.push_back(host);
  CTokenReader tokens(bytes);
  const bool ok = Parse(tokens, path);
  reading_.pop_back();
  return ok;
}

bool CIniFile::LoadInclude(const std::string& path) {
  if (int(reading_.size()) > kMaxIncludeDepth) return false;
  if (std::find(reading_.begin(), reading_.end(), helpers::ToHostPath(path)) != reading_.end())
    return false;
  return Load(path);
}

bool CIniFile::Parse(CTokenReader& tokens, const std::string& path) {
  using Result = CTokenReader::Result;
  std::string key;
  while (true) {
    const Result r = tokens.Next(key);
    if (r == Result::End) return true;
    if (r == Result::Error) return ShowParseFailure(path);

    bool ok = true;
    std::string text;
    int32_t number = 0;
    const auto textValue = [&](std::string* field) {
      if (!tokens.Expect("=") || tokens.Next(text) != Result::Token) return false;
      if (field != nullptr) *field = text;
      return true;
    };
    const auto intValue = [&](int32_t* field) {
      if (!tokens.Expect("=") || !tokens.NextInt(number)) return false;
      if (field != nullptr) *field = number;
      return true;
    };

    if (key == "IniFileVersion") {
      ok = intValue(&iniFileVersion);
    } else if (key == "ViewWidth") {
      ok = intValue(&viewWidth);
    } else if (key == "ViewHeight") {
      ok = intValue(&viewHeight);
    } else if (key == "DefaultVolumeRate") {
      ok = intValue(&defaultVolumeRate);
    } else if (key == "MainSurfaceBpp") {
      ok = intValue(nullptr);
    } else if (key == "GameName") {
      ok = textValue(&gameName);
    } else if (key == "RegName") {
      ok = textValue(&regName);
    } else if (key == "CodeName") {
      ok = textValue(&codeName);
    } else if (key == "BootName") {
      ok = textValue(&bootName);
    } else if (key == "DLL") {
      ok = textValue(&dllFolder);
    } else if (key == "SaveFolder") {
      ok = textValue(&saveFolder);
    } else if (key == "MainVM" || key == "UseCD" || key == "MsgSkipName" ||
               key == "ShowSoundSettingMenu") {
      ok = textValue(nullptr);
    } else if (key == "UseJoypad") {
      ok = textValue(nullptr);
      if (ok) useJoypad = text == "true";
    } else if (key == "VolumeValancer") {
      ok = ReadVolumeValancer(tokens);
    } else if (key == "LoadDLL") {
      if (!tokens.Expect("=") || !tokens.Expect("{")) return ShowParseError(path);
      // The list shows its own messages.
      if (!ReadLoadDLL(tokens, path)) return false;
    } else {
      helpers::ShowMessage(helpers::FormatMessageText(
          HELPER_TEXT("ＩＮＩファイルに解析不能な記号【 %s 】が見つかりました").c_str(),
          key.c_str()));
    }
    if (!ok) return ShowParseError(path);
  }
}

bool CIniFile::ReadLoadDLL(CTokenReader& tokens, const std::string& path) {
  using Result = CTokenReader::Result;
  while (true) {
    std::string item;
    Result r = tokens.Next(item);
    if (r == Result::End) return true;
    if (r == Result::Error) return ShowParseError(path);
    if (item == "}") return true;

    const std::string extension = helpers::ExtensionOf(item);
    if (extension == "inc" || extension == "inn") {
      // Items name files beside the including file, never above or outside it.
      if (!helpers::IsNameInsideFolder(item)) return ShowParseError(path);
      const std::string included = helpers::FolderOf(path) + item;
      const bool wanted =
          extension == "inc" || platform::IsRegularFile(helpers::ToHostPath(included));
      if (wanted && !LoadInclude(included)) return ShowParseError(path);
    } else {
      loadDLL.push_back(item);
    }

    std::string next;
    r = tokens.Next(next);
    if (r == Result::End) return true;
    if (r == Result::Error) return ShowParseError(path);
    if (next == "}") return true;
    if (next != ",") {
      helpers::ShowMessage(helpers::FormatMessageText(
          HELPER_TEXT("ＩＮＩファイル【 %s 】\n【 %s 】の後に【 , 】がありません").c_str(),
          path.c_str(), next.c_str()));
      return false;
    }
  }
}

bool CIniFile::ReadVolumeValancer(CTokenReader& tokens) {
  int32_t index = 0;
  std::string name;
  if (!tokens.Expect("[") || !tokens.NextInt(index) || !tokens.Expect("]") || !tokens.Expect("=") ||
      tokens.Next(name) != CTokenReader::Result::Token) {
    return false;
  }
  int32_t value = -1;
  if (tokens.Expect(",") && !tokens.NextInt(value)) return false;
  if (index < 0 || index > kMaxVolumeIndex) return true;
  if (size_t(index) >= volumeValancer.size()) volumeValancer.resize(size_t(index) + 1);
  volumeValancer[size_t(index)] = CVolumeInfo{std::move(name), value};
  return true;
}

}  // namespace startup
}  // namespace helper_ini
