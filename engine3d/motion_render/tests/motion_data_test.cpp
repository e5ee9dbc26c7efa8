// Motion data from ".mot" bytes laid down by hand, sampled and blended, against a plain
// double-precision evaluation (slerp, hierarchy, blend) written out here.
#include "engine3d/motion_render/motion_data.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine3d/core/error_log.h"
#include "tests/support/mot_writer.h"
#include "tests/support/notice_capture.h"

namespace {

using teskengine::CMotionData;
using teskengine::CSQT;
using teskengine::FileBytes;
using testsupport::BuildMOT;
using testsupport::MotDesc;
using testsupport::MotKeyDesc;
using testsupport::MotTrackDesc;

using Quat = std::array<double, 4>;  // x, y, z, w
using Vec = std::array<double, 3>;
using Mat = std::array<double, 16>;

struct RefSQT {
  Quat q{0, 0, 0, 1};
  Vec t{0, 0, 0};
};

constexpr double kScale = 0.0254;

// Makes a key from an axis and an angle. The axis may have any length but zero, since it is
// divided by its length, as (1, 1, 0) needs. The translation stays in file units; RefKey scales
// it.
MotKeyDesc Key(float tx, float ty, float tz, float ax, float ay, float az, float degrees) {
  const double half = degrees * 3.14159265358979 / 360.0;
  const double length = std::sqrt(double(ax) * ax + double(ay) * ay + double(az) * az);
  const double s = std::sin(half) / length;
  MotKeyDesc k;
  k.translation[0] = tx;
  k.translation[1] = ty;
  k.translation[2] = tz;
  k.rotation[0] = float(ax * s);
  k.rotation[1] = float(ay * s);
  k.rotation[2] = float(az * s);
  k.rotation[3] = float(std::cos(half));
  return k;
}

RefSQT RefKey(const MotKeyDesc& k) {
  return {{k.rotation[0], k.rotation[1], k.rotation[2], k.rotation[3]},
          {k.translation[0] * kScale, k.translation[1] * kScale, k.translation[2] * kScale}};
}

// Shorter arc, a linear blend when the two are within 0.01, not renormalised.
RefSQT RefInterpolate(const RefSQT& a, const RefSQT& b, double t) {
  Quat q1 = b.q;
  double dot = a.q[0] * q1[0] + a.q[1] * q1[1] + a.q[2] * q1[2] + a.q[3] * q1[3];
  // q and -q are the same rotation, so turning the sign of the end key changes no pose but keeps
  // the blend on the shorter arc.
  if (dot < 0) {
    dot = -dot;
    for (double& c : q1) c = -c;
  }
  double w0 = 1 - t, w1 = t;
  // Near-equal keys would divide by a sine close to 0, so they keep the linear weights. Chain
  // reaches both branches: its hand turns 15 degrees a frame, 1 - cos(7.5) = 0.0086, linear; its
  // arm turns 20 degrees, 1 - cos(10) = 0.0152, slerp.
  if (1 - dot > 0.01) {
    const double angle = std::acos(dot);
    w0 = std::sin((1 - t) * angle) / std::sin(angle);
    w1 = std::sin(t * angle) / std::sin(angle);
  }
  RefSQT out;
  for (int i = 0; i < 4; ++i) out.q[size_t(i)] = w0 * a.q[size_t(i)] + w1 * q1[size_t(i)];
  for (int i = 0; i < 3; ++i) out.t[size_t(i)] = a.t[size_t(i)] + (b.t[size_t(i)] - a.t[size_t(i)]) * t;
  return out;
}

// Keys are one per frame, so the whole part of the frame is the key index: 1.25 blends keys 1 and
// 2 by 0.25, and 3, the last of four, pairs key 3 with itself. Without holdFirstAtOrBelowZero a
// negative frame would run on backwards from key 0, because t becomes negative.
RefSQT RefSample(const MotTrackDesc& track, double frame, bool holdFirstAtOrBelowZero) {
  const int count = int(track.keys.size());
  if (count == 0) return {};
  if (holdFirstAtOrBelowZero && frame <= 0) return RefKey(track.keys[0]);
  const int f0 = std::clamp(int(std::trunc(std::max(frame, 0.0))), 0, count - 1);
  const int f1 = std::clamp(f0 + 1, 0, count - 1);
  return RefInterpolate(RefKey(track.keys[size_t(f0)]), RefKey(track.keys[size_t(f1)]), frame - f0);
}

// Row-vector layout, with the translation in elements 12 to 14. A quarter turn about z (z = w =
// 0.7071) gives the first row (0, 1, 0), so x turns to y. The quaternion is used at the length it
// has.
Mat RefMatrix(const RefSQT& s) {
  const double x = s.q[0], y = s.q[1], z = s.q[2], w = s.q[3];
  return {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
          2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
          2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0,
          s.t[0], s.t[1], s.t[2], 1};
}

Mat RefMultiply(const Mat& a, const Mat& b) {
  Mat out{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      for (int k = 0; k < 4; ++k) out[size_t(4 * r + c)] += a[size_t(4 * r + k)] * b[size_t(4 * k + c)];
    }
  }
  return out;
}

