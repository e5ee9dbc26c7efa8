// Building the polygon model from POL data (poly_data.h).
#include "engine3d/core/model/poly_data.h"

#include <algorithm>
#include <bitset>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <iterator>
#include <limits>
#include <map>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/error_log.h"
#include "engine3d/core/math3d.h"
#include "engine3d/core/model/pol_data.h"
#include "engine3d/core/resources/resource_manager.h"
#include "foundation/engine_text.h"
#include "foundation/format.h"
#include "foundation/math_kit.h"

namespace teskengine {
namespace polynormal {

// Equal floats share their bits once -0 is taken as +0; NaN equals nothing and never gets here.
inline uint32_t KeyBits(float f) {
  if (f == 0.0f) return 0;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

inline uint64_t HashKey(const PolyNormalKey& k) {
  uint64_t h = uint64_t(uint32_t(k.positionIndex)) * 0x9E3779B97F4A7C15ull;
  h ^= uint64_t(KeyBits(k.nx)) * 0xC2B2AE3D27D4EB4Full;
  h ^= uint64_t(KeyBits(k.ny)) * 0x165667B19E3779F9ull;
  h ^= uint64_t(KeyBits(k.nz)) * 0xD6E8FEB86659FD93ull;
  h ^= uint64_t(uint32_t(k.objectIndex) ^ uint32_t(k.subMaterialIndex) << 16) * 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 31);
}

inline bool HasNaN(const PolyNormalKey& k) {
  return std::isnan(k.nx) || std::isnan(k.ny) || std::isnan(k.nz);
}

}  // namespace polynormal
namespace {

bool SameNormalKey(const PolyNormalKey& a, const PolyNormalKey& b) {
  return a.positionIndex == b.positionIndex && a.objectIndex == b.objectIndex &&
         a.subMaterialIndex == b.subMaterialIndex && a.nx == b.nx && a.ny == b.ny && a.nz == b.nz;
}

std::string ModelFolderOf(const std::string& name) {
  const size_t cut = name.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : name.substr(0, cut + 1);
}

bool TextHas(const std::string& text, const char* part) {
  return text.find(part) != std::string::npos;
}

bool ReportBadPosition(const std::string& object) {
  return ReportError(
      FormatToString(ENGINE_TEXT("オブジェクト名【 %s 】\n頂点インデックスが無効です"), object));
}

}  // namespace

// Keys of a position below kDirectPositions: a chain per position through the key list, oldest
// first, so that a search looks only at the keys of its own position, which lie near the keys of
// the neighbouring positions searched before it. A position's keys past the first kChainLength,
// and keys of other positions, go to an open-addressing table over the key list (each slot a
// key's index or -1, at most half full), so that no input makes the search quadratic. NaN keys
// are in neither.
struct CNormalKeyList::Index {
  static constexpr int32_t kDirectPositions = 1 << 20;
  static constexpr int32_t kChainLength = 32;
  static constexpr int32_t kEnd = -1;     // next: the last key of its chain
  static constexpr int32_t kHashed = -2;  // next: a key in the table (or a NaN key)

  // By position, side by side so that a search reads one place.
  struct Chain {
    int32_t head = -1;  // the first key of the chain, or -1
    int32_t count = 0;  // the keys in the chain
    int32_t tail = -1;  // the last key of the chain
  };
  std::vector<Chain> chains;
  std::vector<int32_t> next;  // by key
  std::vector<int32_t> slots;
  size_t used = 0;

  static bool Direct(const PolyNormalKey& k) {
    return k.positionIndex >= 0 && k.positionIndex < kDirectPositions;
  }
  void Place(const PolyNormalKeyList& keys, int32_t index) {
    const size_t mask = slots.size() - 1;
    size_t at = size_t(polynormal::HashKey(keys[size_t(index)])) & mask;
    while (slots[at] != -1) at = (at + 1) & mask;
    slots[at] = index;
  }
  // Room for one more key in the table.
  void Reserve(const PolyNormalKeyList& keys) {
    if ((used + 1) * 2 <= slots.size()) return;
    slots.assign(std::max<size_t>(64, slots.size() * 2), -1);
    for (size_t i = 0; i < next.size(); ++i) {
      if (next[i] == kHashed && !polynormal::HasNaN(keys[i])) Place(keys, int32_t(i));
    }
  }
  void Position(size_t p) {
    if (p < chains.size()) return;
    chains.resize(std::min(std::max(p + 1, chains.size() * 2), size_t(kDirectPositions)));
  }
  // Key i, the newest of the list, which no search found, is indexed.
  void Add(const PolyNormalKeyList& keys, int32_t i) {
    const PolyNormalKey& key = keys[size_t(i)];
    if (polynormal::HasNaN(key)) {
      next.push_back(kHashed);
      return;
    }
    if (Direct(key)) {
      const size_t p = size_t(key.positionIndex);
      Position(p);
      Chain& chain = chains[p];
      if (chain.count < kChainLength) {
        next.push_back(kEnd);
        if (chain.tail >= 0) {
          next[size_t(chain.tail)] = i;
        } else {
          chain.head = i;
        }
        chain.tail = i;
        ++chain.count;
        return;
      }
    }
    next.push_back(kHashed);
    Reserve(keys);
    Place(keys, i);
    ++used;
  }
  // A chain's key equal to `key`, else -1; `full` when the position's further keys are in the
  // table.
  int32_t FindInChain(const PolyNormalKeyList& keys, const PolyNormalKey& key,
                      bool& full) const {
    full = true;
    const size_t p = size_t(key.positionIndex);
    if (p >= chains.size()) {
      full = false;
      return -1;
    }
    const Chain& chain = chains[p];
    for (int32_t i = chain.head; i >= 0; i = next[size_t(i)]) {
      if (SameNormalKey(keys[size_t(i)], key)) return i;
    }
    full = chain.count >= kChainLength;
    return -1;
  }
  int32_t FindInTable(const PolyNormalKeyList& keys, const PolyNormalKey& key) const {
    if (slots.empty()) return -1;
    const size_t mask = slots.size() - 1;
    for (size_t at = size_t(polynormal::HashKey(key)) & mask; slots[at] != -1;
         at = (at + 1) & mask) {
      if (SameNormalKey(keys[size_t(slots[at])], key)) return slots[at];
    }
    return -1;
  }
  // Indexes the keys appended since the index last saw the list (anew when it shrank).
  [[gnu::noinline]] void Catch(const PolyNormalKeyList& keys) {
    if (next.size() > keys.size()) Clear();
    next.reserve(keys.capacity());
    while (next.size() < keys.size()) Add(keys, int32_t(next.size()));
  }
  // Appends a key no search found and indexes it; its index.
  [[gnu::noinline]] int32_t Append(PolyNormalKeyList& keys, const PolyNormalKey& key) {
    keys.push_back(key);
    Add(keys, int32_t(keys.size() - 1));
    return int32_t(keys.size() - 1);
  }
  void Clear() {
    chains.clear();
    next.clear();
    slots.clear();
    used = 0;
  }
};

CNormalKeyList::CNormalKeyList() : index_(std::make_unique<Index>()) {}
CNormalKeyList::~CNormalKeyList() = default;

void CNormalKeyList::Clear() {
  keys.clear();
  index_->Clear();
}

int32_t CNormalKeyList::Find(const PolyNormalKey& key) {
  Index& index = *index_;
  // Keys appended to the list from outside (the linear walk) are indexed in order first; a key
  // equal to an earlier one is indexed too, and is never the first equal key found.
  if (index.next.size() != keys.size()) index.Catch(keys);
  // NaN equals nothing: such a key is always new and never looked up.
  if (!polynormal::HasNaN(key)) {
    if (Index::Direct(key)) {
      bool full = false;
      const int32_t found = index.FindInChain(keys, key, full);
      if (found >= 0) return found;
      if (full) {
        const int32_t hashed = index.FindInTable(keys, key);
        if (hashed >= 0) return hashed;
      }
    } else {
      const int32_t hashed = index.FindInTable(keys, key);
      if (hashed >= 0) return hashed;
    }
  }
  return index.Append(keys, key);
}

int32_t CNormalKeyList::FindLinear(const PolyNormalKey& key) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (SameNormalKey(keys[i], key)) return int32_t(i);
  }
  keys.push_back(key);
  return int32_t(keys.size() - 1);
}

