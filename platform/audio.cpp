// The mixer and its two devices. The mixer lock is held only to step the voices through one
// block or to change one voice; stop handlers run after the lock is let go, under a second lock
// that DestroyVoice also takes, so a handler never runs for a voice that is being freed.
#include "platform/audio.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace platform {

namespace {

// Turns hundredths of a decibel into a linear factor: -600 gives 10^-0.3, about 0.5, and -2000
// gives 0.1. The quiet end is cut to an exact 0, and values above 0 are held at 1, so a voice is
// only ever made quieter.
float AttenuationGain(int32_t hundredths_db) {
  if (hundredths_db <= kVoiceSilence) return 0.0f;
  if (hundredths_db >= 0) return 1.0f;
  return float(std::pow(10.0, double(hundredths_db) / 2000.0));
}

}  // namespace

// The play state of one voice, shared by its methods and the thread that mixes. The cursor, flags,
// gains and handlers are read and changed under the output's mixer_mutex once the voice is in the
// output's list.
struct AudioVoice::State {
  std::vector<uint8_t> storage;
  uint32_t frames = 0;
  bool playing = false;
  bool looping = false;
  uint64_t position = 0;  // frames in the high 32 bits, the fraction in the low 32
  uint32_t frequency = 0;
  int32_t volume = 0;
  int32_t pan = 0;
  float gain_left = 1.0f;
  float gain_right = 1.0f;
  std::function<void()> stop_handler;
  std::vector<uint32_t> notify_frames;  // the frame holding each notification offset
  // Shared so that a block can keep the handler it collected alive while it delivers, even if
  // SetNotifications replaces it meanwhile.
  std::shared_ptr<std::function<void(size_t)>> notify_handler;

  // Volume lowers both sides and pan lowers only the side it turns away from. With volume -600 and
  // pan 2000 the left gain is 0.5 * 0.1 = 0.05 and the right stays 0.5. To be called with the
  // mixer lock held, as the mixer reads both gains.
  void UpdateGains() {
    const float g = AttenuationGain(volume);
    gain_left = g * (pan > 0 ? AttenuationGain(-pan) : 1.0f);
    gain_right = g * (pan < 0 ? AttenuationGain(pan) : 1.0f);
  }
};

// Where both mutexes are needed, notify_mutex is taken before mixer_mutex; the reverse order could
// deadlock against a block being mixed.
struct AudioOutput::Impl {
  std::mutex notify_mutex;  // held while a block is mixed and its stop handlers run
  // Lets AwaitHandlers recognise a call from inside a handler. The default ID set between
  // deliveries belongs to no running thread.
  std::atomic<std::thread::id> delivering{};  // the thread running a block's handlers
  std::mutex mixer_mutex;
  // Owned by the output: DestroyVoice frees one, the destructor those that are left.
  std::vector<AudioVoice*> voices;
  // 0 while no SDL device is open, as in a manual output.
  SDL_AudioDeviceID device = 0;
  bool manual = false;
  std::atomic<bool> lost_for_test{false};
  std::atomic<uint64_t> frames_mixed{0};
  std::vector<float> accumulator;
  std::function<void()> settle;
  std::function<void(uint64_t)> advanced;
};

// ---------------------------------------------------------------------------------------------
// Voices

AudioVoice::AudioVoice(AudioOutput* output, uint32_t channels, uint32_t bits, uint32_t rate,
                       uint32_t size_bytes)
    : output_(output),
      channels_(channels),
      bits_(bits),
      rate_(rate),
      sizeBytes_(size_bytes),
      state_(std::make_unique<State>()) {
  // 8-bit PCM is unsigned: its silence is 0x80.
  state_->storage.assign(size_bytes, bits == 8 ? 0x80 : 0);
  // Only whole frames count; bytes of a cut last frame are stored but not played.
  state_->frames = size_bytes / block_align();
  state_->frequency = rate;
}

// Defined here because the unique_ptr to State needs the complete type to delete it.
AudioVoice::~AudioVoice() = default;

// Gives direct access to the ring as one or two parts. In a 1000-byte voice, 300 bytes from offset
// 900 come as 100 bytes at 900 and 200 at the start. With from_write_cursor the given offset is
// ignored. A caller that passes no part2 gets only the bytes up to the end of the storage.
bool AudioVoice::Lock(uint32_t offset, uint32_t bytes, bool from_write_cursor, uint8_t** part1,
                      uint32_t* size1, uint8_t** part2, uint32_t* size2) {
  if (part1 == nullptr || size1 == nullptr || bytes == 0 || bytes > sizeBytes_) return false;
  uint32_t start = offset;
  if (from_write_cursor) {
    // This takes the mixer lock itself, so Lock must not be holding it here.
    uint32_t play = 0;
    GetCurrentPosition(&play, &start);
  }
  if (start >= sizeBytes_) return false;
  uint8_t* base = state_->storage.data();
  const uint32_t first = std::min(bytes, sizeBytes_ - start);
  *part1 = base + start;
  *size1 = first;
  if (part2 != nullptr) *part2 = first < bytes ? base : nullptr;
  if (size2 != nullptr) *size2 = bytes - first;
  return true;
}

