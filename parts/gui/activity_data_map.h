// The activities of a scene by name, each with the file it came from and its record, and the
// activity file forms.
//
// A file of fewer than 6 bytes is refused; bytes 4 and 5 equal to 0x78 0x9C mark the packed form
// (u32 unpacked size, then a zlib stream of the image: u32 component version and the record
// image), anything else is EX definition data (text or binary).
//
// Table record (little-endian, strings NUL-terminated): u32 count, then per activity in name
// order its name, its file name and the record's state record.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "parts/gui/activity_data.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CActivityEngine;

enum class ActivityFileForm { kRefused, kEX, kPacked };

ActivityFileForm GetActivityFileForm(const std::vector<uint8_t>& bytes);

// The largest unpacked image a packed activity file may claim.
inline constexpr uint32_t kMaxActivityImageSize = 256u << 20;

// Inflates a packed file into exactly the size it states. False for a size of 0 or above the
// cap, one beyond what the stream could honestly hold, or a stream that does not inflate to
// exactly that size.
bool UnpackActivityFile(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& image);

class CActivityDataMap {
 public:
  struct Entry {
    std::string fileName;
    CActivityData record;
  };

  explicit CActivityDataMap(CActivityEngine* engine = nullptr) : engine_(engine) {}
  virtual ~CActivityDataMap() = default;
  CActivityDataMap(const CActivityDataMap&) = delete;
  CActivityDataMap& operator=(const CActivityDataMap&) = delete;

  void SetEngine(CActivityEngine* engine) { engine_ = engine; }

  bool Contains(const std::string& name) const { return entries_.count(name) != 0; }
  CActivityData* Find(const std::string& name);
  const Entry* FindEntry(const std::string& name) const;
  size_t Size() const { return entries_.size(); }
  // Destroys the records (their registrations go), leaving their parts in the scene.
  void Clear() { entries_.clear(); }

  bool Create(const std::string& name);
  // Destroys the record's parts, one value per part into `values`, and drops the entry.
  bool Delete(const std::string& name, const ActivityParts* scene, std::vector<int32_t>& values);
  // EX-form bytes only.
  bool LoadFromData(const std::string& name, const std::vector<uint8_t>& bytes,
                    const ActivityParts* scene);
  bool LoadFromFile(const std::string& name, const std::string& fileName,
                    const ActivityParts* scene);
  bool SaveToFile(const std::string& name, const std::string& fileName, const ActivityParts* scene);
  // The text dump of an activity; false for a name the table does not hold.
  bool DumpText(const std::string& name, std::string& out, const ActivityParts* scene) const;

  bool Save(fileimage::CFileImageMaker& writer) const;
  // Empties the table, then restores each activity from its state record and its current file.
  // An activity whose file is missing or packed keeps the record as its state record left it
  // (with a debug line) instead of failing the whole load.
  bool Load(int32_t saveVersion, fileimage::CFileImageAnalyser& reader, const ActivityParts* scene);

 private:
  // Reads a file through the engine and unpacks it: the form, and the EX bytes or the image.
  ActivityFileForm ReadFile(const std::string& fileName, std::vector<uint8_t>& out) const;
  void Put(const std::string& name, std::string fileName, CActivityData record);

  std::map<std::string, Entry> entries_;
  CActivityEngine* engine_;
};

}  // namespace partsengine