CPolyData::CPolyData(const std::string& name, CGameTextureManager* textures,
                     IResourceCacheOwner* owner)
    : CCachedResource(name, owner), textures_(textures) {}

CPolyData::~CPolyData() = default;

void CPolyData::Clear() {
  if (heightDetection != nullptr) heightDetection->Clear();
  heightDetection.reset();
  tangents.clear();
  meshes.clear();
  bones.clear();
  positions.clear();
  normalKeys.Clear();
  materialList.Clear();
  path.clear();
  faceCount = 0;
}

bool CPolyData::Load(const void* pol, size_t polSize, const char* prp, size_t prpSize,
                     const std::string& polFileName, ICanvasMaker* maker, IGraph* graph,
                     bool merge) {
  Clear();
  path = polFileName;
  if (!BuildFromPOL(pol, polSize)) return false;
  if (materialList.NeedsTangents()) ComputeTangents();
  if (prp != nullptr && prpSize >= 1) ApplyProperties(prp, prpSize, meshes);
  if (!CombineTextures(meshes, materialList, textures_, maker, graph)) return false;
  std::stable_sort(meshes.begin(), meshes.end(), [](const auto& a, const auto& b) {
    if (a->materialIndex != b->materialIndex) return a->materialIndex < b->materialIndex;
    if (a->subMaterialIndex != b->subMaterialIndex) return a->subMaterialIndex < b->subMaterialIndex;
    if (a->alpha != b->alpha) return a->alpha < b->alpha;
    return a->isSprite < b->isSprite;
  });
  if (merge) MergeMeshes();
  const bool wantsHeights = std::any_of(meshes.begin(), meshes.end(),
                                        [](const auto& m) { return m->heightDetection; });
  if (!wantsHeights) return true;
  IMotionRenderServices* services = GetMotionRenderServices();
  IHeightDetection* made = services != nullptr ? services->CreateHeightDetection() : nullptr;
  if (made == nullptr) return false;
  heightDetection.reset(made);
  return heightDetection->Create(this);
}

bool CPolyData::BuildFromPOL(const void* image, size_t size) {
  CPOLData pol;
  pol.scale = kPOLScale;
  if (!pol.Load(image, size)) return false;

  const std::string folder = ModelFolderOf(path);
  for (size_t i = 0; i < pol.materials.size(); ++i) {
    std::unique_ptr<CPolyMaterial> material = CPolyMaterial::FromPOL(*pol.materials[i]);
    if (material == nullptr || !material->LoadTextures(folder, textures_)) return false;
    materialList.entries[int32_t(i)] = std::move(material);
  }
  // Combined materials follow the model's own, so that none of those is replaced.
  materialList.firstCombinedKey =
      std::max<int32_t>(CPolyMaterialList::kFirstCombinedKey, int32_t(pol.materials.size()));

  bones.resize(pol.bones.size());
  for (size_t i = 0; i < pol.bones.size(); ++i) {
    bones[i].name = pol.bones[i].name;
    bones[i].transform = pol.bones[i].transform;
    bones[i].parentIndex = pol.FindBoneIndexById(pol.bones[i].parentId);
  }

  std::vector<size_t> order(pol.objects.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    return pol.objects[a].materialIndex < pol.objects[b].materialIndex;
  });
  for (size_t objectIndex : order) {
    if (!BuildObject(pol, objectIndex)) return false;
  }
  objectNames.clear();
  for (const POLObject& object : pol.objects) objectNames.push_back(object.name);
  std::sort(objectNames.begin(), objectNames.end());
  faceCount = 0;
  for (const auto& mesh : meshes) faceCount += int32_t(mesh->faces.size());
  return true;
}

// Faces by sub-material, each list cut into meshes of at most kMaxBonesPerMesh bones as its
// faces come: a face whose new bones would pass the limit starts the next mesh.
struct CPolyData::SubMeshes {
  CPolyFaceList faces;
  std::bitset<CPOLData::kMaxBones> used;  // bones of the faces since the last cut
  size_t usedCount = 0;
  // Names the bone set since the last cut: a vertex marked with it has all its bones there.
  uint32_t epoch = 0;
  // A bone outside the bone tables: the meshes then gather their bones themselves.
  bool outside = false;
  std::vector<size_t> cuts;                    // where each later mesh starts
  std::vector<std::vector<int32_t>> cutBones;  // the bones of each mesh before a cut
};

