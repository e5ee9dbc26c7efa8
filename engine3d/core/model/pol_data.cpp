// Reading a POL image (pol_data.h).
#include "engine3d/core/model/pol_data.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine3d/core/error_log.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"

namespace teskengine {
namespace {

constexpr uint32_t kEmptyPOLSlot = 0xFFFFFFFFu;

// Weights summing to less than 0.95 or more than 1.05 are divided by their sum.
template <class Weights>
void NormalisePOLWeights(Weights& weights) {
  if (weights.empty()) return;
  float sum = 0.0f;
  for (const POLWeight& w : weights) sum += w.weight;
  if ((sum < 0.95f || sum > 1.05f) && sum > 0.0f) {
    for (POLWeight& w : weights) w.weight /= sum;
  }
}

// A colour component of versions 0 and 1: the real times 255, truncated; values outside the
// integers map to 0 instead of an undefined conversion.
uint32_t POLColourComponent(float value) {
  const double scaled = double(value) * 255.0;
  if (!(scaled > -2147483649.0 && scaled < 2147483648.0)) return 0;
  return uint32_t(int32_t(scaled));
}

// A read vertex's weights past four, into `kept`: normalised, then the four largest kept (in
// that order, the ties in their list order as the exchange below leaves them) and normalised
// again. Up to four are normalised in place as they are read (FillVertex).
void SettlePOLWeights(std::vector<POLWeight>& w, POLWeights& kept) {
  NormalisePOLWeights(w);
  for (size_t i = 0; i < w.size(); ++i) {
    for (size_t j = i + 1; j < w.size(); ++j) {
      if (w[j].weight > w[i].weight) std::swap(w[i], w[j]);
    }
  }
  POLWeight* const out = kept.StartInPlace(4);
  std::copy(w.begin(), w.begin() + 4, out);
  const float sum = out[0].weight + out[1].weight + out[2].weight + out[3].weight;
  if (sum > 0.0f) {
    const float factor = 1.0f / sum;
    for (POLWeight& e : kept) e.weight *= factor;
  }
}

class POLReader {
  // A kept object's vertex list as the walk found it in the image.
  struct PendingVertices {
    size_t object = 0;
    const uint8_t* at = nullptr;
    uint32_t count = 0;
  };

 public:
  POLReader(const void* data, size_t size, CPOLData& pol) : in_(data, size), pol_(pol) {}

  bool Read() {
    std::string magic;
    uint32_t version = 0;
    if (!in_.ReadString(magic) || magic != "POL" || !in_.ReadUInt(version) || version > 5) {
      return false;
    }
    pol_.version = int32_t(version);
    return ReadMaterials() && ReadObjects() && ReadBones();
  }

 private:
  // count elements of at least `least` bytes each fit in what is left.
  bool Fits(uint64_t count, uint64_t least) const {
    return count * least <= uint64_t(in_.GetRemaining());
  }
  bool U32(uint32_t& v) { return in_.ReadUInt(v); }
  bool I32(int32_t& v) { return in_.ReadInt(v); }
  bool F32(float& v) { return in_.ReadFloat(v); }
  bool I16(int32_t& v) {
    uint16_t raw = 0;
    if (!in_.ReadU16(raw)) return false;
    v = int16_t(raw);
    return true;
  }
  // A count written as an i32 or i16; none when negative.
  static uint32_t Positive(int32_t n) { return n > 0 ? uint32_t(n) : 0; }

  bool ReadTextures(std::vector<CPOLTexture>& textures) {
    uint32_t count = 0;
    const uint64_t least = pol_.version >= 3 ? 13 : 5;
    if (!U32(count) || !Fits(count, least)) return false;
    textures.resize(count);
    for (CPOLTexture& t : textures) {
      if (!in_.ReadString(t.name) || !U32(t.kind)) return false;
      if (pol_.version >= 3 && (!F32(t.scaleU) || !F32(t.scaleV))) return false;
    }
    return true;
  }

