// The recording graph engine: every call becomes one line of text (see the header).
#include "tests/support/recording_graph_engine.h"

#include <cstdio>
#include <cstring>

#include "render/render_param.h"
#include "render/shader_param.h"

namespace rendertest {
namespace {

// Pads to eight digits, so 0xFF is recorded as 000000ff, and expected texts must spell it that
// way.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", value);
  return text;
}

// A kind outside the table counts as 0 bytes and so adds nothing to a vertex's stride.
int32_t ElementBytes(uint32_t kind) {
  static constexpr int32_t kBytes[kElementKindCount] = {16, 12, 12, 12, 4, 4, 8, 8, 8, 4, 16, 16};
  return kind < kElementKindCount ? kBytes[kind] : 0;
}

}  // namespace

// ---- texture

bool RecordingTexture::Bind(int32_t stage, int32_t filter, uint32_t, bool clamp) {
  // Noted before any check, so a refused call leaves the same line as one that succeeds; only the
  // return value tells them apart.
  engine_->Note("Bind t" + std::to_string(id_) + " stage " + std::to_string(stage) + " filter " +
                std::to_string(filter) + " clamp " + std::to_string(int(clamp)));
  if (stage < 0 || stage > 7) return false;
  // A stage is refused only when its entry is true; one that is absent or false lets the bind
  // succeed.
  auto refused = engine_->refuseStage.find(stage);
  return refused == engine_->refuseStage.end() || !refused->second;
}

bool RecordingTexture::CreateTarget(int32_t width, int32_t height, uint32_t, int32_t fmt,
                                    int32_t level, bool keepFlag) {
  engine_->Note("CreateTarget t" + std::to_string(id_) + " " + std::to_string(width) + "x" +
                std::to_string(height) + " format " + std::to_string(fmt) + " ms " +
                std::to_string(level));
  if (engine_->refuseTargets) return false;
  // A negative limit turns this off. With a limit of 2, two targets succeed and the third is
  // refused; 0 refuses from the first.
  if (engine_->refuseTargetAfter >= 0 && engine_->targetsCreated >= engine_->refuseTargetAfter)
    return false;
  if (width <= 0 || height <= 0 || width > engine_->maxTextureSize ||
      height > engine_->maxTextureSize || fmt < 1 || fmt > 4)
    return false;
  // Reached only on success, so a refused call neither uses up the limit nor changes the texture's
  // earlier size and state.
  ++engine_->targetsCreated;
  width_ = width;
  height_ = height;
  format = fmt;
  multisampleLevel = level;
  keep = keepFlag;
  created_ = true;
  return true;
}

bool RecordingTexture::Begin() {
  engine_->Note("Begin t" + std::to_string(id_));
  // A target must have been created, and a second Begin before End fails, which exposes unbalanced
  // passes.
  if (!created_ || begun_) return false;
  begun_ = true;
  return true;
}

bool RecordingTexture::End() {
  engine_->Note("End t" + std::to_string(id_));
  if (!begun_) return false;
  begun_ = false;
  return true;
}

bool RecordingTexture::Unbind(int32_t stage) {
  engine_->Note("Unbind t" + std::to_string(id_) + " stage " + std::to_string(stage));
  return true;
}

// ---- vertex buffer

bool RecordingVertexBuffer::Create(int32_t count, const uint32_t* list, int32_t kindCount, bool) {
  // Freed before the arguments are checked, so even a refused Create loses the old contents.
  Free();
  if (count <= 0 || list == nullptr || kindCount <= 0) return false;
  kinds.assign(list, list + kindCount);
  stride = 0;
  // The stride is the sum of the element sizes: kinds 1 and 6 give 12 + 8 = 20 bytes, so three
  // vertices take 60.
  for (uint32_t kind : kinds) stride += ElementBytes(kind);
  count_ = count;
  memory.assign(size_t(count) * size_t(stride), 0);
  return true;
}

bool RecordingVertexBuffer::CreateWithData(int32_t count, const uint32_t* list, int32_t kindCount,
                                           const void* data) {
  if (!Create(count, list, kindCount, false)) return false;
  // The length comes from the buffer, so `data` must hold at least count times stride bytes.
  std::memcpy(memory.data(), data, memory.size());
  hasData = true;
  return true;
}

void RecordingVertexBuffer::Free() {
  memory.clear();
  hasData = false;
  count_ = 0;
}

// The pointer leads straight into `memory`, so it must not be used after the next Create or Free.
// Unlock then marks the buffer as filled, whether or not anything was written.
void* RecordingVertexBuffer::Lock() {
  return memory.empty() ? nullptr : memory.data();
}

bool RecordingVertexBuffer::Unlock() {
  if (memory.empty()) return false;
  hasData = true;
  return true;
}