namespace {

std::vector<int32_t> UsedList(const std::bitset<CPOLData::kMaxBones>& used) {
  std::vector<int32_t> out;
  for (size_t bone = 0; bone < used.size(); ++bone) {
    if (used[bone]) out.push_back(int32_t(bone));
  }
  return out;
}

// The bones of a corner's position that its mesh does not have yet and the face has not brought
// already go to `added`.
template <class Sub>
void GatherNewBones(const PolyPosition& p, Sub& sub, int32_t* added, size_t& addedCount) {
  for (int b = 0; b < p.boneCount; ++b) {
    const int32_t bone = p.bones[b];
    if (bone < 0 || size_t(bone) >= sub.used.size()) {
      sub.outside = true;
    } else if (!sub.used[size_t(bone)] &&
               std::find(added, added + addedCount, bone) == added + addedCount) {
      added[addedCount++] = bone;
    }
  }
}

// A new face's bones not yet in its mesh are counted against the mesh's limit. A face that
// passes it starts a new mesh (at `faceAt`) with all of its own bones, also those the old mesh
// had, under a new epoch.
template <class Sub>
void CountFaceBones(Sub& sub, const int32_t* added, size_t addedCount,
                    const PolyPosition* const corners[3], size_t faceAt, uint32_t& epochs) {
  if (sub.usedCount + addedCount > size_t(CPolyData::kMaxBonesPerMesh)) {
    sub.cuts.push_back(faceAt);
    sub.cutBones.push_back(UsedList(sub.used));
    sub.used.reset();
    sub.usedCount = 0;
    sub.epoch = ++epochs;
    for (int c = 0; c < 3; ++c) {
      const PolyPosition& p = *corners[c];
      for (int b = 0; b < p.boneCount; ++b) {
        const int32_t bone = p.bones[b];
        if (bone < 0 || size_t(bone) >= sub.used.size() || sub.used[size_t(bone)]) continue;
        sub.used.set(size_t(bone));
        ++sub.usedCount;
      }
    }
    return;
  }
  for (size_t i = 0; i < addedCount; ++i) sub.used.set(size_t(added[i]));
  sub.usedCount += addedCount;
}

// A face with an index out of range fails the build as its corners are taken in turn: the
// first bad vertex index (reported) or texture-coordinate index (not reported) decides.
bool FailFace(const POLObject& object, const POLFace& in, uint32_t vertexLimit, uint32_t uvLimit) {
  for (int c = 0; c < 3; ++c) {
    const int k = 2 - c;
    if (uint32_t(in.vertexIndex[k]) >= vertexLimit) return ReportBadPosition(object.name);
    for (const int32_t index : {in.uv1Index[k], in.uv2Index[k], in.uv3Index[k]}) {
      if (uint32_t(index) >= uvLimit) return false;
    }
  }
  return false;
}

// The key of a corner normal other than the one its vertex remembers, for a vertex with keys
// already: searched for. The vertex then remembers the normal (a NaN one is equal to nothing) and
// its key.
[[gnu::noinline]] int32_t SearchNormalKey(CNormalKeyList& list, const float n[3], int32_t position,
                                          int32_t object, int32_t sub, float remembered[3],
                                          int32_t& rememberedKey, int32_t* rememberedSub) {
  rememberedKey = list.Find({n[0], n[1], n[2], position, object, sub});
  std::memcpy(remembered, n, 3 * sizeof(float));
  if (rememberedSub != nullptr) *rememberedSub = sub;
  return rememberedKey;
}

// Whether the first three floats at `a` and `b` are equal as floats compare; each has a fourth
// float after it, which is not looked at.
inline bool SameNormal(const float* a, const float* b) {
#if defined(__SSE2__)
  return (_mm_movemask_ps(_mm_cmpeq_ps(_mm_loadu_ps(a), _mm_loadu_ps(b))) & 7) == 7;
#else
  return a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
#endif
}

static_assert(offsetof(POLFace, uv1Index) == offsetof(POLFace, vertexIndex) + 12 &&
                  offsetof(POLFace, uv2Index) == offsetof(POLFace, vertexIndex) + 24 &&
                  offsetof(POLFace, uv3Index) == offsetof(POLFace, vertexIndex) + 36,
              "a face's indices lie side by side");
static_assert(offsetof(POLFace, normal) + sizeof(POLFace::normal) + sizeof(float) <=
                  sizeof(POLFace),
              "a face's last normal has a float after it");

// A face's corner normal k, followed by at least one more float of the record.
inline const float* FaceNormal(const POLFace& in, int k) {
  return reinterpret_cast<const float*>(reinterpret_cast<const unsigned char*>(&in) +
                                        offsetof(POLFace, normal) + size_t(k) * 3 * sizeof(float));
}

// Whether a face's second and third sets' indices are all 0 (the face's sets then all sit at the
// first coordinate).
inline bool FirstSetOnly(const POLFace& in) {
  const unsigned char* at =
      reinterpret_cast<const unsigned char*>(&in) + offsetof(POLFace, vertexIndex);
#if defined(__SSE2__)
  const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
  const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32));
  const __m128i later = _mm_or_si128(c, _mm_and_si128(b, _mm_setr_epi32(0, 0, -1, -1)));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(later, _mm_setzero_si128())) == 0xFFFF;
#else
  uint32_t later[6];
  std::memcpy(later, at + 24, sizeof later);
  uint32_t any = 0;
  for (const uint32_t index : later) any |= index;
  return any == 0;
#endif
}

