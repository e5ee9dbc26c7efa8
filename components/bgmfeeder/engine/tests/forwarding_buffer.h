// A sound buffer that hands every call to another one; a test's buffer derives from it and
// overrides only the calls it watches.
#pragma once

#include <cstdint>

#include "components/bgmfeeder/bgmfeeder_interfaces.h"

namespace bgmfeedertest {

// The wrapper's only state is the inner pointer, so return values and out-parameters reach the
// caller just as the inner buffer gives them. A derived class can watch a call and then pass it on
// through the base method or through `inner_`.
class ForwardingBuffer : public bgmfeeder::ISoundBuffer {
 public:
  explicit ForwardingBuffer(bgmfeeder::ISoundBuffer* inner) : inner_(inner) {}
  bool SetNotificationPositions(uint32_t count, const uint32_t* offsets,
                                bgmfeeder::ISoundNotifySink* sink) override {
    return inner_->SetNotificationPositions(count, offsets, sink);
  }
  bool Lock(uint32_t offset, uint32_t bytes, void** part1, uint32_t* size1, void** part2,
            uint32_t* size2) override {
    return inner_->Lock(offset, bytes, part1, size1, part2, size2);
  }
  bool Unlock(void* part1, uint32_t size1, void* part2, uint32_t size2) override {
    return inner_->Unlock(part1, size1, part2, size2);
  }
  bool Play(bool looping) override { return inner_->Play(looping); }
  bool Stop() override { return inner_->Stop(); }
  bool SetCurrentPosition(uint32_t offset) override { return inner_->SetCurrentPosition(offset); }
  bool GetCurrentPosition(uint32_t* play, uint32_t* write) override {
    return inner_->GetCurrentPosition(play, write);
  }
  bool GetStatus(uint32_t* status) override { return inner_->GetStatus(status); }
  bool SetVolume(int32_t hundredthsDb) override { return inner_->SetVolume(hundredthsDb); }
  // Passes the release on once and then drops the pointer, so a second Release does nothing. The
  // other methods use `inner_` unchecked, so none of them may be called after this one.
  void Release() override {
    if (inner_ != nullptr) inner_->Release();
    inner_ = nullptr;
  }

 protected:
  bgmfeeder::ISoundBuffer* inner_;
};

}  // namespace bgmfeedertest
