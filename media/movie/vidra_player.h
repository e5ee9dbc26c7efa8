// The movie player: a decoding thread fills a queue of up to 30 pictures keyed by their time, the
// movie's clock is its sound's position (or the engine timer for a silent movie), and DrawFrame
// hands the picture for the current time to a surface as luminance and chrominance samples.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <string>

#include "foundation/thread.h"
#include "media/movie/frame_buffer.h"
#include "media/movie/vidra_decoder.h"

class ISurface;
class ITimer;

namespace vidra {

constexpr int kFramePoolSize = 30;

// Writes the frame into 32-bit pixels: byte 0 the Y sample clamped to 16..235, byte 3 255, bytes 1
// and 2 a half-size Cb / Cr image (clamped to 16..240) in the top-left quarter, its last column
// repeated twice to the right and its last row twice below, 0 elsewhere. Only
// min(aligned width, width) x min(aligned height, height) pixels are written, row by row at the
// pitch (bytes).
void ConvertFrame(const CFrameBuffer& frame, uint8_t* pixels, int64_t pitch, int width, int height);

class CVidraPlayer {
 public:
  CVidraPlayer();
  virtual ~CVidraPlayer();
  CVidraPlayer(const CVidraPlayer&) = delete;
  CVidraPlayer& operator=(const CVidraPlayer&) = delete;

  bool Open(const std::string& path, int32_t sound_number, int32_t sound_group);
  bool Play(int32_t start_ms);
  bool Seek(int32_t position_ms);
  int32_t GetPosition();
  bool IsFinished();
  // Stops the movie's sound, so that the movie counts as finished; false for a silent movie or
  // without the sound engine.
  bool StopSound();
  bool HasSound() const { return hasSound_; }
  // True when the surface received the frame for the current time.
  bool DrawFrame(ISurface* surface);
  void Close();

  int32_t GetWidth() const { return int32_t(decoder_.GetWidth()); }
  int32_t GetHeight() const { return int32_t(decoder_.GetHeight()); }
  int32_t GetLength() const { return int32_t(decoder_.GetLength()); }

  // Brings the queue up to the clock (prunes, or asks for a jump) and wakes the decoding thread.
  void Update();

  // For tests: the queued picture times, oldest first.
  std::map<int32_t, const CFrameBuffer*> GetQueueForTest();
  // For tests: false once the decoding thread has ended at the end of the file (or was stopped).
  bool IsDecodingForTest();

 private:
  static uint32_t DecodeThreadProc(void* self);
  uint32_t DecodeThread();
  void Prune(int32_t t);
  CFrameBuffer* TakeFreeFrame();
  bool StartThread();
  void StopThread();

  thread::CThread thread_;
  thread::CEvent wake_;
  thread::CCriticalSection lock_;
  CVidraDecoder decoder_;
  int32_t soundNumber_ = -1;
  bool hasSound_ = false;
  bool playing_ = false;  // Play started the decoding thread
  // From the start of the decoding thread until it decides, under lock_, to end at the end of
  // the file (guarded by lock_). A jump asked for under lock_ before that decision keeps the
  // thread going; one asked for after it finds this false and starts the thread again.
  bool decoding_ = false;
  ITimer* clock_ = nullptr;
  uint32_t startTime_ = 0;
  CFrameBuffer pool_[kFramePoolSize];
  std::map<int32_t, CFrameBuffer*> queue_;
  std::atomic<bool> stop_{false};
};

}  // namespace vidra