// Checks the twelve position and coordinate indices of a face together.
class FaceIndexCheck {
 public:
  FaceIndexCheck(uint32_t vertexLimit, uint32_t uvLimit) {
#if defined(__SSE2__)
    bias_ = _mm_set1_epi32(INT32_MIN);
    first_ = _mm_xor_si128(_mm_setr_epi32(int32_t(vertexLimit), int32_t(vertexLimit),
                                          int32_t(vertexLimit), int32_t(uvLimit)),
                           bias_);
    rest_ = _mm_xor_si128(_mm_set1_epi32(int32_t(uvLimit)), bias_);
#else
    vertexLimit_ = vertexLimit;
    uvLimit_ = uvLimit;
#endif
  }
  // False when an index is out of range (a negative one is); `firstSetOnly` when the second and
  // third sets' indices are all 0.
  bool Check(const POLFace& in, bool& firstSetOnly) const {
    firstSetOnly = FirstSetOnly(in);
    const unsigned char* at =
        reinterpret_cast<const unsigned char*>(&in) + offsetof(POLFace, vertexIndex);
#if defined(__SSE2__)
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 32));
    const __m128i inside =
        _mm_and_si128(_mm_cmpgt_epi32(first_, _mm_xor_si128(a, bias_)),
                      _mm_and_si128(_mm_cmpgt_epi32(rest_, _mm_xor_si128(b, bias_)),
                                    _mm_cmpgt_epi32(rest_, _mm_xor_si128(c, bias_))));
    return _mm_movemask_epi8(inside) == 0xFFFF;
#else
    uint32_t index[12];
    std::memcpy(index, at, sizeof index);
    bool inside = true;
    for (int i = 0; i < 12; ++i) inside &= index[i] < (i < 3 ? vertexLimit_ : uvLimit_);
    return inside;
#endif
  }

 private:
#if defined(__SSE2__)
  __m128i bias_, first_, rest_;  // limits moved by 2^31 for the signed compare
#else
  uint32_t vertexLimit_, uvLimit_;
#endif
};

}  // namespace

bool CPolyData::BuildObject(const CPOLData& pol, size_t objectIndex) {
  const POLObject& object = pol.objects[objectIndex];
  const auto entry = materialList.entries.find(object.materialIndex);
  const bool multi = entry != materialList.entries.end() && entry->second->hasChildren;
  const bool doubleSided = TextHas(object.name, "(both)");

  const size_t base = positions.size();
  const size_t vertexCount = object.vertices.size();
  positions.resize(base + vertexCount);
  VertexCorner* const corners = vertexCorners_.Take(vertexCount);  // each set below
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const VertexCorner unseen{{nan, nan, nan}, -1};
  // The object's highest bone from 64 on (a negative one as unsigned; 0 when all are below),
  // to know whether a mesh of it can reach the limit, and its bones as bits, those below 64 in a
  // word of their own until the end (those past the tables wrap; such an object counts its bones
  // face by face and never reads them).
  uint32_t highestBone = 0;
  uint64_t lowBones = 0;
  uint64_t objectBones[CPOLData::kMaxBones / 64] = {};
  // Plain pointers, so that the records' stores do not make the loop load the lists' places
  // anew; every member of a position is written (the list grows unset).
  const POLVertex* const vertices = object.vertices.data();
  PolyPosition* const out = positions.data() + base;
  for (size_t v = 0; v < vertexCount; ++v) {
    const POLVertex& in = vertices[v];
    PolyPosition& p = out[v];
    p.x = in.x;
    p.y = in.y;
    p.z = in.z;
    const size_t count = std::min<size_t>(in.weights.size(), 4);
    const POLWeight* w = in.weights.begin();
    p.boneCount = int32_t(count);
    // Gathered first, so that the bones and weights are whole stores of values at hand.
    int32_t bones[4] = {-1, -1, -1, -1};
    float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (size_t b = 0; b < count; ++b) {
      const uint32_t bone = uint32_t(w[b].boneIndex);
      bones[b] = int32_t(bone);
      weights[b] = w[b].weight;
      if (__builtin_expect(bone < 64, 1)) {
        lowBones |= uint64_t(1) << bone;
      } else {
        highestBone = std::max(highestBone, bone);
        objectBones[bone / 64 % std::size(objectBones)] |= uint64_t(1) << (bone % 64);
      }
    }
    std::memcpy(p.bones, bones, sizeof bones);
    std::memcpy(p.weights, weights, sizeof weights);
    corners[v] = unseen;
  }
  objectBones[0] |= lowBones;
  // A mesh of a plain object has every bone of the vertices its faces use when that cannot pass
  // the limit (bones below it cannot; else the distinct ones are counted); otherwise each face
  // counts its new bones.
  bool countBones = multi || highestBone >= CPOLData::kMaxBones;
  if (!countBones && highestBone >= uint32_t(kMaxBonesPerMesh)) {
    size_t distinct = 0;
    for (const uint64_t word : objectBones) distinct += size_t(__builtin_popcountll(word));
    countBones = distinct > size_t(kMaxBonesPerMesh);
  }

  SubMeshMap bySub;
  const int32_t objectKey = int32_t(objectIndex);
  bool built;
  if (linearNormalSearch_) {
    built = BuildFacesInTurn(object, objectKey, base, multi, doubleSided, bySub);
  } else if (multi) {
    built = doubleSided ? BuildFaces<false, true, true>(object, objectKey, base, nullptr, bySub)
                        : BuildFaces<false, true, false>(object, objectKey, base, nullptr, bySub);
  } else if (countBones) {
    built = doubleSided ? BuildFaces<true, true, true>(object, objectKey, base, nullptr, bySub)
                        : BuildFaces<true, true, false>(object, objectKey, base, nullptr, bySub);
  } else {
    built = doubleSided
                ? BuildFaces<true, false, true>(object, objectKey, base, objectBones, bySub)
                : BuildFaces<true, false, false>(object, objectKey, base, objectBones, bySub);
  }
  if (!built) return false;

  for (auto& [subKey, subMeshes] : bySub) {
    const int32_t sub = subKey;  // a plain copy for the lambdas
    const CPolyMaterial* resolved = materialList.Find(object.materialIndex, sub);
    const bool sprite = resolved != nullptr && resolved->isSprite;
    CPolyFaceList& faces = subMeshes.faces;
    subMeshes.cutBones.push_back(UsedList(subMeshes.used));
    for (size_t m = 0; m <= subMeshes.cuts.size(); ++m) {
      auto mesh = std::make_unique<CPolyMesh>(object.materialIndex, sub, object.hasUV2,
                                              object.hasUV3, sprite);
      mesh->SetName(object.name);
      const size_t from = m == 0 ? 0 : subMeshes.cuts[m - 1];
      const size_t to = m < subMeshes.cuts.size() ? subMeshes.cuts[m] : faces.size();
      if (subMeshes.cuts.empty()) {
        mesh->faces.swap(faces);
      } else {
        mesh->faces.assign(faces.begin() + long(from), faces.begin() + long(to));
      }
      // Every corner's position was checked above, so the bones counted are the mesh's own
      // unless some lie outside the tables.
      if (subMeshes.outside) {
        if (!mesh->Close(positions)) return ReportBadPosition(object.name);
      } else {
        mesh->usedBones = std::move(subMeshes.cutBones[m]);
      }
      meshes.push_back(std::move(mesh));
    }
  }
  return true;
}