// Child first, root last, along the parent ids of motion a.
Mat RefBlendedWorld(const MotDesc& a, const MotDesc& b, int bone, double frameA, double frameB,
                    double rate) {
  Mat m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  while (bone >= 0) {
    // Local poses are blended bone by bone before the hierarchy is applied; blending finished
    // world matrices would give another result. Both motions need a track at each index visited,
    // and the parent chain must end, as nothing here stops a loop.
    const RefSQT s = RefInterpolate(RefSample(a.tracks[size_t(bone)], frameA, false),
                                    RefSample(b.tracks[size_t(bone)], frameB, false), rate);
    m = RefMultiply(m, RefMatrix(s));
    const int32_t parentId = a.tracks[size_t(bone)].parentId;
    // An id that no track has ends the walk. For the hand of Chain: index 2 names parent id 11,
    // found at index 0; that one names 10, found at index 1, whose -1 is nobody's id.
    bone = -1;
    for (size_t j = 0; j < a.tracks.size(); ++j) {
      if (a.tracks[j].id == parentId) {
        bone = int(j);
        break;
      }
    }
  }
  return m;
}

// A three-bone chain of four frames, the parent listed after its child; rotations about
// different axes so that every term of the products counts.
MotDesc Chain(float turn) {
  // The turn shifts arm and hand but not root, so Chain(10) and Chain(70) differ by 60 degrees in
  // two tracks.
  MotDesc d;
  d.frameCount = 4;
  d.tracks = {
      {"arm", 11, 10, {}},
      {"root", 10, -1, {}},
      {"hand", 12, 11, {}},
  };
  for (int f = 0; f < 4; ++f) {
    const float g = float(f);
    d.tracks[0].keys.push_back(Key(10, 0, 0, 0, 0, 1, turn + 20 * g));
    d.tracks[1].keys.push_back(Key(0, 5 * g, 2, 0, 1, 0, 30 * g));
    d.tracks[2].keys.push_back(Key(4, 1, -g, 1, 1, 0, turn - 15 * g));
  }
  return d;
}

// Hands the motion back even when loading failed, so that a test can look at what the failed load
// left behind. The deleter calls Release().
std::unique_ptr<CMotionData, void (*)(CMotionData*)> Load(const std::vector<uint8_t>& bytes,
                                                          bool* ok = nullptr) {
  auto* data = new CMotionData("hero/walk", nullptr);
  const bool loaded = data->LoadMOT(FileBytes{bytes.data(), bytes.size()});
  if (ok != nullptr) *ok = loaded;
  return {data, [](CMotionData* d) { d->Release(); }};
}

// Compares the quaternion itself, so the same rotation with the opposite sign fails too.
void ExpectSQT(const CSQT& s, const RefSQT& r) {
  EXPECT_NEAR(s.rotation.x, r.q[0], 2e-6);
  EXPECT_NEAR(s.rotation.y, r.q[1], 2e-6);
  EXPECT_NEAR(s.rotation.z, r.q[2], 2e-6);
  EXPECT_NEAR(s.rotation.w, r.q[3], 2e-6);
  for (int i = 0; i < 3; ++i) {
    const float v = i == 0 ? s.translation.x : i == 1 ? s.translation.y : s.translation.z;
    EXPECT_NEAR(v, r.t[size_t(i)], 2e-6) << "translation " << i;
  }
}

void ExpectMatrix(const math::Matrix& m, const Mat& r) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(m.m[i], r[size_t(i)], 1e-5) << "element " << i;
}

