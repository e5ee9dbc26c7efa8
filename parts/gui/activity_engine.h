// Where activity files live. The game's activity archive "<code name>Pact.kpa" in the base folder
// is archive set 4 of the archive factory; in debug mode the loose-file folders
// "DebugData\01_First\Activity" and "DebugData\02_Last\Activity" are searched before and after
// it, and activity files can be written (into the first one).
//
// File names come from scripts: a loose-file path is made only from a relative name (sub-folders
// allowed, with or without ".pact") that has no drive, no leading separator and no ".."
// component; anything else is never looked up or written on disk (the archive lookup takes the
// name as it is). A write goes to a temporary file beside the target that is then renamed over
// it, and refuses a target or a sub-folder that is a symbolic link.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/ref.h"

class IKPAFactory;

namespace partsengine {

class CActivityEngine {
 public:
  static constexpr const char* kArchiveSuffix = "Pact.kpa";
  static constexpr const char* kFileExtension = ".pact";

  CActivityEngine();
  virtual ~CActivityEngine();
  CActivityEngine(const CActivityEngine&) = delete;
  CActivityEngine& operator=(const CActivityEngine&) = delete;

  // Takes the archive factory, the debug mode and the code name from the main system and opens
  // the archive when the file is there (an absent archive is no failure). False without the
  // factory, the main system or its start-up settings.
  bool Initialize();
  void Finalize();

  // Search order: first debug folder (debug mode), archive, last debug folder (debug mode). A
  // loose file that exists but cannot be read ends the search with false. Not found anywhere:
  // the debug line "アクティビティファイルが存在しません【name】" and false.
  bool ReadActivityFile(const std::string& name, std::vector<uint8_t>& out) const;
  bool ActivityFileExists(const std::string& name) const;
  // Debug mode only: the text into the first debug folder.
  bool WriteActivityFile(const std::string& name, const std::string& text) const;

  bool IsDebugMode() const { return debugMode_; }
  bool HasArchiveFactory() const { return factory_ != nullptr; }

  // The loose-file path of a name in the first or last debug folder (the name's extension is
  // replaced by ".pact"), or empty for a name that may not be joined to the folder.
  static std::string LoosePath(bool first, const std::string& name);

 private:
  common::Ref<IKPAFactory> factory_;
  bool debugMode_ = false;
};

}  // namespace partsengine
