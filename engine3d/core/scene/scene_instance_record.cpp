// The instance record of a saved scene and the instance's debug lines (scene_instance.h).
//
// The record, little-endian (int and float 4 bytes, bool 1 byte, string its bytes and a 0 byte,
// count an int):
//   int type; string data name; float x3 position; float x3 stored vector; float x3 rotation
//   (about Y, X, Z); float x3 scale; count + (x, y, z) billboard corners; count + (u, v) texture
//   coordinates; float x4 multiply colour, x4 stored colour, x4 add colour; float stored value,
//   alpha, mesh value; bool x4 visible and the drawing switches; count + int switch list; bool
//   time-scaled; float stored value; motion state and next-motion state (int mode, float x5);
//   string motion name, next-motion name; bool blend, bool stored switch, float blend rate;
//   count + int linked instances; float motion speed; int billboard frame count; bool light
//   parameters present (+ the LITP block); float x2 animated-object parameters; bool use worker;
//   bool stored switch.
#include <cmath>

#include "engine3d/core/scene/light_param_file.h"
#include "engine3d/core/scene/scene_instance.h"
#include "foundation/fileimage.h"
#include "render/render_param.h"

namespace teskengine {
namespace {

void WriteS3D(fileimage::CFileImageMaker& w, const S3D& v) {
  w.WriteFloat(v.x);
  w.WriteFloat(v.y);
  w.WriteFloat(v.z);
}

bool ReadS3D(fileimage::CFileImageAnalyser& r, S3D& v) {
  return r.ReadFloat(v.x) && r.ReadFloat(v.y) && r.ReadFloat(v.z);
}

bool ReadFloats(fileimage::CFileImageAnalyser& r, float* out, int n) {
  for (int i = 0; i < n; ++i) {
    if (!r.ReadFloat(out[i])) return false;
  }
  return true;
}

// A count of entries of `bytesEach` bytes: false when it is negative or the bytes left cannot
// hold that many.
bool ReadCount(fileimage::CFileImageAnalyser& r, size_t bytesEach, size_t& out) {
  int32_t count = 0;
  if (!r.ReadInt(count) || count < 0) return false;
  if (size_t(count) > r.GetRemaining() / bytesEach) return false;
  out = size_t(count);
  return true;
}

bool ReadInts(fileimage::CFileImageAnalyser& r, std::vector<int32_t>& out) {
  size_t count = 0;
  if (!ReadCount(r, 4, count)) return false;
  out.resize(count);
  for (int32_t& v : out) {
    if (!r.ReadInt(v)) return false;
  }
  return true;
}

void WriteInts(fileimage::CFileImageMaker& w, const std::vector<int32_t>& values) {
  w.WriteInt(int32_t(values.size()));
  for (int32_t v : values) w.WriteInt(v);
}

}  // namespace

bool CSceneInstance::Save(fileimage::CFileImageMaker& w) const {
  // The resources the record names are read only once no job may be writing them.
  WaitFor(motionPending_);
  WaitFor(nextMotionPending_);
  WaitFor(lightPending_);
  w.WriteInt(type);
  w.WriteString(dataName_);
  WriteS3D(w, GetPos());
  WriteS3D(w, storedVector);
  WriteS3D(w, rotation);
  WriteS3D(w, scale);
  w.WriteInt(int32_t(corners.size()));
  for (const S3D& c : corners) WriteS3D(w, c);
  w.WriteInt(int32_t(texCoords.size()));
  for (const auto& uv : texCoords) {
    w.WriteFloat(uv.first);
    w.WriteFloat(uv.second);
  }
  for (float v : multiplyColour) w.WriteFloat(v);
  for (float v : storedColour) w.WriteFloat(v);
  for (float v : addColour) w.WriteFloat(v);
  w.WriteFloat(storedValue);
  w.WriteFloat(alpha);
  w.WriteFloat(meshValue);
  w.WriteBool(visible);
  for (bool v : drawSwitch) w.WriteBool(v);
  WriteInts(w, switches);
  w.WriteBool(timeScaled);
  w.WriteFloat(storedValue2);
  motionState.Save(w);
  nextMotionState.Save(w);
  w.WriteString(motion_ != nullptr ? motion_->GetName() : std::string());
  w.WriteString(nextMotion_ != nullptr ? nextMotion_->GetName() : std::string());
  w.WriteBool(blend);
  w.WriteBool(storedSwitch);
  w.WriteFloat(blendRate);
  WriteInts(w, linkedInstances);
  w.WriteFloat(motionSpeed);
  w.WriteInt(billboardFrames_);
  w.WriteBool(lightParam_ != nullptr);
  if (lightParam_ != nullptr && !teskengine::SaveLightParam(*lightParam_, w)) return false;
  w.WriteFloat(objectParam[0]);
  w.WriteFloat(objectParam[1]);
  w.WriteBool(useWorker);
  w.WriteBool(storedSwitch2);
  return true;
}

bool CSceneInstance::ReadRecord(fileimage::CFileImageAnalyser& r, CInstanceRecord& out) {
  size_t count = 0;
  if (!r.ReadInt(out.type) || !r.ReadString(out.dataName) || !ReadS3D(r, out.position) ||
      !ReadS3D(r, out.storedVector) || !ReadS3D(r, out.rotation) || !ReadS3D(r, out.scale)) {
    return false;
  }
  if (!ReadCount(r, 12, count)) return false;
  out.corners.resize(count);
  for (S3D& c : out.corners) {
    if (!ReadS3D(r, c)) return false;
  }
  if (!ReadCount(r, 8, count)) return false;
  out.texCoords.resize(count);
  for (auto& uv : out.texCoords) {
    if (!r.ReadFloat(uv.first) || !r.ReadFloat(uv.second)) return false;
  }
  if (!ReadFloats(r, out.multiplyColour, 4) || !ReadFloats(r, out.storedColour, 4) ||
      !ReadFloats(r, out.addColour, 4) || !r.ReadFloat(out.storedValue) ||
      !r.ReadFloat(out.alpha) || !r.ReadFloat(out.meshValue) || !r.ReadBool(out.visible)) {
    return false;
  }
  for (bool& v : out.drawSwitch) {
    if (!r.ReadBool(v)) return false;
  }
  if (!ReadInts(r, out.switches) || !r.ReadBool(out.timeScaled) ||
      !r.ReadFloat(out.storedValue2) || !out.motionState.Load(r) ||
      !out.nextMotionState.Load(r) || !r.ReadString(out.motionName) ||
      !r.ReadString(out.nextMotionName) || !r.ReadBool(out.blend) ||
      !r.ReadBool(out.storedSwitch) || !r.ReadFloat(out.blendRate) ||
      !ReadInts(r, out.linkedInstances) || !r.ReadFloat(out.motionSpeed) ||
      !r.ReadInt(out.billboardFrames) || !r.ReadBool(out.hasLightParam)) {
    return false;
  }
  out.lightParam.clear();
  if (out.hasLightParam) {
    auto list = common::AdoptRef(new CLightParamList);
    if (!RestoreLightParam(*list, r)) return false;
    out.lightParam = list->GetValues();
  }
  return ReadFloats(r, out.objectParam, 2) && r.ReadBool(out.useWorker) &&
         r.ReadBool(out.storedSwitch2);
}

bool CSceneInstance::ApplyRecord(const CInstanceRecord& in) {
  // Data already loaded is kept for a record that names it again only when the record's type is
  // the instance's: a slot that held a model and is restored as a particle effect (or a skinned
  // model of a static one) under the same name loads what the record says, as a new instance
  // would, instead of keeping the old data under the new type.
  if (in.type != type && !dataName_.empty()) Unload();
  type = in.type;
  {
    thread::CCriticalLock lock(positionLock_);
    position_ = in.position;
  }
  storedVector = in.storedVector;
  rotation = in.rotation;
  scale = in.scale;
  corners = in.corners;
  texCoords = in.texCoords;
  for (int i = 0; i < 4; ++i) {
    multiplyColour[i] = in.multiplyColour[i];
    storedColour[i] = in.storedColour[i];
    addColour[i] = in.addColour[i];
  }
  storedValue = in.storedValue;
  alpha = in.alpha;
  meshValue = in.meshValue;
  visible = in.visible;
  for (int i = 0; i < 3; ++i) drawSwitch[i] = in.drawSwitch[i];
  switches = in.switches;
  timeScaled = in.timeScaled;
  storedValue2 = in.storedValue2;
  motionState = in.motionState;
  nextMotionState = in.nextMotionState;
  blend = in.blend;
  storedSwitch = in.storedSwitch;
  blendRate = in.blendRate;
  linkedInstances = in.linkedInstances;
  motionSpeed = in.motionSpeed;
  billboardFrames_ = in.billboardFrames;
  if (in.hasLightParam) {
    CreateLightParamList();
    lightParam_->SetValues(in.lightParam);
  }
  objectParam[0] = in.objectParam[0];
  objectParam[1] = in.objectParam[1];
  storedSwitch2 = in.storedSwitch2;

  // The loads run at once on this thread; the record's switch is put back afterwards, also when
  // a load fails.
  useWorker = false;
  bool loaded = Load(in.dataName);
  if (loaded && !in.dataName.empty()) {
    if (!in.motionName.empty()) loaded = LoadMotion(in.motionName);
    if (loaded && !in.nextMotionName.empty()) loaded = LoadNextMotion(in.nextMotionName);
  }
  useWorker = in.useWorker;
  return loaded;
}

bool CSceneInstance::Restore(fileimage::CFileImageAnalyser& reader) {
  CInstanceRecord record;
  return ReadRecord(reader, record) && ApplyRecord(record);
}

// ---- debug lines

void CSceneInstance::AddDebugLine(const math::Vector3& p1, uint32_t c1, const math::Vector3& p2,
                                  uint32_t c2) {
  CLine line;
  line.a = {p1.x, p1.y, p1.z, c1};
  line.b = {p2.x, p2.y, p2.z, c2};
  debugLines.push_back(line);
}

void CSceneInstance::AddDebugSphere(const math::Vector3& c, uint32_t colour, float r) {
  constexpr int kSegments = 20;
  constexpr float kPi = 3.14159265358979f;
  auto point = [&](int circle, int k) {
    const float a = float(k) * 360.0f / float(kSegments) * kPi / 180.0f;
    const float cs = r * std::cos(a), sn = r * std::sin(a);
    if (circle == 0) return math::Vector3{c.x + cs, c.y, c.z - sn};
    if (circle == 1) return math::Vector3{c.x, c.y + cs, c.z + sn};
    return math::Vector3{c.x + cs, c.y + sn, c.z};
  };
  for (int circle = 0; circle < 3; ++circle) {
    for (int k = 0; k < kSegments; ++k) {
      AddDebugLine(point(circle, k), colour, point(circle, k + 1), colour);
    }
  }
}

bool CSceneInstance::DrawBoneShapes(const CSceneInstance& target, int32_t selected1,
                                    int32_t selected2) {
  ClearDebugLines();
  ISkeleton* skeleton = target.IsPolyDataPending() ? nullptr : target.skeleton_;
  if (skeleton == nullptr) return true;
  const int32_t boneCount = skeleton->GetBoneCount();
  for (int32_t i = 0; i < skeleton->GetShapeCount(); ++i) {
    CBoneShapeInfo shape;
    if (!skeleton->GetShape(i, shape) || shape.bone < 0 || shape.bone >= boneCount) continue;
    const uint32_t colour = i == selected1 ? 0x40ffffu : i == selected2 ? 0xffff40u : 0xff40ffu;
    if (shape.kind == 0) {
      AddDebugSphere(target.GetBonePos(shape.pointA, shape.bone), colour,
                     shape.radius * scale.x);
    } else if (shape.kind == 1) {
      const float rr = shape.radius;
      auto at = [&](const math::Vector3& p, float dy, float dz) {
        return target.GetBonePos({p.x, p.y + dy, p.z + dz}, shape.bone);
      };
      const math::Vector3 a = at(shape.pointA, 0, 0), b = at(shape.pointB, 0, 0);
      AddDebugSphere(a, colour, rr);
      AddDebugSphere(b, colour, rr);
      AddDebugLine(at(shape.pointA, -rr, 0), colour, at(shape.pointB, -rr, 0), colour);
      AddDebugLine(at(shape.pointA, rr, 0), colour, at(shape.pointB, rr, 0), colour);
      AddDebugLine(at(shape.pointA, 0, rr), colour, at(shape.pointB, 0, rr), colour);
      AddDebugLine(at(shape.pointA, 0, -rr), colour, at(shape.pointB, 0, -rr), colour);
    }
  }
  return true;
}

}  // namespace teskengine
