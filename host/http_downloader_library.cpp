// The HTTPDownloader library: the downloader object, its worker and the dispatch.
#include "host/http_downloader_library.h"

#include <cctype>
#include <memory>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/usernotice.h"
#include "platform/codepage.h"
#include "platform/http_client.h"
#include "vm/hll.h"

namespace httpdownloader_functions {

namespace t = hll::type;

// The functions of HTTPDownloader, one row each: number, name, result type, parameter types.
#define HTTPDOWNLOADER_FUNCTIONS(F)                 \
  F(0, StartGet, t::kBool, t::kString)              \
  F(1, StartPost, t::kBool, t::kString, t::kString) \
  F(2, IsDownloading, t::kBool)                     \
  F(3, Stop, t::kVoid)                              \
  F(4, GetDataSize, t::kInt)                        \
  F(5, GetData, t::kBool, t::kRefString)            \
  F(6, ConvertFromUTF8, t::kBool, t::kRefString)    \
  F(7, ConvertToUTF8, t::kBool, t::kRefString)      \
  F(8, EncodeLetters, t::kBool, t::kRefString)      \
  F(9, DecodeLetters, t::kBool, t::kRefString)

enum Number : int32_t { HTTPDOWNLOADER_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {HTTPDOWNLOADER_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef HTTPDOWNLOADER_FUNCTIONS

}  // namespace httpdownloader_functions

namespace httpdownloader {
namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  // The cast matters because tolower is undefined for negative values, which a plain char above
  // 0x7F may have.
  for (char& c : lower) c = char(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

// Since '@' is not accepted, a URL with a user part such as "user@host" is refused.
bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_';
}

// "1" to "65535" without signs or spaces.
bool ParsePort(std::string_view text, int* port) {
  // At most five digits keeps the value at 99999 or below, so the multiplication cannot overflow
  // before the range check. Leading zeros pass: "00080" gives 80.
  if (text.empty() || text.size() > 5) return false;
  int value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  if (value < 1 || value > 65535) return false;
  *port = value;
  return true;
}

// Bytes outside printable ASCII and the space are escaped; control bytes are refused.
bool EscapePath(std::string_view path, std::string* out) {
  static const char kHex[] = "0123456789ABCDEF";
  for (char ch : path) {
    const auto b = static_cast<unsigned char>(ch);
    // A carriage return or line feed let through here would end up inside the request URL.
    if (b < 0x20 || b == 0x7F) return false;
    // A '%' is copied as it stands, so a path the script has already escaped is not escaped twice.
    // Bytes from 0x80 up are escaped one by one without any change of encoding: 0xE3 becomes
    // "%E3".
    if (b == ' ' || b >= 0x80) {
      out->push_back('%');
      out->push_back(kHex[b >> 4]);
      out->push_back(kHex[b & 15]);
    } else {
      out->push_back(ch);
    }
  }
  return true;
}

// The length of the valid UTF-8 sequence at the start of `text`, or 0.
size_t Utf8SequenceLength(std::string_view text) {
  // Reads the first byte unchecked, so the caller must pass a text that is not empty.
  const auto lead = static_cast<unsigned char>(text[0]);
  size_t length = 0;
  uint32_t min = 0;
  if (lead < 0x80) return 1;
  // The leads 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII;
  // leads above 0xF4 would exceed 0x10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, min = 0x10000;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  // The shift leaves just the payload bits of the lead: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4.
  // For E3 81 82 the code starts at 3, becomes 0xC1 and ends as 0x3042.
  uint32_t code = lead & (0x7F >> length);
  for (size_t i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if ((b & 0xC0) != 0x80) return 0;
    code = (code << 6) | (b & 0x3F);
  }
  // The minimum rejects overlong forms, for example E0 80 80, which decodes to 0. Surrogates and
  // codes past the Unicode range are refused too.
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

std::unique_ptr<CApp>& Instance() {
  static std::unique_ptr<CApp> app;
  return app;
}

}  // namespace

bool ParseUrl(std::string_view text, Url* url) {
  Url parsed;
  std::string_view rest = text;
  const size_t scheme_end = rest.find("://");
  const size_t first_stop = rest.find_first_of("/?#");
  if (scheme_end != std::string_view::npos && scheme_end < first_stop) {
    const std::string scheme = Lower(rest.substr(0, scheme_end));
    if (scheme == "https") {
      parsed.secure = true;
      parsed.port = 443;
    } else if (scheme != "http") {
      return false;
    }
    rest.remove_prefix(scheme_end + 3);
  }
  const size_t host_end = rest.find_first_of("/?#");
  // With no path host_end is npos, and substr then takes the whole rest as the host.
  parsed.host = std::string(rest.substr(0, host_end));
  if (host_end != std::string_view::npos) {
    // A query or fragment straight after the host belongs to the (otherwise empty) path.
    const size_t path_start = rest[host_end] == '/' ? host_end + 1 : host_end;
    parsed.path = std::string(rest.substr(path_start));
  }
  std::string_view authority = parsed.host;
  std::string_view port_text;
  bool has_port = false;
  // An address in brackets contains colons of its own, so the port is looked for only after the
  // ']'. The name keeps its brackets because the full URL needs them.
  if (!authority.empty() && authority[0] == '[') {
    const size_t close = authority.find(']');
    if (close == std::string_view::npos) return false;
    parsed.name = std::string(authority.substr(0, close + 1));
    for (char c : authority.substr(1, close - 1)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    if (close + 1 < authority.size()) {
      if (authority[close + 1] != ':') return false;
      port_text = authority.substr(close + 2);
      has_port = true;
    }
  } else {
    const size_t colon = authority.find(':');
    parsed.name = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      has_port = true;
    }
    for (char c : parsed.name) {
      if (!IsNameChar(c)) return false;
    }
  }
  // The bracket branch checks just the characters between the brackets, so an empty "[]" passes it
  // and has to be caught here.
  if (parsed.name.empty() || parsed.name == "[]") return false;
  // "host:" keeps the scheme's port.
  if (has_port && !port_text.empty() && !ParsePort(port_text, &parsed.port)) return false;
  std::string escaped;
  if (!EscapePath(parsed.path, &escaped)) return false;
  parsed.full = std::string(parsed.secure ? "https://" : "http://") + parsed.name + ":" +
                std::to_string(parsed.port) + "/" + escaped;
  *url = std::move(parsed);
  return true;
}

std::string EncodeLetters(std::string_view text) {
  std::string letters;
  letters.reserve(text.size() * 2);
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    // The quotient is at most 255 / 26 = 9, so the first letter lies in 'A' to 'J'. Byte 200 gives
    // 7 and 18, which is "HS".
    letters.push_back(char('A' + b / 26));
    letters.push_back(char('A' + b % 26));
  }
  return letters;
}

bool DecodeLetters(std::string_view letters, std::string* bytes) {
  if (letters.size() % 2 != 0) return false;
  std::string decoded;
  decoded.reserve(letters.size() / 2);
  for (size_t i = 0; i < letters.size(); i += 2) {
    const int high = static_cast<unsigned char>(letters[i]) - 'A';
    const int low = static_cast<unsigned char>(letters[i + 1]) - 'A';
    // Reverses EncodeLetters: "HS" gives 7 * 26 + 18 = 200. The uint8_t cast keeps the low eight
    // bits, so a pair outside the encoder's range still yields one byte.
    decoded.push_back(char(uint8_t(high * 26 + low)));
  }
  *bytes = std::move(decoded);
  return true;
}

// Works one character at a time, so a bad byte or a character the code page lacks costs one space
// and leaves its neighbours intact.
bool ConvertFromUtf8(std::string_view utf8, std::string* out) {
  std::string converted;
  while (!utf8.empty()) {
    const size_t length = Utf8SequenceLength(utf8);
    if (length == 0) {
      converted.push_back(' ');  // an invalid byte reads as U+FFFD, which the code page lacks
      // Skipping a single byte lets decoding pick up again at the next valid lead: E3 41 becomes a
      // space followed by 'A'.
      utf8.remove_prefix(1);
      continue;
    }
    const std::string_view sequence = utf8.substr(0, length);
    const std::string bytes = platform::FromUtf8(sequence);
    // A lone "?" from FromUtf8 is taken as its substitute for an unmappable character, unless the
    // source really was a question mark.
    converted += (bytes == "?" && sequence != "?") ? std::string(" ") : bytes;
    utf8.remove_prefix(length);
  }
  if (converted.empty()) return false;
  *out = std::move(converted);
  return true;
}

bool ConvertToUtf8(std::string_view text, std::string* out) {
  std::string converted = platform::ToUtf8(text);
  if (converted.empty()) return false;
  *out = std::move(converted);
  return true;
}

CApp::~CApp() {
  // The worker uses this object through a raw pointer, so it must be joined before the members are
  // destroyed.
  Stop();
}

bool CApp::StartGet(std::string_view url) {
  return Start(url, {}, "GET");
}

bool CApp::StartPost(std::string_view url, std::string_view body) {
  return Start(url, body, "POST");
}

bool CApp::Start(std::string_view url, std::string_view body, const char* method) {
  // The worker reads url_, body_ and method_ without a lock. They may be changed only while no
  // worker exists, so the previous request is ended first, which can block until it stops.
  Stop();
  {
    std::lock_guard<std::mutex> lock(dataLock_);
    data_.clear();
  }
  // The old data and result are cleared before the URL is checked, so after a refused URL GetData
  // fails instead of returning the previous response.
  succeeded_ = false;
  // A URL with another scheme, a malformed host or port, or control bytes starts nothing.
  if (!ParseUrl(url, &url_)) return false;
  // The view may point to a temporary text of the dispatch, while the worker needs the body for as
  // long as it runs.
  body_ = std::string(body);
  method_ = method;
  // The event has to exist before the thread starts, because Run polls it during the transfer.
  if (!stop_.Create()) return usernotice::ShowError(ENGINE_TEXT("イベントの作成に失敗しました"));
  if (!thread_.Start(&CApp::ThreadMain, this)) {
    // Stop returns at once when there is no thread, so the event must be closed here.
    stop_.Close();
    return usernotice::ShowError(ENGINE_TEXT("スレッドの作成に失敗しました"));
  }
  return true;
}

bool CApp::IsDownloading() {
  // A wait of zero only polls, so the script can call this often without blocking.
  if (thread_.Exists() && !thread_.WaitEnd(0)) return true;
  Stop();
  return false;
}

void CApp::Stop() {
  // Makes repeated calls harmless; the event is open only while there is a thread to join.
  if (!thread_.Exists()) return;
  if (!thread_.WaitEnd(0)) stop_.Set();
  // The join must come before the event is reset and closed, because the worker may still be
  // polling it. The wait lasts until the transfer notices the request to cancel.
  thread_.Join();
  stop_.Reset();
  stop_.Close();
}

// Can be called during a transfer, when the size grows with each piece. After a failed or
// cancelled request it still counts the bytes that arrived, though GetData refuses them.
int32_t CApp::GetDataSize() {
  std::lock_guard<std::mutex> lock(dataLock_);
  return int32_t(data_.size());
}

bool CApp::GetData(std::string* text) {
  if (thread_.Exists() && !thread_.WaitEnd(0)) return false;
  // Joining the finished worker first makes its write to succeeded_ visible here. The data stays
  // until the next start, so the text can be fetched more than once.
  Stop();
  if (!succeeded_) return false;
  std::lock_guard<std::mutex> lock(dataLock_);
  // Up to the first NUL byte, as a zero-terminated text.
  *text = std::string(reinterpret_cast<const char*>(data_.data()), data_.size()).c_str();
  return true;
}

// Thread entry point: the parameter is the `this` pointer that Start passed in.
uint32_t CApp::ThreadMain(void* param) {
  static_cast<CApp*>(param)->Run();
  return 0;
}

// Runs on the worker thread. It copies the request fields, blocks in HttpFetch while the body goes
// through ReceivePiece, and sets the result last, just before the thread ends.
void CApp::Run() {
  platform::HttpRequest request;
  request.url = url_.full;
  request.method = method_;
  request.body = body_;
  request.agent = "Downloader";
  request.referrer = url_.host;
  request.max_body = maxBody_;
  // Always a fresh copy, never one from a cache on the way.
  request.extra_headers = {"Cache-Control: no-cache", "Pragma: no-cache", "Expect:"};
  if (method_ == "POST") {
    request.extra_headers.push_back("Content-Type: application/x-www-form-urlencoded");
  }
  bool stopped = false;
  const platform::HttpOutcome outcome = platform::HttpFetch(
      request,
      [this](const char* bytes, size_t size) {
        ReceivePiece(bytes, size);
        return true;
      },
      [this, &stopped] {
        // Once the event has been seen, the local flag keeps the answer true for later polls
        // without asking the event again.
        if (!stopped && stop_.Wait(0)) stopped = true;
        return stopped;
      });
  FinishResponse(outcome.completed, outcome.cancelled, outcome.status);
}

void CApp::ReceivePiece(const char* bytes, size_t size) {
  std::lock_guard<std::mutex> lock(dataLock_);
  data_.insert(data_.end(), bytes, bytes + size);
}

void CApp::FinishResponse(bool completed, bool cancelled, long status) {
  // Completing the transfer is not enough: a fully received 404 page counts as a failure.
  succeeded_ = completed && !cancelled && status >= 200 && status <= 299;
}

void CreateHTTPDownloader() {
  // Destroying the old object first cancels and joins its worker, so two downloaders never run
  // side by side.
  Instance().reset();
  Instance() = std::make_unique<CApp>();
}

void DestroyHTTPDownloader() {
  Instance().reset();
}

CApp* GetHTTPDownloader() {
  return Instance().get();
}

}  // namespace httpdownloader

namespace {

// A null string object and a null character pointer both read as an empty text. The returned copy
// lives until the end of the calling expression, and Start copies what it keeps.
std::string TextOf(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

// Runs `convert` on the text of slot 0 and writes its result back when it succeeds.
template <class Convert>
bool ConvertInPlace(const uint64_t* args, Convert convert) {
  IString* text = hll::String(args, 0);
  if (text == nullptr) return false;
  const char* chars = text->GetText();
  const std::string before = chars != nullptr ? chars : "";
  std::string after = before;  // an empty text stays as it is
  // On failure the script's text is not written, so it keeps its old value.
  if (!convert(before, &after)) return false;
  // Set receives a zero-terminated text, so a NUL byte in the result, as DecodeLetters can produce
  // from "AA", cuts it there.
  text->Set(after.c_str());
  return true;
}

}  // namespace

bool HTTPDownloader_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace httpdownloader_functions;
  // The number must be checked before it is cast to the enum for the switch.
  if (!hll::IsFunction(kTable, function)) return false;
  httpdownloader::CApp* app = httpdownloader::GetHTTPDownloader();
  switch (Number(function)) {
    case kStartGet:
      hll::SetBool(result, app != nullptr && app->StartGet(TextOf(args, 0)));
      break;
    case kStartPost:
      hll::SetBool(result, app != nullptr && app->StartPost(TextOf(args, 0), TextOf(args, 1)));
      break;
    case kIsDownloading:
      hll::SetBool(result, app != nullptr && app->IsDownloading());
      break;
    case kStop:
      if (app != nullptr) app->Stop();
      break;
    case kGetDataSize:
      hll::SetInt(result, app != nullptr ? app->GetDataSize() : 0);
      break;
    case kGetData: {
      IString* out = hll::String(args, 0);
      std::string data;
      const bool ok = app != nullptr && out != nullptr && app->GetData(&data);
      if (ok) out->Set(data.c_str());
      hll::SetBool(result, ok);
      break;
    }
    case kConvertFromUTF8:
      hll::SetBool(result, ConvertInPlace(args, [](const std::string& in, std::string* out) {
                     // The converter reports an empty result as failure, so an empty input is
                     // accepted before reaching it; the output already equals the input.
                     return in.empty() || httpdownloader::ConvertFromUtf8(in, out);
                   }));
      break;
    case kConvertToUTF8:
      hll::SetBool(result, ConvertInPlace(args, [](const std::string& in, std::string* out) {
                     return in.empty() || httpdownloader::ConvertToUtf8(in, out);
                   }));
      break;
    case kEncodeLetters:
      hll::SetBool(result, ConvertInPlace(args, [](const std::string& in, std::string* out) {
                     *out = httpdownloader::EncodeLetters(in);
                     return true;
                   }));
      break;
    case kDecodeLetters:
      hll::SetBool(result, ConvertInPlace(args, [](const std::string& in, std::string* out) {
                     return httpdownloader::DecodeLetters(in, out);
                   }));
      break;
  }
  return true;
}

namespace tarn {

bool RegisterHTTPDownloaderLibrary() {
  return hllbinder::RegisterBuiltinDispatch("HTTPDownloader", HTTPDownloader_Dispatch,
                                            httpdownloader_functions::kTable);
}

}  // namespace tarn