bool RecordingVertexBuffer::Write(const void* vertices, int32_t count) {
  // After Free the count is 0, so any positive count is refused. A shorter write replaces the
  // first vertices and leaves the rest as they were.
  if (count > count_) return false;
  std::memcpy(memory.data(), vertices, size_t(count) * size_t(stride));
  hasData = true;
  return true;
}

bool RecordingVertexBuffer::Bind() {
  engine_->Note("BindVB v" + std::to_string(id_));
  return IsCreated();
}

bool RecordingVertexBuffer::DrawTriangles(int32_t start, int32_t triangles) {
  engine_->Note("Draw v" + std::to_string(id_) + " " + std::to_string(start) + " " +
                std::to_string(triangles));
  return IsCreated();
}

bool RecordingVertexBuffer::DrawIndexedTriangles(int32_t, int32_t, int32_t, int32_t start,
                                                 int32_t triangles) {
  // The first three arguments are not recorded, so a test cannot see them in the text.
  engine_->Note("DrawIndexed v" + std::to_string(id_) + " " + std::to_string(start) + " " +
                std::to_string(triangles));
  return IsCreated();
}

bool RecordingVertexBuffer::DrawTriangleStrip() {
  engine_->Note("DrawStrip v" + std::to_string(id_));
  return IsCreated();
}

bool RecordingVertexBuffer::DrawLineList() {
  engine_->Note("DrawLines v" + std::to_string(id_));
  return IsCreated();
}

// ---- index buffer, viewport

bool RecordingIndexBuffer::Create(int32_t count, bool is32Bit) {
  // Unlike the vertex buffer, a refused count here leaves the earlier contents in place.
  if (count <= 0) return false;
  count_ = count;
  is32Bit_ = is32Bit;
  memory.assign(size_t(count) * (is32Bit ? 4u : 2u), 0);
  hasData = false;
  return true;
}

bool RecordingIndexBuffer::CreateWithData(int32_t count, bool is32Bit, const void* data) {
  if (!Create(count, is32Bit)) return false;
  std::memcpy(memory.data(), data, memory.size());
  hasData = true;
  return true;
}

bool RecordingIndexBuffer::Bind() {
  engine_->Note("BindIB i" + std::to_string(id_));
  return IsCreated();
}

bool RecordingViewport::Apply() {
  engine_->Note("ApplyViewport " + std::to_string(x_) + "," + std::to_string(y_) + " " +
                std::to_string(width_) + "x" + std::to_string(height_));
  // Applying twice without a Restore between fails, though both calls are noted. Restore itself
  // succeeds even when nothing was applied.
  if (applied_) return false;
  applied_ = true;
  return true;
}

bool RecordingViewport::Restore() {
  engine_->Note("RestoreViewport");
  applied_ = false;
  return true;
}

void RecordingViewport::Set(int32_t x, int32_t y, int32_t width, int32_t height, float minZ,
                            float maxZ) {
  // Nothing is noted here; the rectangle shows up in the text of the next Apply, and the depth
  // range does not appear at all.
  x_ = x, y_ = y, width_ = width, height_ = height, minZ_ = minZ, maxZ_ = maxZ;
}

// ---- engine

std::vector<std::string> RecordingGraphEngine::CallsStartingWith(const std::string& prefix) const {
  std::vector<std::string> out;
  // This is a plain text prefix: "Draw" also finds DrawIndexed, DrawStrip and DrawLines, and "Draw
  // v1" also finds v12. End the prefix with a space to pin down an id that has more text after it.
  for (const std::string& call : calls)
    if (call.compare(0, prefix.size(), prefix) == 0) out.push_back(call);
  return out;
}

bool RecordingGraphEngine::HasInOrder(const std::vector<std::string>& expected) const {
  size_t next = 0;
  for (const std::string& call : calls) {
    // Other calls may stand between the expected ones, but each must match in full, and one call
    // satisfies one entry. Calls A, X, B contain {A, B} but not {B, A}; an empty list is always
    // found.
    if (next < expected.size() && call == expected[next]) ++next;
  }
  return next == expected.size();
}

int32_t RecordingGraphEngine::Count(const std::string& prefix) const {
  return int32_t(CallsStartingWith(prefix).size());
}

IIndexBuffer* RecordingGraphEngine::CreateIndexBuffer() {
  // All the Create functions draw on one counter, so ids are unique across kinds of object: a
  // texture t4 may be followed by a buffer v5.
  return new RecordingIndexBuffer(this, nextId++);
}

IRenderTexture* RecordingGraphEngine::CreateRenderTexture() {
  return new RecordingTexture(this, nextId++);
}

ITexture* RecordingGraphEngine::CreateTexture() {
  return new RecordingTexture(this, nextId++);
}

