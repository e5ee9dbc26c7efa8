// BgmFeeder's sound device over the platform's sound output: each ring buffer is one voice. The
// output must outlive the device, and the device every buffer it made.
#pragma once

#include <memory>

#include "components/bgmfeeder/bgmfeeder_interfaces.h"

namespace platform {
class AudioOutput;
}

namespace bgmfeeder {

class AudioVoiceDevice final : public ISoundDevice {
 public:
  explicit AudioVoiceDevice(platform::AudioOutput* output) : output_(output) {}
  ~AudioVoiceDevice() = default;
  AudioVoiceDevice(const AudioVoiceDevice&) = delete;
  AudioVoiceDevice& operator=(const AudioVoiceDevice&) = delete;

  ISoundBuffer* CreateRingBuffer(const RingBufferDesc& desc) override;

 private:
  platform::AudioOutput* output_;
};

}  // namespace bgmfeeder
