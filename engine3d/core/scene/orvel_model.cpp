// The scene model of an engine (orvel_model.h).
#include "engine3d/core/scene/orvel_model.h"

#include <cmath>
#include <optional>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/core/scene/light_param_file.h"
#include "engine3d/core/scene/scene_instance.h"
#include "foundation/fileimage.h"
#include "render/render_param.h"

namespace teskengine {

namespace {

// Keeps an engine's scene state and answers picking questions about it, turning viewport pixels
// into world rays and world points back into pixels. The picking methods build on GetPickRay,
// which uses the camera, the projection and the viewport size. Save writes the instance block and
// then the settings, and ReadSettings must take the same fields in the same order. Load and
// SkipImage share that reader, and Load applies the result only once the whole image has parsed.
constexpr float kDefaultSplitDistances[4] = {0.0f, 0.965f, 0.975f, 1.0f};

void WriteVector(fileimage::CFileImageMaker& writer, const math::Vector3& v) {
  writer.WriteFloat(v.x);
  writer.WriteFloat(v.y);
  writer.WriteFloat(v.z);
}

bool ReadVector(fileimage::CFileImageAnalyser& reader, math::Vector3& v) {
  return reader.ReadFloat(v.x) && reader.ReadFloat(v.y) && reader.ReadFloat(v.z);
}

void WriteArray(fileimage::CFileImageMaker& writer, const std::vector<float>& values) {
  writer.WriteInt(int32_t(values.size()));
  for (float value : values) writer.WriteFloat(value);
}

// A negative count, or one the bytes left cannot hold, fails before anything is allocated.
bool ReadArray(fileimage::CFileImageAnalyser& reader, std::vector<float>& out) {
  int32_t count = 0;
  // Dividing the bytes left, rather than multiplying the count, cannot overflow. With 12 bytes
  // left a count of 3 passes and 4 fails.
  if (!reader.ReadInt(count) || count < 0 || size_t(count) > reader.GetRemaining() / 4) {
    return false;
  }
  // The values are collected in a local vector, so a failed read leaves the caller's array as it
  // was.
  std::vector<float> values(static_cast<size_t>(count));
  for (float& value : values) {
    if (!reader.ReadFloat(value)) return false;
  }
  out = std::move(values);
  return true;
}

// Into [0, 360) by whole turns, taken at once: a saved angle of 1e30 must not step forever.
float NormaliseAngle(float degrees) {
  // Infinity and NaN have no equivalent angle and pass through unchanged; fmod of an infinity
  // would turn it into NaN.
  if (!std::isfinite(degrees)) return degrees;
  float turned = std::fmod(degrees, 360.0f);
  // fmod keeps the sign of its input: -450 leaves -90, which becomes 270 here.
  if (turned < 0.0f) turned += 360.0f;
  if (turned >= 360.0f) turned = 0.0f;  // a tiny negative angle rounds up to a full turn
  return turned;
}

}  // namespace

int32_t COrvelModelSettings::GetRenderSetting(int32_t key) const {
  // Looked up with find, so that asking for a missing key does not add it to the map that Save
  // writes out.
  const auto it = renderSettings.find(key);
  return it == renderSettings.end() ? 0 : it->second;
}

// Negative indices count as 0 in both branches. With an empty array index 5 gives the default 1.0;
// with the two entries 0 and 0.5, index 3 gives 0.5.
float COrvelModelSettings::GetSplitDistance(int32_t index) const {
  if (splitDistances.empty()) {
    if (index < 0) index = 0;
    return kDefaultSplitDistances[index > 3 ? 3 : index];
  }
  if (index < 0) index = 0;
  return size_t(index) < splitDistances.size() ? splitDistances[size_t(index)]
                                               : splitDistances.back();
}

COrvelModel::COrvelModel(thread::CWorkerThreadManager* worker_)
    : instances(worker_), lightParams(new CLightParamList()), worker(worker_) {}

COrvelModel::~COrvelModel() {
  // Runs in the destructor's body, while the instance list and the ground still exist; the members
  // themselves are destroyed only afterwards.
  Clear();
  lightParams->Release();
}

void COrvelModel::SetManagers(CResourceManager* resources_, CGameTextureManager* gameTextures_) {
  resources = resources_;
  gameTextures = gameTextures_;
  instances.SetResourceManager(resources_);
  instances.SetGameTextureManager(gameTextures_);
}

bool COrvelModel::Init() {
  // Only the viewport, the projection and the light parameters are reset below. Camera, fog,
  // shadow and the other settings keep their values. The managers are those of the last
  // SetManagers call, or null before one.
  Clear();
  instances.SetResourceManager(resources);
  instances.SetGameTextureManager(gameTextures);
  viewportX = 0;
  viewportY = 0;
  viewportWidth = 800;
  viewportHeight = 600;
  projection.SetParam(800, 600, 10.0f, 70.0f, 45.0f);
  lightParams->SetDefault();
  return true;
}

void COrvelModel::Clear() {
  // The wait has to come first, because loading jobs also touch the instances and the ground that
  // are cleared next.
  if (worker != nullptr) worker->WaitAll();
  for (int32_t i = 0; i < instances.GetCount(); ++i) instances.DeleteInstance(i);
  detection.Clear();
}

void COrvelModel::SetUseWorker(bool use) {
  instances.SetUseWorker(use);
  for (int32_t i = 0; i < instances.GetCount(); ++i) {
    // The list may hand back null for an index, so each instance is checked before it is switched.
    if (CSceneInstance* instance = instances.Get(i)) instance->SetUseWorker(use);
  }
}

bool COrvelModel::GetPickRay(int32_t x, int32_t y, math::Vector3& nearPoint,
                             math::Vector3& farPoint) const {
  if (x < 0 || x >= viewportWidth || y < 0 || y >= viewportHeight) return false;
  // Pixels become coordinates from -1 to 1, with y turned over because pixel rows count downwards.
  // In an 800 x 600 viewport pixel (400, 300) gives (0, 0) and pixel (0, 0) gives (-1, 1). The
  // range check above also keeps a zero width or height from reaching these divisions.
  const float nx = float(x) * 2.0f / float(viewportWidth) - 1.0f;
  const float ny = 1.0f - float(y) * 2.0f / float(viewportHeight);
  math::Matrix view, inverseView, m;
  camera.GetViewMatrix(&view);
  // MatrixMultiply gathers the product in its first argument, so m undoes the projection first and
  // the view second, the reverse of the order IsInView applies them in.
  math::MatrixInverse(&projection.matrix, &m);
  math::MatrixInverse(&view, &inverseView);
  math::MatrixMultiply(&m, &inverseView);
  // The same screen point at depth 0 and depth 1 gives the two ends of the ray on the near and far
  // planes.
  const math::Vector3 nearScreen{nx, ny, 0.0f}, farScreen{nx, ny, 1.0f};
  math::TransformVector3(&nearScreen, &nearPoint, &m);
  math::TransformVector3(&farScreen, &farPoint, &m);
  return true;
}

bool COrvelModel::PickPlane(int32_t x, int32_t y, const math::Vector3& point,
                            const math::Vector3& normal, math::Vector3& out) const {
  math::Vector3 p0, p1;
  if (!GetPickRay(x, y, p0, p1)) return false;
  // The direction is left at full length, so t below runs from 0 at the near point to 1 at the far
  // point.
  const math::Vector3 d{p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
  const float denom = d.x * normal.x + d.y * normal.y + d.z * normal.z;
  // A ray parallel to the plane gives 0 here and would divide by zero below.
  if (denom == 0.0f) return false;
  // For a ray from height 10 to height -10 and the plane y = 0 with normal (0, 1, 0), this is -10
  // / -20 = 0.5. A reversed normal changes both signs and gives the same t.
  const float t = ((point.x - p0.x) * normal.x + (point.y - p0.y) * normal.y +
                   (point.z - p0.z) * normal.z) /
                  denom;
  // The negated form also rejects a NaN, which fails both comparisons.
  if (!(t >= 0.0f && t <= 1.0f)) return false;
  out = {p0.x + t * d.x, p0.y + t * d.y, p0.z + t * d.z};
  return true;
}

bool COrvelModel::IsInView(const math::Vector3& point, int32_t& x, int32_t& y) const {
  const CViewPyramid pyramid(camera, projection);
  // Points outside the view volume are turned away before projecting; on any false return x and y
  // stay untouched.
  if (!pyramid.IsInside(point)) return false;
  math::Matrix m;
  camera.GetViewMatrix(&m);
  math::MatrixMultiply(&m, &projection.matrix);
  math::Vector3 screen;
  math::TransformVector3(&point, &screen, &m);
  if (!(screen.x >= -1.0f && screen.x < 1.0f && screen.y >= -1.0f && screen.y < 1.0f)) {
    return false;
  }
  // The lower screen edge needs the clamp: y = -1 passes the test above and gives row 600 of a
  // 600-row viewport, which becomes 599.
  auto clamp = [](int32_t v, int32_t size) { return v < 0 ? 0 : v >= size ? size - 1 : v; };
  x = clamp(int32_t((screen.x + 1.0f) * 0.5f * float(viewportWidth)), viewportWidth);
  y = clamp(int32_t((0.5f - 0.5f * screen.y) * float(viewportHeight)), viewportHeight);
  return true;
}

bool COrvelModel::PickInstance(const CSceneInstance* instance, int32_t x, int32_t y,
                               math::Vector3& out) const {
  // The pending test comes before the polygon data is fetched, so data still being loaded counts
  // as no hit.
  if (instance == nullptr || instance->IsPolyDataPending()) return false;
  // The cast gives null both for missing data and for data of another type, and the next line
  // handles the two alike.
  auto* data = dynamic_cast<CPolyData*>(instance->GetPolyData());
  if (data == nullptr || data->heightDetection == nullptr) return false;
  math::Vector3 nearPoint, farPoint;
  if (!GetPickRay(x, y, nearPoint, farPoint)) return false;
  math::Matrix view;
  camera.GetViewMatrix(&view);
  return data->heightDetection->IntersectRay(nearPoint, farPoint, view, out);
}

bool COrvelModel::Save(fileimage::CFileImageMaker& writer) const {
  // The instance block leads the image, since Load and SkipImage read it before any setting. A
  // false return here or from the light parameters leaves the bytes already written in the writer.
  if (!instances.Save(writer)) return false;
  writer.WriteFloat(camera.x);
  writer.WriteFloat(camera.y);
  writer.WriteFloat(camera.z);
  writer.WriteFloat(camera.yaw);
  writer.WriteFloat(camera.pitch);
  writer.WriteBool(dofEnabled);
  for (float value : dofValues) writer.WriteFloat(value);
  writer.WriteInt(shadowEnabled);
  writer.WriteInt(shadowSplitMode);
  WriteVector(writer, sceneVectorA);
  WriteVector(writer, lightDirection);
  WriteVector(writer, sceneVectorC);
  WriteVector(writer, sceneColourD);
  writer.WriteFloat(sceneValue);
  writer.WriteFloat(shadowDepthBias);
  writer.WriteInt(splitCount);
  WriteArray(writer, splitValuesA);
  WriteArray(writer, splitValuesB);
  WriteArray(writer, splitDistances);
  writer.WriteFloat(renderValue1);
  writer.WriteInt(fogSetting);
  writer.WriteFloat(renderValue3);
  writer.WriteFloat(renderValue4);
  for (float value : renderColour) writer.WriteFloat(value);
  writer.WriteFloat(renderValue5);
  writer.WriteFloat(renderValue6);
  writer.WriteFloat(renderValue7);
  // The last entry goes out ahead of the first three. ReadSettings uses the same order, so the two
  // must change together.
  writer.WriteFloat(renderValues8To11[3]);
  writer.WriteFloat(renderValues8To11[0]);
  writer.WriteFloat(renderValues8To11[1]);
  writer.WriteFloat(renderValues8To11[2]);
  writer.WriteInt(projection.width);
  writer.WriteInt(projection.height);
  writer.WriteFloat(projection.nearClip);
  writer.WriteFloat(projection.farClip);
  writer.WriteFloat(projection.fov);
  writer.WriteInt(viewportX);
  writer.WriteInt(viewportY);
  writer.WriteInt(viewportWidth);
  writer.WriteInt(viewportHeight);
  writer.WriteInt(drawMode);
  // The count lets the reader check the size before it reads the pairs. The map iterates by
  // ascending key, so equal settings give equal bytes.
  writer.WriteInt(int32_t(renderSettings.size()));
  for (const auto& [key, value] : renderSettings) {
    writer.WriteInt(key);
    writer.WriteInt(value);
  }
  writer.WriteInt(sceneSetting);
  for (int32_t value : sceneSettings) writer.WriteInt(value);
  writer.WriteInt(fogEnabled);
  writer.WriteInt(specularEnabled);
  writer.WriteInt(lightMapEnabled);
  writer.WriteInt(softFogEdgeEnabled);
  writer.WriteInt(ambientOcclusionEnabled);
  writer.WriteInt(lastSceneSetting);
  writer.WriteInt(textureReduction);
  writer.WriteInt(textureFilter);
  if (!SaveLightParam(*lightParams, writer)) return false;
  WriteArray(writer, occlusionValues);
  backCG.Save(writer);
  WriteArray(writer, sceneValues);
  return true;
}

// Fills only the two outputs and touches no model. After a failure they may be partly filled, so
// callers pass temporaries and drop them.
bool COrvelModel::ReadSettings(fileimage::CFileImageAnalyser& reader, COrvelModelSettings& s,
                               std::vector<float>& lightValues) {
  if (!reader.ReadFloat(s.camera.x) || !reader.ReadFloat(s.camera.y) ||
      !reader.ReadFloat(s.camera.z) || !reader.ReadFloat(s.camera.yaw) ||
      !reader.ReadFloat(s.camera.pitch)) {
    return false;
  }
  // Angles are brought into range only on loading, so a saved yaw of 450 comes back as 90.
  s.camera.yaw = NormaliseAngle(s.camera.yaw);
  s.camera.pitch = NormaliseAngle(s.camera.pitch);
  if (!reader.ReadBool(s.dofEnabled)) return false;
  for (float& value : s.dofValues) {
    if (!reader.ReadFloat(value)) return false;
  }
  if (!reader.ReadInt(s.shadowEnabled) || !reader.ReadInt(s.shadowSplitMode) ||
      !ReadVector(reader, s.sceneVectorA) || !ReadVector(reader, s.lightDirection) ||
      !ReadVector(reader, s.sceneVectorC) || !ReadVector(reader, s.sceneColourD) ||
      !reader.ReadFloat(s.sceneValue) || !reader.ReadFloat(s.shadowDepthBias) ||
      !reader.ReadInt(s.splitCount) || !ReadArray(reader, s.splitValuesA) ||
      !ReadArray(reader, s.splitValuesB) || !ReadArray(reader, s.splitDistances) ||
      !reader.ReadFloat(s.renderValue1) || !reader.ReadInt(s.fogSetting) ||
      !reader.ReadFloat(s.renderValue3) || !reader.ReadFloat(s.renderValue4)) {
    return false;
  }
  for (float& value : s.renderColour) {
    if (!reader.ReadFloat(value)) return false;
  }
  if (!reader.ReadFloat(s.renderValue5) || !reader.ReadFloat(s.renderValue6) ||
      !reader.ReadFloat(s.renderValue7) || !reader.ReadFloat(s.renderValues8To11[3]) ||
      !reader.ReadFloat(s.renderValues8To11[0]) || !reader.ReadFloat(s.renderValues8To11[1]) ||
      !reader.ReadFloat(s.renderValues8To11[2])) {
    return false;
  }
  int32_t width = 0, height = 0;
  float nearClip = 0.0f, farClip = 0.0f, fov = 0.0f;
  if (!reader.ReadInt(width) || !reader.ReadInt(height) || !reader.ReadFloat(nearClip) ||
      !reader.ReadFloat(farClip) || !reader.ReadFloat(fov)) {
    return false;
  }
  // The image holds the five parameters but not the matrix that picking uses, so they are read
  // first and set together through SetParam, as Init does.
  s.projection.SetParam(width, height, nearClip, farClip, fov);
  if (!reader.ReadInt(s.viewportX) || !reader.ReadInt(s.viewportY) ||
      !reader.ReadInt(s.viewportWidth) || !reader.ReadInt(s.viewportHeight) ||
      !reader.ReadInt(s.drawMode)) {
    return false;
  }
  int32_t pairs = 0;
  // A pair takes 8 bytes, so 20 bytes left allow at most 2 pairs.
  if (!reader.ReadInt(pairs) || pairs < 0 || size_t(pairs) > reader.GetRemaining() / 8) {
    return false;
  }
  // The default entries go first, so a key the image lacks then reads 0 rather than its default;
  // key 1, for instance, defaults to 1. If a key occurs twice, the later value wins.
  s.renderSettings.clear();
  for (int32_t i = 0; i < pairs; ++i) {
    int32_t key = 0, value = 0;
    if (!reader.ReadInt(key) || !reader.ReadInt(value)) return false;
    s.renderSettings[key] = value;
  }
  if (!reader.ReadInt(s.sceneSetting)) return false;
  for (int32_t& value : s.sceneSettings) {
    if (!reader.ReadInt(value)) return false;
  }
  if (!reader.ReadInt(s.fogEnabled) || !reader.ReadInt(s.specularEnabled) ||
      !reader.ReadInt(s.lightMapEnabled) || !reader.ReadInt(s.softFogEdgeEnabled) ||
      !reader.ReadInt(s.ambientOcclusionEnabled) || !reader.ReadInt(s.lastSceneSetting) ||
      !reader.ReadInt(s.textureReduction) || !reader.ReadInt(s.textureFilter)) {
    return false;
  }
  // The block is read into a temporary list, so the model's own light parameters stay untouched
  // while the image may still fail. The values are copied out before the release, which happens on
  // success and failure alike.
  auto* light = new CLightParamList();
  const bool lightRead = RestoreLightParam(*light, reader);
  lightValues = light->GetValues();
  light->Release();
  if (!lightRead) return false;
  return ReadArray(reader, s.occlusionValues) && s.backCG.Load(reader) &&
         ReadArray(reader, s.sceneValues);
}

// On success the reader stands just past the image; on failure it stays where reading stopped.
bool COrvelModel::SkipImage(fileimage::CFileImageAnalyser& reader) {
  std::vector<std::optional<CInstanceRecord>> records;
  bool listUseWorker = false;
  COrvelModelSettings settings;
  std::vector<float> lightValues;
  return CInstanceList::ReadBlock(reader, records, listUseWorker) &&
         ReadSettings(reader, settings, lightValues);
}

bool COrvelModel::Load(fileimage::CFileImageAnalyser& reader) {
  // A dry run over the whole image first, so that a bad image changes nothing.
  fileimage::CFileImageAnalyser probe = reader;
  std::vector<std::optional<CInstanceRecord>> records;
  bool listUseWorker = false;
  COrvelModelSettings settings;
  std::vector<float> lightValues;
  if (!CInstanceList::ReadBlock(probe, records, listUseWorker) ||
      !ReadSettings(probe, settings, lightValues)) {
    return false;
  }
  // These records only proved that the block can be read. Restore reads the same bytes again, so
  // they are freed before it starts.
  records.clear();
  // Only the probe has moved so far, so the reader still stands at the start of the instance
  // block.
  if (!instances.Restore(reader, &detection)) return false;
  // Jumps past the settings, which the probe has already parsed, to the end of the image.
  reader = probe;
  // Assigns the settings base alone, which leaves the instances, debug switches, worker and
  // managers of the derived class out of it.
  static_cast<COrvelModelSettings&>(*this) = std::move(settings);
  // The values go into the existing list object, so pointers to it held elsewhere stay good.
  lightParams->SetValues(std::move(lightValues));
  return true;
}

}  // namespace teskengine