  // Versions 4 and 5: one entry and its children, depth bounded by the bytes left (each level
  // takes at least 13).
  bool ReadMaterialEntry(CPOLMaterial& material, int depth) {
    if (depth > 4096) return false;
    uint32_t flag = 0;
    int32_t children = 0;
    if (!in_.ReadString(material.name) || !U32(flag)) return false;
    material.hasChildren = flag != 0;
    if (!ReadTextures(material.textures) || !I32(children)) return false;
    const uint32_t n = Positive(children);
    if (!Fits(n, 13)) return false;
    for (uint32_t i = 0; i < n; ++i) {
      auto child = std::make_unique<CPOLMaterial>();
      if (!ReadMaterialEntry(*child, depth + 1)) return false;
      material.children.push_back(std::move(child));
    }
    return true;
  }

  bool ReadMaterials() {
    uint32_t raw = 0;
    if (!U32(raw)) return false;
    const uint32_t count = Positive(int32_t(raw));
    const bool tree = pol_.version >= 4;
    if (!Fits(count, tree ? 13 : 9)) return false;
    for (uint32_t i = 0; i < count; ++i) {
      auto material = std::make_unique<CPOLMaterial>();
      if (tree) {
        if (!ReadMaterialEntry(*material, 0)) return false;
      } else {
        uint32_t children = 0;
        if (!in_.ReadString(material->name) || !ReadTextures(material->textures) ||
            !U32(children) || !Fits(children, 5)) {
          return false;
        }
        material->hasChildren = children != 0;
        for (uint32_t c = 0; c < children; ++c) {
          auto child = std::make_unique<CPOLMaterial>();
          if (!in_.ReadString(child->name) || !ReadTextures(child->textures)) return false;
          material->children.push_back(std::move(child));
        }
      }
      pol_.materials.push_back(std::move(material));
    }
    return true;
  }

