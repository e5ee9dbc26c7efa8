// The output factory and its keep-alive voice.
#include "media/sound/direct_sound.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/usernotice.h"
#include "foundation/window_interfaces.h"
#include "media/sound/direct_music_buffer.h"
#include "media/sound/direct_sound_buffer.h"
#include "platform/audio.h"

namespace vosk {

// Maps a linear volume to hundredths of a decibel, from 0 at full volume down to -10000 for
// silence.
int32_t VolumeToAttenuation(float volume) {
  // The negated test also sends NaN here, so the logarithm below sees only values between 0 and 1.
  if (!(volume > 0.0f)) return -10000;
  if (volume >= 1.0f) return 0;
  // The cast truncates toward zero, so subtracting 0.5 rounds these negative results to the
  // nearest integer: 0.5 gives -602.06, then -602.56, then -602.
  return int32_t(2000.0 * std::log10(double(volume)) - 0.5);
}

CNoizeStepBuf::~CNoizeStepBuf() {
  Release();
}

void CNoizeStepBuf::Release() {
  if (voice_ != nullptr) device_->DestroyVoice(voice_);
  voice_ = nullptr;
}

bool CNoizeStepBuf::Create(platform::AudioOutput* device) {
  // The old voice has to go before device_ changes, because Release destroys it through the device
  // that made it.
  Release();
  device_ = device;
  // 0.4 s of 44100 Hz 16-bit stereo; a new voice's storage is already silent.
  voice_ = device->CreateVoice(2, 16, 44100, 70560);
  return voice_ != nullptr;
}

CDirectSound::CDirectSound() = default;

CDirectSound::~CDirectSound() {
  // The voice is destroyed through the device, so it must be released while the device still
  // exists.
  keepAlive_.Release();
  ownedDevice_.reset();
}

bool CDirectSound::CreateDevice() {
  ownedDevice_.reset();
  // Cleared first so that both failure returns leave the factory without a device rather than with
  // a dangling pointer.
  output_.device = nullptr;
  const char* choice = std::getenv("PLAYHOST_AUDIO");
  if (choice != nullptr && std::strcmp(choice, "none") == 0) return false;
  std::string reason;
  ownedDevice_ = platform::AudioOutput::OpenDevice(&reason);
  if (!ownedDevice_) {
    if (!deviceNoticeShown_) {
      usernotice::ShowError(
          ENGINE_TEXT("DirectSoundの初期化に失敗しました\nDirectXがインストールされていないか、\n"
                      "サウンドカードが正しく動作していない可能性があります\n"));
      deviceNoticeShown_ = true;
    }
    return false;
  }
  output_.device = ownedDevice_.get();
  return true;
}

void CDirectSound::StartKeepAlive() {
  if (output_.device == nullptr) return;
  if (keepAlive_.Create(output_.device)) keepAlive_.voice()->Play(true);
}

bool CDirectSound::Init(ITimer* clock) {
  keepAlive_.Release();
  // The result is ignored because a factory without a device still works: its streaming buffers
  // keep their ring in memory and follow the clock.
  CreateDevice();
  output_.clock = clock;
  output_.step_clock = nullptr;
  // Buffers receive a pointer to this member, which is valid only as long as the factory lives.
  output_.buffer_notice_shown = &bufferNoticeShown_;
  StartKeepAlive();
  return true;
}

bool CDirectSound::InitOn(platform::AudioOutput* device, ITimer* clock, CStepClock* step_clock) {
  keepAlive_.Release();
  // A device opened by an earlier Init is closed here; the caller's device never enters
  // ownedDevice_, so it must outlive the keep-alive voice.
  ownedDevice_.reset();
  output_.device = device;
  output_.clock = clock;
  output_.step_clock = step_clock;
  output_.buffer_notice_shown = &bufferNoticeShown_;
  StartKeepAlive();
  return true;
}

ISoundBuffer* CDirectSound::CreateBuffer(bool streaming) {
  // The streaming buffer copies output_, so a later Init or InitOn does not reach buffers already
  // made.
  if (streaming) return new CDirectMusicBuffer(output_);
  return new CDirectSoundBuffer(output_);
}

ISoundBufferFactory* CreateDirectSound() {
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return nullptr;
  auto* clock = static_cast<ITimer*>(main->QueryInterface(&IID_ITimer));
  // The window is not needed to open SDL's device, but without one the engine is not running.
  if (clock == nullptr || main->QueryInterface(&IID_IWindow) == nullptr) return nullptr;
  return CreateDirectSound(clock);
}

ISoundBufferFactory* CreateDirectSound(ITimer* clock) {
  if (clock == nullptr) return nullptr;
  auto* factory = new CDirectSound();
  factory->Init(clock);
  return factory;
}

ISoundBufferFactory* CreateDirectSoundOn(platform::AudioOutput* device, ITimer* clock,
                                         CStepClock* step_clock) {
  if (clock == nullptr) return nullptr;
  auto* factory = new CDirectSound();
  factory->InitOn(device, clock, step_clock);
  return factory;
}

}  // namespace vosk