bool CPolyData::BuildFacesInTurn(const POLObject& object, int32_t objectKey, size_t base,
                                 bool multi, bool doubleSided, SubMeshMap& bySub) {
  const POLUV* const uvs = object.texcoords.data();
  const uint32_t vertexLimit = uint32_t(std::min<size_t>(object.vertices.size(), INT32_MAX));
  const uint32_t uvLimit = uint32_t(std::min<size_t>(object.texcoords.size(), INT32_MAX));
  if (!multi) bySub[0];
  uint32_t epochs = 0;
  for (const POLFace& in : object.faces) {
    for (int c = 0; c < 3; ++c) {
      const int k = 2 - c;
      if (uint32_t(in.vertexIndex[k]) >= vertexLimit || uint32_t(in.uv1Index[k]) >= uvLimit ||
          uint32_t(in.uv2Index[k]) >= uvLimit || uint32_t(in.uv3Index[k]) >= uvLimit) {
        return FailFace(object, in, vertexLimit, uvLimit);
      }
    }
    const int32_t sub = multi ? int32_t(in.subMaterialIndex) : 0;
    SubMeshes& subMeshes = bySub[sub];
    CPolyFace face;
    int32_t added[12];
    size_t addedCount = 0;
    const PolyPosition* cornerPositions[3];
    // The file's corners in reversed order.
    for (int c = 0; c < 3; ++c) {
      const int k = 2 - c;
      CPolyVertex& out = face.corners[c];
      const int32_t position = int32_t(int64_t(base) + in.vertexIndex[k]);
      const float* n = in.normal[k];
      out.positionIndex = position;
      out.normalIndex = normalKeys.FindLinear({n[0], n[1], n[2], position, objectKey, sub});
      const PolyPosition& p = positions[size_t(position)];
      cornerPositions[c] = &p;
      GatherNewBones(p, subMeshes, added, addedCount);
      const POLUV& uv1 = uvs[in.uv1Index[k]];
      const POLUV& uv2 = uvs[in.uv2Index[k]];
      const POLUV& uv3 = uvs[in.uv3Index[k]];
      out.uv1[0] = uv1.u;
      out.uv1[1] = uv1.v + 1.0f;
      out.uv2[0] = uv2.u;
      out.uv2[1] = uv2.v + 1.0f;
      out.uv3[0] = uv3.u;
      out.uv3[1] = uv3.v + 1.0f;
      out.colour = in.colour[k];
      out.cornerByte = in.cornerByte[k];
    }
    CountFaceBones(subMeshes, added, addedCount, cornerPositions, subMeshes.faces.size(), epochs);
    subMeshes.faces.push_back(face);
    // The back side of a face uses the same positions, whose bones its mesh has by now: it
    // adds none and never starts a mesh.
    if (doubleSided) {
      CPolyFace back = face;
      for (int c = 0; c < 3; ++c) {
        const float* n = in.normal[2 - c];
        back.corners[c].normalIndex = normalKeys.FindLinear(
            {-n[0], -n[1], -n[2], back.corners[c].positionIndex, objectKey, sub});
      }
      std::swap(back.corners[1], back.corners[2]);
      back.backFace = 1;
      subMeshes.faces.push_back(back);
    }
  }
  return true;
}

