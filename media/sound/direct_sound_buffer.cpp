// The static buffer. The playback thread counts passes by the voice's stop notification (or, with
// no device, by the clock), restarting the voice from 0 after each pass until the loop count is
// reached; loop count 0 lets the voice loop by itself until Stop.
//
// On purpose: every pass after the first measures its end guard from 0 (the first pass may start
// at a seek position, later ones start at the beginning); Create decodes the PCM into one buffer
// sized from the stated length but bounded by the file's size at first, growing only as decoded
// bytes arrive, so that a header that claims more than the file holds allocates little for the
// missing part, and refuses more than 1 GiB of PCM. With no device the PCM is decoded (every byte
// must be there) but not kept.
#include "media/sound/direct_sound_buffer.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/ref.h"
#include "foundation/usernotice.h"
#include "media/sound/sound_data.h"
#include "platform/audio.h"

namespace vosk {

namespace {
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The least the PCM buffer starts at.
constexpr uint32_t kReadStep = 1u << 20;
// Compressed sound gives about ten PCM bytes per file byte at usual rates and rarely more than
// thirty; a stated length above this many per file byte is believed only as far as data comes.
constexpr uint64_t kFirstPcmPerFileByte = 64;
// The longest wait of the playback thread: a device that goes away signals nothing, so its loss
// is looked for at least this often.
constexpr uint32_t kDeviceCheckMs = 100;
}  // namespace

void ShowDeviceLostNotice(bool* shown) {
  if (shown != nullptr && *shown) return;
  usernotice::ShowError(
      ENGINE_TEXT("DirectSoundのデバイスが消失しました\nサウンドカードが正しく動作していない可能性"
                  "があります\n"));
  if (shown != nullptr) *shown = true;
}

bool IsPlayableFormat(CWaveFormat& format) {
  const uint32_t channels = format.GetChannels();
  const uint32_t bits = format.GetBitsPerSample();
  const uint32_t rate = format.GetSamplesPerSec();
  return (channels == 1 || channels == 2) && (bits == 8 || bits == 16) &&
         (rate == 22050 || rate == 44100);
}

CDirectSoundBuffer::CDirectSoundBuffer(const SoundOutput& output)
    : output_(output), signals_(output.step_clock) {}

CDirectSoundBuffer::~CDirectSoundBuffer() {
  // An owner stops a buffer before its last release; one that did not must not leave a thread
  // running on a freed object.
  Stop();
  Free();
}

uint32_t CDirectSoundBuffer::Now() {
  return output_.clock->GetTime();
}

void CDirectSoundBuffer::ReleaseVoice() {
  std::lock_guard<std::recursive_mutex> lock(bufferLock_);
  if (voice_ != nullptr) output_.device->DestroyVoice(voice_);
  voice_ = nullptr;
}

bool CDirectSoundBuffer::Free() {
  ReleaseVoice();
  passStart_ = kNone;
  length_ = 0;
  dataSize_ = 0;
  return true;
}

namespace {

// All `decoded` bytes of the sound into one buffer sized from the stated length, but no larger
// at first than kFirstPcmPerFileByte PCM bytes per byte of the file, so that a header claiming
// more than the file holds costs little for the missing part: past that first size the buffer
// grows by doubling as decoded bytes really arrive. False when the data ends short.
bool DecodeWhole(ISoundData* sound, uint32_t decoded, uint32_t fileSize,
                 std::unique_ptr<uint8_t[]>* out) {
  const uint64_t firstSize = std::min<uint64_t>(decoded, uint64_t(fileSize) * kFirstPcmPerFileByte);
  uint32_t capacity = uint32_t(std::max<uint64_t>(firstSize, std::min(kReadStep, decoded)));
  std::unique_ptr<uint8_t[]> pcm(new (std::nothrow) uint8_t[capacity]);
  for (uint32_t done = 0; pcm != nullptr && done < decoded;) {
    if (done == capacity) {
      capacity = uint32_t(std::min<uint64_t>(uint64_t(capacity) * 2, decoded));
      std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[capacity]);
      if (larger != nullptr) std::memcpy(larger.get(), pcm.get(), done);
      pcm = std::move(larger);
      if (pcm == nullptr) break;
    }
    const uint32_t want = capacity - done;
    uint32_t got = 0;
    if (!sound->Read(pcm.get() + done, want, &got) || got != want) pcm.reset();
    done += want;
  }
  *out = std::move(pcm);
  return *out != nullptr;
}

// With no device nothing will play the PCM, but Create still answers whether all of it is there:
// it is decoded through one step-sized buffer and dropped.
bool DecodeAndDrop(ISoundData* sound, uint32_t decoded) {
  const uint32_t step = std::min(kReadStep, decoded);
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[step]);
  if (buffer == nullptr) return false;
  for (uint32_t done = 0; done < decoded;) {
    const uint32_t want = std::min(step, decoded - done);
    uint32_t got = 0;
    if (!sound->Read(buffer.get(), want, &got) || got != want) return false;
    done += want;
  }
  return true;
}

}  // namespace

