// The save-file store: memory files kept in a map, other files in a folder, compressed through
// the VM's container.
#include <cstring>

#include "foundation/filesystem.h"
#include "foundation/strings.h"
#include "vm/resume_save.h"

namespace brelvm {

// A null `compress` is allowed: Compressor() then builds a container of its own. One that is
// passed in is not deleted by the destructor, so it must outlive the store.
CResumeManager::CResumeManager(CMemoryFileCompress* compress) : compress_(compress) {}

CResumeManager::~CResumeManager() {
  delete ownCompress_;
}

// Prefers the container passed in; otherwise the first call creates and inits ownCompress_, and
// later calls get that same object.
CMemoryFileCompress& CResumeManager::Compressor() {
  if (compress_ != nullptr) return *compress_;
  if (ownCompress_ == nullptr) {
    ownCompress_ = new CMemoryFileCompress(1, 1);
    ownCompress_->Init();
  }
  return *ownCompress_;
}

// A name shorter than the prefix simply compares unequal, because compare clips its range to the
// name's length instead of throwing.
bool CResumeManager::IsMemoryFile(const std::string& name) const {
  return name.compare(0, memoryPrefix_.size(), memoryPrefix_) == 0;
}

std::string CResumeManager::MakePath(const std::string& folder, const std::string& name) {
  return common::AddSeparator(folder) + name;
}

bool CResumeManager::DiskPath(const std::string& folder, const std::string& name,
                              std::string& path) {
  // A script's name never leaves the save folder: "..", a root or a drive is refused.
  if (!common::IsNameInsideFolder(name)) return false;
  path = MakePath(folder, name);
  return true;
}

bool CResumeManager::WriteSaveFile(const std::string& folder, const std::string& name,
                                   const std::vector<uint8_t>& bytes, bool compress) {
  // Memory names are settled before DiskPath runs, so `folder` and `compress` play no part for
  // them and the bytes are kept plain.
  if (IsMemoryFile(name)) {
    memoryFiles_[name] = bytes;
    return true;
  }
  std::string path;
  if (!DiskPath(folder, name, path)) return false;
  // SaveFile takes its size as an int32_t, so larger buffers are turned away here, before the cast
  // could make the size negative.
  if (bytes.size() > 0x7FFFFFFFu) return false;
  if (compress) {
    CMemoryFileCompress& container = Compressor();
    if (container.Save(path, bytes.data(), uint32_t(bytes.size()))) return true;
    // The VM's container is made ready by the VM's Init; a store used before it gets ready here.
    if (!container.Init()) return false;
    return container.Save(path, bytes.data(), uint32_t(bytes.size()));
  }
  return filesystem::SaveFile(path, bytes.data(), int32_t(bytes.size()));
}

bool CResumeManager::ReadSaveFile(const std::string& folder, const std::string& name,
                                  std::vector<uint8_t>& bytes, bool decompress) {
  bytes.clear();
  if (IsMemoryFile(name)) {
    const auto it = memoryFiles_.find(name);
    if (it == memoryFiles_.end()) return false;
    bytes = it->second;
    return true;
  }
  std::string path;
  if (!DiskPath(folder, name, path)) return false;
  if (!decompress) return filesystem::LoadFile(path, bytes);
  if (!filesystem::IsExistFile(path)) return false;
  CMemoryFileCompress& container = Compressor();
  memory::CFastMemory data;
  bool ok = container.Load(path, data);
  if (!ok && container.Init()) ok = container.Load(path, data);
  // Zero bytes out of the container count as a failed read, whereas an empty memory file reads
  // back as success.
  if (!ok || data.GetSize() == 0) return false;
  bytes.assign(data.GetData(), data.GetData() + data.GetSize());
  return true;
}

bool CResumeManager::ExistSaveFile(const std::string& folder, const std::string& name) {
  if (IsMemoryFile(name)) return memoryFiles_.count(name) != 0;
  std::string path;
  return DiskPath(folder, name, path) && filesystem::IsExistFile(path);
}

bool CResumeManager::DeleteSaveFile(const std::string& folder, const std::string& name) {
  if (IsMemoryFile(name)) {
    memoryFiles_.erase(name);
    return true;
  }
  std::string path;
  if (!DiskPath(folder, name, path)) return false;
  // Deleting what is already gone succeeds, matching the memory branch, where erase ignores a
  // missing name.
  if (!filesystem::IsExistFile(path)) return true;
  return filesystem::DeleteFile(path);
}

bool CResumeManager::CopySaveFile(const std::string& folder, const std::string& destination,
                                  const std::string& source) {
  const bool from_memory = IsMemoryFile(source);
  const bool to_memory = IsMemoryFile(destination);
  std::vector<uint8_t> bytes;
  // Only a copy that crosses between memory and disk changes form: disk to memory unpacks, memory
  // to disk packs. Disk to disk passes false both times, so the stored bytes are copied as they
  // are, without the container.
  if (!ReadSaveFile(folder, source, bytes, !from_memory && to_memory)) return false;
  return WriteSaveFile(folder, destination, bytes, from_memory && !to_memory);
}

}  // namespace brelvm
