#include "components/bgmfeeder/device/audio_voice_device.h"

#include <vector>

#include "platform/audio.h"

namespace bgmfeeder {

namespace {

class VoiceBuffer final : public ISoundBuffer {
 public:
  VoiceBuffer(platform::AudioOutput* output, platform::AudioVoice* voice)
      : output_(output), voice_(voice) {}

  bool SetNotificationPositions(uint32_t count, const uint32_t* offsets,
                                ISoundNotifySink* sink) override {
    if (count != 0 && (offsets == nullptr || sink == nullptr)) return false;
    std::vector<uint32_t> list(offsets, offsets + count);
    if (count == 0) return voice_->SetNotifications({}, nullptr);
    return voice_->SetNotifications(std::move(list),
                                    [sink](size_t k) { sink->OnPositionPassed(uint32_t(k)); });
  }

  bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
            uint32_t* size2) override {
    if (part1 == nullptr || size1 == nullptr) return false;
    uint8_t* p1 = nullptr;
    uint8_t* p2 = nullptr;
    uint32_t n2 = 0;
    if (!voice_->Lock(offset, bytes, false, &p1, size1, &p2, &n2)) return false;
    *part1 = p1;
    if (part2 != nullptr) *part2 = p2;
    if (size2 != nullptr) *size2 = n2;
    // Without room for the second part, only a lock that does not wrap can be handed out.
    return part2 != nullptr || n2 == 0;
  }

  bool Unlock(void*, uint32_t, void*, uint32_t) override { return voice_->Unlock(); }
  bool Play(bool looping) override { return voice_->Play(looping); }
  // Once stopped, the notices of blocks mixed before have all been told: none arrives late,
  // after the caller has refilled the ring from a new start.
  bool Stop() override {
    const bool stopped = voice_->Stop();
    output_->AwaitHandlers();
    return stopped;
  }
  bool SetCurrentPosition(uint32_t offset) override { return voice_->SetCurrentPosition(offset); }
  bool GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    return voice_->GetCurrentPosition(play, write);
  }
  bool GetStatus(uint32_t* status) override {
    uint32_t bits = 0;
    if (!voice_->GetStatus(&bits)) return false;
    if (status != nullptr) {
      *status = ((bits & platform::kVoicePlaying) != 0 ? kBufferStatusPlaying : 0) |
                ((bits & platform::kVoiceLooping) != 0 ? kBufferStatusLooping : 0);
    }
    return true;
  }
  bool SetVolume(int32_t hundredthsDb) override { return voice_->SetVolume(hundredthsDb); }

  void Release() override {
    // DestroyVoice waits for a block being mixed, so no notice reaches the sink afterwards.
    output_->DestroyVoice(voice_);
    delete this;
  }

 private:
  ~VoiceBuffer() = default;
  platform::AudioOutput* output_;
  platform::AudioVoice* voice_;
};

}  // namespace

ISoundBuffer* AudioVoiceDevice::CreateRingBuffer(const RingBufferDesc& desc) {
  if (output_ == nullptr) return nullptr;
  const PcmFormat& f = desc.format;
  const uint32_t align = uint32_t(f.channels) * f.bitsPerSample / 8;
  // A ring of whole frames only: the cursors move in frames.
  if (align == 0 || desc.bytes % align != 0) return nullptr;
  platform::AudioVoice* voice =
      output_->CreateVoice(f.channels, f.bitsPerSample, f.samplesPerSecond, desc.bytes);
  if (voice == nullptr) return nullptr;
  return new VoiceBuffer(output_, voice);
}

}  // namespace bgmfeeder