bool CDirectSoundBuffer::Create(const void* data, uint32_t size) {
  Free();
  auto sound = common::AdoptRef(CreateSoundDataFromMemory(data, size, &format_));
  if (sound == nullptr) return false;
  const uint32_t decoded = sound->GetDataSize();
  if (decoded == 0 || decoded > kMaxDecodedBytes) return false;
  std::unique_ptr<uint8_t[]> pcm;
  const bool whole = output_.device == nullptr ? DecodeAndDrop(sound.get(), decoded)
                                               : DecodeWhole(sound.get(), decoded, size, &pcm);
  if (!whole) return false;
  sound.reset();
  if (!IsPlayableFormat(format_)) return false;
  dataSize_ = decoded;
  length_ = uint32_t(format_.BytesToMs(decoded));
  loopCount_ = 1;
  if (output_.device == nullptr) return true;

  const uint32_t channels = format_.GetChannels();
  const uint32_t bits = format_.GetBitsPerSample();
  platform::AudioVoice* voice =
      output_.device->CreateVoice(channels, bits, format_.GetSamplesPerSec(), decoded);
  if (voice == nullptr) {
    pendingMessage_ = ENGINE_TEXT("サウンドバッファの生成に失敗しました\n");
    ShowDeviceLostNotice(output_.buffer_notice_shown);
    return false;
  }
  uint8_t* part1 = nullptr;
  uint8_t* part2 = nullptr;
  uint32_t size1 = 0, size2 = 0;
  if (!voice->Lock(0, decoded, false, &part1, &size1, &part2, &size2)) {
    output_.device->DestroyVoice(voice);
    pendingMessage_ = ENGINE_TEXT("サウンドバッファのロックに失敗しました\n");
    ShowDeviceLostNotice(output_.buffer_notice_shown);
    return false;
  }
  // The whole voice is one part (the lock starts at 0 and covers its size).
  std::memcpy(part1, pcm.get(), decoded);
  voice->Unlock();
  // The stop notification: every stop of the voice, natural or explicit, signals the end event.
  voice->SetStopHandler([this] { signals_.Set(kEndEvent); });
  {
    std::lock_guard<std::recursive_mutex> lock(bufferLock_);
    voice_ = voice;
  }
  return true;
}

bool CDirectSoundBuffer::Play() {
  if (!pendingMessage_.empty()) {
    DebugOutput(pendingMessage_);
    pendingMessage_.clear();
  }
  if (output_.device != nullptr && voice_ == nullptr) {
    DebugOutput(ENGINE_TEXT(
        "CDirectSoundBuffer::Play()\nサウンドバッファが読み込まれていない状態で再生されました\n"));
    return false;
  }
  if (IsThreadRunning()) return true;
  signals_.Reset(kStopEvent);
  signals_.Reset(kEndEvent);
  if (!StartThread()) {
    DebugOutput(ENGINE_TEXT("再生スレッドの作成に失敗しました"));
    return false;
  }
  return true;
}

bool CDirectSoundBuffer::StartThread() {
  if (thread_.Exists()) thread_.Join();
  if (output_.step_clock != nullptr) output_.step_clock->Join();
  if (!thread_.Start(&CDirectSoundBuffer::PlaybackThread, this)) {
    if (output_.step_clock != nullptr) output_.step_clock->Leave();
    return false;
  }
  return true;
}

bool CDirectSoundBuffer::IsThreadRunning() {
  return thread_.Exists() && !thread_.WaitEnd(0);
}

bool CDirectSoundBuffer::Stop() {
  if (IsThreadRunning()) {
    signals_.Set(kStopEvent);
    if (!thread_.WaitEnd(5000)) {
      DebugOutput(ENGINE_TEXT("CDirectSoundBuffer::Stop()\nタイムアウト\n"));
    }
    signals_.Reset(kStopEvent);
  }
  if (thread_.Exists()) thread_.Join();
  return true;
}

bool CDirectSoundBuffer::Seek(uint32_t ms) {
  if (output_.device == nullptr) return true;
  std::lock_guard<std::recursive_mutex> lock(bufferLock_);
  if (voice_ == nullptr) return true;
  return voice_->SetCurrentPosition(format_.MsToBytes(ms));
}

bool CDirectSoundBuffer::SetVolume(float volume) {
  {
    std::lock_guard<std::recursive_mutex> lock(bufferLock_);
    if (voice_ != nullptr) voice_->SetVolume(VolumeToAttenuation(volume));
  }
  volume_ = volume;
  return true;
}

