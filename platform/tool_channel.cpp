// The notification channel to a development tool: a Unix stream socket in the per-user runtime
// folder. Each side checks the other's user with SO_PEERCRED. A message is 20 bytes, little-endian:
// message (u32), wparam (u64), lparam (u64); the tool answers with one byte once it has handled it.

#include "platform/tool_channel.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/clock.h"
#include "platform/known_folders.h"

namespace platform {
namespace {

constexpr size_t kMessageBytes = 20;
constexpr unsigned char kAck = 1;

class Deadline {
 public:
  explicit Deadline(int timeout_ms) : start_(MillisecondsSinceStart()), timeoutMs_(timeout_ms) {}
  // Milliseconds left for poll (-1: no limit).
  int Left() const {
    if (timeoutMs_ < 0) return -1;
    const uint64_t spent = MillisecondsSinceStart() - start_;
    return spent >= uint64_t(timeoutMs_) ? 0 : int(uint64_t(timeoutMs_) - spent);
  }

 private:
  uint64_t start_;
  int timeoutMs_;
};

// Waits for `events` on fd until the deadline; false on timeout or error.
bool WaitFor(int fd, short events, const Deadline& deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    const int r = poll(&p, 1, deadline.Left());
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

bool ReadExactly(int fd, unsigned char* out, size_t n, const Deadline& deadline) {
  size_t done = 0;
  while (done < n) {
    if (!WaitFor(fd, POLLIN, deadline)) return false;
    const ssize_t r = recv(fd, out + done, n - done, MSG_DONTWAIT);
    if (r == 0) return false;
    if (r < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += size_t(r);
  }
  return true;
}

bool WriteExactly(int fd, const unsigned char* data, size_t n, const Deadline& deadline) {
  size_t done = 0;
  while (done < n) {
    if (!WaitFor(fd, POLLOUT, deadline)) return false;
    const ssize_t w = send(fd, data + done, n - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return false;
    }
    done += size_t(w);
  }
  return true;
}

bool PeerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return false;
  return cred.uid == geteuid();
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

void PutLe(unsigned char* p, uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

uint64_t GetLe(const unsigned char* p, int bytes) {
  uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

std::string ToolSocketPath(uint64_t tool_handle) {
  char name[40];
  std::snprintf(name, sizeof name, "/playhost-tool-%llx.sock",
                static_cast<unsigned long long>(tool_handle));
  return RuntimeFolder() + name;
}

bool SendToolMessage(uint64_t tool_handle, const ToolMessage& msg, int timeout_ms) {
  sockaddr_un addr;
  if (!MakeAddress(ToolSocketPath(tool_handle), addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const Deadline deadline(timeout_ms);
  bool ok = false;
  do {
    if (connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
      // A full backlog makes a non-blocking Unix connect fail with EAGAIN: nobody is serving.
      if (errno != EINPROGRESS) break;
      if (!WaitFor(fd, POLLOUT, deadline)) break;
      int err = 0;
      socklen_t len = sizeof err;
      if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 || err != 0) break;
    }
    if (!PeerIsSameUser(fd)) break;
    unsigned char bytes[kMessageBytes];
    PutLe(bytes, msg.message, 4);
    PutLe(bytes + 4, msg.wparam, 8);
    PutLe(bytes + 12, msg.lparam, 8);
    if (!WriteExactly(fd, bytes, sizeof bytes, deadline)) break;
    unsigned char ack = 0;
    ok = ReadExactly(fd, &ack, 1, deadline) && ack == kAck;
  } while (false);
  close(fd);
  return ok;
}

ToolListener::~ToolListener() {
  Close();
}

bool ToolListener::Listen(uint64_t tool_handle) {
  Close();
  const std::string path = ToolSocketPath(tool_handle);
  sockaddr_un addr;
  if (!MakeAddress(path, addr)) return false;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  // A socket left behind by a tool that died would make bind fail; only a socket is removed.
  struct stat st;
  if (lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) unlink(path.c_str());
  // The runtime folder is private already; the socket itself is narrowed to its owner too.
  const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0;
  if (!bound || chmod(path.c_str(), 0600) != 0 || listen(fd, 8) != 0) {
    if (bound) unlink(path.c_str());
    close(fd);
    return false;
  }
  fd_ = fd;
  path_ = path;
  return true;
}

bool ToolListener::ServeOne(const std::function<void(const ToolMessage&)>& handler,
                            int timeout_ms) {
  if (fd_ < 0) return false;
  const Deadline deadline(timeout_ms);
  if (!WaitFor(fd_, POLLIN, deadline)) return false;
  const int conn = accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  if (conn < 0) return false;
  bool ok = false;
  unsigned char bytes[kMessageBytes];
  if (PeerIsSameUser(conn) && ReadExactly(conn, bytes, sizeof bytes, deadline)) {
    ToolMessage msg;
    msg.message = static_cast<uint32_t>(GetLe(bytes, 4));
    msg.wparam = GetLe(bytes + 4, 8);
    msg.lparam = GetLe(bytes + 12, 8);
    if (handler) handler(msg);
    // The sender is waiting for this byte; it gets a little time even if ours has run out.
    ok = WriteExactly(conn, &kAck, 1, Deadline(1000));
  }
  close(conn);
  return ok;
}

void ToolListener::Close() {
  if (fd_ >= 0) {
    close(fd_);
    unlink(path_.c_str());
  }
  fd_ = -1;
  path_.clear();
}

}  // namespace platform
