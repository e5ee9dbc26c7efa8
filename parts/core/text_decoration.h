// The font description every text-drawing piece of the parts engine carries by value
// (CCharSpriteProperty: font type, size, colour, boldness, outline), and the decoration that adds
// the character and line spacing of a text (CTextDecoration): the unit a text sprite saves, loads,
// dumps and reads from definition trees, and the element of the inline-tag font stack.
//
// Colour components that come from outside (the value constructor, Load, LoadFromTree, tag
// attributes) are held to 0..255 and both alphas are 255.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/common.h"

class IEXTreeReader;

namespace textsurface {
class CTextSurfaceProperty;
}

namespace common {
class CEXTreeReader;
}

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

// 0..255.
int32_t ClampColorComponent(int32_t value);

class CCharSpriteProperty {
 public:
  CCharSpriteProperty() = default;
  // Type, size and the weights are stored as given; the six colour components are clamped.
  CCharSpriteProperty(int32_t type, int32_t size, int32_t r, int32_t g, int32_t b, float weight,
                      float edgeWeight, int32_t edgeR, int32_t edgeG, int32_t edgeB);
  CCharSpriteProperty(const CCharSpriteProperty&) = default;
  CCharSpriteProperty& operator=(const CCharSpriteProperty&) = default;
  virtual ~CCharSpriteProperty() = default;

  // Every field equal; the weights compare as floats, so a NaN never equals anything.
  bool Equals(const CCharSpriteProperty& other) const;
  bool NotEquals(const CCharSpriteProperty& other) const { return !Equals(other); }

  // The cell height of one character: the size rounded up to even, plus twice the larger of the
  // two growths (ceilings of weight and edge weight, each capped at the size).
  int32_t ComputeMetric() const;
  // Sets the size so that a character fits a cell of `height` (no cap on the growths here).
  void SetSizeFromMetric(int32_t height);
  // "type,size,r,g,b,weight,edgeWeight,er,eg,eb" (floats as "%f", no alphas).
  std::string ToFontInfo() const;
  // Writes the font into the text-surface service's property record: colours clamped, both
  // alphas 255. The service applies its own caps to sizes and weights.
  void ApplyToTextSurface(textsurface::CTextSurfaceProperty& out) const;

  // The ten font fields of every record that carries a font, 40 bytes little-endian: type, size,
  // blue, green, red, weight and edge weight (float bits), edge blue, edge green, edge red.
  void Save(fileimage::CFileImageMaker& maker) const;
  // All or nothing: false, with the font unchanged, when the record is cut short. Colours are
  // clamped as by the value constructor.
  bool Load(fileimage::CFileImageAnalyser& analyser);
  // The six dump lines "prefix + label = value\r\n" of the font: type, size, colour, weight,
  // edge weight, edge colour.
  void DumpText(const std::string& prefix, std::string& out) const;
  // The same six values from a definition tree; a missing key gives 0.
  void LoadFromTree(const common::CEXTreeReader& tree);

  int32_t type = 0;  // below 256 a system face, from 256 on font pack font type - 256
  int32_t size = 16;
  common::Color color = {255, 255, 255, 255};
  float weight = 0.0f;
  float edgeWeight = 0.0f;
  common::Color edgeColor = {0, 0, 0, 255};
};

class CTextDecoration {
 public:
  CTextDecoration() = default;
  CTextDecoration(const CTextDecoration&) = default;
  CTextDecoration& operator=(const CTextDecoration&) = default;
  virtual ~CTextDecoration() = default;

  // The 48-byte record (see the .cpp). Save always succeeds.
  bool Save(fileimage::CFileImageMaker& maker) const;
  // All or nothing: false, with the decoration unchanged, when the record is cut short.
  bool Load(fileimage::CFileImageAnalyser& analyser);
  // Eight lines "prefix + label = value\r\n".
  bool DumpText(const std::string& prefix, std::string& out) const;
  // Missing keys (and a null node) set their fields to 0.
  bool LoadFromTree(IEXTreeReader* node);

  CCharSpriteProperty charProperty;
  int32_t charSpace = 0;
  int32_t lineSpace = 0;
};

}  // namespace partsengine