  // Little-endian words straight from the image, for records whose length has been checked
  // against the bytes left.
  static uint32_t Word(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
  // Skips n bytes that have been checked to be there.
  bool SkipChecked(uint64_t n) {
    for (; n > 0xFFFFFFFFu; n -= 0xFFFFFFFFu) {
      if (!in_.Skip(0xFFFFFFFFu)) return false;
    }
    return in_.Skip(uint32_t(n));
  }
  static float Real(const uint8_t* p) {
    const uint32_t bits = Word(p);
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }

  bool ReadUVs(std::vector<POLUV>& uvs, uint32_t& count) {
    if (!U32(count) || !Fits(count, 8)) return false;
    const size_t at = uvs.size();
    uvs.resize(at + count);
    const uint8_t* p = in_.GetPosition();
    for (uint32_t i = 0; i < count; ++i, p += 8) {
      uvs[at + i].u = Real(p);
      uvs[at + i].v = Real(p + 4);
    }
    return SkipChecked(uint64_t(count) * 8);
  }

  // A vertex list is walked twice. The first walk, as the file is read, checks each vertex's
  // fixed part and then its weights against the bytes left, and keeps its height aside for the
  // faces' lowest corners; the list's place in the image is kept. The records are made once the
  // bones are known (DecodeVertices), so that each is written once with its bone indices: a pass
  // over the finished records would fetch them all again. Not inlined, so that its loop keeps its
  // values in registers.
  [[gnu::noinline]] bool WalkVertices(const uint8_t*& at, uint32_t& count) {
    const bool wide = pol_.version <= 1;
    int32_t raw = 0;
    if (!I32(raw)) return false;
    count = Positive(raw);
    if (!Fits(count, wide ? 16 : 14)) return false;
    heights_.resize(count);
    unweighted_ = false;
    const uint32_t fixedBytes = wide ? 16 : 14, weightBytes = wide ? 8 : 6;
    const float scale = pol_.scale;
    float* const heights = heights_.data();
    bool unweighted = false;
    const uint8_t* p = in_.GetPosition();
    const uint8_t* const end = p + in_.GetRemaining();
    // A vertex's length follows from its weight count, mostly that of the vertex before: it is
    // worked out again only when the count changes, so that finding the next vertex need not
    // wait on reading this one's count.
    int64_t lastWeights = INT64_MIN;
    uint64_t step = 0;
    for (uint32_t i = 0; i < count; ++i) {
      if (size_t(end - p) < fixedBytes) return false;
      heights[i] = Real(p + 4) * scale;
      const int32_t weights = wide ? int32_t(Word(p + 12)) : int32_t(int16_t(p[12] | p[13] << 8));
      if (__builtin_expect(weights != lastWeights, 0)) {
        lastWeights = weights;
        const uint32_t n = Positive(weights);
        if (n == 0) unweighted = true;
        step = fixedBytes + uint64_t(n) * weightBytes;
      }
      if (step > uint64_t(end - p)) return false;
      p += step;
    }
    unweighted_ = unweighted;
    at = in_.GetPosition();
    return SkipChecked(uint64_t(p - at));
  }

 public:
  // Bone indices by bone id: from a table by id when the ids are small (as they are in
  // practice), else by binary search in (id, index) order; each id's first bone, else -1.
  class BoneLookup {
   public:
    explicit BoneLookup(const std::vector<POLBone>& bones) {
      uint32_t highestId = 0;
      for (const POLBone& b : bones) highestId = std::max(highestId, b.id);
      tabled_ = highestId < 4 * CPOLData::kMaxBones;
      if (tabled_) {
        table_.assign(bones.empty() ? 0 : size_t(highestId) + 1, -1);
        for (size_t i = 0; i < bones.size(); ++i) {
          if (table_[bones[i].id] < 0) table_[bones[i].id] = int32_t(i);
        }
      } else {
        byId_.resize(bones.size());
        for (size_t i = 0; i < bones.size(); ++i) byId_[i] = {bones[i].id, int32_t(i)};
        std::sort(byId_.begin(), byId_.end());
      }
    }
    [[gnu::always_inline]] int32_t operator()(uint32_t id) const {
      if (tabled_) return id < table_.size() ? table_[id] : -1;
      return Search(id);
    }

   private:
    // Kept out of line, so that the rare large ids do not crowd the vertex loop that inlines
    // the table look-up.
    [[gnu::noinline]] int32_t Search(uint32_t id) const {
      const auto it = std::lower_bound(byId_.begin(), byId_.end(), std::make_pair(id, INT32_MIN));
      return it != byId_.end() && it->first == id ? it->second : -1;
    }

    bool tabled_ = true;
    std::vector<int32_t> table_;
    std::vector<std::pair<uint32_t, int32_t>> byId_;
  };

  // The kept objects' vertex records, from the places the walks kept. With `bones`, each weight
  // gets its bone index; a weight on a bone the file lacks would carry index -1 into the skinning
  // tables: with bones it becomes weight 0 on bone 0 and the vertex is normalised again; without
  // bones the model is not skinned and such weights are dropped. Without `bones` (a file that
  // failed) the indices stay -1.
  void DecodeVertices(const BoneLookup* bones) {
    for (const PendingVertices& pending : pending_) {
      POLObject& object = pol_.objects[pending.object];
      if (pol_.version <= 1) {
        DecodeVertices<true>(object, pending.at, pending.count, bones);
      } else {
        DecodeVertices<false>(object, pending.at, pending.count, bones);
      }
    }
    pending_.clear();
  }

 private:
  template <bool kWide>
  static int32_t BoneId(const uint8_t* p) {
    return kWide ? int32_t(Word(p)) : int32_t(int16_t(p[0] | p[1] << 8));
  }

  // A new vertex record with kN weights (1 to 4) from p, settled as SettlePOLWeights does
  // (normalised) and with their bones looked up, all worked out in registers before the record
  // is written. The number of weights whose bone is missing (each then weight 0 on bone 0, the
  // vertex not yet normalised again).
  template <bool kWide, uint32_t kN>
  [[gnu::always_inline]] static uint32_t FillVertex(POLVertex& v, const uint8_t* p, float scale,
                                                    const BoneLookup* bones) {
    constexpr uint32_t kFixed = kWide ? 16 : 14, kWeight = kWide ? 8 : 6;
    const float x = Real(p) * scale, y = Real(p + 4) * scale, z = Real(p + 8) * scale;
    int32_t id[kN], index[kN];
    float weight[kN];
    float sum = 0.0f;
    for (uint32_t k = 0; k < kN; ++k) {
      id[k] = BoneId<kWide>(p + kFixed + k * kWeight);
      weight[k] = Real(p + kFixed + k * kWeight + (kWide ? 4 : 2));
      sum += weight[k];
    }
    if ((sum < 0.95f || sum > 1.05f) && sum > 0.0f) {
      for (uint32_t k = 0; k < kN; ++k) weight[k] /= sum;
    }
    uint32_t stray = 0;
    for (uint32_t k = 0; k < kN; ++k) {
      index[k] = bones == nullptr ? -1 : (*bones)(uint32_t(id[k]));
      if (bones != nullptr && index[k] < 0) {
        index[k] = 0;
        weight[k] = 0.0f;
        ++stray;
      }
    }
    v.x = x;
    v.y = y;
    v.z = z;
    POLWeight* const w = v.weights.StartInPlace(kN);
    for (uint32_t k = 0; k < kN; ++k) {
      w[k].boneId = id[k];
      w[k].boneIndex = index[k];
      w[k].weight = weight[k];
    }
    return stray;
  }

  // Each vertex is settled as it is made: its weights normalised, past four the four largest
  // kept (SettlePOLWeights), then their bones looked up.
  template <bool kWide>
  [[gnu::noinline]] void DecodeVertices(POLObject& object, const uint8_t* p, uint32_t count,
                                        const BoneLookup* bones) {
    constexpr uint32_t kFixed = kWide ? 16 : 14, kWeight = kWide ? 8 : 6;
    const float scale = pol_.scale;
    const bool boneless = pol_.bones.empty();
    std::vector<POLVertex>& vertices = object.vertices;
    vertices.clear();
    vertices.reserve(count);
    size_t dropped = 0;
    for (uint32_t i = 0; i < count; ++i) {
      const uint32_t n = Positive(kWide ? int32_t(Word(p + 12)) : BoneId<false>(p + 12));
      POLVertex& v = vertices.emplace_back();
      uint32_t stray = 0;
      switch (n) {
        case 1:
          stray = FillVertex<kWide, 1>(v, p, scale, bones);
          p += kFixed + 1 * kWeight;
          break;
        case 2:
          stray = FillVertex<kWide, 2>(v, p, scale, bones);
          p += kFixed + 2 * kWeight;
          break;
        case 3:
          stray = FillVertex<kWide, 3>(v, p, scale, bones);
          p += kFixed + 3 * kWeight;
          break;
        case 4:
          stray = FillVertex<kWide, 4>(v, p, scale, bones);
          p += kFixed + 4 * kWeight;
          break;
        default: {
          v.x = Real(p) * scale;
          v.y = Real(p + 4) * scale;
          v.z = Real(p + 8) * scale;
          const uint8_t* q = p + kFixed;
          p = q + uint64_t(n) * kWeight;
          if (n == 0) break;
          many_.assign(n, POLWeight{});
          for (POLWeight& e : many_) {
            e.boneId = BoneId<kWide>(q);
            e.weight = Real(q + (kWide ? 4 : 2));
            q += kWeight;
          }
          SettlePOLWeights(many_, v.weights);
          if (bones == nullptr) break;
          for (POLWeight& e : v.weights) {
            e.boneIndex = (*bones)(uint32_t(e.boneId));
            if (e.boneIndex < 0) {
              e.boneIndex = 0;
              e.weight = 0.0f;
              ++stray;
            }
          }
          break;
        }
      }
      if (stray == 0) continue;
      dropped += stray;
      POLWeights& weights = v.weights;
      if (boneless) {
        weights.clear();
      } else {
        NormalisePOLWeights(weights);
      }
    }
    pol_.droppedWeights += dropped;
  }

  // A plain face's record from its second-set indices to its normals: the second and third
  // sets' indices 0, colours white, corner bytes 0 (and the padding after them).
  static constexpr unsigned char kPlainFaceMiddle[40] = {
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
      0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF,
      0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0,    0,    0,    0};
  static_assert(std::is_trivially_copyable_v<POLFace> && std::is_standard_layout_v<POLFace>);
  static_assert(offsetof(POLFace, uv1Index) == 12 && offsetof(POLFace, uv2Index) == 24 &&
                offsetof(POLFace, uv3Index) == 36 && offsetof(POLFace, colour) == 48 &&
                offsetof(POLFace, cornerByte) == 60 && offsetof(POLFace, normal) == 64 &&
                offsetof(POLFace, subMaterialIndex) == 100 && offsetof(POLFace, lowestY) == 104,
                "ReadPlainFaces writes the record in blocks at these offsets");

  // Plain face records (words == 19: vertex, first-set and colour indices, nine normal
  // components, sub-material), checked to lie in the image. A function of its own so that its
  // loop keeps its values in registers.
  [[gnu::noinline]] static bool ReadPlainFaces(const uint8_t* p, uint32_t count, size_t vertexCount,
                                               const float* heights, std::vector<POLFace>& faces,
                                               bool& ordered, uint32_t& highestUV1) {
    float previousLowest = 0.0f;
    uint32_t highest = highestUV1;
    for (uint32_t i = 0; i < count; ++i, p += 19 * 4) {
      const uint32_t c0 = Word(p), c1 = Word(p + 4), c2 = Word(p + 8);
      if (c0 >= vertexCount || c1 >= vertexCount || c2 >= vertexCount) return false;
      highest = std::max({highest, Word(p + 12), Word(p + 16), Word(p + 20)});
      // The record in a few wide stores: its index triples, then the unused sets, white and
      // no corner bytes from kPlainFaceMiddle, then the normals and the sub-material.
      POLFace& f = faces.emplace_back(POLFace::Unset{});
      unsigned char* const r = reinterpret_cast<unsigned char*>(&f);
      std::memcpy(r, p, 16);
      std::memcpy(r + 8, p + 8, 16);
      std::memcpy(r + offsetof(POLFace, uv2Index), kPlainFaceMiddle, sizeof kPlainFaceMiddle);
      std::memcpy(r + offsetof(POLFace, normal), p + 36, 40);
      const float lowest = std::min({heights[c0], heights[c1], heights[c2]});
      f.lowestY = lowest;
      if (i > 0 && HeightBelow(lowest, previousLowest)) ordered = false;
      previousLowest = lowest;
    }
    highestUV1 = highest;
    return true;
  }

  // Face records are of one size within an object: the whole list is checked against the bytes
  // left once, then each record is decoded from the image into its place in the list (its lowest
  // corner taken from the heights kept aside, its order checked on the way).
  bool ReadFaces(POLObject& object, uint32_t uv1Count, uint32_t uv2Count, uint32_t uv3Count,
                 const std::vector<uint32_t>& colours, const std::vector<uint8_t>& alphas,
                 const std::vector<uint8_t>& cornerBytes) {
    uint32_t count = 0;
    if (!U32(count)) return false;
    const uint32_t words = 3 + 3 + (uv2Count > 0 ? 3 : 0) + (uv3Count > 0 ? 3 : 0) + 3 +
                           (alphas.empty() ? 0 : 3) + (cornerBytes.empty() ? 0 : 3) + 9 + 1;
    if (!Fits(count, uint64_t(words) * 4)) return false;
    object.faces.clear();
    object.faces.reserve(count);
    object.highestUV1Index = object.highestLaterUVIndex = 0;
    facesOrdered_ = true;
    const size_t vertexCount = heights_.size();  // walked; their records come later
    const float* const heights = heights_.data();
    const uint8_t* p = in_.GetPosition();
    auto next = [&p]() {
      const uint32_t v = Word(p);
      p += 4;
      return v;
    };
    // Each record is made unset where it stays and every member is written once: a record
    // filled aside and then copied would be read back while its stores are still on their way,
    // and clearing it first costs more than filling it. A record left half read is dropped.
    float previousLowest = 0.0f;
    std::vector<POLFace>& faces = object.faces;
    const auto fail = [&faces]() {
      faces.pop_back();
      return false;
    };
    // Faces with only vertex and first-set indices (unused colour indices), the common kind:
    // their index triples and normals lie in the image as in the record.
    const bool plain = uv2Count == 0 && uv3Count == 0 && colours.empty() && alphas.empty() &&
                       cornerBytes.empty() && std::endian::native == std::endian::little;
    if (plain) {
      if (!ReadPlainFaces(p, count, vertexCount, heights, faces, facesOrdered_,
                          object.highestUV1Index)) {
        return false;
      }
      return SkipChecked(uint64_t(count) * words * 4);
    }
    for (uint32_t i = 0; i < count; ++i) {
      POLFace& f = faces.emplace_back(POLFace::Unset{});
      uint32_t corner[3];
      for (int k = 0; k < 3; ++k) {
        corner[k] = next();
        f.vertexIndex[k] = int32_t(corner[k]);
      }
      if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) {
        return fail();
      }
      for (int32_t& index : f.uv1Index) index = int32_t(next());
      if (uv2Count > 0) {
        for (int32_t& index : f.uv2Index) index = int32_t(next() + uv1Count);
      } else {
        for (int32_t& index : f.uv2Index) index = 0;
      }
      if (uv3Count > 0) {
        for (int32_t& index : f.uv3Index) index = int32_t(next() + uv1Count + uv2Count);
      } else {
        for (int32_t& index : f.uv3Index) index = 0;
      }
      uint32_t colour[3] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
      if (colours.empty()) {
        p += 12;
      } else {
        for (uint32_t& c : colour) {
          const uint32_t index = next();
          if (index >= colours.size()) return fail();
          c = colours[index];
        }
      }
      if (!alphas.empty()) {
        for (uint32_t& c : colour) {
          const uint32_t index = next();
          if (index >= alphas.size()) return fail();
          c = (c & 0x00FFFFFFu) | (uint32_t(alphas[index]) << 24);
        }
      }
      for (int k = 0; k < 3; ++k) f.colour[k] = colour[k];
      if (!cornerBytes.empty()) {
        for (uint8_t& c : f.cornerByte) {
          const uint32_t index = next();
          if (index >= cornerBytes.size()) return fail();
          c = cornerBytes[index];
        }
      } else {
        for (uint8_t& c : f.cornerByte) c = 0;
      }
      if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(f.normal, p, sizeof f.normal);
        p += sizeof f.normal;
      } else {
        for (auto& n : f.normal) {
          for (float& component : n) {
            const uint32_t bits = next();
            std::memcpy(&component, &bits, 4);
          }
        }
      }
      f.subMaterialIndex = next();
      for (int k = 0; k < 3; ++k) {
        object.highestUV1Index = std::max(object.highestUV1Index, uint32_t(f.uv1Index[k]));
        object.highestLaterUVIndex = std::max(
            {object.highestLaterUVIndex, uint32_t(f.uv2Index[k]), uint32_t(f.uv3Index[k])});
      }
      const float lowest =
          std::min({heights[corner[0]], heights[corner[1]], heights[corner[2]]});
      f.lowestY = lowest;
      if (i > 0 && HeightBelow(lowest, previousLowest)) facesOrdered_ = false;
      previousLowest = lowest;
    }
    return SkipChecked(uint64_t(count) * words * 4);
  }

