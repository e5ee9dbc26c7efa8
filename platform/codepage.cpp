// Code page conversion through glibc's iconv. Conversion descriptors are kept per thread (an
// iconv_t must not be shared between threads) and reset before each use. Built into a component
// (PLAYHOST_CODEPAGE_MODULE_CACHE), the cache belongs to that shared object and is released
// with it.

#include "platform/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <new>

#if defined(PLAYHOST_CODEPAGE_MODULE_CACHE)
#include <pthread.h>

#include <mutex>
#include <vector>
#endif

namespace platform {
namespace {

const char* CharsetName(CodePage cp) {
  return cp == CodePage::ShiftJis ? "CP932" : "CP936";
}

// One cached descriptor for each direction and code page, per thread.
struct Cache {
  iconv_t cd[2][2] = {{iconv_t(-1), iconv_t(-1)}, {iconv_t(-1), iconv_t(-1)}};
  void Close() {
    for (auto& row : cd)
      for (auto& d : row)
        if (d != iconv_t(-1)) {
          iconv_close(d);
          d = iconv_t(-1);
        }
  }
};

#if defined(PLAYHOST_CODEPAGE_MODULE_CACHE)
// A shared object (a component) must unload when its host closes it, but a thread_local with a
// destructor would tie it to the exit of every thread that converted a text. Here each thread's
// cache hangs off a key of this module: the key's destructor closes it when the thread ends, and
// the module's own teardown (when it is unloaded, no call of it in flight) deletes the key and
// closes every cache still open.
class ModuleCaches {
 public:
  ModuleCaches() { ready_ = pthread_key_create(&key_, &ThreadEnded) == 0; }
  ~ModuleCaches() {
    if (!ready_) return;
    pthread_key_delete(key_);
    std::lock_guard<std::mutex> lock(mutex_);
    ready_ = false;
    for (Cache* c : caches_) {
      c->Close();
      delete c;
    }
    caches_.clear();
  }
  ModuleCaches(const ModuleCaches&) = delete;
  ModuleCaches& operator=(const ModuleCaches&) = delete;

  Cache* ForThisThread() {
    if (!ready_) return nullptr;
    if (auto* c = static_cast<Cache*>(pthread_getspecific(key_))) return c;
    auto* c = new (std::nothrow) Cache;
    if (c == nullptr) return nullptr;
    try {
      std::lock_guard<std::mutex> lock(mutex_);
      caches_.push_back(c);
    } catch (...) {
      delete c;
      return nullptr;
    }
    if (pthread_setspecific(key_, c) != 0) {
      Forget(c);
      return nullptr;
    }
    return c;
  }

 private:
  static void ThreadEnded(void* cache);
  // Closes and frees a cache that is still listed (the teardown may have taken it already).
  void Forget(Cache* c) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (size_t i = 0; i < caches_.size(); ++i) {
      if (caches_[i] == c) {
        caches_[i] = caches_.back();
        caches_.pop_back();
        c->Close();
        delete c;
        return;
      }
    }
  }

  pthread_key_t key_{};
  bool ready_ = false;
  std::mutex mutex_;
  std::vector<Cache*> caches_;
};

ModuleCaches g_moduleCaches;

void ModuleCaches::ThreadEnded(void* cache) {
  g_moduleCaches.Forget(static_cast<Cache*>(cache));
}

Cache* ThisThreadsCache() {
  return g_moduleCaches.ForThisThread();
}
#else
// The program's own cache: closed when each thread ends.
struct ThreadCache : Cache {
  ~ThreadCache() { Close(); }
};

Cache* ThisThreadsCache() {
  thread_local ThreadCache cache;
  return &cache;
}
#endif

iconv_t Descriptor(CodePage cp, bool to_utf8) {
  Cache* cache = ThisThreadsCache();
  if (cache == nullptr) return iconv_t(-1);
  iconv_t& d = cache->cd[cp == CodePage::ShiftJis ? 1 : 0][to_utf8 ? 1 : 0];
  if (d == iconv_t(-1)) {
    d = to_utf8 ? iconv_open("UTF-8", CharsetName(cp)) : iconv_open(CharsetName(cp), "UTF-8");
  }
  if (d != iconv_t(-1)) iconv(d, nullptr, nullptr, nullptr, nullptr);
  return d;
}

// Length of the UTF-8 sequence at `p` when it is well formed, else 1 (so a bad byte is skipped
// on its own).
size_t Utf8SequenceLength(const unsigned char* p, size_t left) {
  const unsigned char c = p[0];
  size_t n = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (n == 0 || n > left) return 1;
  for (size_t i = 1; i < n; ++i)
    if ((p[i] & 0xC0) != 0x80) return 1;
  return n;
}

// Runs the conversion; on a byte sequence the target cannot take, writes `replacement` and
// skips what `skip` says.
template <typename Skip>
std::string Convert(iconv_t cd, std::string_view in, std::string_view replacement, Skip skip) {
  std::string out;
  if (in.empty()) return out;
  if (cd == iconv_t(-1)) return out;
  out.reserve(in.size() * 2);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buffer[1024];
  while (src_left > 0) {
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    const size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, size_t(dst - buffer));
    if (r != size_t(-1)) continue;
    if (errno == E2BIG) continue;
    // EILSEQ (bad or unmappable sequence) or EINVAL (cut short at the end).
    out.append(replacement);
    const size_t n =
        errno == EINVAL ? src_left : skip(reinterpret_cast<unsigned char*>(src), src_left);
    src += n;
    src_left -= n;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state (none for these code pages, but cheap).
  char* dst = buffer;
  size_t dst_left = sizeof buffer;
  iconv(cd, nullptr, nullptr, &dst, &dst_left);
  out.append(buffer, size_t(dst - buffer));
  return out;
}

// Both code pages take the ASCII bytes as they are: such a text needs no descriptor.
bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

std::string ToUtf8(std::string_view bytes, CodePage cp) {
  if (IsAscii(bytes)) return std::string(bytes);
  // A bad lead byte is replaced on its own: the byte after it may well start a good character.
  return Convert(Descriptor(cp, true), bytes, "\xEF\xBF\xBD",
                 [](const unsigned char*, size_t) { return size_t(1); });
}

std::string FromUtf8(std::string_view utf8, CodePage cp) {
  if (IsAscii(utf8)) return std::string(utf8);
  return Convert(Descriptor(cp, false), utf8, "?", Utf8SequenceLength);
}

}  // namespace platform
