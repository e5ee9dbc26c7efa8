#include "components/bgmfeeder/engine/stream_thread.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

namespace bgmfeeder {

namespace {
constexpr int kStopSignal = 0;
constexpr uint32_t kForever = 0xFFFFFFFFu;
}  // namespace

CStreamThread::CStreamThread(CRingBuffer* ring, vosk::CStepClock* clock)
    : ring_(ring), clock_(clock), signals_(clock) {}

CStreamThread::~CStreamThread() {
  StopAndJoin();
}

bool CStreamThread::Start(bool raisePriority) {
  if (thread_.joinable() || ring_ == nullptr) return false;
  signals_.Reset(kStopSignal);
  if (clock_ != nullptr) clock_->Join();
  try {
    thread_ = std::thread([this, raisePriority] { Run(raisePriority); });
  } catch (...) {
    if (clock_ != nullptr) clock_->Leave();
    return false;
  }
  return true;
}

int CStreamThread::StopAndJoin() {
  if (!thread_.joinable()) return 0;
  signals_.Set(kStopSignal);
  thread_.join();
  return 0;
}

void CStreamThread::OnPositionPassed(uint32_t index) {
  if (index >= uint32_t(kMaxBlocks)) return;
  noticeGeneration_[index].store(ring_->generation());
  signals_.Set(int(index) + 1);
}

void CStreamThread::Run(bool raisePriority) {
  if (raisePriority) {
    // One step above the process's niceness for this thread alone; without the right to it the
    // thread runs at normal priority.
    const pid_t self = gettid();
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(self));
    if (errno == 0) setpriority(PRIO_PROCESS, id_t(self), nice - 1);
  }
  const uint32_t blocks = uint32_t(ring_->blockCount());
  const uint32_t mask = (1u << (blocks + 1)) - 1;  // the stop signal and one per block
  for (;;) {
    const int signal = signals_.Wait(mask, kForever);
    if (signal == kStopSignal) break;
    // A wait without a time-out ends only with a signal; on a step clock a step ends it too,
    // and the thread just waits again. The set has no failed wait to report.
    if (signal < 0) continue;
    const uint32_t k = uint32_t(signal - 1);
    ring_->OnBlockPlayed(k, noticeGeneration_[k].load());
  }
  if (clock_ != nullptr) clock_->Leave();
}

}  // namespace bgmfeeder
