// Feeds arbitrary bytes to the small setting files the host reads from disk: the save-folder
// choice ("InstallInfo/SaveFolderSetting.ini", binary despite its name) and the screenshot
// folder and file-type files. The first byte picks the file. A damaged file leaves what it would
// set unchanged; a screenshot file that loads saves one that loads back the same.
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "fuzz/fuzz_support.h"
#include "host/settings_files.h"
#include "platform/host_path.h"

namespace {

// The trailing backslash lets callers append a bare file name. The path is in engine form, built
// on the first call and reused for each later input.
const std::string& Folder() {
  static const std::string folder = platform::HostToEnginePath(fuzzsupport::ScratchFolder()) + "\\";
  return folder;
}

// Traps on failure, since a file left by an earlier input would otherwise be loaded in place of
// this one.
void Write(const std::string& name, const uint8_t* data, size_t size) {
  if (!fuzzsupport::WriteScratchFile(platform::EngineToHostPath(Folder() + name), data, size)) {
    __builtin_trap();
  }
}

std::vector<uint8_t> Seed(uint8_t kind, const char* tag, bool terminated,
                          const std::vector<uint32_t>& words, const std::string& text = {}) {
  fileimage::CFileImageMaker file;
  std::vector<uint8_t> seed = {kind};
  // With terminated set, the range runs one past the tag's length and takes in its zero byte:
  // "SSF" then fills four bytes, as "SFSF" does without one.
  seed.insert(seed.end(), tag, tag + std::string(tag).size() + (terminated ? 1 : 0));
  for (uint32_t w : words) file.WriteUInt(w);
  if (!text.empty()) file.WriteString(text);
  const std::vector<uint8_t>& rest = file.GetBytes();
  seed.insert(seed.end(), rest.begin(), rest.end());
  return seed;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  fuzzsupport::WriteSeeds({
      Seed(0, "SFSF", false, {0, 1}),
      Seed(0, "SFSF", false, {0, 2}),
      Seed(1, "SSF", true, {0}, "C:\\Users\\Player\\Pictures"),
      Seed(2, "SST", true, {0, 0}),
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // A one-byte input gives n = 0, so an empty file is written and loaded too.
  const uint8_t* file = data + 1;
  const size_t n = size - 1;
  switch (data[0] % 3) {
    case 0: {
      Write("SaveFolderSetting.ini", file, n);
      tarn::CSaveFolderSetting setting;
      // 7 is a marker: a refused load must leave it, while a successful one must end at
      // kGameFolder or below.
      setting.choice = 7;
      const bool loaded = setting.Load(Folder() + "SaveFolderSetting.ini");
      if (loaded ? setting.choice > tarn::CSaveFolderSetting::kGameFolder : setting.choice != 7) {
        __builtin_trap();
      }
      break;
    }
    case 1: {
      tarn::CScreenshotFolderPath path;
      Write(path.fileName, file, n);
      path.folderPath = "unchanged";
      if (!path.Load(Folder())) {
        if (path.folderPath != "unchanged") __builtin_trap();
        break;
      }
      // Save replaces the fuzzed file in the same folder. The check then reads through a second
      // object, so nothing still held in path can hide a loss.
      if (!path.Save(Folder())) __builtin_trap();
      tarn::CScreenshotFolderPath reread;
      if (!reread.Load(Folder()) || reread.folderPath != path.folderPath) __builtin_trap();
      break;
    }
    default: {
      tarn::CScreenshotSaveType saveType;
      Write(saveType.fileName, file, n);
      uint32_t type = 9;
      if (!saveType.Load(Folder(), type)) {
        if (type != 9) __builtin_trap();
        break;
      }
      // kBitmap is the one type a successful load may give; any other value traps before it is
      // saved.
      if (type != tarn::CScreenshotSaveType::kBitmap || !saveType.Save(Folder(), type)) {
        __builtin_trap();
      }
      // Starts from the marker, not from type, so the comparison tests what Load stored.
      uint32_t reread = 9;
      if (!saveType.Load(Folder(), reread) || reread != type) __builtin_trap();
      break;
    }
  }
  return 0;
}