// Lock hands out the storage itself and keeps no mutex, so there is nothing to copy back or
// release.
bool AudioVoice::Unlock() {
  return true;
}

bool AudioVoice::Write(uint32_t offset, const uint8_t* data, uint32_t bytes) {
  if (data == nullptr || bytes > sizeBytes_ || offset >= sizeBytes_) return false;
  // What does not fit before the end goes to the start of the ring. As bytes is at most
  // sizeBytes_, that rest cannot run past the offset again. The mixer lock keeps a block from
  // reading a half-copied write.
  const uint32_t first = std::min(bytes, sizeBytes_ - offset);
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  uint8_t* base = state_->storage.data();
  std::memcpy(base + offset, data, first);
  std::memcpy(base, data + first, bytes - first);
  return true;
}

// Playing goes on from the current position without a rewind; on a voice that already plays, only
// the looping flag can change.
bool AudioVoice::Play(bool looping) {
  if (output_->IsLost()) return false;
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  state_->playing = true;
  state_->looping = looping;
  return true;
}

// Keeps the position, unlike a voice that plays to its end and goes back to 0. The handler runs on
// the calling thread, and only if the voice was playing, so a second Stop does not report again.
bool AudioVoice::Stop() {
  bool was_playing;
  std::function<void()> handler;
  {
    std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
    was_playing = state_->playing;
    state_->playing = false;
    // Copied under the lock and called after it, since a handler may call methods of the voice
    // that take the same mutex.
    if (was_playing) handler = state_->stop_handler;
  }
  if (handler) handler();
  return true;
}

bool AudioVoice::SetCurrentPosition(uint32_t offset) {
  if (offset >= sizeBytes_) return false;
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  // Rounded down to a whole frame with the fraction cleared: byte 10 with 4-byte frames becomes
  // frame 2.
  state_->position = uint64_t(offset / block_align()) << 32;
  return true;
}

bool AudioVoice::GetCurrentPosition(uint32_t* play, uint32_t* write) {
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  // The mixer reads at the play cursor when the next block is due, so everything from there on
  // may still be written: the write cursor is the play cursor.
  const uint32_t at = uint32_t(state_->position >> 32) * block_align();
  if (play != nullptr) *play = at;
  if (write != nullptr) *write = at;
  return true;
}

bool AudioVoice::GetStatus(uint32_t* status) {
  if (output_->IsLost()) return false;
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  if (status != nullptr) {
    *status = (state_->playing ? kVoicePlaying : 0) |
              (state_->playing && state_->looping ? kVoiceLooping : 0);
  }
  return true;
}

bool AudioVoice::SetVolume(int32_t hundredths_db) {
  // Values out of range are refused and leave the old volume, not clamped.
  if (hundredths_db > 0 || hundredths_db < kVoiceSilence) return false;
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  state_->volume = hundredths_db;
  state_->UpdateGains();
  return true;
}

int32_t AudioVoice::GetVolume() const {
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  return state_->volume;
}

bool AudioVoice::SetPan(int32_t hundredths_db) {
  if (hundredths_db < -10000 || hundredths_db > 10000) return false;
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  state_->pan = hundredths_db;
  state_->UpdateGains();
  return true;
}

bool AudioVoice::SetFrequency(uint32_t rate) {
  if (rate > 192000) return false;
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  // 0 brings back the rate the voice was created with. Only the playing speed changes; the stored
  // samples stay.
  state_->frequency = rate != 0 ? rate : rate_;
  return true;
}

void AudioVoice::SetStopHandler(std::function<void()> handler) {
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  state_->stop_handler = std::move(handler);
}

// Replaces all earlier notifications. One offset out of range refuses the call before anything is
// changed. The handler is later given the index of the offset in this list. No handler or no
// offsets clears both fields, so the mixer can test the handler alone.
bool AudioVoice::SetNotifications(std::vector<uint32_t> offsets,
                                  std::function<void(size_t)> handler) {
  for (uint32_t& offset : offsets) {
    if (offset >= sizeBytes_) return false;
    offset /= block_align();
  }
  std::shared_ptr<std::function<void(size_t)>> shared;
  if (handler && !offsets.empty()) {
    shared = std::make_shared<std::function<void(size_t)>>(std::move(handler));
  } else {
    offsets.clear();
  }
  std::lock_guard<std::mutex> lock(output_->impl_->mixer_mutex);
  state_->notify_frames = std::move(offsets);
  state_->notify_handler = std::move(shared);
  return true;
}

