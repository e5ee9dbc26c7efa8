// The ".mot" reader and the sampling of motion data (motion_data.h).
#include "engine3d/motion_render/motion_data.h"

#include <algorithm>
#include <cmath>

#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/resources/prp_data.h"
#include "engine3d/motion_render/bone.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"

namespace teskengine {
namespace {

// A track holds at least its name's NUL, its two ids and its frames.
constexpr uint64_t kTrackFixedSize = 1 + 8;

// frame truncated toward zero and kept to 0 .. count - 1; -1 when there are no frames. Worked in
// double first, so that a frame beyond the int range or NaN never reaches an integer conversion.
int32_t LimitedKey(double frame, int32_t count) {
  if (count <= 0) return -1;
  double f = std::trunc(frame);
  // The negated test sends NaN to 0 together with the negative frames. With 10 keys, 3.7 becomes
  // 3, -2 becomes 0 and 25 becomes 9.
  if (!(f >= 0.0)) f = 0.0;
  if (f > double(count - 1)) f = double(count - 1);
  return int32_t(f);
}

// The keys around a frame, each limited, and the blend factor between them. A frame held at the
// last key takes that key as it is: blending a key with itself by a factor of millions would
// cancel it out in float.
struct KeyPair {
  int32_t f0, f1;
  float t;
};

// With 10 keys, frame 3.25 gives keys 3 and 4 with t = 0.25, and frame 9.5 gives key 9 twice with
// t = 0. Without keys both indices are -1, which the samplers test for.
KeyPair Keys(float frame, int32_t count) {
  const int32_t f0 = LimitedKey(frame, count);
  const int32_t f1 = f0 < 0 ? -1 : LimitedKey(double(f0) + 1.0, count);
  return {f0, f1, f0 < 0 || f1 == f0 ? 0.0f : frame - float(f0)};
}

// out = a x b for two matrices whose last column is (0, 0, 0, 1): the terms of MatrixMultiply
// that are not a product with that column's zeros, in its order.
void AffineProduct(const math::Matrix& a, const math::Matrix& b, math::Matrix& out) {
  // `out` must not be the same matrix as `b`, which is still read after the first rows are
  // written.
  for (int r = 0; r < 3; ++r) {
    const float a0 = a.m[4 * r], a1 = a.m[4 * r + 1], a2 = a.m[4 * r + 2];
    for (int c = 0; c < 3; ++c) {
      out.m[4 * r + c] = a0 * b.m[c] + a1 * b.m[4 + c] + a2 * b.m[8 + c];
    }
    out.m[4 * r + 3] = 0.0f;
  }
  const float t0 = a.m[12], t1 = a.m[13], t2 = a.m[14];
  for (int c = 0; c < 3; ++c) {
    // The last term stands alone because a's corner element is 1: the child's offset is turned by
    // b, then b's own offset is added.
    out.m[12 + c] = t0 * b.m[c] + t1 * b.m[4 + c] + t2 * b.m[8 + c] + b.m[12 + c];
  }
  out.m[15] = 1.0f;
}

}  // namespace

bool CMOTData::ReadHeader(fileimage::CFileImageAnalyser& reader) {
  std::string magic;
  int32_t v = 0;
  if (!reader.ReadString(magic) || magic != "MOT" || !reader.ReadInt(v)) return false;
  // Only version 0 is read. Another version is reported to the user's error log, while a wrong
  // signature or a short file fails silently.
  if (v != 0) {
    ReportError(FormatToString(ENGINE_TEXT("MOTファイル【 %d 】には対応していません").c_str(), v));
    return false;
  }
  version = v;
  return true;
}

bool CMOTData::ReadTracks(fileimage::CFileImageAnalyser& reader) {
  int32_t count = 0;
  // frameCount was read by Load just before. Both counts are held to their caps before they enter
  // the size product below.
  if (!reader.ReadInt(count) || count < 0 || count > kMaxTracks || frameCount > kMaxFrames) {
    return false;
  }
  // Every track's frames, in 64 bits, before any array is sized.
  const uint64_t framesBytes = uint64_t(frameCount) * kFrameRecordSize;
  // Refuses a short file that claims huge counts before any memory is taken for them. This is a
  // lower bound, as it counts each name as its closing NUL alone.
  if (uint64_t(count) * (kTrackFixedSize + framesBytes) > reader.GetRemaining()) return false;
  tracks.assign(size_t(count), Track{});
  for (Track& track : tracks) {
    if (!reader.ReadString(track.name) || !reader.ReadInt(track.id) ||
        !reader.ReadInt(track.parentId)) {
      return false;
    }
    // Checked again for each track, because real names use up bytes that the first test did not
    // count.
    if (framesBytes > reader.GetRemaining()) return false;
    track.keys.resize(frameCount);
    for (CSQT& key : track.keys) {
      float w = 0.0f;
      // The record's order is translation x, y, z, then the rotation's w, then its x, y, z, then
      // 16 bytes that are passed over. Changing the order of these reads would mix up the fields
      // without any error.
      const bool ok = reader.ReadFloat(key.translation.x) && reader.ReadFloat(key.translation.y) &&
                      reader.ReadFloat(key.translation.z) && reader.ReadFloat(w) &&
                      reader.ReadFloat(key.rotation.x) && reader.ReadFloat(key.rotation.y) &&
                      reader.ReadFloat(key.rotation.z) && reader.Skip(16);
      if (!ok) return false;
      key.rotation.w = w;
      // unitScale has to be set before Load, since the keys are scaled as they are read and not
      // afterwards.
      key.translation = {key.translation.x * unitScale, key.translation.y * unitScale,
                         key.translation.z * unitScale};
    }
  }
  return true;
}

bool CMOTData::Load(FileBytes file) {
  if (file.data == nullptr) return false;
  fileimage::CFileImageAnalyser reader(file.data, file.size);
  // The order follows the file: the frame count stands between header and tracks, and ReadTracks
  // needs it to size the keys. The first failure stops the rest.
  return ReadHeader(reader) && reader.ReadUInt(frameCount) && ReadTracks(reader);
}

std::string CMOTData::GetTrackName(int32_t index) const {
  if (index < 0 || index >= int32_t(tracks.size())) return {};
  return tracks[size_t(index)].name;
}

bool CMotionData::LoadMOT(FileBytes mot) {
  // Clears the material tracks as well, so an object that is loaded again keeps nothing of its
  // former motion, even when the new file fails.
  Clear();
  CMOTData file;
  file.unitScale = CMOTData::kUnitScale;
  if (!file.Load(mot)) return false;
  frameCount_ = int32_t(file.frameCount);
  tracks_.resize(file.tracks.size());
  for (size_t i = 0; i < file.tracks.size(); ++i) {
    CMOTData::Track& from = file.tracks[i];
    // Sampling limits its key indices by the one frameCount_, so each track must hold exactly that
    // many keys.
    if (from.keys.size() != file.frameCount) {
      Clear();
      return false;
    }
    BoneTrack& to = tracks_[i];
    to.name = std::move(from.name);
    to.id = from.id;
    to.parentId = from.parentId;
    to.keys = std::move(from.keys);
  }
  // A separate pass after all tracks are in place, because a parent may stand later in the file
  // than its child.
  for (BoneTrack& track : tracks_) {
    // -1 marks a root; it must not be searched for as an id.
    if (track.parentId == -1) continue;
    for (size_t j = 0; j < tracks_.size(); ++j) {
      // The first track with the id wins when ids repeat. A parent id that no track has leaves
      // parentIndex at its start value.
      if (tracks_[j].id == track.parentId) {
        track.parentIndex = int32_t(j);
        break;
      }
    }
  }
  BuildOrder();
  return true;
}

void CMotionData::BuildOrder() {
  order_.clear();
  std::vector<int32_t> parents;
  parents.reserve(tracks_.size());
  for (const BoneTrack& track : tracks_) parents.push_back(track.parentIndex);
  // With a cycle no parents-first order exists and the depth walk below would not end. order_
  // stays empty, which makes GetBlendedMatrixList fall back on GetBlendedChains.
  if (HasParentCycle(parents)) return;
  // By depth below the root, parents first; the chains end, so the walks do too.
  std::vector<int32_t> depth(parents.size(), 0);
  // For the parents {2, -1, 1} the depths are 2, 0 and 1, so the order becomes 1, 2, 0.
  for (size_t i = 0; i < parents.size(); ++i) {
    for (int32_t p = parents[i]; p >= 0; p = parents[size_t(p)]) ++depth[i];
  }
  order_.resize(parents.size());
  for (size_t i = 0; i < order_.size(); ++i) order_[i] = int32_t(i);
  // Stable, so bones of equal depth keep the file's order.
  std::stable_sort(order_.begin(), order_.end(),
                   [&](int32_t a, int32_t b) { return depth[size_t(a)] < depth[size_t(b)]; });
}

namespace {

// The values of one definition: an integer frame, then `numbers` numbers.
bool FrameAndNumbers(const CPRPDefine& d, size_t numbers, int32_t& frame, float* out) {
  // The count must match exactly and the frame must be an integer; the numbers after it may be of
  // either number type. On false, `out` may be partly filled.
  if (d.values.size() != numbers + 1 || d.values[0].type != CPRPValue::kInteger) return false;
  frame = d.values[0].integer;
  for (size_t i = 0; i < numbers; ++i) {
    if (!d.values[i + 1].IsNumber()) return false;
    out[i] = d.values[i + 1].GetReal();
  }
  return true;
}

template <class Value>
void SortAll(std::map<std::string, KeyTrack<Value>>& tracks) {
  for (auto& [name, keys] : tracks) SortKeys(keys);
}

}  // namespace

// Walks the definitions in text order with one piece of state, the current mesh name: a "Mesh"
// definition sets it, and the per-mesh keys after it go to that mesh until the next one. Keys may
// come in any frame order, as the tracks are sorted at the end.
bool CMotionData::ParseMPR(const char* text, size_t size) {
  CPRPData prp;
  if (!prp.Parse(text, size)) return ReportError(ENGINE_TEXT("MPRデータの解析に失敗しました"));
  std::string mesh;
  for (const CPRPDefine& d : prp.defines) {
    int32_t frame = 0;
    float v[3] = {0.0f, 0.0f, 0.0f};
    const std::string& name = d.name;
    if (name == "ObjectMulDiffuse" || name == "MeshMulDiffuse") {
      if (!FrameAndNumbers(d, 3, frame, v)) return false;
      // For a mesh named here for the first time, the lookup creates its empty track. The
      // reference avoids a second lookup for the append.
      auto& keys = name == "ObjectMulDiffuse" ? objectDiffuse : meshDiffuse[mesh];
      keys.emplace_back(frame, 1, CFrameMulColor(v[0], v[1], v[2], 0.0f));
    } else if (name == "ObjectAddAmbient" || name == "MeshAddAmbient") {
      if (!FrameAndNumbers(d, 3, frame, v)) return false;
      auto& keys = name == "ObjectAddAmbient" ? objectAmbient : meshAmbient[mesh];
      keys.emplace_back(frame, 1, CFrameAddColor(v[0], v[1], v[2], 0.0f));
    } else if (name == "ObjectMulAlpha" || name == "MeshMulAlpha") {
      if (!FrameAndNumbers(d, 1, frame, v)) return false;
      auto& keys = name == "ObjectMulAlpha" ? objectAlpha : meshAlpha[mesh];
      keys.emplace_back(frame, 1, CFrameMulAlpha(v[0]));
    } else if (name == "MeshTextureAnime") {
      // Checked by hand, because FrameAndNumbers would also let a non-integer through as the
      // texture index.
      if (d.values.size() != 2 || d.values[0].type != CPRPValue::kInteger ||
          d.values[1].type != CPRPValue::kInteger) {
        return false;
      }
      meshTexture[mesh].emplace_back(d.values[0].integer, 0, CFrameIndex(d.values[1].integer));
    } else if (name == "Mesh") {
      if (d.values.size() != 1 || d.values[0].type != CPRPValue::kString) return false;
      mesh = d.values[0].string;
    } else {
      return ReportError(FormatToString(
          ENGINE_TEXT("MPRデータに解析できない定義名【 %s 】が現れました").c_str(), name));
    }
  }
  SortKeys(objectDiffuse);
  SortKeys(objectAmbient);
  SortKeys(objectAlpha);
  SortAll(meshDiffuse);
  SortAll(meshAmbient);
  SortAll(meshAlpha);
  SortAll(meshTexture);
  return true;
}

bool CMotionData::Load(FileBytes mot, FileBytes mpr) {
  // Has to come first: LoadMOT clears the material tracks that ParseMPR fills.
  if (!LoadMOT(mot)) return false;
  if (mpr.data != nullptr && mpr.size > 0) {
    // The result is not used, so trouble in the material text does not cost the motion its bone
    // tracks.
    ParseMPR(reinterpret_cast<const char*>(mpr.data), mpr.size);
  }
  return true;
}

void CMotionData::Clear() {
  objectDiffuse.clear();
  objectAmbient.clear();
  objectAlpha.clear();
  meshDiffuse.clear();
  meshAmbient.clear();
  meshAlpha.clear();
  meshTexture.clear();
  tracks_.clear();
  order_.clear();
  // With a count of 0, Keys gives -1 and the samplers answer with default poses.
  frameCount_ = 0;
}

CSQT CMotionData::Sample(int32_t bone, int32_t f0, int32_t f1, float t) const {
  // The bone range matters for blending, where the other motion is asked for this motion's bone
  // indices and may have fewer bones. It then contributes a default pose.
  if (bone < 0 || bone >= GetBoneCount() || f0 < 0) return CSQT{};
  const std::vector<CSQT>& keys = tracks_[size_t(bone)].keys;
  if (size_t(f0) >= keys.size() || size_t(f1) >= keys.size()) return CSQT{};
  return keys[size_t(f0)].Interpolate(keys[size_t(f1)], t);
}

void CMotionData::GetSQTList(std::vector<CSQT>& out, float frame) const {
  if (out.size() != tracks_.size()) out.resize(tracks_.size());
  // Frames at or below 0, and NaN, take the first key below without interpolation.
  if (frame > 0.0f) {
    const KeyPair k = Keys(frame, frameCount_);
    for (size_t i = 0; i < tracks_.size(); ++i) {
      const std::vector<CSQT>& keys = tracks_[i].keys;
      // f1 is not below f0, so testing f1 against the key count covers both.
      if (k.f0 < 0 || size_t(k.f1) >= keys.size()) {
        out[i] = CSQT{};
      } else {
        out[i] = keys[size_t(k.f0)].Interpolate(keys[size_t(k.f1)], k.t);
      }
    }
    return;
  }
  for (size_t i = 0; i < tracks_.size(); ++i) {
    out[i] = tracks_[i].keys.empty() ? CSQT{} : tracks_[i].keys.front();
  }
}

// The way for parent links that form a cycle. Each bone starts from identity and multiplies in the
// local matrices of itself and its ancestors, sampling them anew for every bone. `out` must
// already have one entry per bone.
void CMotionData::GetBlendedChains(const CMotionData& other, float rate,
                                   std::vector<math::Matrix>& out, float frameA,
                                   float frameB) const {
  const KeyPair a = Keys(frameA, frameCount_);
  const KeyPair b = Keys(frameB, other.frameCount_);
  const int32_t count = GetBoneCount();
  for (int32_t i = 0; i < count; ++i) {
    math::Matrix m;
    math::MatrixIdentity(&m);
    int32_t bone = i;
    // The step limit ends a walk round a cycle: two bones that name each other as parent get two
    // steps each.
    for (int32_t steps = 0; bone >= 0 && bone < count && steps < count; ++steps) {
      const CSQT sA = Sample(bone, a.f0, a.f1, a.t);
      const CSQT sB = other.Sample(bone, b.f0, b.f1, b.t);
      // Bones are paired by index, not by name, so both motions need the same track order for a
      // sensible blend.
      const CSQT s = sA.Interpolate(sB, rate);
      math::Matrix rotation, translation;
      math::MatrixFromQuaternion(&s.rotation, &rotation);
      MatrixTranslation(&translation, &s.translation);
      math::MatrixMultiply(&rotation, &translation);
      math::MatrixMultiply(&m, &rotation);
      bone = tracks_[size_t(bone)].parentIndex;
    }
    out[size_t(i)] = m;
  }
}

void CMotionData::GetBlendedMatrixList(const CMotionData& other, float rate,
                                       std::vector<math::Matrix>& out, float frameA,
                                       float frameB) const {
  const int32_t count = GetBoneCount();
  if (out.size() != size_t(count)) out.resize(size_t(count));
  // The sizes differ when BuildOrder gave up on a cycle.
  if (order_.size() != size_t(count)) {
    GetBlendedChains(other, rate, out, frameA, frameB);
    return;
  }
  const KeyPair a = Keys(frameA, frameCount_);
  const KeyPair b = Keys(frameB, other.frameCount_);
  // world = local x parentWorld, the parent's made first: the chain products regrouped, one per
  // bone.
  for (const int32_t bone : order_) {
    const CSQT s =
        Sample(bone, a.f0, a.f1, a.t).Interpolate(other.Sample(bone, b.f0, b.f1, b.t), rate);
    math::Matrix local;
    math::MatrixFromQuaternion(&s.rotation, &local);
    // Writing the offset into the last row equals multiplying rotation by translation, and saves
    // that product.
    local.m[12] = s.translation.x;
    local.m[13] = s.translation.y;
    local.m[14] = s.translation.z;
    const int32_t parent = tracks_[size_t(bone)].parentIndex;
    if (parent < 0) {
      out[size_t(bone)] = local;
    } else {
      // order_ guarantees that the parent's entry already holds its finished matrix from this
      // call. Without rotation, a bone at (1, 0, 0) under a parent at (0, 2, 0) ends at (1, 2, 0).
      // Parent and bone differ, as AffineProduct requires.
      AffineProduct(local, out[size_t(parent)], out[size_t(bone)]);
    }
  }
}

// A linear search; when names repeat, the first track is found. -1 means no track has the name.
int32_t CMotionData::GetBoneIndex(const std::string& name) const {
  for (size_t i = 0; i < tracks_.size(); ++i) {
    if (tracks_[i].name == name) return int32_t(i);
  }
  return -1;
}

}  // namespace teskengine