// As BuildFacesInTurn, faster:
// - A vertex remembers the normal it last asked a key for and that key. The list never holds two
//   equal keys, so the key equal to the one asked for is the one any search finds. A vertex
//   without one has no key yet (keys of its position come from this object alone): its key is
//   appended without a search.
// - `kCountBones`: a vertex whose bones are all in its sub-material's current set carries the
//   set's epoch, so that its corners skip the bone walk. Without it (one sub-material and too
//   few bones in the object to reach the limit) no face starts a mesh, and the mesh has the
//   bones of every vertex its faces use: those that asked for a key.
// - An object's indices are checked at once by the highest ones the reader kept; only an object
//   with a bad one checks its faces one by one (a face with a bad one is then taken again in
//   turn).
// - One sub-material's face list is sized once and filled through a pointer.
// - Coordinates are raised once per object; a face whose second and third sets are all at the
//   first coordinate (every face of a model without those sets) takes them from one value.
template <bool kOneSub, bool kCountBones, bool kDoubleSided>
bool CPolyData::BuildFaces(const POLObject& object, int32_t objectKey, size_t base,
                           const uint64_t* objectBones, SubMeshMap& bySub) {
  const size_t vertexCount = object.vertices.size();
  const size_t uvCount = object.texcoords.size();
  const uint32_t vertexLimit = uint32_t(std::min<size_t>(vertexCount, INT32_MAX));
  const uint32_t uvLimit = uint32_t(std::min<size_t>(uvCount, INT32_MAX));
  float* const raised = raisedUVs_.Take(uvCount * 2);  // each set below
  for (size_t i = 0; i < uvCount; ++i) {
    raised[2 * i] = object.texcoords[i].u;
    raised[2 * i + 1] = object.texcoords[i].v + 1.0f;
  }
  float firstTwice[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  if (uvCount > 0) {
    firstTwice[0] = firstTwice[2] = raised[0];
    firstTwice[1] = firstTwice[3] = raised[1];
  }
#if defined(__SSE2__)
  static_assert(offsetof(CPolyVertex, uv3) == offsetof(CPolyVertex, uv2) + 2 * sizeof(float),
                "a corner's third set follows its second");
  const __m128 firstTwiceLanes = _mm_loadu_ps(firstTwice);
#endif
  // Plain pointers, so that the corner loop's stores (a byte among them) do not make it load
  // the lists' places anew.
  VertexCorner* const corners = vertexCorners_.Take(vertexCount);
  VertexCorner* backs = nullptr;
  if (kDoubleSided) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    backs = vertexBacks_.Fill(vertexCount, VertexCorner{{nan, nan, nan}, -1});
  }
  int32_t* subs = nullptr;
  int32_t* backSubs = nullptr;
  if (!kOneSub) {
    subs = vertexSubs_.Fill(vertexCount * (kDoubleSided ? 2 : 1), 0);
    if (kDoubleSided) backSubs = subs + vertexCount;
  }
  uint32_t* epochAt = nullptr;
  if (kCountBones) epochAt = vertexEpochs_.Fill(vertexCount, 0);
  uint32_t epochs = 0;
  const PolyPosition* const objectPositions = positions.data() + base;
  CNormalKeyList& keys = normalKeys;
  const int32_t firstPosition = int32_t(base);
  // A vertex's first key (at most one per vertex) is written in place past the keys so far: the
  // list is held long enough (grown unset) for the first keys of every vertex still without one,
  // and cut back to the keys made before any search and at the end.
  PolyNormalKeyList& list = keys.keys;
  size_t keyedVertices = 0;  // vertices with a first key
  int32_t nextKey = int32_t(list.size());
  PolyNormalKey* keyAt = nullptr;
  auto open = [&]() {
    const size_t need = size_t(nextKey) + (vertexCount - keyedVertices);
    // Growing as the list would, so that many objects stay linear.
    if (list.capacity() < need) list.reserve(std::max(need, list.capacity() * 2));
    list.resize(need);
    keyAt = list.data();
  };
  auto settle = [&]() { list.resize(size_t(nextKey)); };
  open();
  // A search sees the list cut back to its keys; any key it appends is counted before the list
  // is held long again.
  auto search = [&](const float n[3], int32_t position, int32_t sub, VertexCorner& seen,
                    int32_t* seenSub) {
    settle();
    const int32_t found =
        SearchNormalKey(keys, n, position, objectKey, sub, seen.normal, seen.normalKey, seenSub);
    nextKey = int32_t(list.size());
    open();
    return found;
  };

  // The reader has checked every face's positions and kept the highest coordinate indices, to
  // know whether any face can fail and whether every face has its second and third sets at the
  // first coordinate.
  const size_t faceCount = object.faces.size();
  const bool inRange = faceCount == 0 || (vertexCount <= INT32_MAX &&
                                          object.highestUV1Index < uvLimit &&
                                          object.highestLaterUVIndex < uvLimit);

  SubMeshes* current = nullptr;
  int32_t currentSub = 0;
  CPolyFace* firstFace = nullptr;
  CPolyFace* next = nullptr;  // where the next face goes (one sub-material)
  if (kOneSub) {
    current = &bySub[0];
    current->faces.resize(faceCount * (kDoubleSided ? 2 : 1));  // unset until built
    firstFace = next = current->faces.data();
  }
  auto build = [&](const POLFace& in, auto firstOnly) __attribute__((always_inline)) {
    const int32_t sub = kOneSub ? 0 : int32_t(in.subMaterialIndex);
    if (!kOneSub && (current == nullptr || sub != currentSub)) {
      current = &bySub[sub];
      currentSub = sub;
    }
    SubMeshes& subMeshes = *current;
    if (kCountBones && subMeshes.epoch == 0) subMeshes.epoch = ++epochs;
    // Faces are built where they stay (a face copies every field of its corners one by one):
    // one sub-material's list is sized once, the others grow by a face at a time.
    CPolyFace* place;
    size_t at;
    if constexpr (kOneSub) {
      place = next;
      at = size_t(next - firstFace);
      next += kDoubleSided ? 2 : 1;
    } else {
      CPolyFaceList& list = subMeshes.faces;
      at = list.size();
      list.emplace_back(CPolyVertex::Unset{});
      if constexpr (kDoubleSided) list.emplace_back(CPolyVertex::Unset{});
      place = list.data() + at;
    }
    CPolyFace& face = *place;
    face.backFace = 0;
    int32_t added[12];  // the face's bones that its mesh does not have yet
    size_t addedCount = 0;
    bool unsettled = false;
    // Corner c of the face is the file's corner 2 - c.
    auto corner = [&](int c, auto firstOnlyHere) __attribute__((always_inline)) {
      const int k = 2 - c;
      CPolyVertex& out = face.corners[c];
      const int32_t vertex = in.vertexIndex[k];
      const int32_t position = firstPosition + vertex;
      VertexCorner& seen = corners[size_t(vertex)];
      const float* n = FaceNormal(in, k);
      out.positionIndex = position;
      if (SameNormal(n, seen.normal) && (kOneSub || subs[size_t(vertex)] == sub)) {
        out.normalIndex = seen.normalKey;
      } else if (seen.normalKey == -1) {
        ++keyedVertices;
        PolyNormalKey& key = keyAt[nextKey];
        key.nx = n[0];
        key.ny = n[1];
        key.nz = n[2];
        key.positionIndex = position;
        key.objectIndex = objectKey;
        key.subMaterialIndex = sub;
        std::memcpy(seen.normal, n, sizeof seen.normal);
        seen.normalKey = nextKey;
        if (!kOneSub) subs[size_t(vertex)] = sub;
        out.normalIndex = nextKey++;
      } else {
        out.normalIndex = search(n, position, sub, seen, kOneSub ? nullptr : subs + vertex);
      }
      if constexpr (kCountBones) {
        if (epochAt[size_t(vertex)] != subMeshes.epoch) {
          unsettled = true;
          GatherNewBones(objectPositions[size_t(vertex)], subMeshes, added, addedCount);
        }
      }
      std::memcpy(out.uv1, raised + 2 * size_t(in.uv1Index[k]), sizeof out.uv1);
      if constexpr (decltype(firstOnlyHere)::value) {
#if defined(__SSE2__)
        _mm_storeu_ps(out.uv2, firstTwiceLanes);  // uv3 follows uv2
#else
        std::memcpy(out.uv2, firstTwice, sizeof out.uv2);
        std::memcpy(out.uv3, firstTwice + 2, sizeof out.uv3);
#endif
      } else {
        std::memcpy(out.uv2, raised + 2 * size_t(in.uv2Index[k]), sizeof out.uv2);
        std::memcpy(out.uv3, raised + 2 * size_t(in.uv3Index[k]), sizeof out.uv3);
      }
      out.colour = in.colour[k];
      out.cornerByte = in.cornerByte[k];
    };
    corner(0, firstOnly);
    corner(1, firstOnly);
    corner(2, firstOnly);
    if constexpr (kCountBones) {
      if (unsettled) {
        const PolyPosition* cornerPositions[3];
        for (int c = 0; c < 3; ++c) cornerPositions[c] = objectPositions + in.vertexIndex[2 - c];
        CountFaceBones(subMeshes, added, addedCount, cornerPositions, at, epochs);
        for (int c = 0; c < 3; ++c) epochAt[size_t(in.vertexIndex[c])] = subMeshes.epoch;
      }
    }
    // The back side of a face uses the same positions, whose bones its mesh has by now: it
    // adds none and never starts a mesh.
    if constexpr (kDoubleSided) {
      int32_t backKeys[3];
      for (int c = 0; c < 3; ++c) {
        const int32_t vertex = in.vertexIndex[2 - c];
        const float* n = in.normal[2 - c];
        const float negated[4] = {-n[0], -n[1], -n[2], 0.0f};
        VertexCorner& seen = backs[size_t(vertex)];
        if (SameNormal(negated, seen.normal) && (kOneSub || backSubs[size_t(vertex)] == sub)) {
          backKeys[c] = seen.normalKey;
        } else {
          backKeys[c] = search(negated, face.corners[c].positionIndex, sub, seen,
                               kOneSub ? nullptr : backSubs + vertex);
        }
      }
      CPolyFace& back = place[1];
      back.corners[0] = face.corners[0];
      back.corners[1] = face.corners[2];
      back.corners[2] = face.corners[1];
      back.corners[0].normalIndex = backKeys[0];
      back.corners[1].normalIndex = backKeys[2];
      back.corners[2].normalIndex = backKeys[1];
      back.backFace = 1;
    }
  };
  // `firstOnly` (std::true_type or std::false_type): the face's second and third sets are all
  // at the first coordinate, decided once per face or once for all.
  if (__builtin_expect(!inRange, 0)) {
    // Some face fails: the faces before it are built as ever, and the list keeps just those.
    const FaceIndexCheck indexCheck(vertexLimit, uvLimit);
    for (const POLFace& in : object.faces) {
      bool firstSetOnly = false;
      if (!indexCheck.Check(in, firstSetOnly)) {
        settle();
        if (kOneSub) current->faces.resize(size_t(next - firstFace));
        return FailFace(object, in, vertexLimit, uvLimit);
      }
      if (firstSetOnly) {
        build(in, std::true_type{});
      } else {
        build(in, std::false_type{});
      }
    }
  } else if (object.highestLaterUVIndex == 0) {
    for (const POLFace& in : object.faces) build(in, std::true_type{});
  } else {
    for (const POLFace& in : object.faces) {
      if (FirstSetOnly(in)) {
        build(in, std::true_type{});
      } else {
        build(in, std::false_type{});
      }
    }
  }
  settle();
  if constexpr (!kCountBones) {
    // Bones of such an object lie within the tables. When every vertex has a corner, the mesh
    // has the bones of them all; else those of the vertices with a corner.
    uint64_t words[CPOLData::kMaxBones / 64] = {};
    if (keyedVertices == vertexCount) {
      std::memcpy(words, objectBones, sizeof words);
    } else {
      for (size_t v = 0; v < vertexCount; ++v) {
        if (corners[v].normalKey == -1) continue;
        const PolyPosition& p = objectPositions[v];
        for (int b = 0; b < p.boneCount; ++b) {
          const uint32_t bone = uint32_t(p.bones[b]) % CPOLData::kMaxBones;
          words[bone / 64] |= uint64_t(1) << (bone % 64);
        }
      }
    }
    SubMeshes& only = *current;
    for (size_t w = 0; w < std::size(words); ++w) {
      for (uint64_t bits = words[w]; bits != 0; bits &= bits - 1) {
        only.used.set(w * 64 + size_t(__builtin_ctzll(bits)));
      }
    }
  }
  return true;
}