  // The object's vertices are walked; where they lie in the image is left in `vertices`.
  bool ReadObject(POLObject& object, PendingVertices& vertices) {
    uint32_t material = 0;
    if (!in_.ReadString(object.name) || !U32(material)) return false;
    object.materialIndex = int32_t(material);
    if (!WalkVertices(vertices.at, vertices.count)) return false;
    uint32_t uv1 = 0, uv2 = 0, uv3 = 0;
    if (!ReadUVs(object.texcoords, uv1)) return false;
    if (pol_.version >= 1 && !ReadUVs(object.texcoords, uv2)) return false;
    if (pol_.version >= 3 && !ReadUVs(object.texcoords, uv3)) return false;
    object.hasUV2 = uv2 > 0;

    uint32_t colourCount = 0;
    const bool realColours = pol_.version <= 1;
    if (!U32(colourCount) || !Fits(colourCount, realColours ? 12 : 4)) return false;
    std::vector<uint32_t> colours(colourCount);
    for (uint32_t& c : colours) {
      if (realColours) {
        float r = 0, g = 0, b = 0;
        if (!F32(r) || !F32(g) || !F32(b)) return false;
        c = 0xFF000000u | POLColourComponent(r) << 16 | POLColourComponent(g) << 8 | POLColourComponent(b);
      } else if (!U32(c)) {
        return false;
      }
    }
    std::vector<uint8_t> alphas, cornerBytes;
    auto bytes = [&](std::vector<uint8_t>& out) {
      uint32_t n = 0;
      if (!U32(n) || !Fits(n, 1)) return false;
      out.resize(n);
      return in_.ReadBytes(out.data(), n);
    };
    if (pol_.version >= 2 && !bytes(alphas)) return false;
    if (pol_.version >= 3 && !bytes(cornerBytes)) return false;
    object.hasUV3 = uv3 > 0 && !cornerBytes.empty();
    if (!ReadFaces(object, uv1, uv2, uv3, colours, alphas, cornerBytes)) return false;
    if (!facesOrdered_) SortFaces(object);
    return true;
  }

