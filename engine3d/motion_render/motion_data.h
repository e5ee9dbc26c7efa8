// Motions: the binary ".mot" file (one track of local bone transforms per bone, one key per frame)
// and the loaded, shared motion data the instances sample each frame.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/resources/cached_resource.h"
#include "engine3d/core/sqt.h"
#include "engine3d/motion_render/key_frame.h"
#include "foundation/fileimage.h"
#include "foundation/math_kit.h"

namespace teskengine {

// The ".mot" file, read once while a motion loads.
class CMOTData {
 public:
  // Inches to world units: what the motion loader sets.
  static constexpr float kUnitScale = 0.0254f;
  // Bounds on what a file may declare; each is far above any model's.
  static constexpr int32_t kMaxTracks = 4096;
  static constexpr uint32_t kMaxFrames = 1u << 20;
  static constexpr size_t kFrameRecordSize = 44;

  struct Track {
    std::string name;
    int32_t id = -1;
    int32_t parentId = -1;
    std::vector<CSQT> keys;
  };

  virtual ~CMOTData() = default;

  // Header, frame count, tracks. A version other than 0 is reported; every other fault of the
  // file fails silently. Counts are checked against the bytes left before anything is sized.
  bool Load(FileBytes file);
  bool ReadHeader(fileimage::CFileImageAnalyser& reader);
  bool ReadTracks(fileimage::CFileImageAnalyser& reader);
  std::string GetTrackName(int32_t index) const;

  float unitScale = 1.0f;
  int32_t version = -1;
  uint32_t frameCount = 0;
  std::vector<Track> tracks;
};

// One loaded motion, shared through the motion cache; its count starts at 1 and the cache is told
// (outside any lock of the motion) when only the cache still holds it.
class CMotionData final : public CCachedResource {
 public:
  struct BoneTrack {
    std::string name;
    int32_t id = -1;
    int32_t parentId = -1;
    int32_t parentIndex = -1;  // position of the parent track; -1 for none
    std::vector<CSQT> keys;
  };

  CMotionData(const std::string& name, IResourceCacheOwner* owner)
      : CCachedResource(name, owner) {}

  // The bone tracks of a ".mot" image, translations in world units, parents resolved to the
  // first track with the parent's id.
  bool LoadMOT(FileBytes mot);
  // LoadMOT, then the ".mpr" text when there is one (an empty image is none). The material
  // animation's result does not change the motion's.
  bool Load(FileBytes mot, FileBytes mpr);
  // The material animation of an ".mpr" text into the seven key containers. A text the property
  // parser refuses or an unknown name is reported; a definition with the wrong values stops the
  // parse silently. Keys added before a stop stay, unsorted; a complete parse sorts every track
  // by frame, keys of one frame in file order.
  bool ParseMPR(const char* text, size_t size);
  void Clear();

  // One local transform per bone track at a fractional frame: keys interpolated, frames held at
  // both ends; a motion without frames gives identities. `out` is resized to the track count.
  void GetSQTList(std::vector<CSQT>& out, float frame) const;
  // The world matrix of every bone of a cross-fade from this motion (at frameA) to `other` (at
  // frameB) by `rate`, each composed up this motion's parent chain. A bone `other` lacks, or a
  // motion without frames, takes the identity. Each bone's world matrix is made once, from its
  // parent's; only where the parents form a cycle is each chain walked, ending after as many
  // steps as there are tracks.
  void GetBlendedMatrixList(const CMotionData& other, float rate, std::vector<math::Matrix>& out,
                            float frameA, float frameB) const;
  // First track whose name equals `name` exactly; -1 when there is none.
  int32_t GetBoneIndex(const std::string& name) const;

  int32_t GetFrameCount() const { return frameCount_; }
  int32_t GetBoneCount() const { return int32_t(tracks_.size()); }
  const std::vector<BoneTrack>& GetTracks() const { return tracks_; }

  KeyTrack<CFrameMulColor> objectDiffuse;
  KeyTrack<CFrameAddColor> objectAmbient;
  KeyTrack<CFrameMulAlpha> objectAlpha;
  std::map<std::string, KeyTrack<CFrameMulColor>> meshDiffuse;
  std::map<std::string, KeyTrack<CFrameAddColor>> meshAmbient;
  std::map<std::string, KeyTrack<CFrameMulAlpha>> meshAlpha;
  std::map<std::string, KeyTrack<CFrameIndex>> meshTexture;

 private:
  ~CMotionData() override = default;

  // The evaluation order of the tracks (order_).
  void BuildOrder();
  // The transform of track `bone` at a frame split into limited keys and a blend factor.
  CSQT Sample(int32_t bone, int32_t f0, int32_t f1, float t) const;

  // The blend walking each bone's chain, for parents that form a cycle.
  void GetBlendedChains(const CMotionData& other, float rate, std::vector<math::Matrix>& out,
                        float frameA, float frameB) const;

  int32_t frameCount_ = 0;
  std::vector<BoneTrack> tracks_;
  // Track indexes with every parent before its children; empty when the parents form a cycle.
  std::vector<int32_t> order_;
};

}  // namespace teskengine
