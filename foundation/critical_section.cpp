/*
 * A recursive lock behind a private class: a thread holding it may enter again, leaving once per
 * enter.
 */
#include <mutex>

#include "foundation/thread.h"

namespace thread {

class CCriticalSection::CImpl {
 public:
  std::recursive_mutex mutex;
};

CCriticalSection::CCriticalSection() : impl_(new CImpl) {}
CCriticalSection::~CCriticalSection() { delete impl_; }
void CCriticalSection::Enter() { impl_->mutex.lock(); }
void CCriticalSection::Leave() { impl_->mutex.unlock(); }

}  // namespace thread