  // Right after an object is read: faces sorted by their lowest corner. NaN heights sort last, all as one, so that the order stays a strict
  // weak one. The records are large: their order is worked out on indices and applied once, and
  // not at all when the reading found them in order already.
  static void SortFaces(POLObject& object) {
    std::vector<POLFace>& faces = object.faces;
    std::vector<uint32_t> order(faces.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = uint32_t(i);
    std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      return HeightBelow(faces[a].lowestY, faces[b].lowestY);
    });
    std::vector<POLFace> sorted;
    sorted.reserve(faces.size());
    for (uint32_t i : order) sorted.push_back(faces[i]);
    faces.swap(sorted);
  }
  static bool HeightBelow(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
  }

  bool ReadObjects() {
    uint32_t raw = 0;
    if (!U32(raw)) return false;
    const uint32_t slots = Positive(int32_t(raw));
    if (!Fits(slots, 4)) return false;
    for (uint32_t s = 0; s < slots; ++s) {
      uint32_t marker = 0;
      if (!U32(marker)) return false;
      if (marker == kEmptyPOLSlot) continue;
      if (marker != 0) return false;
      POLObject object;
      PendingVertices vertices;
      if (!ReadObject(object, vertices)) return false;
      const bool unweighted = unweighted_;
      if (pol_.version <= 1 && !SkipNested()) return false;
      if (unweighted && firstUnweighted_ < 0) firstUnweighted_ = int64_t(pol_.objects.size());
      vertices.object = pol_.objects.size();
      pol_.objects.push_back(std::move(object));
      pending_.push_back(vertices);
    }
    return true;
  }

