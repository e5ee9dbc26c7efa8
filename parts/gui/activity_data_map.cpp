// The scene's activities by name: creating, finding and deleting them, loading them from files or
// data, their record and dump.
#include "parts/gui/activity_data_map.h"

#include <memory>

#include "foundation/codec.h"
#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/gui/activity_engine.h"

namespace partsengine {

namespace {

// The form test reads bytes 4 and 5, so six bytes is the shortest file in which both exist.
constexpr size_t kMinActivityFileSize = 6;
// Deflate packs at most about 1032 bytes into one: a larger claim cannot be honest.

}  // namespace

// Only the two marker bytes are looked at. A file can be called packed here and still fail in
// UnpackActivityFile, for instance when its size field is 0.
ActivityFileForm GetActivityFileForm(const std::vector<uint8_t>& bytes) {
  if (bytes.size() < kMinActivityFileSize) return ActivityFileForm::kRefused;
  return bytes[4] == 0x78 && bytes[5] == 0x9C ? ActivityFileForm::kPacked : ActivityFileForm::kEX;
}

bool UnpackActivityFile(const std::vector<uint8_t>& bytes, std::vector<uint8_t>& image) {
  image.clear();
  if (GetActivityFileForm(bytes) != ActivityFileForm::kPacked) return false;
  // Little-endian, put together byte by byte: 00 10 00 00 gives 4096. Widening each byte to
  // uint32_t before the shift keeps the top byte out of the sign bit of an int.
  const uint32_t size = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                        uint32_t(bytes[3]) << 24;
  // The form test has ensured at least 6 bytes, so the subtraction cannot wrap.
  const uint64_t packed = bytes.size() - 4;
  // These tests come before the resize, so a false size field cannot force a large allocation. The
  // UINT32_MAX limit lets the packed length be narrowed for Decompress below, and the 64-bit
  // product keeps the ratio test from overflowing.
  if (size == 0 || size > kMaxActivityImageSize || packed > UINT32_MAX ||
      uint64_t(size) > packed * uint64_t(kDeflateMostInflation)) {
    return false;
  }
  const auto decompressor = common::AdoptRef(sprock::CreateDecompressor());
  if (decompressor == nullptr) return false;
  image.resize(size);
  const bool ok = decompressor->Decompress(image.data(), size, bytes.data() + 4, uint32_t(packed));
  // The image already has its full size here, so a failed inflate must empty it or the caller
  // would see partial or zero bytes.
  if (!ok) image.clear();
  return ok;
}

// The pointer goes into the map's node: adding other names keeps it valid, while Delete of this
// name, Clear and Load end it.
CActivityData* CActivityDataMap::Find(const std::string& name) {
  const auto it = entries_.find(name);
  return it != entries_.end() ? &it->second.record : nullptr;
}

const CActivityDataMap::Entry* CActivityDataMap::FindEntry(const std::string& name) const {
  const auto it = entries_.find(name);
  return it != entries_.end() ? &it->second : nullptr;
}

// An entry that exists is overwritten in place, so Create and the two LoadFrom methods test
// Contains first. Load has no such test: of two saved records with one name, the later stays.
void CActivityDataMap::Put(const std::string& name, std::string fileName, CActivityData record) {
  Entry& entry = entries_[name];
  entry.fileName = std::move(fileName);
  entry.record = std::move(record);
}

bool CActivityDataMap::Create(const std::string& name) {
  if (Contains(name)) return false;
  Put(name, {}, CActivityData());
  return true;
}

bool CActivityDataMap::Delete(const std::string& name, const ActivityParts* scene,
                              std::vector<int32_t>& values) {
  const auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  // DestroyParts finds the parts through the record's children, so it must run before the entry is
  // erased.
  it->second.record.DestroyParts(scene, values);
  entries_.erase(it);
  return true;
}

bool CActivityDataMap::LoadFromData(const std::string& name, const std::vector<uint8_t>& bytes,
                                    const ActivityParts* scene) {
  // A taken name is refused before anything is loaded, so no parts are made in the scene for it.
  if (Contains(name)) return false;
  CActivityData record;
  if (!record.LoadFromEX(bytes, scene)) {
    // The parts made before the failure are out of any script's reach: they go.
    record.DiscardLoadedParts(scene);
    return false;
  }
  // The record enters the table only after a full load. The empty file name means that Load will
  // later have no file to reconcile it with.
  Put(name, {}, std::move(record));
  return true;
}

ActivityFileForm CActivityDataMap::ReadFile(const std::string& fileName,
                                            std::vector<uint8_t>& out) const {
  out.clear();
  std::vector<uint8_t> bytes;
  if (engine_ == nullptr || !engine_->ReadActivityFile(fileName, bytes)) {
    return ActivityFileForm::kRefused;
  }
  const ActivityFileForm form = GetActivityFileForm(bytes);
  if (form == ActivityFileForm::kPacked) {
    // A packed file that does not unpack is reported as refused, so callers that see kPacked can
    // rely on having an image.
    return UnpackActivityFile(bytes, out) ? form : ActivityFileForm::kRefused;
  }
  if (form == ActivityFileForm::kEX) out = std::move(bytes);
  return form;
}

bool CActivityDataMap::LoadFromFile(const std::string& name, const std::string& fileName,
                                    const ActivityParts* scene) {
  if (Contains(name)) return false;
  std::vector<uint8_t> bytes;
  const ActivityFileForm form = ReadFile(fileName, bytes);
  if (form == ActivityFileForm::kRefused) return false;
  CActivityData record;
  bool ok = false;
  if (form == ActivityFileForm::kEX) {
    ok = record.LoadFromEX(bytes, scene);
  } else {
    fileimage::CFileImageAnalyser reader(bytes);
    int32_t componentVersion = 0;
    // The version is read first because LoadFromPackedImage expects the reader to stand just after
    // it.
    ok = reader.ReadInt(componentVersion) &&
         record.LoadFromPackedImage(componentVersion, reader, scene);
  }
  if (!ok) {
    record.DiscardLoadedParts(scene);
    return false;
  }
  Put(name, fileName, std::move(record));
  return true;
}

bool CActivityDataMap::SaveToFile(const std::string& name, const std::string& fileName,
                                  const ActivityParts* scene) {
  const auto it = entries_.find(name);
  if (it == entries_.end()) return false;
  std::string text;
  // The text is complete before the engine is asked to write, so a failed dump leaves the file on
  // disk as it was.
  if (!it->second.record.DumpText(text, scene)) return false;
  if (engine_ == nullptr || !engine_->WriteActivityFile(fileName, text)) return false;
  // Recorded only after a successful write: from now on Load reconciles this activity with the new
  // file.
  it->second.fileName = fileName;
  return true;
}

bool CActivityDataMap::DumpText(const std::string& name, std::string& out,
                                const ActivityParts* scene) const {
  const auto it = entries_.find(name);
  return it != entries_.end() && it->second.record.DumpText(out, scene);
}

bool CActivityDataMap::Save(fileimage::CFileImageMaker& writer) const {
  writer.WriteUInt(uint32_t(entries_.size()));
  for (const auto& [name, entry] : entries_) {
    writer.WriteString(name);
    writer.WriteString(entry.fileName);
    entry.record.SaveState(writer);
  }
  return true;
}

bool CActivityDataMap::Load(int32_t saveVersion, fileimage::CFileImageAnalyser& reader,
                            const ActivityParts* scene) {
  Clear();
  uint32_t count = 0;
  // Each activity takes at least its name's NUL.
  if (!reader.ReadUInt(count) || count > reader.GetRemaining()) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string name;
    std::string fileName;
    if (!reader.ReadString(name)) return false;
    CActivityData record;
    // Below version 8 an entry gives only its name. The file name then stays empty, the form is
    // refused, and the load ends with false at the first such entry.
    if (saveVersion >= 8) {
      if (!reader.ReadString(fileName) || !record.LoadState(reader)) return false;
    }
    std::vector<uint8_t> bytes;
    const ActivityFileForm form =
        fileName.empty() ? ActivityFileForm::kRefused : ReadFile(fileName, bytes);
    if (form == ActivityFileForm::kEX) {
      // Unlike a missing file, an EX file that cannot be reconciled fails the whole load. The
      // activities put before it stay in the table.
      if (!record.ReconcileWithEX(bytes, scene)) return false;
    } else if (saveVersion >= 8) {
      // A packed or vanished file cannot be reconciled; the saved state is kept as it is rather
      // than losing the whole save.
      DebugOutputLine(
          FormatToString(ENGINE_TEXT("アクティビティ【%s】はファイル【%s】と照合できませんでした"),
                         name, fileName));
    } else {
      return false;
    }
    // The file name is moved only here because the debug line above still needs it.
    Put(name, std::move(fileName), std::move(record));
  }
  return true;
}

}  // namespace partsengine
