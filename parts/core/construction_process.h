// Construction processes: one drawing instruction each (create a surface, fill a rectangle, write
// a caption, paste part of a CG...) and the ordered list of them that describes a picture the
// engine draws by itself. Both are plain values: copied, compared field by field, saved as data.
// The construction surface maker carries the steps out; this file fixes the record, the command
// set, the setters and the tree, dump, text and save forms of a step.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "parts/core/text_decoration.h"

namespace common {
class CEXTreeReader;
}

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

// Command numbers of a construction step. Any value outside 0..24 is no step: it draws nothing,
// saves no parameters and is skipped when a list runs.
enum ConstructionCommand : int32_t {
  kConstructNone = -1,
  kConstructCreateSurface = 0,       // width, height: colour and alpha, opaque black
  kConstructCreatePixelSurface = 1,  // width, height: colour only, all zero
  kConstructCreateCGSurface = 2,     // cgName: the CG itself becomes the surface
  kConstructFill = 3,                // dest, r, g, b
  kConstructBlendFill = 4,           // dest, r, g, b, a
  kConstructFillAlphaOnly = 5,       // dest, a
  kConstructFillWithAlpha = 6,       // dest, r, g, b, a
  kConstructTextDraw = 7,            // x, y, text, font, spacing: blend
  kConstructTextDrawCopy = 8,        // as 7: copy
  kConstructGradient = 9,            // dest, color1 r, g, b, color2
  kConstructDrawRect = 10,           // dest, r, g, b: one-pixel outline
  kConstructCGPartBlend = 11,        // cgName, sourceRect, dest
  kConstructCGPartCopy = 12,
  kConstructCGPartScaledBlend = 13,  // as 11, interpolationType
  kConstructCGPartScaledCopy = 14,
  kConstructGrayscaleFilter = 15,  // dest, whole
  kConstructAddFilter = 16,        // dest, r, g, b, whole
  kConstructMultiplyFilter = 17,   // dest, r, g, b, whole
  kConstructDrawLine = 18,         // x, y, x2, y2, r, g, b, a
  kConstructCGPartAlphaBlend = 19,
  kConstructCGPartScaledAlphaBlend = 20,
  kConstructCGPartAlphaPaint = 21,
  kConstructCGPartScaledAlphaPaint = 22,
  kConstructTextDrawAlphaBlend = 23,  // as 7: alpha blend
  kConstructTextDrawAlphaPaint = 24,  // as 7: alpha paint
};
inline constexpr int32_t kConstructionCommandCount = 25;

// True for 0..24 (a negative command taken as unsigned is above 24).
constexpr bool IsConstructionCommand(int32_t command) {
  return uint32_t(command) < uint32_t(kConstructionCommandCount);
}

// Target of a step: x, y, width, height for the rectangle commands; (x, y) and (x2, y2) are the
// end points of a line.
struct ConstructionDestRect {
  int32_t x = 0, y = 0, x2 = 0, y2 = 0, width = 0, height = 0;
  bool operator==(const ConstructionDestRect&) const = default;
};

struct ConstructionRGB {
  int32_t r = 0, g = 0, b = 0;
  bool operator==(const ConstructionRGB&) const = default;
};

class CConstructionProcess {
 public:
  CConstructionProcess() = default;
  CConstructionProcess(const CConstructionProcess&) = default;
  CConstructionProcess& operator=(const CConstructionProcess&) = default;
  virtual ~CConstructionProcess() = default;

  // Every field equal: the 21 integers, the font (a NaN weight never equals), the two strings
  // byte for byte and the whole flag.
  bool Equals(const CConstructionProcess& other) const;