  // Versions 0 and 1: u32 1, i32 n, then n times u32 0 and an object, all dropped.
  bool SkipNested() {
    uint32_t one = 0;
    int32_t n = 0;
    if (!U32(one) || one != 1 || !I32(n)) return false;
    for (int32_t i = 0; i < n; ++i) {
      uint32_t zero = 0;
      POLObject dropped;
      PendingVertices unused;
      if (!U32(zero) || zero != 0 || !ReadObject(dropped, unused)) return false;
    }
    return true;
  }

  bool ReadBones() {
    uint32_t count = 0;
    if (!U32(count) || !Fits(count, 37) || count > CPOLData::kMaxBones) return false;
    pol_.bones.resize(count);
    for (POLBone& b : pol_.bones) {
      math::Vector3& t = b.transform.translation;
      math::Quaternion& q = b.transform.rotation;
      if (!in_.ReadString(b.name) || !U32(b.id) || !U32(b.parentId) || !F32(t.x) || !F32(t.y) ||
          !F32(t.z) || !F32(q.w) || !F32(q.x) || !F32(q.y) || !F32(q.z)) {
        return false;
      }
      t.x *= pol_.scale;
      t.y *= pol_.scale;
      t.z *= pol_.scale;
    }
    return true;
  }

  fileimage::CFileImageAnalyser in_;
  CPOLData& pol_;
  std::vector<float> heights_;  // the vertices' heights of the object being read
  std::vector<PendingVertices> pending_;  // the kept objects' vertices, not yet made
  std::vector<POLWeight> many_;           // a vertex's weights past four, being settled
  bool unweighted_ = false;     // some vertex of the object being read has no weight
  bool facesOrdered_ = true;    // its faces were read in lowest-corner order

