// Picture decoding: intra and forward-predicted pictures of 16x16 macroblocks (four 8x8 luminance
// and two 8x8 chrominance blocks, 4:2:0), intra DC prediction, run/level coefficients in zigzag
// order, the format's dequantisation with its odd rule, the scaled integer inverse transform and
// half-pel motion compensation. Samples are signed 16-bit and never clamped here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "media/movie/bit_reader.h"

namespace vidra {

class CFrameBuffer;
class CVidraHeader;
struct VlcTables;

// Scan position -> natural position (row * 8 + column).
extern const uint8_t kZigzag[64];
// 32 * a(r) * a(c) rounded, a(0) = 1, a(k) = sqrt(2) cos(k pi / 16): the factors that fold the
// transform's scaling into the coefficients.
extern const int32_t kPrescale[64];

// Clamps to -2048..2047, then moves an even value away from zero (0 becomes -1).
inline int32_t ClampOdd(int32_t v) {
  if (v > 2047) return 2047;
  if (v < -2048) return -2048;
  if ((v & 1) == 0) return v > 0 ? v + 1 : v - 1;
  return v;
}

// The transform uses AVX2 where the processor has it, the motion compensation SSE2 on every x86-64
// processor; the generic code gives the same samples everywhere. Tests and benchmarks switch the
// vector code off with SetSimdEnabled(false); IsSimdEnabled says whether it is in use.
void SetSimdEnabled(bool enabled);
bool IsSimdEnabled();

// 64 prescaled coefficients in natural order -> 64 samples (the coefficients stay as they are).
void InverseTransform(int32_t* coefficients, int16_t* samples);

// One block each; false when a run carries the position to 64 or beyond.
bool DecodeIntraBlock(CBitReader& reader, const VlcTables& tables, int32_t dc_value, int32_t q,
                      const uint8_t* intra_matrix, int16_t* samples);
bool DecodeNonIntraBlock(CBitReader& reader, const VlcTables& tables, int32_t q,
                         const uint8_t* non_intra_matrix, int16_t* samples);

// Adds the half-pel prediction of a size x size area (16 or 8) to dst (16-bit wrap-around). (x, y)
// is the area's place in a plane of plane_width x plane_height samples, (ox, oy) the whole-sample
// offset and half_x, half_y the half-sample flags. Reference samples outside the plane repeat its
// edge.
void AddPrediction(int16_t* dst, const int16_t* ref, int plane_width, int plane_height, int x,
                   int y, int size, int ox, int oy, bool half_x, bool half_y);
// The same, writing the prediction instead of adding it.
void PutPrediction(int16_t* dst, const int16_t* ref, int plane_width, int plane_height, int x,
                   int y, int size, int ox, int oy, bool half_x, bool half_y);

// The state of one picture's macroblocks.
class CMacroBlockDecoder {
 public:
  virtual ~CMacroBlockDecoder() = default;

  // Start of a picture: quantiser scale 1, DC predictors 128, vector predictor 0.
  void Reset();
  // The macroblock layer of a predicted picture.
  bool DecodeMacroBlock(CBitReader& reader, int r_size);
  // Six intra blocks, the DC predictors going on from the previous intra macroblock.
  bool DecodeIntraMacroBlock(CBitReader& reader);

  void SetMatrices(const uint8_t* intra_matrix, const uint8_t* non_intra_matrix) {
    intraMatrix_ = intra_matrix;
    nonIntraMatrix_ = non_intra_matrix;
  }
  void ResetPredictors() {
    dc_predictor[0] = dc_predictor[1] = dc_predictor[2] = 128;
    motion[0] = motion[1] = 0;
  }

  int32_t quantiser_scale = 1;
  int32_t dc_predictor[3] = {128, 128, 128};  // Y, Cb, Cr
  int32_t motion[2] = {0, 0};                 // half-pels, horizontal and vertical
  int mb_type = 0;
  int pattern = 0;
  int64_t skip_run = 0;
  alignas(16) int16_t blocks[6][64] = {};

 private:
  bool DecodeMotionComponent(CBitReader& reader, int r_size, int32_t& predictor);

  const VlcTables* tables_ = nullptr;
  const uint8_t* intraMatrix_ = nullptr;
  const uint8_t* nonIntraMatrix_ = nullptr;
};

class CPictureDecoder {
 public:
  virtual ~CPictureDecoder() = default;

  // The macroblock grid from the header; forgets the reference picture. The header must outlive
  // the decoder's use of it.
  void Reset(const CVidraHeader& header);
  // Each writes the picture's time and decodes into the frame (resized to the aligned size when
  // it differs). False when the picture fails part-way: the frame keeps what was written.
  bool DecodeIntraPicture(CFrameBuffer& frame, const uint8_t* payload, size_t size,
                          uint32_t& time_ms);
  bool DecodePredictedPicture(CFrameBuffer& frame, const uint8_t* payload, size_t size,
                              uint32_t& time_ms);
  void ForgetReference();
  CFrameBuffer* GetReference() const { return reference_; }
  // Whether a payload of this many bytes can hold a whole picture of its kind, asked before the
  // frame is sized for it: an intra picture carries its time and at least 25 bits a macroblock
  // (a quantiser flag, and a DC size and an end code of two bits or more in each of six blocks);
  // a predicted one its time and a byte of motion settings, and it needs a reference that is not
  // the frame itself. A short chunk must not cost a whole frame.
  bool CanHoldPicture(bool intra, size_t size, const CFrameBuffer& frame) const;

  int GetAlignedWidth() const { return columns_ * 16; }
  int GetAlignedHeight() const { return rows_ * 16; }

 private:
  void PrepareFrame(CFrameBuffer& frame);
  void StoreMacroBlock(CFrameBuffer& frame, int index);
  void PredictMacroBlock(CFrameBuffer& frame, int index, int vx, int vy);
  void AddCodedBlocks(CFrameBuffer& frame, int index);
  void CopyMacroBlock(CFrameBuffer& frame, int index);
  void MakeReference(CFrameBuffer& frame);

  const CVidraHeader* header_ = nullptr;
  int columns_ = 0;
  int rows_ = 0;
  int count_ = 0;
  CFrameBuffer* reference_ = nullptr;
  CMacroBlockDecoder macroblock_;
};

}  // namespace vidra
