/*
 * Keeps two tables addressed by the host's indexes, one of music registrations and one of stream
 * objects, and turns the host's calls into work for the CStreamPlayer inside each stream. The host
 * sets a device and registers a file, gets a stream, opens it with a registration's index and then
 * plays it; the two indexes are independent. Streams reach the device, settings, timer, master
 * volume and count of open streams through a pointer back to the one feeder, which destroys them
 * on Release or at its own end.
 */
#include "components/bgmfeeder/engine/bgm_feeder.h"

#include <cmath>
#include <exception>
#include <limits>

#include "components/bgmfeeder/engine/messages.h"

namespace bgmfeeder {

namespace {

constexpr size_t kGrowth = 10;  // an array reached at or past its end grows to index + 10

// False when the memory cannot be had: the host gets a failure, not an exception.
template <class T>
bool GrowFor(std::vector<T>& v, int32_t index) {
  try {
    // Index 10 in a table of 10 makes it 20 long, and the new slots are null, which means not made
    // yet. Callers rule out negative indexes first, as the cast would turn them into huge ones.
    // Growing can move the slots, so references are taken afterwards.
    if (size_t(index) >= v.size()) v.resize(size_t(index) + kGrowth);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

// ---- CBgmStream ----------------------------------------------------------------------------

CBgmStream::CBgmStream(CBgmFeeder* feeder)
    : feeder_(feeder),
      player_(FadeHost{[feeder] { return feeder->Now(); }, [feeder] { return feeder->GetVolume(); },
                       feeder->stepClock()}) {
  // The sub-interface objects live inside the stream and need this pointer to reach its player.
  time_.s = this;
  loops_.s = this;
  fade_.s = this;
  pause_.s = this;
  frames_.s = this;
  loopPoints_.s = this;
  seek_.s = this;
  formatView_.s = this;
}

CBgmStream::~CBgmStream() {
  Close();
  // A stream that goes while its close failed no longer counts as open.
  if (open_) feeder_->CountOpen(-1);
}

bool CBgmStream::Open(int32_t registration) {
  if (open_) Close();
  ISoundDevice* device = feeder_->device();
  if (device == nullptr) {
    ShowEngineError("DirectSoundのインターフェイスの取得に失敗しました");
    return false;
  }
  const BgmSettings& settings = feeder_->settings();
  // Only a warning; the open goes on. This stream is not counted yet, hence >= here and > in Play:
  // with a maximum of 4, opening a fifth stream warns, and so does playing while five are open.
  if (feeder_->openStreams() >= settings.streamWarningMax) {
    ShowEngineErrorf("警告：現在%d本以上のMusicスレッドが走っています。",
                     settings.streamWarningMax);
  }
  const CStreamEntry* entry = feeder_->Entry(registration);
  if (entry == nullptr) {
    ShowEngineErrorf(
        "ストリーム再生情報 %d番の取得に失敗しました。再生ファイルが存在しない可能性があります",
        registration);
    return false;
  }
  if (!player_.Open(device, entry->fileName, entry->offset, entry->length, settings,
                    feeder_->options())) {
    ShowEngineError("ストリームバッファーのロードに失敗");
    return false;
  }
  // Counted only once the player has opened, so the failures above have nothing to undo.
  feeder_->CountOpen(+1);
  open_ = true;
  return true;
}

bool CBgmStream::Close() {
  if (!open_) return true;
  // On failure the stream stays open and counted, so Close can be tried again.
  if (!player_.Close()) return false;
  feeder_->CountOpen(-1);
  open_ = false;
  return true;
}

bool CBgmStream::Play() {
  const int32_t warning = feeder_->settings().streamWarningMax;
  if (feeder_->openStreams() > warning) {
    ShowEngineErrorf("警告：現在%d本以上のMusicスレッドが再生中です。", warning);
  }
  return player_.Play(loopCount_);
}

bool CBgmStream::Stop() {
  return player_.Stop();
}

// The answer travels as void*, so each cast must name the exact interface the host will read it
// as. The pointers are valid only as long as the stream.
void* CBgmStream::QueryInterface(const componentcommon::ComponentId* id) {
  if (id == nullptr) return nullptr;
  using componentcommon::SameId;
  if (SameId(*id, kStreamTimeId)) return static_cast<IBgmStreamTime*>(&time_);
  if (SameId(*id, kStreamLoopCountId)) return static_cast<IBgmStreamLoopCount*>(&loops_);
  if (SameId(*id, kStreamFadeId)) return static_cast<IBgmStreamFade*>(&fade_);
  if (SameId(*id, kStreamPauseId)) return static_cast<IBgmStreamPause*>(&pause_);
  if (SameId(*id, kStreamFramesId)) return static_cast<IBgmStreamFrames*>(&frames_);
  if (SameId(*id, kStreamLoopPointsId)) return static_cast<IBgmStreamLoopPoints*>(&loopPoints_);
  if (SameId(*id, kStreamSeekId)) return static_cast<IBgmStreamSeek*>(&seek_);
  if (SameId(*id, kStreamFormatId)) return static_cast<IBgmStreamFormat*>(&formatView_);
  return nullptr;
}

// Rounds down: 100000 frames at 44100 Hz are 2267.57 ms and give 2267. Very long times at low
// rates stop at the int32 maximum instead of overflowing. Without a format the result is 0.
int32_t CBgmStream::Milliseconds(uint32_t frames) {
  WaveFormatBytes format;
  if (!player_.GetFormat(&format)) return 0;
  const uint32_t rate = format.samplesPerSecond();
  if (rate == 0) return 0;  // no rate to divide by
  const double ms = std::trunc(double(frames) / (double(rate) * 0.001));
  return ms >= double(std::numeric_limits<int32_t>::max()) ? std::numeric_limits<int32_t>::max()
                                                           : int32_t(ms);
}

int32_t CBgmStream::Time::GetPositionMs() {
  uint32_t frame = 0;
  if (!s->player_.GetPosition(&frame)) return 0;
  return s->Milliseconds(frame);
}

int32_t CBgmStream::Time::GetLengthMs() {
  return s->Milliseconds(s->player_.GetTotalFrames());
}

// A running fade is ended first; if that fails, nothing else is changed. The percentage becomes a
// factor, 50 giving 0.5. With `ms` 0 the volume is set at once, and only a failed stop makes the
// call fail.
bool CBgmStream::Fading::Fade(int32_t ms, int32_t volumePercent, bool stopAfter) {
  CStreamPlayer& p = s->player_;
  if (p.IsFading() && !p.StopFade()) return false;
  const double volume = volumePercent * 0.01;
  if (ms == 0) {
    p.SetVolume(volume);  // without a buffer the call still succeeds
    if (stopAfter && !p.Stop()) return false;
    return true;
  }
  return p.Fade(ms, volume, stopAfter);
}

uint32_t CBgmStream::Frames::GetPosition() {
  uint32_t frame = 0;
  return s->player_.GetPosition(&frame) ? frame : 0;
}

// Asks the player on every call, so a getter does not answer from an earlier Open.
const WaveFormatBytes& CBgmStream::Format::Read() {
  s->player_.GetFormat(&s->format_);
  return s->format_;
}

namespace {
// Put together low byte first, whatever the machine's byte order or the alignment: 10 00 in hex
// gives 16.
int32_t Field16(const WaveFormatBytes& f, int at) {
  return int32_t(uint32_t(f.bytes[size_t(at)]) | uint32_t(f.bytes[size_t(at) + 1]) << 8);
}
int32_t Field32(const WaveFormatBytes& f, int at) {
  uint32_t v = 0;
  // Starts at the highest byte: 44 AC 00 00 in hex gives 0xAC44, or 44100.
  for (int i = 3; i >= 0; --i) v = v << 8 | f.bytes[size_t(at + i)];
  return int32_t(v);
}
}  // namespace

int32_t CBgmStream::Format::GetFormatTag() {
  return Field16(Read(), 0);
}
int32_t CBgmStream::Format::GetChannels() {
  return Field16(Read(), 2);
}
int32_t CBgmStream::Format::GetSamplesPerSec() {
  return Field32(Read(), 4);
}
int32_t CBgmStream::Format::GetAvgBytesPerSec() {
  return Field32(Read(), 8);
}
int32_t CBgmStream::Format::GetBlockAlign() {
  return Field16(Read(), 12);
}
int32_t CBgmStream::Format::GetBitsPerSample() {
  return Field16(Read(), 14);
}

// ---- CBgmFeeder ----------------------------------------------------------------------------

CBgmFeeder::CBgmFeeder() : streams_(kGrowth, nullptr) {}

CBgmFeeder::~CBgmFeeder() {
  DeleteAll();
}

void CBgmFeeder::DeleteAll() {
  registry_.clear();
  for (CBgmStream*& stream : streams_) {
    if (stream != nullptr) stream->Destroy();
    // A nulled slot lets GetStream make a new stream later and keeps the destructor from
    // destroying one twice after Release.
    stream = nullptr;
  }
}

int32_t CBgmFeeder::Release() {
  DeleteAll();
  return 0;
}

bool CBgmFeeder::SetDirectSound(ISoundDevice* device) {
  device_ = device;
  return device != nullptr;
}

bool CBgmFeeder::RegisterStream(int32_t index, const char* fileName, int32_t offset,
                                int32_t length) {
  if (index < 0 || !GrowFor(registry_, index)) return false;
  std::unique_ptr<CStreamEntry>& entry = registry_[size_t(index)];
  try {
    // Registering an index again overwrites its entry in place. The file is not looked at here, so
    // a missing one shows only at Open.
    if (entry == nullptr) entry = std::make_unique<CStreamEntry>();
    entry->fileName = fileName != nullptr ? fileName : "";
  } catch (const std::exception&) {
    return false;
  }
  entry->offset = offset;
  entry->length = length;
  return true;
}

int32_t CBgmFeeder::SetTimer(IBgmTimer* timer) {
  timer_.store(timer);
  if (timer == nullptr) {
    ShowEngineError("ITimerがセットされていない");
    return 0;
  }
  return timer->Attach();
}

// Streams hold the feeder and not the timer, so one set later also serves streams made before it.
// Without a timer the result is the largest uint32_t.
uint32_t CBgmFeeder::Now() {
  IBgmTimer* timer = timer_.load();
  if (timer == nullptr) {
    ShowEngineError("ITimerがセットされていない");
    return std::numeric_limits<uint32_t>::max();
  }
  return timer->GetTimeMs();
}

IBgmStream* CBgmFeeder::GetStream(int32_t index) {
  if (index < 0 || !GrowFor(streams_, index)) return nullptr;
  CBgmStream*& stream = streams_[size_t(index)];
  // Made at the first request; later ones get the same object. If making it fails the slot stays
  // null and the next call tries again.
  if (stream == nullptr) {
    try {
      stream = new CBgmStream(this);
    } catch (const std::exception&) {
      return nullptr;
    }
  }
  return stream;
}

void* CBgmFeeder::QueryInterface(const componentcommon::ComponentId* id) {
  if (id != nullptr && componentcommon::SameId(*id, kBgmMasterVolumeId)) {
    return static_cast<IBgmMasterVolume*>(this);
  }
  return nullptr;
}

bool CBgmFeeder::SetVolume(double volume) {
  // Stored before the loop, because players read the master volume through the feeder when their
  // own volume is set again.
  master_.store(volume);
  bool all = true;
  for (CBgmStream* stream : streams_) {
    if (stream == nullptr) continue;
    CStreamPlayer& p = stream->player();
    // A stream without a buffer fails the pass; the ones after it still get the new gain.
    if (!p.SetVolume(p.currentVolume())) all = false;
  }
  return all;
}

void CBgmFeeder::ReadSettings(const std::string& path) {
  ReadSettingsFile(path, &settings_);
}

const CStreamEntry* CBgmFeeder::Entry(int32_t index) const {
  // Null for an index beyond the table and also for a gap in it: registering only index 3 leaves 0
  // to 2 null.
  if (index < 0 || size_t(index) >= registry_.size()) return nullptr;
  return registry_[size_t(index)].get();
}

}  // namespace bgmfeeder