 public:
  // The first kept object with a vertex that has no weight, or -1.
  int64_t firstUnweighted_ = -1;
};

}  // namespace

bool CPOLData::Load(const void* data, size_t size) {
  materials.clear();
  objects.clear();
  bones.clear();
  droppedWeights = 0;
  if (data == nullptr && size != 0) return false;
  POLReader reader(data, size, *this);
  if (!reader.Read()) {
    reader.DecodeVertices(nullptr);
    return false;
  }
  if (!bones.empty() && reader.firstUnweighted_ >= 0) {
    reader.DecodeVertices(nullptr);
    return ReportError(FormatToString(
        ENGINE_TEXT("ボーンが存在するPOLデータにおいて、ボーン関連づけが存在しない頂点が含まれて"
                    "いました\n\nオブジェクト名 = [%s]"),
        objects[size_t(reader.firstUnweighted_)].name));
  }
  const POLReader::BoneLookup lookup(bones);
  reader.DecodeVertices(&lookup);
  if (droppedWeights > 0 && !bones.empty()) {
    ReportError(FormatToString(
        ENGINE_TEXT("POLデータのスキンウェイト %d 個が存在しないボーンを指していたため無視しました"),
        int32_t(std::min<size_t>(droppedWeights, size_t(std::numeric_limits<int32_t>::max())))));
  }
  return true;
}

