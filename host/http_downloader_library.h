// The HTTPDownloader script library: one background GET or POST at a time on its own worker
// thread, polled by the script, plus text conversions between UTF-8 and the engine's code page
// and a reversible letter-pair encoding of texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/thread.h"

// Functions 0 to 9 return true; any other number returns false and touches nothing.
//   0 StartGet(url) -> bool          1 StartPost(url, body) -> bool
//   2 IsDownloading() -> bool        3 Stop()
//   4 GetDataSize() -> int           5 GetData(ref text) -> bool
//   6 ConvertFromUTF8(ref text) -> bool   7 ConvertToUTF8(ref text) -> bool
//   8 EncodeLetters(ref text) -> bool     9 DecodeLetters(ref text) -> bool
// Without the downloader object (before component init) functions 0, 1, 2 and 5 give false,
// 4 gives 0 and 3 does nothing.
bool HTTPDownloader_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace httpdownloader {

// A script's URL taken apart: an optional "http://" or "https://" (in any letter case; any
// other scheme is refused), the host with an optional ":port", then an optional path.
struct Url {
  bool secure = false;
  std::string host;  // as written, with the port when one was given (the referrer)
  std::string name;  // the server name alone
  int port = 80;     // 443 for https unless given
  std::string path;  // after the '/' that ends the host ('/' itself not kept)
  std::string full;  // the absolute URL handed to the HTTP client
};
bool ParseUrl(std::string_view text, Url* url);

// Each byte b becomes 'A' + b / 26 then 'A' + b % 26.
std::string EncodeLetters(std::string_view text);
// False for an odd length; the letters themselves are not checked.
bool DecodeLetters(std::string_view letters, std::string* bytes);
// UTF-8 to the engine code page (characters it lacks become a space), and back.
// False, with *out untouched, when the result would be empty.
bool ConvertFromUtf8(std::string_view utf8, std::string* out);
bool ConvertToUtf8(std::string_view text, std::string* out);

class CApp {
 public:
  CApp() = default;
  ~CApp();  // cancels a running request
  CApp(const CApp&) = delete;
  CApp& operator=(const CApp&) = delete;

  bool StartGet(std::string_view url);
  bool StartPost(std::string_view url, std::string_view body);
  // True while the worker runs; once it has ended, cleans up like Stop.
  bool IsDownloading();
  // Cancels a running request and waits for the worker.
  void Stop();
  int32_t GetDataSize();
  // False while the worker runs, and when the last request did not end with a complete 2xx
  // response; otherwise the received bytes (up to the first NUL).
  bool GetData(std::string* text);

  // The largest response body accepted; a larger one fails the request.
  void SetMaxBody(size_t bytes) { maxBody_ = bytes; }

  // What the worker does with a response, in order: each piece of the body as it arrives, then
  // how the transfer ended. Public so that a response can be handed in without a network.
  void ReceivePiece(const char* bytes, size_t size);
  void FinishResponse(bool completed, bool cancelled, long status);

 private:
  bool Start(std::string_view url, std::string_view body, const char* method);
  static uint32_t ThreadMain(void* param);
  void Run();

  thread::CThread thread_;
  thread::CEvent stop_;
  Url url_;
  std::string body_;
  std::string method_;
  std::mutex dataLock_;        // the worker appends while the main thread may read the size
  std::vector<uint8_t> data_;  // guarded by dataLock_
  bool succeeded_ = false;     // written by the worker, read after joining it
  size_t maxBody_ = 64u << 20;
};

// The process-wide object: created at component init (replacing an earlier one), destroyed at
// shutdown. Get returns null while there is none.
void CreateHTTPDownloader();
void DestroyHTTPDownloader();
CApp* GetHTTPDownloader();

}  // namespace httpdownloader

namespace tarn {

// Installs HTTPDownloader_Dispatch as the built-in library "HTTPDownloader".
bool RegisterHTTPDownloaderLibrary();

}  // namespace tarn
