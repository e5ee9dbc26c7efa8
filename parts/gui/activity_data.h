// An activity: the named set of parts created together from one activity file, with what the file
// says about them: part name -> parts number, closed names, names the script took out (so that
// reading the file again does not bring them back), intents by part name, end keys, and the
// extension EX text with the numbered EX reader registered for it.
//
// The record does not own the parts: they live in a component list under the numbers it holds.
// It owns its EX reader registration, so it is move-only: moving hands the registration on and
// each registration is released exactly once.
//
// State record (little-endian, strings NUL-terminated): u32 version (written as 3), u32 child
// count, per child name and u32 number; u32 removed-name count and the names (version 3 and up);
// u32 intent count, per intent the part name and the intent record; u32 end-key count and the
// keys. Closed names and the extension are not part of it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "parts/gui/intent_data.h"

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CGUIComponentList;

// What an activity needs of the scene that holds its parts: the component list, and the
// controller stack's lock check (true when the number is locked by the system; the check reports
// the blocked access itself). A missing check locks nothing.
struct ActivityParts {
  CGUIComponentList* list = nullptr;
  std::function<bool(int32_t)> isLocked;
};

class CActivityData {
 public:
  static constexpr int32_t kStateVersion = 3;
  static constexpr int32_t kDumpPartsVersion = 11;

  CActivityData() = default;
  virtual ~CActivityData();
  CActivityData(CActivityData&& other) noexcept;
  CActivityData& operator=(CActivityData&& other) noexcept;
  CActivityData(const CActivityData&) = delete;
  CActivityData& operator=(const CActivityData&) = delete;

  // ---- children ----
  bool AddChild(const std::string& name, int32_t number);
  // Always true; a child's name goes to the removed names. The part is not touched.
  bool RemoveChild(const std::string& name);
  void ClearChildren();
  bool ContainsChildName(const std::string& name) const;
  bool ContainsChildNumber(int32_t number) const;
  int32_t GetChildNumber(const std::string& name) const;
  std::string GetChildName(int32_t number) const;
  bool GetChildAt(int32_t index, std::string& name, int32_t& number) const;
  int32_t GetChildCount() const { return int32_t(children_.size()); }
  // The activity's children among the part's model children, in that list's order.
  bool CollectChildNumbers(const ActivityParts* scene, int32_t number,
                           std::vector<int32_t>& out) const;

  // ---- closed names ----
  void SetClosed(const std::string& name) { closed_.insert(name); }
  void ClearClosed(const std::string& name) { closed_.erase(name); }
  void ClearAllClosed() { closed_.clear(); }
  bool IsClosed(const std::string& name) const { return closed_.count(name) != 0; }

  // ---- intents ----
  bool HasIntent(const std::string& name) const { return intents_.count(name) != 0; }
  std::vector<std::string> GetIntentTargets(const std::string& name) const;
  void SetIntent(const std::string& name, const std::string& target, int32_t method);
  void AddIntentTarget(const std::string& name, const std::string& target);
  int32_t GetIntentMethod(const std::string& name) const;

  // ---- end keys ----
  void AddEndKey(int32_t key) { endKeys_.insert(key); }
  void RemoveEndKey(int32_t key) { endKeys_.erase(key); }
  bool ContainsEndKey(int32_t key) const { return endKeys_.count(key) != 0; }
  int32_t GetEndKeyCount() const { return int32_t(endKeys_.size()); }
  int32_t GetEndKeyAt(int32_t index) const;

  // ---- extension ----
  // Releases the current registration, keeps the text, and registers a reader of it under a new
  // number when the text reads as EX data (else the number stays -1).
  void SetExtension(const std::string& text);
  const std::string& GetExtension() const { return extension_; }
  int32_t GetExtensionReaderNumber() const { return extensionReader_; }

  // ---- whole record ----
  // One value per child in order (the part model's first field, -1 without a part); removes each
  // part that is not locked; then empties children, closed and removed names and the extension.
  void DestroyParts(const ActivityParts* scene, std::vector<int32_t>& values);
  // Appends the activity's EX text. Parts are looked up, never created: a child without a part
  // ends the dump with false. Without parts the activity tree is left out, so the text
  // always reads back.
  bool DumpText(std::string& out, const ActivityParts* scene) const;
  void SaveState(fileimage::CFileImageMaker& writer) const;
  // Into an empty record; what was read before a failure stays.
  bool LoadState(fileimage::CFileImageAnalyser& reader);

  // ---- activity files ----
  // An EX-form file: creates its parts in the scene (three passes over the part trees).
  bool LoadFromEX(const std::vector<uint8_t>& bytes, const ActivityParts* scene);
  // The unpacked image of a packed file, positioned after the component version.
  bool LoadFromPackedImage(int32_t componentVersion, fileimage::CFileImageAnalyser& reader,
                           const ActivityParts* scene);
  // Brings a record filled by LoadState in line with the current EX-form file. A file without
  // the activity tree defines no parts.
  bool ReconcileWithEX(const std::vector<uint8_t>& bytes, const ActivityParts* scene);
  // Removes the parts that are the record's children from the scene and releases the extension
  // registration: what a failed load leaves behind.
  void DiscardLoadedParts(const ActivityParts* scene);

  int32_t version() const { return version_; }
  const std::map<std::string, int32_t>& children() const { return children_; }
  const std::set<std::string>& closedNames() const { return closed_; }
  const std::set<std::string>& removedNames() const { return removed_; }
  const std::map<std::string, CIntentData>& intents() const { return intents_; }
  const std::set<int32_t>& endKeys() const { return endKeys_; }

 private:
  void ReleaseExtension();
  void RegisterExtensionReader(const void* data, size_t size);
  bool DumpPart(std::string& out, const ActivityParts* scene, int32_t number,
                const std::string& indent) const;

  int32_t version_ = kStateVersion;
  std::map<std::string, int32_t> children_;
  std::set<std::string> closed_;
  std::set<std::string> removed_;
  std::map<std::string, CIntentData> intents_;
  std::set<int32_t> endKeys_;
  int32_t extensionReader_ = -1;
  std::string extension_;
};

}  // namespace partsengine
