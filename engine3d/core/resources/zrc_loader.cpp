// The 3D resource archive reader (zrc_loader.h). Every read of entry data is bounded by the file:
// a stored entry must lie inside it, and a packed block's header and stream too, before anything
// is allocated; a packed block's stated unpacked size must be one its stream can give
// (DeflateCanGive) and at most kMaxUnpackedSize. An inflate that comes out shorter leaves the
// rest of the block zero.
#include "engine3d/core/resources/zrc_loader.h"

#include <vector>

#include "foundation/filesystem.h"
#include "foundation/format_constants.h"
#include "foundation/strings.h"

namespace teskengine {
namespace {

constexpr uint32_t kPackedHeaderBytes = 16;

bool ReadName(filesystem::CFile& file, bool masked, std::string& out) {
  std::string stored;
  if (!file.ReadString(stored)) return false;
  out = masked ? UnmaskZRCName(stored) : stored;
  return true;
}

common::Ref<IMemory> EmptyBlock() {
  return common::AdoptRef<IMemory>(new common::CIMemory);
}

}  // namespace

std::string UnmaskZRCName(const std::string& stored) {
  const uint8_t mask = formatconst::Get().zrcNameMask;
  std::string text;
  text.reserve(stored.size());
  for (char c : stored) {
    const char plain = char(uint8_t(uint8_t(c) - mask));
    if (plain == '\0') break;
    text.push_back(plain);
  }
  return text;
}

bool CZRCLoader::Open(const std::string& path) {
  Clear();
  decompressor_ = common::AdoptRef<IDecompressor>(new sprock::CZlibDecompressor);
  filesystem::CFile file;
  if (!file.Open(path)) return false;
  std::string magic;
  uint32_t version = 0, count = 0;
  if (!file.ReadString(magic) || magic != "ZRC") return false;
  if (!file.ReadUInt(version) || version > 2) return false;
  if (!file.ReadUInt(count)) return false;
  const bool masked = version >= 1;
  // A lying count ends at the first short read: nothing is sized from it.
  for (int32_t i = 0; i < int32_t(count); ++i) {
    uint32_t offset = 0, size = 0, kind = 0;
    std::string name, link;
    if (!file.ReadUInt(offset) || !file.ReadUInt(size) || !file.ReadUInt(kind)) return false;
    if (!ReadName(file, masked, name)) return false;
    if (version >= 2 && !ReadName(file, true, link)) return false;
    entries_.try_emplace(common::ToLower(name), offset, size, kind, std::move(link));
  }
  if (!file.Close()) return false;
  archivePath_ = path;
  return true;
}

void CZRCLoader::Clear() {
  entries_.clear();
  archivePath_.clear();
  decompressor_.reset();
}

bool CZRCLoader::Contains(const std::string& name) {
  thread::CCriticalLock lock(lock_);
  return entries_.count(common::ToLower(name)) != 0;
}

bool CZRCLoader::IsLink(const std::string& name) {
  thread::CCriticalLock lock(lock_);
  const auto it = entries_.find(common::ToLower(name));
  return it != entries_.end() && !it->second.linkName.empty();
}

std::string CZRCLoader::GetLinkName(const std::string& name) {
  thread::CCriticalLock lock(lock_);
  const auto it = entries_.find(common::ToLower(name));
  return it == entries_.end() ? std::string() : it->second.linkName;
}

IMemory* CZRCLoader::Load(const std::string& name) {
  thread::CCriticalLock lock(lock_);
  auto it = entries_.find(common::ToLower(name));
  if (it == entries_.end()) return nullptr;
  if (!it->second.linkName.empty()) {
    it = entries_.find(common::ToLower(it->second.linkName));
    if (it == entries_.end()) return nullptr;
  }
  switch (it->second.kind) {
    case 0:
      return ReadPacked(it->second);
    case 1:
    case 2:
      return ReadStored(it->second);
    default:
      return nullptr;
  }
}

IMemory* CZRCLoader::ReadStored(const CZRCData& entry) {
  if (archivePath_.empty()) return nullptr;
  filesystem::CFile file;
  if (!file.Open(archivePath_)) return nullptr;
  if (entry.offset >= file.GetSize() || !file.Seek(entry.offset)) return nullptr;
  common::Ref<IMemory> memory = EmptyBlock();
  if (entry.size == 0) return file.Close() ? memory.Detach() : nullptr;
  if (uint64_t(entry.offset) + entry.size > file.GetSize()) return nullptr;
  if (entry.size > uint32_t(INT32_MAX) || !memory->Alloc(int32_t(entry.size))) return nullptr;
  if (!file.Read(memory->GetData(), entry.size) || !file.Close()) return nullptr;
  return memory.Detach();
}

IMemory* CZRCLoader::ReadPacked(const CZRCData& entry) {
  if (decompressor_ == nullptr || archivePath_.empty()) return nullptr;
  filesystem::CFile file;
  if (!file.Open(archivePath_)) return nullptr;
  if (entry.offset >= file.GetSize() || !file.Seek(entry.offset)) return nullptr;
  std::string magic;
  uint32_t version = 0, unpacked = 0, packed = 0;
  if (!file.ReadString(magic) || magic != "ZLB") return nullptr;
  if (!file.ReadUInt(version) || version != 0) return nullptr;
  if (!file.ReadUInt(unpacked) || !file.ReadUInt(packed)) return nullptr;
  if (int32_t(packed) <= 0) return file.Close() ? EmptyBlock().Detach() : nullptr;
  // The stream must lie inside the file and the block it states must be one it can fill.
  if (uint64_t(file.GetPosition()) + packed > file.GetSize()) return nullptr;
  if (unpacked > kMaxUnpackedSize || !DeflateCanGive(packed, unpacked)) return nullptr;
  std::vector<uint8_t> stream(packed);
  if (!file.Read(stream.data(), packed)) return nullptr;
  common::Ref<IMemory> memory = EmptyBlock();
  if (!memory->Alloc(int32_t(unpacked))) return nullptr;
  uint32_t produced = 0;
  // Alloc zero-fills, so a block larger than the inflated data ends in zero bytes.
  if (!decompressor_->Decompress(memory->GetData(), unpacked, stream.data(), packed, &produced)) {
    return nullptr;
  }
  if (!file.Close()) return nullptr;
  return memory.Detach();
}

}  // namespace teskengine
