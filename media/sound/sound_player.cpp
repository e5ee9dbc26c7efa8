// The sound player and its fades. The fade loop waits 10 ms between steps (on the stop signal, so
// a stop ends the wait at once), a step too small to hear and close to the mixer's blocks of about
// 12 ms, and never past the fade's end; the step clock of the tests wakes it at each of its
// milliseconds.
#include "media/sound/sound_player.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "media/sound/sound_buffer.h"

namespace vosk {

namespace {
constexpr int kFadeStop = 0;
constexpr uint32_t kFadeStopMask = 1u << kFadeStop;
constexpr uint32_t kStepPauseMs = 10;
constexpr float kPi = 3.1415927f;
}  // namespace

float FadeCurve(float t, int32_t type) {
  // Fixing both ends here makes a fade begin and finish exactly on its two volumes whatever the
  // curve, and type 1 never takes the logarithm of 0.
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  const float rest = 1.0f - t;
  switch (type) {
    case 1:
      // Slow start: t = 0.5 gives ln(0.5) * -1/7, about 0.099, while type 3 has already reached
      // about 0.909 there.
      return std::log(rest) * -0.14285715f;
    case 2:
      return 1.0f - rest * rest;
    case 3:
      return 1.0f - (std::pow(100.0f, rest) - 1.0f) * 0.01010101f;
    case 4:
      return 1.0f - std::sin(rest * kPi * 0.5f);
    case 5:
      return 1.0f - (std::sin((t + 0.5f) * kPi) + 1.0f) * 0.5f;
    case 6:
      return 1.0f - std::sqrt(rest);
    case 7:
      // Type 7 is made of three pieces that nearly meet: at t = 0.05 the first gives 0.04375 and
      // the second 0.045, at t = 0.12 the second gives 0.367 and the third about 0.354.
      if (t < 0.05f) return t * t * t * t * 7000.0f;
      if (t <= 0.12f) return (t - 0.05f) * 4.6f + 0.045f;
      return 1.0f - std::exp((t - 0.065f) * -5.25f * 1.0695187f) * rest;
    default:
      return t;
  }
}

CSoundPlayer::CSoundPlayer(ISoundBuffer* buffer, ITimer* clock, CStepClock* step_clock)
    : clock_(clock),
      stepClock_(step_clock),
      stopEvent_(step_clock),
      buffer_(common::AdoptRef(buffer)) {
  stopEvent_.Reset(kFadeStop);
}

CSoundPlayer::~CSoundPlayer() {
  // The fade thread sets the volume through buffer_ at each step, so the fade is ended before the
  // buffer is freed and its reference dropped.
  StopFade();
  Stop();
  buffer_->Free();
  buffer_.reset();
  stopEvent_.Reset(kFadeStop);
  if (fadeThread_.Exists()) fadeThread_.Join();
}

bool CSoundPlayer::Create(const void* data, uint32_t size) {
  StopFade();
  Stop();
  buffer_->Free();
  return buffer_->Create(data, size);
}

bool CSoundPlayer::Free() {
  StopFade();
  Stop();
  return buffer_->Free();
}

bool CSoundPlayer::Play() {
  return buffer_->Play();
}
bool CSoundPlayer::Stop() {
  return buffer_->Stop();
}
bool CSoundPlayer::IsPlaying() {
  return buffer_->IsPlaying();
}
float CSoundPlayer::GetVolume() {
  return buffer_->GetVolume();
}
uint32_t CSoundPlayer::GetPosition() {
  return buffer_->GetPosition();
}
uint32_t CSoundPlayer::GetLength() {
  return buffer_->GetLength();
}
bool CSoundPlayer::SetLoopCount(int32_t passes) {
  return buffer_->SetLoopCount(passes);
}
int32_t CSoundPlayer::GetLoopCount() {
  return buffer_->GetLoopCount();
}
bool CSoundPlayer::SetLoopPoints(uint32_t start_frame, uint32_t end_frame) {
  return buffer_->SetLoopPoints(start_frame, end_frame);
}
bool CSoundPlayer::Pause() {
  return buffer_->Pause();
}
bool CSoundPlayer::Resume() {
  return buffer_->Resume();
}
bool CSoundPlayer::IsPaused() {
  return buffer_->IsPaused();
}
bool CSoundPlayer::Seek(uint32_t ms) {
  return buffer_->Seek(ms);
}

bool CSoundPlayer::StartFade(int32_t duration_ms, float target, bool stop_after, int32_t curve) {
  // The running thread reads the fields below without a lock, so it is ended before they change.
  // If that fade was to stop the sound, ending it early stops the sound now.
  if (IsFading()) StopFade();
  durationMs_ = duration_ms;
  // NaN fails both comparisons and would be stored as it is by the last branch, so it is caught
  // here and counts as full volume.
  if (std::isnan(target) || target >= 1.0f) {
    target_ = 1.0f;
  } else if (target <= 0.0f) {
    target_ = 0.0f;
  } else {
    target_ = target;
  }
  stopAfter_ = stop_after;
  if (curve < 0) {
    curve_ = 0;
  } else if (curve >= 8) {
    DebugOutput(ENGINE_TEXT("不正なフェードタイプ(") + std::to_string(curve) +
                ENGINE_TEXT(")です"));
    curve_ = 0;
  } else {
    curve_ = curve;
  }
  if (durationMs_ <= 0) {
    buffer_->SetVolume(target_);
    if (stopAfter_) Stop();
    return true;
  }
  stopEvent_.Reset(kFadeStop);
  return StartFadeThread();
}

bool CSoundPlayer::IsFading() {
  // A fade that has run out keeps its thread object until it is joined, so the zero wait asks
  // whether the thread has ended.
  return fadeThread_.Exists() && !fadeThread_.WaitEnd(0);
}

bool CSoundPlayer::StopFade() {
  if (IsFading()) {
    stopEvent_.Set(kFadeStop);
    fadeThread_.WaitEnd(5000);
    stopEvent_.Reset(kFadeStop);
  }
  if (fadeThread_.Exists()) fadeThread_.Join();
  return true;
}

bool CSoundPlayer::StartFadeThread() {
  if (fadeThread_.Exists()) fadeThread_.Join();
  startVolume_ = buffer_->GetVolume();
  startMs_ = clock_->GetTime();
  // The step clock is joined on the new thread's behalf before that thread can run. FadeThread
  // leaves it at the end; when the start fails, the branch below does.
  if (stepClock_ != nullptr) stepClock_->Join();
  if (!fadeThread_.Start(&CSoundPlayer::FadeThread, this)) {
    if (stepClock_ != nullptr) stepClock_->Leave();
    return false;
  }
  return true;
}

uint32_t CSoundPlayer::FadeThread(void* self) {
  auto* player = static_cast<CSoundPlayer*>(self);
  player->FadeLoop();
  if (player->stepClock_ != nullptr) player->stepClock_->Leave();
  return 0;
}

void CSoundPlayer::FadeLoop() {
  const float start_volume = startVolume_;
  const float delta = target_ - start_volume;
  const uint32_t start = startMs_;
  for (;;) {
    if (stopEvent_.Wait(kFadeStopMask, 0) == kFadeStop) break;
    // The unsigned difference survives a wrap of the clock: from 0xFFFFFFF0 to 0x10 is 32 ms. The
    // 64-bit comparison below keeps a difference above 2147483647 from turning negative.
    const uint32_t elapsed = clock_->GetTime() - start;
    if (int64_t(elapsed) >= int64_t(durationMs_)) {
      buffer_->SetVolume(target_);
      break;
    }
    const float t = float(elapsed) / float(durationMs_);
    // From 1.0 to 0.2 with curve 2, half of the time gives a share of 0.75 and so a volume of 1.0
    // - 0.8 * 0.75 = 0.4.
    buffer_->SetVolume(start_volume + delta * FadeCurve(t, curve_));
    // The pause between steps, cut short so that the last step lands on the fade's end; a stop
    // ends it at once.
    const uint32_t left = uint32_t(durationMs_) - elapsed;
    if (stopEvent_.Wait(kFadeStopMask, std::min(kStepPauseMs, left)) == kFadeStop) break;
  }
  // Reached by a finished and by a cancelled fade alike; a cancelled one leaves the volume at its
  // last step.
  if (stopAfter_) Stop();
}

}  // namespace vosk