void CPolyData::ComputeTangents() {
  tangents.assign(positions.size(), PolyTangent{});
  for (const auto& mesh : meshes) {
    for (const CPolyFace& face : mesh->faces) {
      if (face.backFace != 0) continue;
      const PolyPosition& p0 = positions[size_t(face.corners[0].positionIndex)];
      const PolyPosition& p1 = positions[size_t(face.corners[1].positionIndex)];
      const PolyPosition& p2 = positions[size_t(face.corners[2].positionIndex)];
      const float v0 = face.corners[0].uv1[1];
      const float dv1 = face.corners[1].uv1[1] - v0;
      const float dv2 = face.corners[2].uv1[1] - v0;
      float t[3] = {(p1.x - p0.x) * dv2 - (p2.x - p0.x) * dv1,
                    (p1.y - p0.y) * dv2 - (p2.y - p0.y) * dv1,
                    (p1.z - p0.z) * dv2 - (p2.z - p0.z) * dv1};
      if (t[0] == 0.0f && t[1] == 0.0f && t[2] == 0.0f) {
        t[0] = 1.0f;
      } else {
        const float length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
        for (float& e : t) e /= length;
      }
      for (const CPolyVertex& c : face.corners) {
        PolyTangent& out = tangents[size_t(c.positionIndex)];
        out.x += t[0];
        out.y += t[1];
        out.z += t[2];
      }
    }
  }
  for (PolyTangent& t : tangents) {
    const float length = std::sqrt(t.x * t.x + t.y * t.y + t.z * t.z);
    if (length != 0.0f) {
      t.x /= length;
      t.y /= length;
      t.z /= length;
    }
    if (t.x * t.x + t.y * t.y + t.z * t.z < 0.25f) t = {1.0f, 0.0f, 0.0f};
  }
}

void CPolyData::MergeMeshes() {
  for (size_t i = 0; i + 1 < meshes.size(); ++i) {
    if (meshes[i] == nullptr) continue;
    for (size_t j = i + 1; j < meshes.size(); ++j) {
      if (meshes[j] == nullptr || !meshes[i]->CanMerge(*meshes[j], kMaxBonesPerMesh)) continue;
      meshes[i]->Merge(*meshes[j]);
      meshes[j].reset();
    }
  }
  meshes.erase(std::remove(meshes.begin(), meshes.end(), nullptr), meshes.end());
}

