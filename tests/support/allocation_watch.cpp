#include "tests/support/allocation_watch.h"

#include <atomic>
#include <mutex>

// The sanitizer runtimes (ASan, TSan, LSan) export this; a plain build has no such symbol.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*malloc_hook)(const volatile void*, size_t), void (*free_hook)(const volatile void*))
    __attribute__((weak));

namespace testsupport {
namespace {

std::atomic<bool> watching{false};
std::atomic<size_t> largest{0};

void OnMalloc(const volatile void*, size_t size) {
  if (!watching.load(std::memory_order_relaxed)) return;
  size_t seen = largest.load(std::memory_order_relaxed);
  while (size > seen && !largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
  }
}

void OnFree(const volatile void*) {}

// The runtime keeps a handful of hook slots and never frees one: install once per process.
bool Installed() {
  static const bool installed = [] {
    return __sanitizer_install_malloc_and_free_hooks != nullptr &&
           __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
  }();
  return installed;
}

}  // namespace

bool AllocationWatch::Available() { return Installed(); }

size_t AllocationWatch::LargestDuring(const std::function<void()>& f) {
  static std::mutex one_watch_at_a_time;
  std::lock_guard<std::mutex> lock(one_watch_at_a_time);
  largest.store(0);
  watching.store(true);
  f();
  watching.store(false);
  return largest.load();
}

}  // namespace testsupport
