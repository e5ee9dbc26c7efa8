// A movie file ("VDRA", version 3): the header block with the matrices, length and frame index,
// an optional thumbnail chunk, the sound chunk (a whole WAV or Ogg file, empty for a silent
// movie), then "IPIC" and "PPIC" picture chunks read one after the other. A seek request makes the
// next read jump to an indexed picture and skip predicted pictures until an intra one.
//
// Every size in the file is checked against the file before anything is read or allocated.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/filesystem.h"
#include "media/movie/picture_decoder.h"
#include "media/movie/vidra_header.h"

namespace vidra {

class CFrameBuffer;

class CVidraDecoder {
 public:
  CVidraDecoder() = default;
  virtual ~CVidraDecoder() = default;
  CVidraDecoder(const CVidraDecoder&) = delete;
  CVidraDecoder& operator=(const CVidraDecoder&) = delete;

  // Opens and checks the file (engine path); false for anything that is not a whole, valid
  // version 3 movie.
  bool Open(const std::string& path);
  void Close();
  bool IsOpen() const { return file_.IsOpen(); }
  // True while the file is open and its read position has not reached its end, or a jump is
  // pending (a movie played again after its end decodes again).
  bool HasMoreData() const {
    return file_.IsOpen() && (file_.GetPosition() < file_.GetSize() || pendingSeek_.load() != 0);
  }

  // Reads and decodes the next picture into the frame, sized and cleared first. False when no
  // picture chunk could be read; a picture that fails to decode part-way is still delivered
  // (true), as far as it went; a chunk too short for its picture, and a predicted picture with no
  // reference, are passed over until the next intra picture, the frame untouched. The last
  // complete picture's frame stays the reference for the next predicted one (and loses its flag
  // at the next Open or jump), so frames handed in must live as long as the decoder reads.
  bool ReadPicture(CFrameBuffer& frame, uint32_t& time_ms);

  // Written by the player under its lock; taken by the next ReadPicture. 0 means none.
  void SetPendingSeek(uint32_t offset) { pendingSeek_.store(offset); }
  bool HasPendingSeek() const { return pendingSeek_.load() != 0; }

  const CVidraHeader& GetHeader() const { return header_; }
  uint32_t GetWidth() const { return header_.width; }
  uint32_t GetHeight() const { return header_.height; }
  uint32_t GetLength() const { return header_.length_ms; }
  bool HasSound() const { return !sound_.empty(); }
  const std::vector<uint8_t>& GetSound() const { return sound_; }
  CPictureDecoder& GetPictureDecoder() { return pictures_; }

 private:
  bool ParseHeader(const std::vector<uint8_t>& block);
  // Moves the read position past n bytes; false when they are not all in the file.
  bool SkipBytes(uint32_t n);

  filesystem::CFile file_;
  CVidraHeader header_;
  std::vector<uint8_t> sound_;
  CPictureDecoder pictures_;
  std::vector<uint8_t> payload_;
  std::atomic<uint32_t> pendingSeek_{0};
  bool needIntra_ = false;
};

}  // namespace vidra
