// Where the bytes of a named sound come from, and what the engine knows about it (group, loop
// points, length). Three sources, searched in this order: the loose files of the first debug
// folder ("DebugData\01_First\Sound", debug mode only), the sound and voice archives
// ("<stem>Sound.kpa" and "<stem>Voice.kpa", archive set 5, with the "SoundInfo" tables of their
// "timemap_" entries), and the loose files of the last debug folder ("DebugData\02_Last\Sound").
//
// Names are keys, never paths: every name is lowered (ASCII only) before it is looked up, and the
// debug folders key a file by its lowered file name without folder and extension.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "foundation/ref.h"

class IEXReader;
class IKPAFile;
class IMemory;

namespace vosk {

// Loop points in sample frames and the sound group; -1 where a value is not given.
struct SoundFileInfo {
  int32_t loopStart = -1;
  int32_t loopEnd = -1;
  int32_t group = -1;
};

// The number a name stands for: the decimal integer it begins with, read like scanf's "%d"
// (leading blanks and a sign allowed, the rest ignored), or -1 when it begins with none.
int32_t NumberOfSoundName(const std::string& name);

// Loop points of a loose sound file: a whole Ogg file loops, a WAV file loops over the first loop
// of its "smpl" chunk, else over all of its data. (0, 0) for anything unreadable, including a
// WAV whose data comes before its format or whose format gives no channels or under 8 bits.
void ReadLoopPoints(const std::string& path, int32_t* loopStart, int32_t* loopEnd);

// The name stored for a number in an index derived from an info table: for each number the first
// name in key order that has it. The index is rebuilt whenever its size differs from the table's.
class CSoundNumberIndex {
 public:
  std::optional<std::string> Find(const std::map<std::string, SoundFileInfo>& info, int32_t number);

 private:
  std::map<int32_t, std::string> names_;
};

// One loose-file folder of the debug data.
class CSoundFileDebug {
 public:
  // Every file below the folder, whatever its extension. A folder whose name reads as a number
  // gives that group to everything below it that no deeper numbered folder overrides.
  void Scan(const std::string& folder, int32_t group);
  // The file of that key read whole, with one reference for the caller; null when unknown.
  IMemory* LoadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  std::optional<SoundFileInfo> GetInfo(const std::string& name) const;
  std::optional<std::string> FindNameByNumber(int32_t number);

  // Key to the file's real path: the disk may be case-sensitive, so only the key is lowered.
  const std::map<std::string, std::string>& GetFiles() const { return files_; }

 private:
  // Folder links are followed, so a link back up the tree would be scanned without end.
  static constexpr int32_t kMaxScanDepth = 32;
  void ScanFolder(const std::string& folder, int32_t group, int32_t depth);
  void AddFile(const std::string& path, int32_t group);

  std::map<std::string, std::string> files_;
  std::map<std::string, SoundFileInfo> info_;
  CSoundNumberIndex numbers_;
};

// The sound and voice archives as one archive set, with their "SoundInfo" tables.
class CSoundFileKPA {
 public:
  // Both out of line: the held archive set's type is complete only there.
  CSoundFileKPA();
  CSoundFileKPA(const CSoundFileKPA&) = delete;
  CSoundFileKPA& operator=(const CSoundFileKPA&) = delete;
  ~CSoundFileKPA();

  // Adds "<stem>Sound.kpa" and "<stem>Voice.kpa" (each when it exists) to archive set 5 and keeps
  // the set. False without the archive factory, or when an existing archive cannot be added (with
  // the notice naming it).
  bool Open(const std::string& stem);
  // Reads the "SoundInfo" table of every "timemap_" entry. True when there are none, or when at
  // least one of them held the table; false at an entry that is not EX data.
  bool LoadTimeMaps(IKPAFile* set);
  // Adds the rows of the reader's "SoundInfo" table; false when it has none.
  bool AddSoundInfo(IEXReader* reader);
  std::optional<SoundFileInfo> GetInfo(const std::string& name) const;
  std::optional<std::string> FindNameByNumber(int32_t number);

  IKPAFile* GetArchive() const { return archive_.get(); }
  const std::map<std::string, SoundFileInfo>& GetInfoTable() const { return info_; }

 private:
  common::Ref<IKPAFile> archive_;
  std::map<std::string, SoundFileInfo> info_;
  CSoundNumberIndex numbers_;
};

class CSoundFileList {
 public:
  // Once, at engine start-up: the archives and their tables, then the debug folders when the
  // engine runs in debug mode. False without a main system or start ini, on a second call, or when
  // the archives or their tables cannot be read.
  bool Init();

  // The whole file, with one reference for the caller; null when no source has it.
  IMemory* LoadFile(const std::string& name) const;
  bool Exists(const std::string& name) const;
  // The information of the first source that has any on the name.
  std::optional<SoundFileInfo> FindInfo(const std::string& name) const;
  // Its group; -1 when no source has information on the name.
  int32_t GetGroup(const std::string& name) const;
  std::optional<std::string> FindNameByNumber(int32_t number);
  // Length of the decoded sound in milliseconds (low 32 bits); 0 when it cannot be found or read.
  uint32_t GetLengthMs(const std::string& name) const;

  const CSoundFileKPA& GetArchiveSource() const { return kpa_; }
  const CSoundFileDebug& GetFirstFolder() const { return first_; }
  const CSoundFileDebug& GetLastFolder() const { return last_; }

 private:
  CSoundFileKPA kpa_;
  CSoundFileDebug last_;
  CSoundFileDebug first_;
};

}  // namespace vosk
