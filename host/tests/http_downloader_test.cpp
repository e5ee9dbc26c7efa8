// The HTTPDownloader library: URL splitting, the letter-pair encoding and code page conversions,
// and whole requests against a loopback HTTP server (answers, error statuses, redirects, size
// bound, dead and silent connections), also driven from an assembled script.
#include "host/http_downloader_library.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "host/tests/loopback_http_server.h"
#include "tests/support/scoped_env.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"
#include "tests/support/vm_harness.h"

namespace tarn {
namespace {

using brelvm::kTypeBool;
using brelvm::kTypeInt;
using brelvm::kTypeRefString;
using brelvm::kTypeString;
using brelvm::kTypeVoid;
using httpdownloader::CApp;
using Server = testsupport::LoopbackHttpServer;

// A plain text object as the VM hands one to a library.
using Text = common::CStringWrapper;

// Parses the rows one by one. Refused rows cover a foreign scheme, a port outside 1 to 65535 or
// not numeric, user info, a missing or malformed host, and a control character in the path.
TEST(HTTPDownloaderUrl, SplitsSchemeHostPortAndPath) {
  struct Case {
    const char* text;
    bool ok;
    bool secure = false;
    // Keeps the authority as it was written, so an explicit port stays in it ("host:8080") and
    // even a bare colon does ("host:"). The port parsed from it is checked on its own.
    const char* host = "";
    int port = 0;
    const char* path = "";
    const char* full = "";
  };
  const std::vector<Case> cases = {
      {"host/dir/file", true, false, "host", 80, "dir/file", "http://host:80/dir/file"},
      {"http://host", true, false, "host", 80, "", "http://host:80/"},
      {"http://host/", true, false, "host", 80, "", "http://host:80/"},
      {"https://example.org/a/b", true, true, "example.org", 443, "a/b",
       "https://example.org:443/a/b"},
      {"HTTPS://host/x", true, true, "host", 443, "x", "https://host:443/x"},
      {"Http://host/x", true, false, "host", 80, "x", "http://host:80/x"},
      {"http://host:8080/x", true, false, "host:8080", 8080, "x", "http://host:8080/x"},
      {"https://host:8443", true, true, "host:8443", 8443, "", "https://host:8443/"},
      {"host:81/p?q=1#f", true, false, "host:81", 81, "p?q=1#f", "http://host:81/p?q=1#f"},
      {"http://host?q=1", true, false, "host", 80, "?q=1", "http://host:80/?q=1"},
      {"http://host:/x", true, false, "host:", 80, "x", "http://host:80/x"},
      {"http://[::1]:9000/x", true, false, "[::1]:9000", 9000, "x", "http://[::1]:9000/x"},
      {"http://host/a b\xC4\xE3", true, false, "host", 80, "a b\xC4\xE3",
       "http://host:80/a%20b%C4%E3"},
      {"ftp://host/x", false},
      {"file:///etc/passwd", false},
      {"javascript://x", false},
      {"http://host:0/x", false},
      {"http://host:65536/x", false},
      {"http://host:8o/x", false},
      {"http://host:-1/x", false},
      {"http://user@host/x", false},
      {"http://", false},
      {"", false},
      {"http://ho st/x", false},
      {"http://[::1/x", false},
      {"http://host/a\rb", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    httpdownloader::Url url;
    // A marker that shows whether a refused text still wrote to the output.
    url.host = "untouched";
    ASSERT_EQ(httpdownloader::ParseUrl(c.text, &url), c.ok);
    if (!c.ok) {
      EXPECT_EQ(url.host, "untouched");
      // The remaining fields of a refused row are just defaults and must not be compared.
      continue;
    }
    EXPECT_EQ(url.secure, c.secure);
    EXPECT_EQ(url.host, c.host);
    EXPECT_EQ(url.port, c.port);
    EXPECT_EQ(url.path, c.path);
    EXPECT_EQ(url.full, c.full);
  }
}

TEST(HTTPDownloaderLetters, EncodesEachByteAsTwoCapitalsAndDecodesBack) {
  // Both fields are std::string because one row holds a NUL byte, which a C string could not
  // carry.
  struct Case {
    std::string text;
    std::string letters;
  };
  // A byte b gives the letters for b / 26 and b % 26, with 'A' as 0. 'a' is 97 = 3 * 26 + 19,
  // hence "DT"; 25 gives "AZ" and 26 carries over to "BA".
  const std::vector<Case> cases = {
      {"", ""},       {"abc", "DTDUDV"}, {std::string("\x00", 1), "AA"}, {"\x19\x1A", "AZBA"},
      {"\xFF", "JV"},  // 255 = 9 * 26 + 21
  };
  for (const Case& c : cases) {
    EXPECT_EQ(httpdownloader::EncodeLetters(c.text), c.letters);
    // Starts non-empty so that the row with no letters also proves the old content is replaced.
    std::string back = "x";
    EXPECT_TRUE(httpdownloader::DecodeLetters(c.letters, &back));
    EXPECT_EQ(back, c.text);
  }
  std::string all;
  // Goes through the 256 byte values, including NUL and those above 127, where a signed char would
  // turn negative if it were not widened as unsigned.
  for (int b = 0; b < 256; ++b) all.push_back(char(b));
  const std::string letters = httpdownloader::EncodeLetters(all);
  ASSERT_EQ(letters.size(), 512u);
  EXPECT_EQ(letters.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), std::string::npos);
  std::string back;
  EXPECT_TRUE(httpdownloader::DecodeLetters(letters, &back));
  EXPECT_EQ(back, all);
  // The letters are not checked; the byte keeps its low 8 bits.
  EXPECT_TRUE(httpdownloader::DecodeLetters("ZZ", &back));  // 25 * 26 + 25 = 675 -> 0xA3
  // 675 - 2 * 256 = 163, which is 0xA3.
  EXPECT_EQ(back, "\xA3");
  // An odd number of letters leaves half a pair; decoding fails before the output is changed.
  std::string odd = "kept";
  EXPECT_FALSE(httpdownloader::DecodeLetters("ABC", &odd));
  EXPECT_EQ(odd, "kept");
}

TEST(HTTPDownloaderConvert, BetweenUtf8AndTheEngineCodePage) {
  const std::string engine = ENGINE_TEXT("中文テスト");
  std::string out;
  EXPECT_TRUE(httpdownloader::ConvertFromUtf8("abc 中文テスト", &out));
  EXPECT_EQ(out, "abc " + engine);
  EXPECT_TRUE(httpdownloader::ConvertToUtf8("abc " + engine, &out));
  EXPECT_EQ(out, "abc 中文テスト");
  // Characters the code page lacks, and bytes that are not UTF-8, become a space; '?' stays.
  EXPECT_TRUE(
      httpdownloader::ConvertFromUtf8("a\xF0\x9F\x98\x80?b\xFF"
                                      "c",
                                      &out));
  // The four-byte emoji is one character and so leaves one space, not four. The stray 0xFF leaves
  // one as well. The input literal is split before "c" because the hex escape would otherwise take
  // that letter as another digit.
  EXPECT_EQ(out, "a ?b c");
  // Here an empty input counts as failure and the output keeps its value. The dispatch test below
  // expects the opposite result for empty texts: 1, with the text still empty.
  out = "kept";
  EXPECT_FALSE(httpdownloader::ConvertFromUtf8("", &out));
  EXPECT_FALSE(httpdownloader::ConvertToUtf8("", &out));
  EXPECT_EQ(out, "kept");
}

TEST(HTTPDownloaderDispatch, TextFunctionsWorkInPlaceAndUnknownNumbersFail) {
  struct Case {
    // The rows use 6 for conversion from UTF-8, 7 for conversion to UTF-8, 8 for encoding letters
    // and 9 for decoding them.
    int32_t function;
    std::string in;
    uint64_t result;
    std::string out;
  };
  const std::vector<Case> cases = {
      {6, "中", 1, ENGINE_TEXT("中")},
      {6, "", 1, ""},
      {7, ENGINE_TEXT("中"), 1, "中"},
      {7, "", 1, ""},
      {8, "abc", 1, "DTDUDV"},
      {8, "", 1, ""},
      {9, "DTDUDV", 1, "abc"},
      {9, "DTD", 0, "DTD"},
      {9, "", 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    Text text(c.in);
    // The first slot carries the address of the text object, which the function changes in place,
    // so the object has to live until the comparison below.
    uint64_t args[26] = {hll::FromPointer(&text)};
    // 77 is a value none of the rows expects, so a result slot that was not written shows up.
    uint64_t result = 77;
    EXPECT_TRUE(HTTPDownloader_Dispatch(c.function, args, &result));
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(text.str(), c.out);
  }
  // 10 lies just past the last known number and -1 below the first. An unknown number makes the
  // dispatch itself return false, whereas a known function that fails returns true with a result
  // of 0.
  for (int32_t unknown : {10, -1}) {
    uint64_t args[26] = {};
    uint64_t result = 77;
    EXPECT_FALSE(HTTPDownloader_Dispatch(unknown, args, &result));
    EXPECT_EQ(result, 77u);
  }
}

TEST(HTTPDownloaderDispatch, WithoutTheDownloaderObjectRequestsGiveNeutralResults) {
  // The downloader object is shared by the whole process, so one left over from elsewhere has to
  // go first.
  httpdownloader::DestroyHTTPDownloader();
  Text url("http://127.0.0.1:1/");
  Text text("kept");
  struct Case {
    int32_t function;
    uint64_t result;
  };
  // Function 3, the script's Stop, returns nothing, so its result slot keeps the 77. The others
  // write 0 even without an object.
  for (const Case& c : std::vector<Case>{{0, 0}, {1, 0}, {2, 0}, {3, 77}, {4, 0}, {5, 0}}) {
    SCOPED_TRACE(c.function);
    // GetData (5) takes the text as its first argument; the start functions take the URL there,
    // and StartPost (1) takes the body in the second slot.
    uint64_t args[26] = {hll::FromPointer(c.function == 5 ? &text : &url), hll::FromPointer(&text)};
    uint64_t result = 77;
    EXPECT_TRUE(HTTPDownloader_Dispatch(c.function, args, &result));
    EXPECT_EQ(result, c.result);
  }
  EXPECT_EQ(text.str(), "kept");
}

// Requests against the loopback server; proxies from the environment are kept out of the way.
class HTTPDownloaderRequest : public ::testing::Test {
 protected:
  // There is no time limit, so this suits requests that end by themselves. With a server that
  // hangs, the test would spin here until something cancels the request.
  static void WaitUntilDone(CApp& app) {
    while (app.IsDownloading()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // Makes sure the request has reached the server before a test cancels it; otherwise the cancel
  // could hit a connection that was still being made.
  static void WaitUntilHanging(Server& server) {
    while (!server.Hanging()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  // As fixture members, both settings are in place before a test body creates its client. The "*"
  // exempts all hosts from proxying.
  testsupport::ScopedEnv noProxy_{"no_proxy", "*"};
  testsupport::ScopedEnv httpProxy_{"http_proxy", nullptr};
};

TEST_F(HTTPDownloaderRequest, GetReceivesTheBodyOfA2xxAnswerAndKeepsIt) {
  Server server([](const Server::Request&) { return Server::Response(200, "hello world"); });
  CApp app;
  ASSERT_TRUE(app.StartGet(server.Url("/dir/file?x=1")));
  WaitUntilDone(app);
  std::string text = "old";
  ASSERT_TRUE(app.GetData(&text));
  EXPECT_EQ(text, "hello world");
  EXPECT_EQ(app.GetDataSize(), 11);
  // A second read gives the same text, so taking the data does not use it up.
  std::string again;
  ASSERT_TRUE(app.GetData(&again));
  EXPECT_EQ(again, "hello world");
  // Must be an ASSERT, since the next line indexes the first request.
  ASSERT_EQ(server.Requests().size(), 1u);
  const Server::Request request = server.Requests()[0];
  EXPECT_EQ(request.method, "GET");
  EXPECT_EQ(request.target, "/dir/file?x=1");
  EXPECT_EQ(request.headers.at("user-agent"), "Downloader");
  // The referer is the host with its port, without scheme or path.
  EXPECT_EQ(request.headers.at("referer"), "127.0.0.1:" + std::to_string(server.port()));
  EXPECT_EQ(request.headers.at("cache-control"), "no-cache");
  EXPECT_EQ(request.headers.count("content-type"), 0u);
  EXPECT_EQ(request.body, "");
}

TEST_F(HTTPDownloaderRequest, SchemeInCapitalsAndTextStopsAtTheFirstNul) {
  Server server(
      [](const Server::Request&) { return Server::Response(203, std::string("ab\0cd", 5)); });
  CApp app;
  // The URL ends after the port, yet the request target has to be "/", as checked at the end.
  ASSERT_TRUE(app.StartGet("HTTP://127.0.0.1:" + std::to_string(server.port())));
  WaitUntilDone(app);
  std::string text;
  ASSERT_TRUE(app.GetData(&text));
  // The body is five bytes with a NUL in third place. The text ends before it, while GetDataSize
  // still counts all five, so the two lengths may differ.
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(app.GetDataSize(), 5);
  ASSERT_EQ(server.Requests().size(), 1u);
  EXPECT_EQ(server.Requests()[0].target, "/");
}

TEST_F(HTTPDownloaderRequest, PostSendsTheBodyAsFormDataEvenWhenEmpty) {
  Server server([](const Server::Request& r) { return Server::Response(201, "got " + r.body); });
  for (const std::string body : {"a=1&b=%E4", ""}) {
    SCOPED_TRACE(body);
    CApp app;
    ASSERT_TRUE(app.StartPost(server.Url("/form"), body));
    WaitUntilDone(app);
    std::string text;
    ASSERT_TRUE(app.GetData(&text));
    EXPECT_EQ(text, "got " + body);
    // The server is shared by both rounds, so the latest request is the one that belongs to this
    // body.
    const Server::Request request = server.Requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/form");
    EXPECT_EQ(request.body, body);
    EXPECT_EQ(request.headers.at("content-type"), "application/x-www-form-urlencoded");
    // For the empty body this expects an explicit "0", not a missing header.
    EXPECT_EQ(request.headers.at("content-length"), std::to_string(body.size()));
  }
}

// Every request that does not end with a complete 2xx answer: GetData fails, text untouched.
TEST_F(HTTPDownloaderRequest, FailedRequestsLeaveTheTextUntouched) {
  // Larger than the 4096 bound used in the loop, and exactly as large as the bound set at the end.
  std::string big(5000, 'x');
  // Where a redirect to ftp:// points: it must never be contacted.
  Server elsewhere([](const Server::Request&) { return Server::Response(200, "ftp?"); });
  // The address belongs to a real listener, so a client that did follow the redirect would be
  // counted in its connections.
  const std::string ftp = "ftp://127.0.0.1:" + std::to_string(elsewhere.port()) + "/file";
  // The handler holds big and ftp by reference; both are declared before the server and so outlive
  // it.
  Server server([&big, &ftp](const Server::Request& r) -> Server::Reply {
    if (r.target == "/missing") return Server::Response(404, "not found page");
    if (r.target == "/error") return Server::Response(500, "oops");
    if (r.target == "/to-ftp") return Server::Response(302, "", "Location: " + ftp + "\r\n");
    if (r.target == "/to-file") return Server::Response(302, "", "Location: file:///etc/hosts\r\n");
    if (r.target == "/loop") return Server::Response(302, "", "Location: /loop\r\n");
    if (r.target == "/big") return Server::Response(200, big);
    // Without a Content-Length the client cannot refuse the body up front. The bound has to be
    // applied to the bytes as they arrive.
    if (r.target == "/big-unsized") {
      return {Server::Reply::kSend, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" + big};
    }
    if (r.target == "/drop") return {Server::Reply::kDrop, ""};
    // A path missing from the list above succeeds, so a mistyped one makes the test fail instead
    // of passing by accident.
    return Server::Response(200, "fine");
  });
  for (const char* path :
       {"/missing", "/error", "/to-ftp", "/to-file", "/loop", "/big", "/big-unsized", "/drop"}) {
    SCOPED_TRACE(path);
    CApp app;
    app.SetMaxBody(4096);
    // A successful start says nothing about the outcome. Even these requests start, and their
    // failure shows later through GetData.
    ASSERT_TRUE(app.StartGet(server.Url(path)));
    WaitUntilDone(app);
    std::string text = "untouched";
    EXPECT_FALSE(app.GetData(&text));
    EXPECT_EQ(text, "untouched");
    // Part of an oversized body may have been counted, but not beyond the bound.
    EXPECT_LE(app.GetDataSize(), 4096);
  }
  EXPECT_EQ(elsewhere.Connections(), 0);
  // The redirect loop was given up after a bounded number of hops.
  size_t loops = 0;
  for (const Server::Request& r : server.Requests()) loops += r.target == "/loop";
  // Two requests mean at least one redirect was followed; six allow the first request plus five
  // hops.
  EXPECT_GE(loops, 2u);
  EXPECT_LE(loops, 6u);
  // A body just inside the bound is fine.
  CApp app;
  // The bound is inclusive: 5000 bytes pass with a limit of 5000.
  app.SetMaxBody(5000);
  ASSERT_TRUE(app.StartGet(server.Url("/big")));
  WaitUntilDone(app);
  std::string text;
  EXPECT_TRUE(app.GetData(&text));
  EXPECT_EQ(text, big);
}

// A loopback port held by a socket that never listens: connections to it are refused. A port that
// was merely freed could be taken by another program's listener while the test runs.
class RefusingPort {
 public:
  // The port in the zeroed address is 0, so bind picks a free one and getsockname reads it back.
  // If a step fails, port_ stays 0, which the test checks before using it.
  RefusingPort() {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd_ >= 0 && bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
      port_ = ntohs(address.sin_port);
    }
  }
  // The port is reserved just as long as the descriptor is open, so the object has to outlive the
  // requests sent to it.
  ~RefusingPort() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor a second time.
  RefusingPort(const RefusingPort&) = delete;
  RefusingPort& operator=(const RefusingPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(HTTPDownloaderRequest, RefusedConnectionsAndFailedTlsGiveNoData) {
  const RefusingPort refusing;
  ASSERT_NE(refusing.port(), 0);
  const std::string closed = "http://127.0.0.1:" + std::to_string(refusing.port()) + "/x";
  Server plain([](const Server::Request&) { return Server::Response(200, "plain text"); });
  // The server behind this port speaks plain HTTP, so the TLS handshake cannot succeed.
  const std::string tls = "https://127.0.0.1:" + std::to_string(plain.port()) + "/x";
  for (const std::string& url : {closed, tls}) {
    SCOPED_TRACE(url);
    CApp app;
    ASSERT_TRUE(app.StartGet(url));
    WaitUntilDone(app);
    std::string text = "untouched";
    EXPECT_FALSE(app.GetData(&text));
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(app.GetDataSize(), 0);
  }
  EXPECT_TRUE(plain.Requests().empty());  // the TLS greeting is no HTTP request
}

TEST_F(HTTPDownloaderRequest, FollowsARedirectToAnotherHttpUrl) {
  Server target([](const Server::Request& r) { return Server::Response(200, "at " + r.target); });
  // /start answers with a relative location, /next with an absolute one on another port, so one
  // request covers both forms. The final text names the target reached on the second server.
  Server server([&target](const Server::Request& r) {
    if (r.target == "/start") return Server::Response(302, "", "Location: /next\r\n");
    return Server::Response(301, "", "Location: " + target.Url("/final") + "\r\n");
  });
  CApp app;
  ASSERT_TRUE(app.StartGet(server.Url("/start")));
  WaitUntilDone(app);
  std::string text;
  ASSERT_TRUE(app.GetData(&text));
  EXPECT_EQ(text, "at /final");
}

TEST_F(HTTPDownloaderRequest, OtherSchemesAreRefusedWithoutARequest) {
  CApp app;
  // The last URL has an accepted scheme but a port above 65535, so it is refused by the same
  // parsing step.
  for (const char* url : {"ftp://127.0.0.1/x", "file:///etc/passwd", "http://host:99999/"}) {
    SCOPED_TRACE(url);
    EXPECT_FALSE(app.StartGet(url));
    EXPECT_FALSE(app.IsDownloading());
    std::string text = "untouched";
    EXPECT_FALSE(app.GetData(&text));
    EXPECT_EQ(text, "untouched");
  }
}

TEST_F(HTTPDownloaderRequest, StopCancelsASilentConnection) {
  Server server([](const Server::Request&) { return Server::Reply{Server::Reply::kHang, ""}; });
  CApp app;
  ASSERT_TRUE(app.StartGet(server.Url("/silent")));
  // From here the connection is open and unanswered, which makes the "still running" checks below
  // reliable.
  WaitUntilHanging(server);
  EXPECT_TRUE(app.IsDownloading());
  std::string text = "untouched";
  EXPECT_FALSE(app.GetData(&text));  // still running
  EXPECT_EQ(text, "untouched");
  app.Stop();
  // Checked without a wait, so the request has to be over by the time Stop returns.
  EXPECT_FALSE(app.IsDownloading());
  EXPECT_FALSE(app.GetData(&text));  // cancelled before an answer
  EXPECT_EQ(text, "untouched");
}

TEST_F(HTTPDownloaderRequest, ANewStartCancelsTheRunningRequest) {
  Server silent([](const Server::Request&) { return Server::Reply{Server::Reply::kHang, ""}; });
  Server answering([](const Server::Request&) { return Server::Response(200, "second"); });
  CApp app;
  ASSERT_TRUE(app.StartGet(silent.Url("/first")));
  WaitUntilHanging(silent);
  // Called with no Stop before it. The second start has to end the first request itself, since
  // that server does not answer.
  ASSERT_TRUE(app.StartGet(answering.Url("/second")));
  WaitUntilDone(app);
  std::string text;
  ASSERT_TRUE(app.GetData(&text));
  EXPECT_EQ(text, "second");
}

TEST_F(HTTPDownloaderRequest, DestroyingTheObjectCancelsItsRequest) {
  Server silent([](const Server::Request&) { return Server::Reply{Server::Reply::kHang, ""}; });
  httpdownloader::CreateHTTPDownloader();
  ASSERT_NE(httpdownloader::GetHTTPDownloader(), nullptr);
  // Uses the shared object, not a local one, because its destruction is what is being tested.
  ASSERT_TRUE(httpdownloader::GetHTTPDownloader()->StartGet(silent.Url("/x")));
  WaitUntilHanging(silent);
  httpdownloader::DestroyHTTPDownloader();  // returns once the worker has ended
  EXPECT_EQ(httpdownloader::GetHTTPDownloader(), nullptr);
}

// A script that starts a GET, polls until it ends, takes the data and its size, and encodes
// and decodes a text.
TEST_F(HTTPDownloaderRequest, AScriptDownloadsThroughTheBuiltinLibrary) {
  Server server([](const Server::Request&) { return Server::Response(200, "script data"); });
  const brelvm::testing::SavedBuiltinRegistration saved("HTTPDownloader");
  ASSERT_TRUE(RegisterHTTPDownloaderLibrary());
  // Looking the library up by name has to give the very function the dispatch tests call directly.
  EXPECT_EQ(hllbinder::CHLLBinder("HTTPDownloader").GetBuiltinDispatch(), &HTTPDownloader_Dispatch);
  // Needed before the script runs: without the object StartGet gives 0 and there is nothing to
  // download.
  httpdownloader::CreateHTTPDownloader();

  scriptasm::Program p;
  // The declaration order matches the numbers used with the dispatch function above, from StartGet
  // as 0 to DecodeLetters as 9.
  p.Library("HTTPDownloader")
      .Function("StartGet", kTypeBool, {{"url", kTypeString}})
      .Function("StartPost", kTypeBool, {{"url", kTypeString}, {"body", kTypeString}})
      .Function("IsDownloading", kTypeBool, {})
      .Function("Stop", kTypeVoid, {})
      .Function("GetDataSize", kTypeInt, {})
      .Function("GetData", kTypeBool, {{"text", kTypeRefString}})
      .Function("ConvertFromUTF8", kTypeBool, {{"text", kTypeRefString}})
      .Function("ConvertToUTF8", kTypeBool, {{"text", kTypeRefString}})
      .Function("EncodeLetters", kTypeBool, {{"text", kTypeRefString}})
      .Function("DecodeLetters", kTypeBool, {{"text", kTypeRefString}});
  for (const char* name : {"started", "got", "size", "encoded", "decoded", "odd"}) {
    // 77 differs from the results expected below (0, 1 and 11), so a global the script failed to
    // assign stands out.
    p.Global(name, kTypeInt).Init(77);
  }
  p.Global("text", kTypeString).Init("old");
  p.Global("word", kTypeString).Init("abc");
  p.Global("three", kTypeString).Init("ABC");
  auto& f = p.Function("main", kTypeInt);
  auto call = [&f](const char* function) { f.Emit("CALLHLL", "HTTPDownloader", function); };
  // Stores a call's result in the global pushed before the call's arguments, then drops the value
  // left on the stack. The destination therefore has to be pushed first.
  auto assign = [&f] { f.Emit("ASSIGN").Emit("POP"); };
  f.PushGlobal("started").Emit("S_PUSH", server.Url("/s"));
  call("StartGet");
  assign();
  // Polls without sleeping: IFNZ takes the result of IsDownloading and jumps back while it is not
  // zero.
  f.Label("wait");
  call("IsDownloading");
  f.Emit("IFNZ", "wait");
  // Two globals go on the stack: "got" for the result, and "text" as a reference, which the call
  // fills in place.
  f.PushGlobal("got").PushGlobal("text").Emit("REF");
  call("GetData");
  assign();
  f.PushGlobal("size");
  call("GetDataSize");
  assign();
  // "word" changes from "abc" to "DTDUDV" here and back again in the next call, so its final value
  // proves the round trip.
  f.PushGlobal("encoded").PushGlobal("word").Emit("REF");
  call("EncodeLetters");
  assign();
  f.PushGlobal("decoded").PushGlobal("word").Emit("REF");
  call("DecodeLetters");
  assign();
  // Three letters cannot be decoded, so "odd" becomes 0 and "three" keeps its text.
  f.PushGlobal("odd").PushGlobal("three").Emit("REF");
  call("DecodeLetters");
  assign();
  f.Emit("PUSH", 0).Emit("RETURN");

  brelvm::testing::VMHarness vm;
  ASSERT_TRUE(vm.Run(p));
  EXPECT_EQ(vm.Int("started"), 1);
  EXPECT_EQ(vm.Int("got"), 1);
  EXPECT_EQ(vm.String("text"), "script data");
  EXPECT_EQ(vm.Int("size"), 11);
  EXPECT_EQ(vm.Int("encoded"), 1);
  EXPECT_EQ(vm.Int("decoded"), 1);
  EXPECT_EQ(vm.String("word"), "abc");
  EXPECT_EQ(vm.Int("odd"), 0);
  EXPECT_EQ(vm.String("three"), "ABC");
  // The message that main has finished is expected as the sole entry, so an error raised during
  // the run would break the comparison.
  EXPECT_EQ(vm.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});

  // Leaves no shared object behind for tests that run later in the same process.
  httpdownloader::DestroyHTTPDownloader();
}

}  // namespace
}  // namespace tarn
