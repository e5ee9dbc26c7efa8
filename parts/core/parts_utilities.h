// Small helpers the parts engine shares: the record of which parts serve as alpha clippers and how
// many components use each, the clipboard text of the text-box views, the colour record made from
// script values, and the save folder name of the start-up settings.
#pragma once

#include <cstdint>
#include <map>
#include <string>

class IKPAFactory;

namespace common {
struct Color;
}

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

// Clipper parts number -> number of components using it, ascending by number. Entries are never
// erased; a count may fall to 0.
//
// Record: u32 count, then count x (u32 number, u32 users) in ascending order.
class CAlphaClipperManager {
 public:
  virtual ~CAlphaClipperManager() = default;

  // A component's clipper changes from `from` to `to` (0 or less: none).
  void ChangeClipper(int32_t from, int32_t to);
  // A destroyed component gives up its clipper.
  void DropClipper(int32_t number) { ChangeClipper(number, 0); }

  bool Save(fileimage::CFileImageMaker& writer) const;
  // Empties the map first. A count of 0 or less (as a signed value) reads nothing more; an entry
  // that ends early fails, keeping the entries read before it; a repeated number keeps its first
  // value. Nothing is reserved by the stored count.
  bool Load(fileimage::CFileImageAnalyser& reader);

  const std::map<int32_t, int32_t>& entries() const { return users_; }
  std::map<int32_t, int32_t>& entries() { return users_; }

 private:
  std::map<int32_t, int32_t> users_;
};

// Engine text to and from the system clipboard; copying does nothing and pasting gives "" when
// the clipboard cannot be used.
void CopyTextToClipboard(const std::string& text);
std::string PasteTextFromClipboard();

// Each channel limited to 0..255; alpha 255.
common::Color MakeColor(int32_t r, int32_t g, int32_t b);

// The save folder name of the start-up settings; "" without main system or settings.
std::string GetSaveFolderSetting();

// `<relative>` under the first or the last debug data folder (joined with one separator).
std::string DebugDataPath(bool first, const std::string& relative);

// Start-up of an engine that reads one archive named after the game: `debugMode` takes the main
// system's debug mode, and `<code name without extension><suffix>` is opened into `set` of the
// factory when that file lies in the base folder. False without main system or start-up settings.
bool OpenCodeNameArchive(IKPAFactory* factory, int32_t set, const std::string& suffix,
                         bool& debugMode);

}  // namespace partsengine
