// The movie player (see vidra_player.h).

#include "media/movie/vidra_player.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/surface.h"
#include "foundation/usernotice.h"
#include "media/movie/movie_sound.h"

namespace vidra {

namespace {

std::atomic<IMovieSoundLayer*> g_sound_layer{nullptr};

inline uint32_t ClampByte(int v, int lo, int hi) {
  return uint32_t(std::clamp(v, lo, hi));
}

}  // namespace

void SetMovieSoundLayer(IMovieSoundLayer* layer) {
  g_sound_layer.store(layer);
}

IMovieSoundLayer* GetMovieSoundLayer() {
  return g_sound_layer.load();
}

// ---------------------------------------------------------------------------------------------
// Conversion

void ConvertFrame(const CFrameBuffer& frame, uint8_t* pixels, int64_t pitch, int width,
                  int height) {
  static_assert(std::endian::native == std::endian::little, "pixels are written as LE words");
  const int w = std::min(frame.width, width);
  const int h = std::min(frame.height, height);
  if (w <= 0 || h <= 0) return;
  const int chroma_w = frame.width / 2;
  const int chroma_h = frame.height / 2;
  // Columns chroma_w and chroma_w + 1 repeat the last chroma column; the rest of the row is 0.
  const int chroma_cols = std::min(w, chroma_w);
  const int repeat_end = std::min(w, chroma_w + 2);
  for (int y = 0; y < h; ++y) {
    uint8_t* out = pixels + pitch * y;
    const int16_t* luma = frame.y_plane.data() + size_t(y) * size_t(frame.width);
    int chroma_row = -1;
    if (y < chroma_h) {
      chroma_row = y;
    } else if (y < chroma_h + 2) {
      chroma_row = chroma_h - 1;
    }
    int x = 0;
    if (chroma_row >= 0) {
      const int16_t* cb = frame.cb_plane.data() + size_t(chroma_row) * size_t(chroma_w);
      const int16_t* cr = frame.cr_plane.data() + size_t(chroma_row) * size_t(chroma_w);
      for (; x < chroma_cols; ++x) {
        const uint32_t word = ClampByte(luma[x], 16, 235) | ClampByte(cb[x], 16, 240) << 8 |
                              ClampByte(cr[x], 16, 240) << 16 | 0xFF000000u;
        std::memcpy(out + 4 * size_t(x), &word, 4);
      }
      const uint32_t last =
          ClampByte(cb[chroma_w - 1], 16, 240) << 8 | ClampByte(cr[chroma_w - 1], 16, 240) << 16;
      for (; x < repeat_end; ++x) {
        const uint32_t word = ClampByte(luma[x], 16, 235) | last | 0xFF000000u;
        std::memcpy(out + 4 * size_t(x), &word, 4);
      }
    }
    for (; x < w; ++x) {
      const uint32_t word = ClampByte(luma[x], 16, 235) | 0xFF000000u;
      std::memcpy(out + 4 * size_t(x), &word, 4);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Player

CVidraPlayer::CVidraPlayer() {
  wake_.Create();
}

CVidraPlayer::~CVidraPlayer() {
  Close();
}

bool CVidraPlayer::StartThread() {
  {
    thread::CCriticalLock lock(lock_);
    decoding_ = true;
  }
  // Joins a thread that has ended (or decided to) first.
  if (thread_.Start(&CVidraPlayer::DecodeThreadProc, this)) return true;
  thread::CCriticalLock lock(lock_);
  decoding_ = false;
  return false;
}

void CVidraPlayer::StopThread() {
  stop_.store(true);
  wake_.Set();
  thread_.Join();
  wake_.Reset();
  stop_.store(false);
  thread::CCriticalLock lock(lock_);
  decoding_ = false;
}

void CVidraPlayer::Close() {
  if (hasSound_) {
    if (IMovieSoundLayer* sound = GetMovieSoundLayer()) sound->DeleteChannel(soundNumber_);
  }
  hasSound_ = false;
  soundNumber_ = -1;
  playing_ = false;
  // The thread is stopped and joined before the file goes: it may be reading it.
  StopThread();
  decoder_.Close();
  wake_.Reset();
  thread::CCriticalLock lock(lock_);
  queue_.clear();
}

bool CVidraPlayer::Open(const std::string& path, int32_t sound_number, int32_t sound_group) {
  Close();
  clock_ = nullptr;
  if (!decoder_.Open(path)) return false;
  if (decoder_.HasSound()) {
    IMovieSoundLayer* sound = GetMovieSoundLayer();
    const std::vector<uint8_t>& bytes = decoder_.GetSound();
    if (sound == nullptr ||
        !sound->LoadMemory(sound_number, bytes.data(), uint32_t(bytes.size()), sound_group)) {
      decoder_.Close();
      return false;
    }
    if (!sound->SetPlayOnce(sound_number)) {
      // The channel holds the movie's bytes, which go with the decoder.
      sound->DeleteChannel(sound_number);
      decoder_.Close();
      return false;
    }
    hasSound_ = true;
    soundNumber_ = sound_number;
    return true;
  }
  if (mainsystem::GetMainSystem() == nullptr) {
    decoder_.Close();
    return false;
  }
  clock_ = mainsystem::QueryMain<ITimer>(IID_ITimer);
  return true;
}

bool CVidraPlayer::Play(int32_t start_ms) {
  if (hasSound_) {
    IMovieSoundLayer* sound = GetMovieSoundLayer();
    if (sound == nullptr || !sound->Play(soundNumber_)) return false;
  } else {
    if (clock_ == nullptr) return false;
    startTime_ = clock_->GetTime();
  }
  // A thread of an earlier Play ends only at the end of the file: stop it rather than wait.
  StopThread();
  playing_ = false;  // the jump below starts no thread
  Seek(start_ms);
  playing_ = StartThread();
  return playing_;
}

bool CVidraPlayer::Seek(int32_t position_ms) {
  if (hasSound_) {
    IMovieSoundLayer* sound = GetMovieSoundLayer();
    if (sound == nullptr || !sound->Seek(soundNumber_, position_ms)) return false;
  } else {
    if (clock_ == nullptr) return false;
    startTime_ = clock_->GetTime() - uint32_t(position_ms);
  }
  Update();
  if (!playing_) return true;
  {
    // A thread that is still decoding takes the jump Update asked for; one that has decided to
    // end at the end of the file (it decides under this lock) is needed once more.
    thread::CCriticalLock lock(lock_);
    if (decoding_) return true;
  }
  StartThread();
  return true;
}

int32_t CVidraPlayer::GetPosition() {
  if (hasSound_) {
    IMovieSoundLayer* sound = GetMovieSoundLayer();
    if (sound == nullptr || !sound->IsPlaying(soundNumber_)) return GetLength();
    return sound->GetPosition(soundNumber_);
  }
  if (clock_ == nullptr) return 0;
  return int32_t(clock_->GetTime() - startTime_);
}

bool CVidraPlayer::IsFinished() {
  if (hasSound_) {
    IMovieSoundLayer* sound = GetMovieSoundLayer();
    return sound == nullptr || !sound->IsPlaying(soundNumber_);
  }
  const int32_t position = GetPosition();
  if (position < 0) return false;
  return int64_t(position) >= int64_t(decoder_.GetLength());
}

bool CVidraPlayer::StopSound() {
  if (!hasSound_) return false;
  IMovieSoundLayer* sound = GetMovieSoundLayer();
  return sound != nullptr && sound->Stop(soundNumber_);
}

void CVidraPlayer::Update() {
  const int32_t t = GetPosition();
  thread::CCriticalLock lock(lock_);
  if (!queue_.empty() && t >= queue_.begin()->first) {
    Prune(t);
    if (t <= queue_.rbegin()->first) {
      wake_.Set();
      return;
    }
  }
  // Nothing queued for t: jump to the indexed picture at or after it (a time before the movie
  // starts jumps to the first one).
  decoder_.SetPendingSeek(decoder_.GetHeader().FindSeekOffset(uint32_t(std::max(t, 0))));
  wake_.Set();
}

void CVidraPlayer::Prune(int32_t t) {
  auto u = queue_.upper_bound(t);
  if (u == queue_.begin()) return;
  if (u != queue_.end() && u->second->reference.load()) {
    --u;
    if (u == queue_.begin()) return;
  }
  queue_.erase(queue_.begin(), std::prev(u));
}

CFrameBuffer* CVidraPlayer::TakeFreeFrame() {
  for (CFrameBuffer& frame : pool_) {
    if (frame.reference.load()) continue;
    bool queued = false;
    for (const auto& entry : queue_) {
      if (entry.second == &frame) {
        queued = true;
        break;
      }
    }
    if (queued) continue;
    return &frame;
  }
  return nullptr;
}

uint32_t CVidraPlayer::DecodeThreadProc(void* self) {
  return static_cast<CVidraPlayer*>(self)->DecodeThread();
}

uint32_t CVidraPlayer::DecodeThread() {
  for (;;) {
    if (stop_.load()) return 0;
    {
      thread::CCriticalLock lock(lock_);
      if (!decoder_.HasMoreData()) {
        decoding_ = false;
        return 0;
      }
    }
    if (!wake_.Wait(1)) continue;
    size_t free_count;
    {
      thread::CCriticalLock lock(lock_);
      free_count = kFramePoolSize - std::min<size_t>(queue_.size(), kFramePoolSize);
    }
    for (size_t i = 0; i < free_count; ++i) {
      if (stop_.load()) return 0;
      CFrameBuffer* frame;
      {
        thread::CCriticalLock lock(lock_);
        frame = TakeFreeFrame();
      }
      if (frame == nullptr) break;
      // A free frame is touched by nobody else: the decoder sizes and clears it outside the lock.
      uint32_t time_ms = 0;
      if (!decoder_.ReadPicture(*frame, time_ms)) {
        thread::CCriticalLock lock(lock_);
        if (decoder_.HasPendingSeek()) break;  // a jump asked for meanwhile is still to come
        decoding_ = false;
        return uint32_t(-1);
      }
      thread::CCriticalLock lock(lock_);
      // A time already queued keeps its picture; this frame stays free.
      queue_.emplace(int32_t(time_ms), frame);
    }
  }
}

bool CVidraPlayer::DrawFrame(ISurface* surface) {
  if (surface == nullptr) return false;
  if (surface->GetWidth() < GetWidth() || surface->GetHeight() < GetHeight()) {
    return usernotice::ShowError(ENGINE_TEXT("サーフェスのサイズが足りません"));
  }
  Update();
  const CFrameBuffer* frame;
  {
    thread::CCriticalLock lock(lock_);
    if (queue_.empty()) return false;
    const int32_t t = GetPosition();
    if (t < queue_.begin()->first) return false;
    frame = queue_.begin()->second;
  }
  // Queued frames are written by nobody, and only this thread removes them from the queue. A
  // surface whose rows overlap (or run upwards) is not written at all.
  const int64_t row_bytes = int64_t(std::min(frame->width, surface->GetWidth())) * 4;
  if (surface->GetPitch() < row_bytes) return false;
  if (frame->width >= 16) {
    ConvertFrame(*frame, surface->GetPixelAddress(0, 0), surface->GetPitch(), surface->GetWidth(),
                 surface->GetHeight());
  }
  return true;
}

std::map<int32_t, const CFrameBuffer*> CVidraPlayer::GetQueueForTest() {
  thread::CCriticalLock lock(lock_);
  return {queue_.begin(), queue_.end()};
}

bool CVidraPlayer::IsDecodingForTest() {
  thread::CCriticalLock lock(lock_);
  return decoding_;
}

}  // namespace vidra
