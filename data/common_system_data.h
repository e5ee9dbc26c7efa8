// The common system data: one store of named int, float, string and bool values that the script
// keeps across runs in a file of the save folder ("CSD"), written back by the host when the game
// ends and when the script asks for a reset.
//
// The inner image of the file ("property stream"):
//   i32 count
//   per property, in ascending byte-wise name order:
//     name and NUL, u32 kind (1 int, 2 float, 3 string, 4 bool), value:
//     i32 | f32 bits | text and NUL | u32 (1 true, 0 false; any non-zero value reads as true)
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace commonsystemdata {

enum PropertyKind : uint32_t {
  kKindFresh = 0,
  kKindInt = 1,
  kKindFloat = 2,
  kKindString = 3,
  kKindBool = 4,
};

class CProperty {
 public:
  virtual ~CProperty() = default;

  uint32_t kind = kKindFresh;
  int32_t intValue = 0;
  float floatValue = 0.0f;
  std::string stringValue;
  uint8_t boolValue = 0;
};

inline constexpr char kFileMagic[] = "CSD";

class CCommonSystemData {
 public:
  virtual ~CCommonSystemData() = default;

  // The script's file name inside the save folder. A name that would leave the save folder (an
  // absolute path or a ".." component) is refused: the name becomes empty, so nothing is loaded
  // or saved until a good one is set, and the result is false.
  bool SetFileName(const std::string& name);
  const std::string& GetFileName() const { return fileName_; }
  // The save folder followed by the name; empty without a name or without a save folder.
  std::string GetFilePath() const;

  // Reads the file into the properties. Without a name, or when the file is missing, true and
  // nothing changes. A damaged file gives false and leaves the properties as they were.
  bool Load();
  // Writes the file (a temporary file renamed over the old one). Without a name: true, nothing
  // written.
  bool Save();

  // A whole file image: header and packed stream. The properties change only when it is read
  // completely (an image with an empty body changes nothing and succeeds).
  bool LoadImage(const uint8_t* data, size_t size);
  // The whole file image of the current properties; false when compression fails.
  bool BuildImage(std::vector<uint8_t>& file) const;

  // Set: false, nothing changed, when the name holds another kind. Get: false, out untouched,
  // when the name is missing or holds another kind.
  bool SetInt(const std::string& name, int32_t value);
  bool SetFloat(const std::string& name, float value);
  bool SetString(const std::string& name, const std::string& value);
  bool SetBool(const std::string& name, bool value);
  bool GetInt(const std::string& name, int32_t& out) const;
  bool GetFloat(const std::string& name, float& out) const;
  bool GetString(const std::string& name, std::string& out) const;
  bool GetBool(const std::string& name, bool& out) const;

  // The property stream. Deserialize replaces every property when the whole stream reads (an
  // empty stream or a count below 1 leaves none); on a damaged stream nothing changes.
  std::vector<uint8_t> Serialize() const;
  bool Deserialize(const uint8_t* data, size_t size);

  const std::map<std::string, CProperty>& GetProperties() const { return properties_; }

 private:
  // The property to set: an existing one of this kind or a new one; null on a kind clash.
  CProperty* PropertyToSet(const std::string& name, uint32_t kind);
  const CProperty* PropertyToGet(const std::string& name, uint32_t kind) const;

  std::string fileName_;
  std::map<std::string, CProperty> properties_;
};

// The process's store, made during component creation: destroys the previous one and makes a new
// empty one. Always true (the store stays null when memory runs out).
bool CreateCommonSystemData();
void DestroyCommonSystemData();
CCommonSystemData* GetCommonSystemData();
// The host's save when the main window is destroyed and before the components are made again
// on a reset: saves the store when it exists (true without one).
bool SaveCommonSystemData();

}  // namespace commonsystemdata
