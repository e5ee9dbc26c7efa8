// A tiny HTTP server on 127.0.0.1 with a free port, for the downloader tests: one thread answers
// each connection with what the test's handler returns and records the requests it saw.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// Accepts connections one at a time on a background thread, reads one request from each, records
// it and does what the handler's reply says before closing. The constructor opens the port and
// starts the thread last; the destructor wakes the thread wherever it waits, joins it and then
// closes the listening socket. lock_ guards the recorded requests and the stopping flag, while the
// two atomics can be polled from the test's thread without it. A silent reply occupies the thread,
// so later connections get no answer until the server stops.
class LoopbackHttpServer {
 public:
  struct Request {
    std::string method;
    std::string target;
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
  };
  // What to do with a request: send `bytes` and close, close at once without an answer, or
  // keep the connection silent until the server stops.
  struct Reply {
    enum Kind { kSend, kDrop, kHang } kind = kSend;
    std::string bytes;
  };
  using Handler = std::function<Reply(const Request&)>;

  // Each line in extra_headers must bring its own CR LF, because the blank line that ends the head
  // follows directly. A body of "abc" gives Content-Length 3.
  static Reply Response(int status, const std::string& body,
                        const std::string& extra_headers = "") {
    return {Reply::kSend, "HTTP/1.1 " + std::to_string(status) +
                              " X\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\nConnection: close\r\n" + extra_headers + "\r\n" + body};
  }

  explicit LoopbackHttpServer(Handler handler) : handler_(std::move(handler)) {
    listen_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port; getsockname then reads back which one it was.
    address.sin_port = 0;
    socklen_t length = sizeof(address);
    // If a step fails, port_ stays 0 and no thread starts; the destructor copes with both.
    if (listen_ < 0 || bind(listen_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        listen(listen_, 8) != 0 ||
        getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // The socket is already listening, so a client may connect as soon as the constructor returns,
    // even before the thread reaches accept.
    thread_ = std::thread([this] { Serve(); });
  }

  ~LoopbackHttpServer() {
    {
      // Setting the flag under the lock keeps the wake-up from falling between the waiting
      // thread's test of it and its going to sleep.
      std::lock_guard<std::mutex> lock(lock_);
      stopping_ = true;
    }
    wake_.notify_all();
    // Makes a blocked accept return with an error, which ends Serve. The descriptor is closed only
    // after the join, so its number cannot be reused while the thread still works with it.
    if (listen_ >= 0) shutdown(listen_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    if (listen_ >= 0) close(listen_);
  }

  int port() const { return port_; }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  // Returns a copy, so the caller can walk it while the server thread adds more.
  std::vector<Request> Requests() {
    std::lock_guard<std::mutex> lock(lock_);
    return requests_;
  }
  // Every connection accepted, also those that never sent a whole request.
  int Connections() const { return connections_.load(); }
  // True once a request is being held silent (so a test can act while it hangs).
  bool Hanging() const { return hanging_.load(); }

 private:
  void Serve() {
    for (;;) {
      const int connection = accept(listen_, nullptr, nullptr);
      if (connection < 0) return;
      ++connections_;
      Request request;
      const bool complete = ReadRequest(connection, &request);
      Reply reply;
      if (complete) {
        {
          // Recorded before the handler runs, so a client that has its answer will find the
          // request in Requests().
          std::lock_guard<std::mutex> lock(lock_);
          requests_.push_back(request);
        }
        // Runs on the server thread with lock_ released: the handler may call Requests(), but
        // state it shares with the test needs its own protection.
        reply = handler_(request);
      } else {
        reply.kind = Reply::kDrop;
      }
      if (reply.kind == Reply::kSend) {
        SendAll(connection, reply.bytes);
      } else if (reply.kind == Reply::kHang) {
        hanging_ = true;
        std::unique_lock<std::mutex> lock(lock_);
        // The condition is tested before sleeping, so a stop that came earlier ends the wait at
        // once.
        wake_.wait(lock, [this] { return stopping_; });
        hanging_ = false;
      }
      close(connection);
      std::lock_guard<std::mutex> lock(lock_);
      if (stopping_) return;
    }
  }

  static bool ReadRequest(int connection, Request* request) {
    std::string data;
    char buffer[4096];
    size_t header_end;
    // The blank line may arrive split over two reads, so all data so far is searched each time.
    while ((header_end = data.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
      if (got <= 0) return false;
      data.append(buffer, size_t(got));
      // A TLS handshake starts with byte 0x16, below 'A', and would never bring the blank line
      // waited for here.
      if (data[0] < 'A' || data[0] > 'Z') return false;  // not HTTP (a TLS greeting): drop it
    }
    const std::string head = data.substr(0, header_end);
    size_t line_end = head.find("\r\n");
    const std::string first = head.substr(0, line_end);
    const size_t space1 = first.find(' ');
    const size_t space2 = first.find(' ', space1 + 1);
    request->method = first.substr(0, space1);
    // For "GET /a HTTP/1.1" the spaces are at 3 and 6, so two characters from position 4 are
    // taken: "/a".
    request->target = first.substr(space1 + 1, space2 - space1 - 1);
    while (line_end != std::string::npos) {
      const size_t start = line_end + 2;
      // The last header line has no CR LF in head; the search then gives npos, the line runs to
      // the end and the loop finishes.
      line_end = head.find("\r\n", start);
      const std::string line = head.substr(start, line_end - start);
      const size_t colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      // Header names ignore case in HTTP; one spelling makes the content-length lookup below work
      // for any client.
      for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
      std::string value = line.substr(colon + 1);
      // A value of nothing but spaces becomes empty, since erasing up to npos clears the string.
      value.erase(0, value.find_first_not_of(' '));
      request->headers[name] = value;
    }
    size_t length = 0;
    if (auto found = request->headers.find("content-length"); found != request->headers.end()) {
      length = std::stoul(found->second);
    }
    // Skips the four bytes of the blank line. Part of the body, or all of it, may have come with
    // the head, so the loop reads just what is still lacking.
    std::string body = data.substr(header_end + 4);
    while (body.size() < length) {
      const ssize_t got = recv(connection, buffer, sizeof(buffer), 0);
      if (got <= 0) return false;
      body.append(buffer, size_t(got));
    }
    request->body = body;
    return true;
  }

  static void SendAll(int connection, const std::string& bytes) {
    for (size_t sent = 0; sent < bytes.size();) {
      // send may take fewer bytes than offered, hence the loop. MSG_NOSIGNAL turns a client that
      // has hung up into an error return; otherwise SIGPIPE would end the test process.
      const ssize_t n = send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return;
      sent += size_t(n);
    }
  }

  Handler handler_;
  int listen_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex lock_;
  std::condition_variable wake_;
  bool stopping_ = false;
  std::atomic<bool> hanging_{false};
  std::atomic<int> connections_{0};
  std::vector<Request> requests_;
};

}  // namespace testsupport
