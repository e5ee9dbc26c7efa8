// Runs the EX readers into a store for the loading front end: collects their messages in one
// error log and remembers the last source so that a reload reads it again. A memory source is
// kept as a copy of its bytes, so that reloading parses the same image again.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "data/ex_log.h"
#include "data/ex_store.h"

namespace exfile {

class CEXAnalyser {
 public:
  virtual ~CEXAnalyser() = default;

  // A path with nothing at it (or a folder) succeeds with the store untouched and is remembered.
  bool LoadBinaryFile(CDefineDataFactory& store, const std::string& path);
  bool LoadBinaryMemory(CDefineDataFactory& store, std::vector<uint8_t> bytes);
  // Every file below the folder in listing order; only "txtex" and "txt" files are read.
  bool LoadTextFolder(CDefineDataFactory& store, const std::string& folder);
  // A text file that cannot be read (missing included) loads as an empty text: success, and the
  // path is remembered for a reload.
  bool LoadTextFile(CDefineDataFactory& store, const std::string& path);
  bool LoadTextMemory(CDefineDataFactory& store, std::vector<uint8_t> bytes);

  // Loads the remembered source again into the (emptied) store: the binary file, else the text
  // folder, else the text file, else the kept memory image. Nothing remembered: true. A failed
  // reload keeps the source, so that the next reload tries it again.
  bool Reload(CDefineDataFactory& store);

  // Returns the collected log and empties it.
  std::string TakeLog() { return log_.TakeLog(); }
  CDebugOutputWrapper& GetLog() { return log_; }

  const std::string& GetBinaryFile() const { return binaryFile_; }
  const std::string& GetTextFolder() const { return textFolder_; }
  const std::string& GetTextFile() const { return textFile_; }

 private:
  enum class MemoryKind { None, Binary, Text };

  void ForgetSources();
  bool LoadTextFileKeepingFolder(CDefineDataFactory& store, const std::string& path);

  std::string binaryFile_;
  std::string textFolder_;
  std::string textFile_;
  CDebugOutputWrapper log_;
  MemoryKind memoryKind_ = MemoryKind::None;
  std::vector<uint8_t> memoryImage_;
};

}  // namespace exfile
