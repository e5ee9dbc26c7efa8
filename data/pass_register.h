// The pass registers: small persistent sets for scripts, kept apart from the save data. Each
// register, numbered by the script, is bound to a file of the save folder ("PSR") and holds a
// set of 32-bit integers and a set of texts; every change writes the whole file at once.
//
// The inner image of the file:
//   i32 n, n numbers ascending as signed integers (i32 each),
//   i32 m, m texts ascending byte-wise, each followed by a NUL.
// A count of 0 or less means none. A file of zero bytes is an empty register.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/common_system_data_zlib.h"

namespace passregister {

using CZlibCompressor = commonsystemdata::CZlibCompressor;
using CZlibDecompressor = commonsystemdata::CZlibDecompressor;

inline constexpr char kFileMagic[] = "PSR";

class CPassRegister {
 public:
  virtual ~CPassRegister() = default;

  // Binds the register to a file of the save folder. A name other than the current one empties
  // both sets and marks the register not loaded, so the next operation reads the new file before
  // it changes anything. A name that would leave the save folder (an absolute path or a ".."
  // component) is refused: false, and the register is left without a name.
  bool SetFileName(const std::string& name);
  const std::string& GetFileName() const { return fileName_; }
  // The save folder followed by the file name; empty without a name or a save folder.
  std::string GetFilePath() const;

  // Each reads the file first (EnsureLoaded) and gives false when that fails. A change that
  // alters a set writes the file and gives the write's result; one that alters nothing writes
  // nothing and gives true.
  bool AddNumber(int32_t number);
  bool AddString(const std::string& text);
  bool RemoveNumber(int32_t number);
  bool RemoveString(const std::string& text);
  bool Clear();
  bool HasNumber(int32_t number);
  bool HasString(const std::string& text);

  // Without a name: the missing-name notice and false. Loaded: true. Otherwise Load.
  bool EnsureLoaded();
  // Reads the file; on success the register is loaded. A missing file is an empty register.
  bool Load();
  // Writes the file (a temporary file renamed over the old one); true without writing when the
  // register is not loaded.
  bool Save();

  // A whole file image (header and packed stream, or nothing at all); the sets change only when
  // it reads completely. Does not touch the loaded flag.
  bool ParseFile(const uint8_t* data, size_t size);
  // The inner image; the sets are replaced only when it reads completely.
  bool ParseImage(const uint8_t* data, size_t size);
  // The inner image of the sets, and the whole file (false when compression fails).
  std::vector<uint8_t> BuildInnerImage() const;
  bool BuildImage(std::vector<uint8_t>& file) const;

  bool IsLoaded() const { return loaded_; }
  const std::set<int32_t>& GetNumbers() const { return numbers_; }
  const std::set<std::string>& GetStrings() const { return strings_; }

 private:
  std::string fileName_;
  bool loaded_ = false;
  std::set<int32_t> numbers_;
  std::set<std::string> strings_;
};

class CManager {
 public:
  virtual ~CManager() = default;

  // The register of that number, made empty when the manager has none yet.
  CPassRegister* GetRegister(int32_t number);
  // The register of that number, or null.
  CPassRegister* FindRegister(int32_t number) const;
  size_t GetRegisterCount() const { return registers_.size(); }

 private:
  std::map<int32_t, std::unique_ptr<CPassRegister>> registers_;
};

// The process's manager, made during component creation: destroys the previous one with its
// registers (nothing is saved) and makes a new empty one. Always true (the manager stays null
// when memory runs out).
bool CreateManager();
void DestroyManager();
CManager* GetManager();

}  // namespace passregister