TEST(MotionData, ReadsTracksInWorldUnitsAndResolvesParents) {
  const MotDesc desc = Chain(10);
  bool ok = false;
  auto motion = Load(BuildMOT(desc), &ok);
  ASSERT_TRUE(ok);
  EXPECT_EQ(motion->GetFrameCount(), 4);
  ASSERT_EQ(motion->GetBoneCount(), 3);
  const auto& tracks = motion->GetTracks();
  EXPECT_EQ(tracks[0].name, "arm");
  // Parent ids become indexes even when the parent comes later in the file: arm names id 10, which
  // is root at index 1.
  EXPECT_EQ(tracks[0].parentIndex, 1);
  EXPECT_EQ(tracks[1].parentIndex, -1);
  EXPECT_EQ(tracks[2].parentIndex, 0);
  // 10 file units are 0.254 world units; the rotation read w first lands in x, y, z, w.
  EXPECT_FLOAT_EQ(tracks[0].keys[0].translation.x, 10 * 0.0254f);
  EXPECT_EQ(tracks[2].keys[3].rotation.w, desc.tracks[2].keys[3].rotation[3]);
  EXPECT_EQ(tracks[2].keys[3].rotation.x, desc.tracks[2].keys[3].rotation[0]);
  EXPECT_EQ(motion->GetBoneIndex("hand"), 2);
  EXPECT_EQ(motion->GetBoneIndex("Hand"), -1);
  EXPECT_EQ(motion->GetBoneIndex("han"), -1);

  // Two tracks of one name: the first; a parent id nobody has: a root.
  MotDesc twice = desc;
  twice.tracks[2].name = "arm";
  twice.tracks[0].parentId = 99;
  auto other = Load(BuildMOT(twice));
  EXPECT_EQ(other->GetBoneIndex("arm"), 0);
  EXPECT_EQ(other->GetTracks()[0].parentIndex, -1);
}

TEST(MotionData, SQTListMatchesTheReferenceAtEveryKindOfFrame) {
  const MotDesc desc = Chain(10);
  auto motion = Load(BuildMOT(desc));
  const struct {
    const char* name;
    float frame;
  } frames[] = {{"far before", -1e30f}, {"before", -0.5f}, {"first", 0},   {"on a key", 2},
                {"between", 1.25f},     {"last", 3},       {"past", 3.5f}, {"far beyond", 1e30f},
                {"NaN", std::nanf("")}};
  std::vector<CSQT> list(7);  // resized to the track count
  for (const auto& f : frames) {
    SCOPED_TRACE(f.name);
    motion->GetSQTList(list, f.frame);
    ASSERT_EQ(list.size(), 3u);
    if (std::isnan(f.frame)) {
      ExpectSQT(list[1], RefKey(desc.tracks[1].keys[0]));  // not above 0: the first key
      continue;
    }
    // Frames past the last key count as 3, which also keeps 1e30 away from the cast to int in
    // RefSample; -1e30 returns before that cast, by the first-key rule. NaN would reach it, so it
    // is handled apart above.
    const double held = std::isinf(double(f.frame)) || f.frame > 3 ? 3.0 : double(f.frame);
    for (size_t i = 0; i < 3; ++i) ExpectSQT(list[i], RefSample(desc.tracks[i], held, true));
  }
}

TEST(MotionData, BlendsEqualTheirInputsAtTheEndsAndTheReferenceBetween) {
  const MotDesc descA = Chain(10), descB = Chain(70);
  auto a = Load(BuildMOT(descA));
  auto b = Load(BuildMOT(descB));
  std::vector<math::Matrix> blended;
  std::vector<math::Matrix> single;
  std::vector<CSQT> pose;
  for (const float rate : {0.0f, 0.35f, 1.0f}) {
    SCOPED_TRACE(rate);
    // A is sampled halfway between keys 1 and 2, B three quarters of the way from key 2 to 3, so
    // swapped frames or motions would show.
    a->GetBlendedMatrixList(*b, rate, blended, 1.5f, 2.75f);
    ASSERT_EQ(blended.size(), 3u);
    for (int bone = 0; bone < 3; ++bone) {
      ExpectMatrix(blended[size_t(bone)], RefBlendedWorld(descA, descB, bone, 1.5, 2.75, rate));
    }
  }
  // Rate 0 is motion A's own pose through the same matrices.
  a->GetBlendedMatrixList(*b, 0.0f, blended, 2.0f, 0.0f);
  a->GetSQTList(pose, 2.0f);
  // Track 1 is the root, so its world matrix is its local one and no product up the chain is
  // needed.
  ExpectMatrix(blended[1], RefMatrix(RefSample(descA.tracks[1], 2.0, true)));
}

