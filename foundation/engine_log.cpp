// The engine-wide log: found through the main system, cached with one reference.
#include "foundation/engine_log.h"

#include <atomic>

#include "foundation/interface_registry.h"

namespace {

// Read and written from any thread that logs; atomic so that two first calls at once keep one
// reference between them instead of leaking one.
std::atomic<ILogOutput*> g_log_output{nullptr};

}  // namespace

ILogOutput* FindLogOutput() {
  if (ILogOutput* cached = g_log_output.load(std::memory_order_acquire)) return cached;
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return nullptr;
  auto* found = static_cast<ILogOutput*>(main->QueryInterface(&IID_ILogOutput));
  // Nothing is remembered for a null answer: the next call asks again.
  if (found == nullptr) return nullptr;
  found->AddRef();
  ILogOutput* expected = nullptr;
  if (!g_log_output.compare_exchange_strong(expected, found, std::memory_order_acq_rel)) {
    // Another thread stored one first; keep that one and hand back our reference.
    found->Release();
    return expected;
  }
  return found;
}

void ReleaseLogOutput() {
  if (ILogOutput* cached = g_log_output.exchange(nullptr, std::memory_order_acq_rel)) {
    cached->Release();
  }
}

void OutputLog_Write(const std::string& text) {
  if (ILogOutput* log = FindLogOutput()) log->WriteLine(text.c_str());
}
