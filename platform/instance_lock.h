// The single-instance guard: an exclusive lock on a file in the per-user runtime folder, named
// "playhost-<name with every byte outside [A-Za-z0-9._-] written as %XX>.lock". Held until the
// object is destroyed; the system drops it if the process dies.
#pragma once

#include <string>
#include <string_view>

namespace platform {

class InstanceLock {
 public:
  InstanceLock() = default;
  ~InstanceLock();
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;

  // True when this object now holds the lock; false when another process (or another
  // InstanceLock of this process) holds it, or the file cannot be made.
  bool Acquire(std::string_view name);
  void Release();
  bool held() const { return fd_ >= 0; }

  static std::string LockPath(std::string_view name);

 private:
  int fd_ = -1;
};

}  // namespace platform
