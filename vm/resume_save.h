// Resume saves: the whole running state of the VM (instruction pointer, value stack, the four call
// stacks, every heap page) frozen into one file with the magic "RSM", and put back later so the
// script continues right after the call that saved it.
//
// Entry points for the system calls:
//   system.ResumeSave          -> ResumeSaveCall (writes; the caller stores the result into the
//                                 referenced variable and pushes 1)
//   system.ResumeLoad          -> ResumeLoadCall (reads; on success pushes 0 and rebuilds the free
//                                 list; a CRC mismatch asks the player through ReportResumeWarning;
//                                 any other failure is the fatal load error)
//   system.ResumeWriteComment  -> CResume::WriteComments
//   system.ResumeReadComment   -> CResume::ReadComments
//   system.ExistSaveFile       -> CResumeManager::ExistSaveFile
//   system.DeleteSaveFile      -> CResumeManager::DeleteSaveFile
//   system.CopySaveFile        -> CResumeManager::CopySaveFile
// The store is the VM's own: CPellixVM::ResumeStore().
//
// Code positions are stored as (function name, offset inside the function, function CRC), so a
// save survives a rebuilt script as long as the functions it was inside are unchanged.
//
// A load never touches the running VM before the whole file has been parsed into a staging heap
// and checked (page kinds, sizes, counts, page numbers referenced by slots and stacks, slot types,
// code offsets inside their functions, function and struct names); the staged state is then
// swapped in at once. A refused file leaves the running game exactly as it was.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vm/memory_file.h"

namespace brelvm {

class CPellixVM;

// The save-file store. Names beginning with "<memory>" live in memory only and never touch the
// disk; all other names are files in a folder, written through the compressed container. A file
// name that would leave the folder (a ".." component, a root, a drive; common::IsNameInsideFolder)
// is refused by every call: read, write, copy and delete fail, exist answers false.
class CResumeManager {
 public:
  // compress: the VM's compressing memory file, used for every file on disk (not owned). Null
  // makes the store use a container of its own.
  explicit CResumeManager(CMemoryFileCompress* compress = nullptr);
  CResumeManager(const CResumeManager&) = delete;
  CResumeManager& operator=(const CResumeManager&) = delete;
  virtual ~CResumeManager();

  static constexpr const char* kMemoryPrefix = "<memory>";

  // True when the name begins with "<memory>" (exact, case-sensitive).
  bool IsMemoryFile(const std::string& name) const;
  // A memory name stores the bytes (uncompressed), replacing an older entry. Any other name is
  // written to folder + separator + name, compressed when asked, else raw; both atomically.
  bool WriteSaveFile(const std::string& folder, const std::string& name,
                     const std::vector<uint8_t>& bytes, bool compress);
  // A memory name gives its stored bytes (false when none). A file is read and decompressed when
  // asked (false when missing, unreadable or empty after decompression), else read raw.
  bool ReadSaveFile(const std::string& folder, const std::string& name,
                    std::vector<uint8_t>& bytes, bool decompress);
  bool ExistSaveFile(const std::string& folder, const std::string& name);
  // True also when there was nothing to delete; false when deleting a file fails.
  bool DeleteSaveFile(const std::string& folder, const std::string& name);
  // Decompresses only file -> memory; compresses only memory -> file; else moves bytes unchanged.
  bool CopySaveFile(const std::string& folder, const std::string& destination,
                    const std::string& source);

  // The path of a file name in a folder (folder with a trailing separator, then the name).
  static std::string MakePath(const std::string& folder, const std::string& name);
  // Number of memory files held (for tests and the debugger).
  size_t MemoryFileCount() const { return memoryFiles_.size(); }

 private:
  CMemoryFileCompress& Compressor();
  // The path of a file name in the folder; false for a name that would leave the folder.
  static bool DiskPath(const std::string& folder, const std::string& name, std::string& path);

  std::string memoryPrefix_ = kMemoryPrefix;
  std::map<std::string, std::vector<uint8_t>> memoryFiles_;
  CMemoryFileCompress* compress_;
  CMemoryFileCompress* ownCompress_ = nullptr;
};

// One resume save or load (made on the stack by the system call).
class CResume {
 public:
  static constexpr uint32_t kVersion = 9;
  // The most entries a call stack holds (CIntStack's capacity).
  static constexpr uint32_t kMaxStackEntries = 256;

  CResume() = default;
  virtual ~CResume() = default;

  // Writes the VM's current state. False (nothing written) when any part fails; a code position
  // outside every function shows "ＩＰ変換に失敗しました".
  bool Write(const std::string& folder, const std::string& name, CPellixVM& vm,
             const std::string& key, CResumeManager& store);
  // Replaces the VM's state by the file's, all at once after every check has passed. On false
  // the VM is unchanged; crcMismatch tells whether a function's CRC differed (mismatchText names
  // it). The caller rebuilds the free list after a success.
  bool Read(const std::string& folder, const std::string& name, CPellixVM& vm,
            const std::string& key, CResumeManager& store);
  bool ReadComments(const std::string& folder, const std::string& name, const std::string& key,
                    std::vector<std::string>& comments, CResumeManager& store);
  bool WriteComments(const std::string& folder, const std::string& name, const std::string& key,
                     const std::vector<std::string>& comments, CResumeManager& store);

  std::vector<std::string> savedFunctionNames;
  bool crcMismatch = false;
  std::string mismatchText;
};

// system.ResumeSave's work after its arguments are popped: writes the save into the VM's save
// store. Returns whether the file was written.
bool ResumeSaveCall(CPellixVM& vm, const std::string& folder, const std::string& name,
                    const std::string& key);

// What system.ResumeLoad did.
enum class ResumeLoadResult {
  kLoaded,     // the saved state runs now; 0 has been pushed and the free list rebuilt
  kContinued,  // a CRC mismatch, and the player chose to continue after the call (VM unchanged)
  kStopped,    // a CRC mismatch answered with stop, or any other failure (reported, VM unchanged)
};

// system.ResumeLoad's work after its arguments are popped. A CRC mismatch asks through
// ReportResumeWarning ("セーブファイル【 %s 】\nの【 %s 】関数CRCが一致していないのでロードできません"
// in debug mode, without the function text otherwise); any other failure is the fatal
// "セーブファイル【 %s 】のロードに失敗しました\nプログラムを停止します".
ResumeLoadResult ResumeLoadCall(CPellixVM& vm, const std::string& folder, const std::string& name,
                                const std::string& key);

}  // namespace brelvm