int32_t CPOLData::FindBoneIndexById(uint32_t id) const {
  for (size_t i = 0; i < bones.size(); ++i) {
    if (bones[i].id == id) return int32_t(i);
  }
  return -1;
}

bool CPOLData::GetVertex(size_t object, size_t vertex, float position[3],
                         std::vector<int32_t>& boneIndices, std::vector<float>& weights) const {
  if (object >= objects.size() || vertex >= objects[object].vertices.size()) return false;
  const POLVertex& v = objects[object].vertices[vertex];
  position[0] = v.x;
  position[1] = v.y;
  position[2] = v.z;
  for (const POLWeight& w : v.weights) {
    boneIndices.push_back(w.boneIndex);
    weights.push_back(w.weight);
  }
  return true;
}

bool CPOLData::GetFace(size_t object, size_t face, POLCorner corners[3],
                       uint32_t& subMaterial) const {
  if (object >= objects.size() || face >= objects[object].faces.size()) return false;
  const POLFace& f = objects[object].faces[face];
  for (int out = 0; out < 3; ++out) {
    const int in = 2 - out;
    POLCorner& c = corners[out];
    c.vertexIndex = f.vertexIndex[in];
    c.uvIndex[0] = f.uv1Index[in];
    c.uvIndex[1] = f.uv2Index[in];
    c.uvIndex[2] = f.uv3Index[in];
    c.colour = f.colour[in];
    c.cornerByte = f.cornerByte[in];
    for (int k = 0; k < 3; ++k) c.normal[k] = f.normal[in][k];
  }
  subMaterial = f.subMaterialIndex;
  return true;
}

}  // namespace teskengine