  // Each setter sets the command and the fields it names; every other field stays.
  void SetCreateCGSurface(const std::string& name);
  void SetFill(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r, int32_t g,
               int32_t b);
  void SetBlendFill(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r, int32_t g,
                    int32_t b, int32_t a);
  void SetFillWithAlpha(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r, int32_t g,
                        int32_t b, int32_t a);
  void SetTextDraw(int32_t x, int32_t y, const std::string& text,
                   const CCharSpriteProperty& property, int32_t charSpace, int32_t lineSpace);
  void SetTextDrawCopy(int32_t x, int32_t y, const std::string& text,
                       const CCharSpriteProperty& property, int32_t charSpace, int32_t lineSpace);
  void SetTextDrawAlphaBlend(int32_t x, int32_t y, const std::string& text,
                             const CCharSpriteProperty& property, int32_t charSpace,
                             int32_t lineSpace);
  void SetTextDrawAlphaPaint(int32_t x, int32_t y, const std::string& text,
                             const CCharSpriteProperty& property, int32_t charSpace,
                             int32_t lineSpace);
  void SetGradient(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r1, int32_t g1,
                   int32_t b1, int32_t r2, int32_t g2, int32_t b2);
  void SetDrawRect(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r, int32_t g,
                   int32_t b);
  // The eight CG-part setters share one argument list: name, destination x, y, width, height,
  // source x, y, width, height, interpolation type.
  void SetCGPartBlend(const std::string& name, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                      int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t interpolation);
  void SetCGPartCopy(const std::string& name, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                     int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t interpolation);
  void SetCGPartScaledBlend(const std::string& name, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                            int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t interpolation);
  void SetCGPartScaledCopy(const std::string& name, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t interpolation);
  void SetCGPartAlphaBlend(const std::string& name, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t interpolation);
  void SetCGPartScaledAlphaBlend(const std::string& name, int32_t dx, int32_t dy, int32_t dw,
                                 int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                                 int32_t interpolation);
  void SetCGPartAlphaPaint(const std::string& name, int32_t dx, int32_t dy, int32_t dw, int32_t dh,
                           int32_t sx, int32_t sy, int32_t sw, int32_t sh, int32_t interpolation);
  void SetCGPartScaledAlphaPaint(const std::string& name, int32_t dx, int32_t dy, int32_t dw,
                                 int32_t dh, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                                 int32_t interpolation);
  void SetGrayscaleFilter(int32_t x, int32_t y, int32_t width, int32_t height, bool wholeSurface);
  void SetAddFilter(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r, int32_t g,
                    int32_t b, bool wholeSurface);
  void SetMultiplyFilter(int32_t x, int32_t y, int32_t width, int32_t height, int32_t r, int32_t g,
                         int32_t b, bool wholeSurface);
  void SetDrawLine(int32_t x, int32_t y, int32_t x2, int32_t y2, int32_t r, int32_t g, int32_t b,
                   int32_t a);

  CCharSpriteProperty GetCharProperty() const { return charProperty; }

  // Every key is read whatever the command; a missing key reads as 0. Only the font colours are
  // clamped (alphas 255). Always true.
  bool LoadFromTree(const common::CEXTreeReader& tree);
  // The 17 lines "prefix + label = value\r\n" of the step. Always true.
  bool DumpText(const std::string& prefix, std::string& out) const;
  // One line of comma-joined values: 21 integers, the font info, text and CG name as they are,
  // whole as 1 or 0.
  std::string ToString() const;

  // The step's saved record: the command, then only the parameters that command uses.
  void Save(fileimage::CFileImageMaker& writer) const;
  // Reads one saved record into a fresh step. A command of 25 or more taken as unsigned gives a
  // default step after its four bytes. False, with *this unchanged, when the record ends early.
  bool Load(fileimage::CFileImageAnalyser& reader);

  int32_t command = kConstructNone;
  // Scaled CG-part commands: 1 nearest neighbour, 2 bilinear, any other value no scaling.
  int32_t interpolationType = 1;
  common::CRect sourceRect;
  ConstructionDestRect destRect;
  common::Color color1 = {0, 0, 0, 0};
  ConstructionRGB color2;
  int32_t charSpace = 0;
  int32_t lineSpace = 0;
  CCharSpriteProperty charProperty;
  std::string text;
  std::string cgName;
  bool whole = false;
};

class CConstructionProcessList {
 public:
  CConstructionProcessList() = default;
  CConstructionProcessList(const CConstructionProcessList&) = default;
  CConstructionProcessList& operator=(const CConstructionProcessList&) = default;
  virtual ~CConstructionProcessList() = default;

  // Same count and every pair at the same index Equals; two empty lists are equal.
  bool Equals(const CConstructionProcessList& other) const;

  size_t GetCount() const { return steps_.size(); }
  bool IsEmpty() const { return steps_.empty(); }
  // index < GetCount().
  const CConstructionProcess& Get(size_t index) const { return steps_[index]; }
  CConstructionProcess& Get(size_t index) { return steps_[index]; }
  void Append(const CConstructionProcess& step) { steps_.push_back(step); }
  void Clear() { steps_.clear(); }

  std::vector<CConstructionProcess>::const_iterator begin() const { return steps_.begin(); }
  std::vector<CConstructionProcess>::const_iterator end() const { return steps_.end(); }

 private:
  std::vector<CConstructionProcess> steps_;
};

}  // namespace partsengine