TEST(MotionData, BlendWithAShorterOrEmptyMotionTakesTheIdentity) {
  const MotDesc descA = Chain(10);
  MotDesc shorter = Chain(70);
  // Only arm is left in B, so tracks 1 and 2 have no partner there. The result keeps the size of
  // A.
  shorter.tracks.resize(1);
  auto a = Load(BuildMOT(descA));
  auto b = Load(BuildMOT(shorter));
  std::vector<math::Matrix> out;
  a->GetBlendedMatrixList(*b, 1.0f, out, 1.0f, 1.0f);
  ASSERT_EQ(out.size(), 3u);
  // Root track 1 is missing in B: its blend at rate 1 is the identity.
  ExpectMatrix(out[1], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

  MotDesc noFrames = descA;
  noFrames.frameCount = 0;
  for (auto& t : noFrames.tracks) t.keys.clear();
  auto empty = Load(BuildMOT(noFrames));
  ASSERT_EQ(empty->GetBoneCount(), 3);
  std::vector<CSQT> list;
  for (float frame : {-1.0f, 0.0f, 2.5f}) {
    empty->GetSQTList(list, frame);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].rotation.w, 1.0f);
    EXPECT_EQ(list[2].translation.x, 0.0f);
  }
  empty->GetBlendedMatrixList(*empty, 0.5f, out, 2.0f, 2.0f);
  ExpectMatrix(out[2], {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});

  // A parent cycle in the file ends the walk after as many steps as there are tracks.
  MotDesc loop = descA;
  // Root now has hand as its parent, so the chain runs arm, root, hand, arm. The check is just
  // that the walk ends and leaves finite numbers.
  loop.tracks[1].parentId = 12;
  auto cyclic = Load(BuildMOT(loop));
  cyclic->GetBlendedMatrixList(*cyclic, 0.0f, out, 1.0f, 1.0f);
  for (const math::Matrix& m : out) {
    for (float v : m.m) EXPECT_TRUE(std::isfinite(v));
  }
}

TEST(MotionData, BadFilesFailCleanly) {
  const std::vector<uint8_t> good = BuildMOT(Chain(10));
  // Writes v over four bytes, lowest byte first. The vector comes by value, so the good bytes stay
  // whole for the next case.
  auto with = [](std::vector<uint8_t> b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = uint8_t(v >> (8 * i));
    return b;
  };
  auto prefix = [](std::vector<uint8_t> b, size_t n) {
    b.resize(n);
    return b;
  };
  std::vector<uint8_t> badMagic = good;
  badMagic[1] = 'X';
  std::vector<uint8_t> noNul = good;
  noNul[3] = 'T';
  // The frame count stands at byte 8, the track count at 12 and the first track at 16, where its
  // name "arm" takes three bytes before the NUL. A frame count of 5 is one more than Chain lays
  // down.
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"wrong magic", badMagic},
      {"magic without its NUL", noNul},
      {"header cut short", prefix(good, 10)},
      {"no track count", prefix(good, 12)},
      {"negative track count", with(good, 12, 0xffffffffu)},
      {"track count past the bytes", with(good, 12, 4000)},
      {"frame count whose bytes overflow 32 bits", with(good, 8, 0x05d1745eu)},
      {"frame count past the bytes", with(good, 8, 5)},
      {"last frame cut short", prefix(good, good.size() - 1)},
      {"track name without its NUL", prefix(good, 16 + 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    bool ok = true;
    auto motion = Load(c.bytes, &ok);
    EXPECT_FALSE(ok);
    // Nothing half-read may stay: even when just the last byte is missing, the motion must have no
    // bones.
    EXPECT_EQ(motion->GetBoneCount(), 0);
  }
}

TEST(MotionData, OtherVersionsAreReported) {
  // Without a main thread the message is queued; showing the queue hands it to the notice sink.
  teskengine::ResetErrorLogMainThread();
  MotDesc desc = Chain(10);
  desc.version = 1;
  bool ok = true;
  auto motion = Load(BuildMOT(desc), &ok);
  EXPECT_FALSE(ok);
  // The capture must be in place before the queue is shown, or it would miss the message.
  testsupport::NoticeCapture capture;
  teskengine::ShowQueuedErrors();
  std::vector<std::string> texts;
  for (const std::string& n : capture.Notices()) texts.push_back(testsupport::DecodeNoticeText(n));
  EXPECT_EQ(texts, std::vector<std::string>{"MOTファイル【 1 】には対応していません\n"});
}

}  // namespace