// ---------------------------------------------------------------------------------------------
// Mixing

namespace {

struct FramePair {
  float left, right;
};

// Brings both sample sizes to the 16-bit scale: 8-bit 0x80 becomes 0, 0x00 becomes -32768 and 0xFF
// becomes 32512. Mono is given to both sides. The 16-bit samples are put together byte by byte,
// low byte first, whatever the host's byte order.
inline FramePair ReadFrame(const uint8_t* storage, uint32_t frame, uint32_t channels,
                           uint32_t bits) {
  if (bits == 16) {
    const uint8_t* p = storage + size_t(frame) * channels * 2;
    const float l = float(int16_t(uint16_t(p[0] | p[1] << 8)));
    const float r = channels == 2 ? float(int16_t(uint16_t(p[2] | p[3] << 8))) : l;
    return {l, r};
  }
  const uint8_t* p = storage + size_t(frame) * channels;
  const float l = float((int(p[0]) - 128) * 256);
  const float r = channels == 2 ? float((int(p[1]) - 128) * 256) : l;
  return {l, r};
}

// Adds the voice's next `frames` output frames into `acc`; true when it reached its end.
// `passed` gets how many of the voice's frames were played through, counted across wraps.
bool MixVoice(AudioVoice::State& s, uint32_t channels, uint32_t bits, float* acc, uint32_t frames,
              uint64_t* passed) {
  *passed = 0;
  // With no frames `end` would be 0 and the modulo below would divide by zero.
  if (s.frames == 0) return false;
  // Voice frames per output frame as 32.32 fixed point: at half the output rate the step is
  // 0x80000000, so each stored frame lasts two output frames.
  const uint64_t step = (uint64_t(s.frequency) << 32) / kAudioRate;
  const uint64_t end = uint64_t(s.frames) << 32;
  const uint8_t* storage = s.storage.data();
  const uint64_t first = s.position >> 32;
  uint64_t wrapped = 0;  // frames skipped back over by the wraps
  // The cursor alone loses whole rounds, so the wraps are added back. A 100-frame loop that goes
  // from frame 90 to frame 5 has wrapped 100 and passed 5 + 100 - 90 = 15.
  auto count = [&](uint64_t at) { *passed = (at >> 32) + wrapped - first; };
  for (uint32_t i = 0; i < frames; ++i) {
    if (s.position >= end) {
      if (!s.looping) {
        count(end);
        s.playing = false;
        s.position = 0;
        return true;
      }
      // One step can be longer than a short loop, hence a division and not a single subtraction:
      // at position 5 in a 2-frame loop, 4 frames are wrapped and the cursor is at 1.
      wrapped += (s.position / end) * s.frames;
      s.position %= end;
    }
    const uint32_t index = uint32_t(s.position >> 32);
    const uint32_t frac = uint32_t(s.position);
    FramePair f = ReadFrame(storage, index, channels, bits);
    if (frac != 0) {
      // Blending needs the following frame. After the last one that is frame 0 in a loop, for a
      // seamless join; otherwise the last frame is held so that nothing past the storage is read.
      uint32_t next = index + 1;
      if (next >= s.frames) next = s.looping ? 0 : index;
      const FramePair g = ReadFrame(storage, next, channels, bits);
      const float t = float(frac) * (1.0f / 4294967296.0f);
      f.left += (g.left - f.left) * t;
      f.right += (g.right - f.right) * t;
    }
    acc[2 * i] += f.left * s.gain_left;
    acc[2 * i + 1] += f.right * s.gain_right;
    s.position += step;
  }
  // Checked again after the last step, so that an end reached exactly at the block's edge is
  // reported with this block and not with the next.
  if (s.position >= end) {
    // The cursors never show the end itself: a looping voice is back at its start.
    if (s.looping) {
      wrapped += (s.position / end) * s.frames;
      s.position %= end;
      count(s.position);
      return false;
    }
    // Counted up to the end only; the overshoot of the last step has no frames behind it.
    count(end);
    s.playing = false;
    s.position = 0;
    return true;
  }
  count(s.position);
  return false;
}

// The notifications of a voice that played `passed` frames from frame `first`, in the order
// passed: each offset's frame fires at its distance from `first` and every whole ring after it.
void CollectNotifications(const AudioVoice::State& s, uint64_t first, uint64_t passed,
                          std::vector<std::pair<uint64_t, size_t>>* order) {
  order->clear();
  for (size_t k = 0; k < s.notify_frames.size(); ++k) {
    const uint64_t at = s.notify_frames[k];
    // With 100 frames, first = 90 and passed = 15, frame 95 is at distance 5 and frame 3 at 13, so
    // both fire; frame 10 at distance 20 does not. The range is half-open: the frame where the
    // cursor stops is left to the next block and does not fire twice.
    uint64_t distance = at >= first ? at - first : at + s.frames - first;
    for (; distance < passed; distance += s.frames) order->emplace_back(distance, k);
  }
  // Offsets at the same distance keep the order in which they were registered.
  std::stable_sort(order->begin(), order->end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
}

}  // namespace

// Steps every playing voice through one block, then tells the notifications and stops that fell
// into it. Without `out` the voices still advance and their handlers still run. Handlers run with
// notify_mutex held, so they must not call DestroyVoice or mix another block: both would lock that
// mutex again on the same thread.
void AudioOutput::MixBlock(int16_t* out, uint32_t frames) {
  if (impl_->lost_for_test.load()) {
    // A lost device plays nothing and its voices stand still.
    if (out != nullptr) std::fill(out, out + size_t(frames) * 2, int16_t(0));
    // The frame count goes on even for a lost device, so time taken from it does not stall.
    impl_->frames_mixed.fetch_add(frames);
    return;
  }
  std::lock_guard<std::mutex> notify_lock(impl_->notify_mutex);
  std::vector<std::function<void()>> ended;
  std::vector<std::pair<std::shared_ptr<std::function<void(size_t)>>, size_t>> notices;
  std::vector<std::pair<uint64_t, size_t>> order;
  {
    std::lock_guard<std::mutex> lock(impl_->mixer_mutex);
    impl_->accumulator.assign(size_t(frames) * 2, 0.0f);
    float* acc = impl_->accumulator.data();
    for (AudioVoice* voice : impl_->voices) {
      AudioVoice::State& s = *voice->state_;
      if (!s.playing) continue;
      // Read before MixVoice moves the cursor; the notification distances are measured from here.
      const uint64_t first = s.position >> 32;
      uint64_t passed = 0;
      const bool stopped = MixVoice(s, voice->channels_, voice->bits_, acc, frames, &passed);
      if (s.notify_handler && passed != 0) {
        CollectNotifications(s, first, passed, &order);
        for (const auto& n : order) notices.emplace_back(s.notify_handler, n.second);
      }
      if (stopped && s.stop_handler) ended.push_back(s.stop_handler);
    }
    if (out != nullptr) {
      for (size_t i = 0; i < size_t(frames) * 2; ++i) {
        // The voices are summed in float and only the total is rounded and clamped, so loud mixes
        // saturate instead of wrapping around.
        const float v = std::nearbyint(acc[i]);
        out[i] = int16_t(std::clamp(v, -32768.0f, 32767.0f));
      }
    }
  }
  // Counted before the handlers run, so a handler that asks for FramesMixed sees its own block
  // included.
  impl_->frames_mixed.fetch_add(frames);
  impl_->delivering.store(std::this_thread::get_id());
  // Notifications go first: a voice that ends in this block reports the offsets it passed before
  // it reports its end.
  for (auto& notice : notices) (*notice.first)(notice.second);
  for (auto& handler : ended) handler();
  impl_->delivering.store(std::thread::id());
}

// ---------------------------------------------------------------------------------------------
// Devices

AudioOutput::AudioOutput() : impl_(std::make_unique<Impl>()) {}

AudioOutput::~AudioOutput() {
  if (impl_->device != 0) {
    // Closing the device ends its callbacks, which must happen before the voices they mix are
    // freed.
    SDL_CloseAudioDevice(impl_->device);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  for (AudioVoice* voice : impl_->voices) delete voice;
}

namespace {
void DeviceCallback(void* userdata, Uint8* stream, int len) {
  auto* output = static_cast<AudioOutput*>(userdata);
  // The length is in bytes; a frame is one 2-byte sample per channel.
  const uint32_t frames = uint32_t(len) / (kAudioChannels * 2);
  output->MixBlock(reinterpret_cast<int16_t*>(stream), frames);
}
}  // namespace

std::unique_ptr<AudioOutput> AudioOutput::OpenDevice(std::string* error) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    if (error != nullptr) *error = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<AudioOutput> output(new AudioOutput());
  SDL_AudioSpec want{};
  want.freq = int(kAudioRate);
  want.format = AUDIO_S16LSB;
  want.channels = uint8_t(kAudioChannels);
  want.samples = uint16_t(kAudioBlockFrames);
  want.callback = DeviceCallback;
  want.userdata = output.get();
  SDL_AudioSpec have{};
  // No format change allowed: SDL converts for the hardware, the mixer always sees this format.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  // The output's device is still 0 here, so its destructor will not shut the audio subsystem down;
  // this path has to do it.
  if (device == 0) {
    if (error != nullptr) *error = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  output->impl_->device = device;
  // SDL opens a device paused. It is started only after its ID is stored, so the first callback
  // finds the output complete.
  SDL_PauseAudioDevice(device, 0);
  return output;
}

// No device and no thread: blocks are mixed only when the caller asks for them through Render.
std::unique_ptr<AudioOutput> AudioOutput::OpenManual() {
  std::unique_ptr<AudioOutput> output(new AudioOutput());
  output->impl_->manual = true;
  return output;
}

AudioVoice* AudioOutput::CreateVoice(uint32_t channels, uint32_t bits, uint32_t rate,
                                     uint32_t size_bytes) {
  // The size must hold at least one frame, which MixVoice's ring arithmetic relies on.
  if ((channels != 1 && channels != 2) || (bits != 8 && bits != 16) || rate == 0 || rate > 192000 ||
      size_bytes < channels * bits / 8 || IsLost()) {
    return nullptr;
  }
  auto* voice = new AudioVoice(this, channels, bits, rate, size_bytes);
  std::lock_guard<std::mutex> lock(impl_->mixer_mutex);
  impl_->voices.push_back(voice);
  return voice;
}

// Taking notify_mutex waits until a block in progress has run its handlers, and the removal under
// the mixer lock keeps later blocks from finding the voice. Only then is it deleted, with both
// locks let go.
void AudioOutput::DestroyVoice(AudioVoice* voice) {
  if (voice == nullptr) return;
  {
    std::lock_guard<std::mutex> notify_lock(impl_->notify_mutex);
    std::lock_guard<std::mutex> lock(impl_->mixer_mutex);
    auto& v = impl_->voices;
    v.erase(std::remove(v.begin(), v.end(), voice), v.end());
  }
  delete voice;
}

bool AudioOutput::IsLost() const {
  if (impl_->lost_for_test.load()) return true;
  // A manual output has no device to ask and is lost only when marked so.
  return impl_->device != 0 && SDL_GetAudioDeviceStatus(impl_->device) == SDL_AUDIO_STOPPED;
}

void AudioOutput::MarkLostForTest() {
  impl_->lost_for_test.store(true);
}

void AudioOutput::SetPacing(std::function<void()> settle, std::function<void(uint64_t)> advanced) {
  impl_->settle = std::move(settle);
  impl_->advanced = std::move(advanced);
}

// Mixes in blocks of at most kAudioBlockFrames, so handlers run between blocks as they would with
// a device. `settle` runs before the first block and after each one; `advanced` gets the running
// total of frames, ahead of that block's settle. Does nothing for an output with a device.
void AudioOutput::Render(int16_t* out, uint32_t frames) {
  if (!impl_->manual) return;
  if (impl_->settle) impl_->settle();
  uint32_t done = 0;
  while (done < frames) {
    const uint32_t n = std::min(kAudioBlockFrames, frames - done);
    MixBlock(out != nullptr ? out + size_t(done) * 2 : nullptr, n);
    done += n;
    if (impl_->advanced) impl_->advanced(impl_->frames_mixed.load());
    if (impl_->settle) impl_->settle();
  }
}

void AudioOutput::AwaitHandlers() {
  // A handler that stops a voice waits for nothing: its own block's notices are being told.
  if (impl_->delivering.load() == std::this_thread::get_id()) return;
  // Gained only when no block is being mixed or delivered; it is let go at once, as the wait is
  // all that is wanted.
  std::lock_guard<std::mutex> notify_lock(impl_->notify_mutex);
}

uint64_t AudioOutput::FramesMixed() const {
  return impl_->frames_mixed.load();
}

// `samples` counts single 16-bit values, not stereo frames, hence the factor 2 for bytes. SDL adds
// the scaled source to what is in dst and clamps the sum; its full volume is 128.
void SdlMixS16(int16_t* dst, const int16_t* src, uint32_t samples, int volume) {
  SDL_MixAudioFormat(reinterpret_cast<Uint8*>(dst), reinterpret_cast<const Uint8*>(src),
                     AUDIO_S16LSB, samples * 2, volume);
}

}  // namespace platform