bool CPolyData::GetBoneName(int32_t index, std::string& out) const {
  if (index < 0 || size_t(index) >= bones.size()) return false;
  out = bones[size_t(index)].name;
  return true;
}

bool CPolyData::GetBoneParent(int32_t index, int32_t& out) const {
  if (index < 0 || size_t(index) >= bones.size()) return false;
  out = bones[size_t(index)].parentIndex;
  return true;
}

void CPolyData::GetBindPoseWorldMatrices(std::vector<math::Matrix>& out) const {
  const size_t count = bones.size();
  out.resize(count);
  std::vector<uint8_t> state(count, 0);  // 0 not yet, 1 on the chain being made, 2 made
  std::vector<size_t> chain;
  for (size_t first = 0; first < count; ++first) {
    // Up to the first made bone or root, then down again.
    for (size_t i = first; state[i] == 0;) {
      state[i] = 1;
      chain.push_back(i);
      const int32_t parent = bones[i].parentIndex;
      if (parent < 0 || size_t(parent) >= count || state[size_t(parent)] == 1) break;
      i = size_t(parent);
    }
    for (; !chain.empty(); chain.pop_back()) {
      const size_t i = chain.back();
      const CSQT& bone = bones[i].transform;
      math::Matrix t;
      math::MatrixFromQuaternion(&bone.rotation, &out[i]);
      MatrixTranslation(&t, &bone.translation);
      math::MatrixMultiply(&out[i], &t);
      const int32_t parent = bones[i].parentIndex;
      if (parent >= 0 && size_t(parent) < count && state[size_t(parent)] == 2) {
        math::MatrixMultiply(&out[i], &out[size_t(parent)]);
      }
      state[i] = 2;
    }
  }
}

int32_t CPolyData::GetRootBoneIndex() const {
  for (size_t i = 0; i < bones.size(); ++i) {
    if (TextHas(bones[i].name, "(Root)")) return int32_t(i);
  }
  std::vector<int32_t> parentless;
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].parentIndex == -1) parentless.push_back(int32_t(i));
  }
  if (parentless.empty()) return -1;
  if (parentless.size() > 1) {
    for (int32_t i : parentless) {
      if (TextHas(bones[size_t(i)].name, "Root")) return i;
    }
  }
  return parentless[0];
}

bool CPolyData::GetBoundingBox(float box[6]) const {
  if (positions.empty()) return false;
  float out[6] = {FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
  for (const PolyPosition& p : positions) {
    const float v[3] = {p.x, p.y, p.z};
    for (int k = 0; k < 3; ++k) {
      out[k] = std::min(out[k], v[k]);
      out[k + 3] = std::max(out[k + 3], v[k]);
    }
  }
  std::copy(out, out + 6, box);
  return true;
}

bool CPolyData::HasCollisionMesh() const {
  return std::any_of(meshes.begin(), meshes.end(), [](const auto& m) { return m->collision; });
}

std::vector<CPolyMesh*> CPolyData::SelectMeshes(const std::string& meshName, bool partial) const {
  std::vector<CPolyMesh*> out;
  for (const auto& m : meshes) {
    if (meshName.empty() || (partial ? TextHas(m->name, meshName.c_str()) : m->name == meshName)) {
      out.push_back(m.get());
    }
  }
  return out;
}

int32_t CPolyData::CountMeshBones(const CPolyMesh& mesh) const {
  std::vector<int32_t> all;
  for (const CPolyFace& f : mesh.faces) {
    for (const CPolyVertex& c : f.corners) {
      if (c.positionIndex < 0 || size_t(c.positionIndex) >= positions.size()) continue;
      const PolyPosition& p = positions[size_t(c.positionIndex)];
      all.insert(all.end(), p.bones, p.bones + p.boneCount);
    }
  }
  std::sort(all.begin(), all.end());
  return int32_t(std::unique(all.begin(), all.end()) - all.begin());
}

std::string CPolyData::GetInfoText() const {
  std::string out =
      FormatToString(ENGINE_TEXT("頂点数 = %d\n"), int32_t(positions.size())) +
      FormatToString(ENGINE_TEXT("法線数 = %d\n"), int32_t(normalKeys.keys.size())) +
      FormatToString(ENGINE_TEXT("ボーン数 = %d\n"), int32_t(bones.size())) + "\n" +
      FormatToString(ENGINE_TEXT("オブジェクト数 = %d\n"), int32_t(meshes.size()));
  for (size_t i = 0; i < meshes.size(); ++i) {
    out += FormatToString("[%3d]", int32_t(i));
    out += meshes[i] != nullptr ? meshes[i]->GetInfoLine(CountMeshBones(*meshes[i])) : "\n";
  }
  return out;
}

namespace {

class PolyDataLoader final : public IResourceLoaders {
 public:
  CCachedResource* LoadPolyData(const std::string& name, IResourceCacheOwner* cache,
                                FileBytes pol, FileBytes opr, const std::string& polFileName,
                                bool merge) override {
    return LoadPolyDataFor(nullptr, name, cache, pol, opr, polFileName, merge);
  }
  CCachedResource* LoadPolyDataFor(CResourceManager* manager, const std::string& name,
                                   IResourceCacheOwner* cache, FileBytes pol, FileBytes opr,
                                   const std::string& polFileName, bool merge) override {
    auto* data = new CPolyData(
        name, manager != nullptr ? manager->GetGameTextureManager() : nullptr, cache);
    if (!data->Load(pol.data, pol.size, reinterpret_cast<const char*>(opr.data), opr.size,
                    polFileName, manager != nullptr ? manager->GetCanvasMaker() : nullptr,
                    manager != nullptr ? manager->GetGraph() : nullptr, merge)) {
      // Not yet in the cache: the owner is dropped first so that the last release tells nobody.
      data->SetOwnerCache(nullptr);
      data->Release();
      return nullptr;
    }
    return data;
  }
  CCachedResource* LoadMotionData(const std::string&, IResourceCacheOwner*, FileBytes,
                                  FileBytes) override {
    return nullptr;
  }
  IParticleEffect* LoadParticleEffect(const std::string&, const std::string&, FileBytes,
                                      CResourceManager*) override {
    return nullptr;
  }
};

}  // namespace

IResourceLoaders* GetPolyDataLoader() {
  static PolyDataLoader loader;
  return &loader;
}

}  // namespace teskengine