IVertexBuffer* RecordingGraphEngine::CreateVertexBuffer() {
  // Refused before an id is taken, so the numbering of later objects does not shift.
  if (refuseVertexBuffers) return nullptr;
  return new RecordingVertexBuffer(this, nextId++);
}

IViewport* RecordingGraphEngine::CreateViewport() {
  return new RecordingViewport(this, nextId++);
}

bool RecordingGraphEngine::ClearColor(uint32_t argb) {
  Note("ClearColor " + Hex(argb));
  return true;
}

bool RecordingGraphEngine::Clear(uint32_t argb, float) {
  Note("Clear " + Hex(argb));
  return true;
}

bool RecordingGraphEngine::SetTransformedSpriteShader(bool texture, bool, bool, bool, bool,
                                                      uint32_t color) {
  // The line starts with SetSpriteMode, not the method's name, and leaves out the four flags
  // between the texture switch and the colour.
  Note("SetSpriteMode " + std::to_string(int(texture)) + " " + Hex(color));
  return true;
}

bool RecordingGraphEngine::SetBlendKind(int32_t kind) {
  Note("SetBlendKind " + std::to_string(kind));
  // A kind outside 0 to 6 is still noted before the call reports failure.
  return kind >= 0 && kind <= 6;
}

bool RecordingGraphEngine::SetAlphaTest(bool enable, int32_t ref) {
  Note("SetAlphaTest " + std::to_string(int(enable)) + " " + std::to_string(ref));
  return true;
}

bool RecordingGraphEngine::SetDepthTest(bool enable) {
  Note("SetDepthTest " + std::to_string(int(enable)));
  return true;
}

bool RecordingGraphEngine::SetDepthWrite(bool enable) {
  Note("SetDepthWrite " + std::to_string(int(enable)));
  return true;
}

bool RecordingGraphEngine::SetColorWrite(bool enable) {
  Note("SetColorWrite " + std::to_string(int(enable)));
  return true;
}

bool RecordingGraphEngine::SetCullMode(int32_t mode) {
  Note("SetCullMode " + std::to_string(mode));
  return mode >= 0 && mode <= 2;
}

bool RecordingGraphEngine::SetShader3D(const IRenderParam* render, const IDrawParam* draw,
                                       const IShaderParam* shader) {
  // `shader` is read without a check and must not be null, while `draw` and `render` may be.
  RecordedShader3D record;
  record.kind = shader->GetPassType();
  record.level = shader->GetShaderModel();
  record.shadowMode = shader->GetShadowMode();
  record.texture = shader->GetTexture();
  record.lighting = shader->GetLighting();
  record.skinned = shader->GetVertexOperation();
  record.edge = shader->GetEdge();
  if (draw != nullptr) {
    // A null texture, or one that is not a RecordingTexture, fails the cast and leaves the
    // record's id at its initial value.
    if (auto* texture = dynamic_cast<RecordingTexture*>(draw->GetTexture()))
      record.drawTextureId = texture->Id();
  }
  if (render != nullptr && render->GetShadowParam() != nullptr)
    record.lightMatrix = render->GetShadowParam()->GetLightMatrix();
  // Stored even when refuseShader3D makes the call fail, so each call adds one record and one
  // line.
  shaders.push_back(record);
  Note("SetShader3D kind " + std::to_string(record.kind));
  return !refuseShader3D;
}

bool RecordingGraphEngine::SetBlurFilter(bool g, bool w, int32_t taps, bool horizontal,
                                         int32_t width, int32_t height) {
  Note("SetBlurFilter g" + std::to_string(int(g)) + " w" + std::to_string(int(w)) + " taps " +
       std::to_string(taps) + " h" + std::to_string(int(horizontal)) + " " + std::to_string(width) +
       "x" + std::to_string(height));
  return true;
}

bool RecordingGraphEngine::SetDepthOfFieldFilter(float f1, float f2, float f3, float f4,
                                                 float width, float height) {
  // Only the latest values are kept, and the text line carries none of them, so a test must read
  // lastDOF before the next call replaces it.
  lastDOF = {f1, f2, f3, f4, width, height};
  Note("SetDepthOfFieldFilter");
  return true;
}

bool RecordingGraphEngine::SetSSAOFilter(int32_t w1, int32_t h1, float fov, float s4, float s5,
                                         float s6, float s7, float s8, float s9, float s10,
                                         float s11, int32_t w2, int32_t h2) {
  // The integer sizes become floats to share one list: w1 and h1 come first, fov is at index 2,
  // and w2 and h2 are at 11 and 12.
  lastSSAO = {float(w1), float(h1), fov, s4, s5, s6, s7, s8, s9, s10, s11, float(w2), float(h2)};
  Note("SetSSAOFilter");
  return true;
}

}  // namespace rendertest
