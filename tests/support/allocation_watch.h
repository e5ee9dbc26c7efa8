// Watches the largest single allocation a piece of code makes, through the sanitizer allocator's
// malloc hook. Readers of hostile files use it to show that a lying size is refused before its
// buffer exists. Without a sanitizer runtime there is no hook: Available() is false and the caller
// skips.
#pragma once

#include <cstddef>
#include <functional>

namespace testsupport {

class AllocationWatch {
 public:
  static bool Available();
  // Runs f and gives the size of the largest block allocated (by any thread) while it ran.
  static size_t LargestDuring(const std::function<void()>& f);
};

}  // namespace testsupport
