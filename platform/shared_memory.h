// Named shared memory between processes of the same user (POSIX shm). The host name is
// "/playhost.<uid>.<name with every byte outside [A-Za-z0-9._-] written as %XX>", created with
// mode 0600. An existing object owned by another user is refused; an existing object is never
// shrunk (a smaller one is grown to the size asked for, a larger one is mapped whole), and size()
// tells how much is mapped.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

class SharedMemory {
 public:
  SharedMemory() = default;
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  // Creates (or opens) the named block with at least `size_bytes` bytes and maps all of it.
  bool Create(std::string_view name, size_t size_bytes);
  // Opens an existing block and maps all of it.
  bool Open(std::string_view name);
  // Unmaps; with `unlink` also removes the name.
  void Close(bool unlink = false);

  void* data() const { return data_; }
  size_t size() const { return size_; }

  static std::string HostName(std::string_view name);

 private:
  bool MapFd(int fd, size_t size_bytes, bool created);
  void* data_ = nullptr;
  size_t size_ = 0;
  std::string hostName_;
};

}  // namespace platform
