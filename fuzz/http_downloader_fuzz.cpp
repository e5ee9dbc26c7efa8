// Feeds arbitrary text to the HTTP downloader's URL parser and arbitrary responses to its
// response handling, without a network. The first byte picks the path.
//
// URL: a URL that parses gives an absolute http or https URL with a port in 1 to 65535 and no
// byte a request line cannot carry, and that URL parses again to itself.
// Response: byte 1 and 2 the status, byte 3 whether the transfer completed (bit 0) or was
// cancelled (bit 1), the rest the body, handed over in pieces of up to 4096 bytes. The data is
// given only for a completed 2xx response, as the body up to its first NUL; it converts to and
// from UTF-8 and through the letter encoding without faults, the letters decoding back to it.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_support.h"
#include "host/http_downloader_library.h"

namespace {

void CheckUrl(std::string_view text) {
  httpdownloader::Url url;
  if (!httpdownloader::ParseUrl(text, &url)) return;
  const std::string scheme = url.secure ? "https://" : "http://";
  if (url.full.rfind(scheme, 0) != 0 || url.port < 1 || url.port > 65535) __builtin_trap();
  for (char c : url.full) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) __builtin_trap();
  }
  httpdownloader::Url again;
  if (!httpdownloader::ParseUrl(url.full, &again) || again.full != url.full ||
      again.port != url.port || again.secure != url.secure || again.name != url.name) {
    __builtin_trap();
  }
}

void CheckResponse(const uint8_t* data, size_t size) {
  if (size < 3) return;
  const long status = long(data[0]) << 8 | data[1];
  const bool completed = (data[2] & 1) != 0;
  const bool cancelled = (data[2] & 2) != 0;
  const std::string body(reinterpret_cast<const char*>(data + 3), size - 3);
  httpdownloader::CApp app;
  for (size_t at = 0; at < body.size(); at += 4096) {
    const std::string_view piece = std::string_view(body).substr(at, 4096);
    app.ReceivePiece(piece.data(), piece.size());
  }
  app.FinishResponse(completed, cancelled, status);
  if (app.GetDataSize() != int32_t(body.size())) __builtin_trap();
  std::string text = "unchanged";
  const bool given = app.GetData(&text);
  if (given != (completed && !cancelled && status >= 200 && status <= 299)) __builtin_trap();
  if (!given) return;
  if (text != body.c_str()) __builtin_trap();
  std::string converted;
  httpdownloader::ConvertFromUtf8(text, &converted);
  httpdownloader::ConvertToUtf8(text, &converted);
  std::string decoded;
  if (!httpdownloader::DecodeLetters(httpdownloader::EncodeLetters(text), &decoded) ||
      decoded != text) {
    __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  using namespace std::string_view_literals;
  fuzzsupport::InitializeWithTextSeeds({
      "\0http://example.com:8080/a/b?c=d#e"sv,
      "\0HTTPS://[::1]:443/path with space/\xe3\x81\x82"sv,
      "\0host?query"sv,
      "\1\0\xc8\1{\"result\": \"\xe6\x97\xa5\xe6\x9c\xac\"}"sv,
      "\1\1\x94\1Not Found"sv,
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto input = fuzzsupport::SplitFirstByte(data, size);
  if (!input) return 0;
  if (!input->second) {
    CheckUrl(input->Text());
  } else {
    CheckResponse(input->data, input->size);
  }
  return 0;
}