uint32_t CDirectSoundBuffer::GetPosition() {
  const uint32_t start = passStart_;
  if (!IsThreadRunning() || start == kNone) return 0;
  return Now() - start;
}

uint32_t CDirectSoundBuffer::PlaybackThread(void* self) {
  auto* buffer = static_cast<CDirectSoundBuffer*>(self);
  const uint32_t result = buffer->Playback();
  if (buffer->output_.step_clock != nullptr) buffer->output_.step_clock->Leave();
  return result;
}

uint32_t CDirectSoundBuffer::Playback() {
  if (loopCount_ == 0) {
    if (!StartOutput(nullptr)) return uint32_t(-1);
    while (signals_.Wait(1u << kStopEvent, kDeviceCheckMs) != kStopEvent) CheckInterruption();
    return StopOutput() ? 0 : uint32_t(-1);
  }
  uint32_t start_position = 0;
  if (!StartOutput(&start_position)) return uint32_t(-1);
  int32_t passes_done = 0;
  bool interrupted = false;
  while (PassStep(passes_done, interrupted, start_position)) {
  }
  return StopOutput() ? 0 : uint32_t(-1);
}

bool CDirectSoundBuffer::StartOutput(uint32_t* start_position) {
  if (output_.device != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(bufferLock_);
    if (voice_ == nullptr) return false;
    voice_->Stop();
    if (start_position != nullptr) voice_->GetCurrentPosition(start_position, nullptr);
  }
  signals_.Reset(kEndEvent);
  interruptionStart_ = kNone;
  passStart_ = Now();
  if (output_.device != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(bufferLock_);
    if (voice_ == nullptr) return false;
    voice_->Play(loopCount_ == 0);
  }
  return true;
}

bool CDirectSoundBuffer::StopOutput() {
  if (output_.device != nullptr) {
    std::lock_guard<std::recursive_mutex> lock(bufferLock_);
    if (voice_ != nullptr) {
      voice_->Stop();
      voice_->SetCurrentPosition(0);
    }
  }
  return true;
}

uint32_t CDirectSoundBuffer::PassWaitMs(uint32_t start_position) {
  // Until the pass ends by the clock (no device) or its end guard is passed, at most the device
  // check's interval, at least 1 ms; a stop or the voice's end notification ends it sooner.
  const uint32_t elapsed = Now() - passStart_;
  int64_t left = 0;
  if (output_.device == nullptr) {
    left = int64_t(length_) - int64_t(elapsed);
  } else {
    const int64_t limit = int64_t(dataSize_) - int64_t(start_position) + format_.MsToBytes(100);
    const int64_t played = format_.MsToBytes(elapsed);
    if (limit > played) left = int64_t(format_.BytesToMs(uint32_t(limit - played))) + 1;
  }
  return uint32_t(std::clamp<int64_t>(left, 1, kDeviceCheckMs));
}

bool CDirectSoundBuffer::PassStep(int32_t& passes_done, bool& interrupted,
                                  uint32_t& start_position) {
  const int event =
      signals_.Wait((1u << kStopEvent) | (1u << kEndEvent), PassWaitMs(start_position));
  if (event == kStopEvent) return false;
  if (event == kEndEvent) {
    if (interrupted) {
      interrupted = false;
      return true;
    }
    ++passes_done;
    if (passes_done >= loopCount_) return false;
    if (output_.device != nullptr) {
      std::lock_guard<std::recursive_mutex> lock(bufferLock_);
      if (voice_ != nullptr) {
        voice_->Stop();
        voice_->SetCurrentPosition(0);
        voice_->Play(false);
      }
    }
    // The restart's own stop (of a voice already at its end) signals nothing; later passes
    // start at 0.
    start_position = 0;
    passStart_ = Now();
  }
  if (CheckInterruption()) interrupted = true;
  if (output_.device == nullptr && passStart_ != kNone && Now() - passStart_ >= length_) {
    signals_.Set(kEndEvent);
  }
  const uint32_t elapsed = Now() - passStart_;
  const uint64_t played = format_.MsToBytes(elapsed);
  const int64_t limit = int64_t(dataSize_) - int64_t(start_position) + format_.MsToBytes(100);
  return int64_t(played) < limit;
}

bool CDirectSoundBuffer::CheckInterruption() {
  if (output_.device == nullptr) return false;
  std::lock_guard<std::recursive_mutex> lock(bufferLock_);
  uint32_t status = 0;
  const bool ok = voice_ != nullptr && voice_->GetStatus(&status);
  const uint32_t now = Now();
  if (!ok) {
    if (interruptionStart_ != kNone) passStart_ = passStart_ + (now - interruptionStart_);
    interruptionStart_ = now;
    return true;
  }
  if (interruptionStart_ != kNone) {
    passStart_ = passStart_ + (now - interruptionStart_);
    interruptionStart_ = kNone;
  }
  return false;
}

}  // namespace vosk
