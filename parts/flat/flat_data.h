// One loaded flat animation: the header, the main time line and the library of pictures, atlas
// sub-pictures, sounds, nested time lines, stop motions and particle emitters.
//
// The file is a run of chunks (4-byte tag, u32 size, payload): "FLAT" headers of 32 or 64
// bytes, the main time line "MTLC" (zlib-packed from data version 4), the library "LIBL", the
// atlas list "TALT" and the marker "ELNA" that says library names are scrambled. Other chunks
// are skipped. The object is reference-counted and not changed after loading.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/ref.h"
#include "parts/flat/flat_records.h"

class ICGSurface;
class IImageReader;
class IMemory;

namespace fileimage {
class CFileImageAnalyser;
}

namespace partsengine {

class CFlatData : public common::RefCounted<> {
 public:
  // A packed time line never inflates to more than this.
  static constexpr uint32_t kMaxTimeLineBytes = 64u << 20;

  CFlatData();

  // Clears (the version too), then reads the chunks. False on a null pointer, a size below 1 or any
  // damaged chunk; what was read before the failure stays in the object.
  bool Load(const uint8_t* data, int64_t size);
  // Releases everything and clears the header fields except Version.
  void Clear();

  // Every '/' outside a double-byte character becomes '\'.
  static std::string NormalizeName(const std::string& name);
  // Exclusive or with the format's key byte; the same call turns it back.
  static void Descramble(uint8_t* data, size_t size);

  bool ExistsImage(const std::string& name) const;
  bool ExistsSound(const std::string& name) const;
  bool ExistsTimeLine(const std::string& name) const;
  bool ExistsStopMotion(const std::string& name) const;
  bool ExistsEmitter(const std::string& name) const;
  // The atlas texture of an atlas entry, else the picture; no reference added.
  ICGSurface* GetSurface(const std::string& name) const;
  bool IsMipmapped(ICGSurface* picture) const;
  bool GetAtlasRect(const std::string& name, common::CRect& rect) const;
  IMemory* GetSound(const std::string& name) const;
  CFlatTimeLineData* GetTimeLine(const std::string& name) const;
  CFlatStopMotionData* GetStopMotion(const std::string& name) const;
  CFlatEmitterData* GetEmitter(const std::string& name) const;
  // A stop motion's size is its first picture's; outputs untouched when nothing is found.
  void GetImageSize(const std::string& name, int32_t& width, int32_t& height) const;
  // Atlas entry names, then picture names, each in key order.
  void GetImageNames(std::vector<std::string>& names) const;
  void GetSoundNames(std::vector<std::string>& names) const;
  // Keeps a copy of the bytes; false when there are none.
  bool AddSound(const std::string& name, const uint8_t* data, size_t size);
  // Frame of the first script key (layers in order, keys by frame) with this label; -1 if none.
  int32_t FindScriptLabelFrame(const std::string& label) const;
  // The code-page-936 information text, built once.
  const std::string& GetInfoText();

  // Header fields. The derived values are 0 where their divisor is 0.
  uint32_t FPS = 0;
  float FrameTime = 0;
  uint32_t ViewWidth = 0, ViewHeight = 0;
  float CameraDistance = 0;
  float WidthInMetres = 0;
  float PixelsPerMetre = 0;
  float MetresPerPixel = 0;
  uint32_t PartsWidth = 0, PartsHeight = 0;
  uint32_t Version = 0;
  bool NamesScrambled = false;
  common::Ref<CFlatTimeLineData> TimeLine;

 protected:
  ~CFlatData() override;

 private:
  struct AtlasEntry {
    common::Ref<ICGSurface> picture;
    common::CRect rect;
  };

  bool ReadHeader(fileimage::CFileImageAnalyser& in, uint32_t size);
  bool ReadTimeLinePayload(const uint8_t* data, uint32_t size,
                           common::Ref<CFlatTimeLineData>& out) const;
  bool ReadLibrary(fileimage::CFileImageAnalyser& in, IImageReader* reader);
  bool ReadLibraryEntry(fileimage::CFileImageAnalyser& in, IImageReader* reader);
  bool ReadAtlases(fileimage::CFileImageAnalyser& in, IImageReader* reader);
  bool NameIsTaken(const std::string& name) const;
  void ComputeDerived();

  std::map<std::string, AtlasEntry> atlases_;
  std::map<std::string, common::Ref<ICGSurface>> pictures_;
  std::map<ICGSurface*, uint32_t> mipmaps_;
  // Held so that a flag's key stays alive.
  std::vector<common::Ref<ICGSurface>> atlasTextures_;
  std::map<std::string, common::Ref<IMemory>> sounds_;
  std::map<std::string, common::Ref<CFlatTimeLineData>> timeLines_;
  std::map<std::string, common::Ref<CFlatStopMotionData>> stopMotions_;
  std::map<std::string, common::Ref<CFlatEmitterData>> emitters_;
  std::string infoText_;
};

}  // namespace partsengine
