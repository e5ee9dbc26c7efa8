// The background pictures of one scene: flat pictures drawn behind its 3D objects, each shown by
// resource name or by CG number (setting one clears the other), placed in viewport pixels.
//
// The saved block (little-endian): i32 entry count; per entry the name bytes and a NUL, the CG
// number (i32), opacity, x, y, z, scale, second factor (f32 each) and visible (one byte, true
// only when it is 1).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace teskengine {

struct CBackCGEntry {
  std::string name;  // resource name without extension
  int32_t number = -1;  // CG number, -1 for none
  float opacity = 1.0f;
  float x = 0.0f, y = 0.0f, z = 0.0f;  // z is kept and saved only
  float scale = 1.0f;
  float secondFactor = 1.0f;  // kept, saved and handed on; no effect on the drawing
  bool visible = true;

  bool operator==(const CBackCGEntry&) const = default;
};

class CBackCGModel {
 public:
  static constexpr int32_t kDefaultCount = 16;
  // The least bytes one saved entry takes (an empty name's NUL, seven 4-byte values, a byte).
  static constexpr size_t kMinEntryBytes = 1 + 7 * 4 + 1;

  CBackCGModel() : entries(kDefaultCount) {}
  CBackCGModel(const CBackCGModel&) = default;
  CBackCGModel& operator=(const CBackCGModel&) = default;
  virtual ~CBackCGModel() = default;

  // Null for a number outside the entries.
  CBackCGEntry* Get(int32_t n);
  const CBackCGEntry* Get(int32_t n) const;
  std::string GetName(int32_t n) const;
  void GetPos(int32_t n, float& x, float& y, float& z) const;
  bool SetName(int32_t n, const std::string& name);
  bool SetNumber(int32_t n, int32_t number);
  bool SetPos(int32_t n, float x, float y, float z);

  void Save(fileimage::CFileImageMaker& writer) const;
  // The block is read whole before the entries are replaced: a short read, a negative count or a
  // count the bytes left cannot hold fails and leaves the entries as they were.
  bool Load(fileimage::CFileImageAnalyser& reader);
  static bool ReadBlock(fileimage::CFileImageAnalyser& reader, std::vector<CBackCGEntry>& out);

  std::vector<CBackCGEntry> entries;
};

}  // namespace teskengine
