// The small drawables of a 3D scene: CBillboard, a textured quad with frame animation whose
// pictures come from the game-texture manager; CLineListView, coloured debug lines; and
// CDebugNormal, the vertex normals of a skinned model as short red-to-green lines, drawn by the
// motion object that owns it. All write the 88-byte mesh vertex (shadow_map.h's MeshVertex) and
// draw through the scene's 3D renderer.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine3d/core/engine3d_seams.h"
#include "engine3d/motion_render/renderer/shadow_map.h"
#include "foundation/math_kit.h"
#include "foundation/ref.h"

class IMatrixList;
class ITexture;
class IVertexBuffer;

namespace teskengine {

class CGameTexture;
class CGameTextureManager;

// The picture name of billboard frame `index`: the name, a backslash, the name's last component
// and ".png" for frame 0 or "[index].png" after it ("fx\smoke" frame 2: "fx\smoke\smoke[2].png").
// The name is folded by the resource names' rules first ('/' as '\', ".." folded); false when it
// would leave the game's folders or is empty.
bool BillboardFrameName(const std::string& name, int32_t index, std::string& out);

class CBillboard final : public IBillboard {
 public:
  // The texture manager is borrowed; without one no picture loads.
  explicit CBillboard(CGameTextureManager* textures);
  ~CBillboard() override;
  CBillboard(const CBillboard&) = delete;
  CBillboard& operator=(const CBillboard&) = delete;

  // Drops the pictures, then loads frames 0 to frameCount - 1 (BillboardFrameName); a frame
  // count below 1 loads nothing. False without a texture manager, for a name the rules refuse or
  // at the first picture that does not load. The name and count are kept for IsSameSource.
  bool LoadTextures(const std::string& name, int32_t frameCount) override;
  bool IsSameSource(const std::string& name, int32_t frameCount) override;
  // CreateTextures, then CreateVertexBuffer; built when both succeed.
  bool Build(IGraphEngine* graph);
  // One graph-engine texture per loaded picture (the old ones go). A texture that cannot be made
  // is reported with the picture's size.
  bool CreateTextures(IGraphEngine* graph) override;
  // A dynamic buffer of 4 vertices, made when missing or holding fewer.
  bool CreateVertexBuffer(IGraphEngine* graph) override;
  void Clear() override;

  void SetVertexPositions(const math::Vector3 corners[4]) override;
  void SetTextureCoords(const float uv[4][2]) override;
  void SetCentre(const math::Vector3& centre) override { centre_ = centre; }
  void SetAlpha(float alpha) override { alpha_ = alpha; }
  void SetGrayscale(float amount) { grayscale_ = amount; }

  // Stores the frame, the centre's depth z / w under viewProjection (z alone when w is 0 or 1)
  // and rewrites the quad: corner i at centre + x_i X + y_i Y, normal Y x X, texture coordinate
  // i, the corner's z after it. True without doing anything when not built; true without writing
  // when there is no buffer; false when the lock or unlock fails.
  bool Update(int32_t frame, const math::Matrix& viewProjection, const math::Vector3& axisX,
              const math::Vector3& axisY) override;

  // Pass 4 only: the current frame's texture on the quad, depth test and writes on, blended and
  // alpha-tested when the texture carries alpha.
  bool Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) override;
  bool IsAlpha() override { return true; }
  float GetDepth() override { return depth_; }
  // No batching keys: billboards are transparent.
  uint32_t Query(int32_t) override { return 0; }
  // The graph-engine texture of the current frame; null when the frame is outside the loaded
  // ones or its picture or texture is missing.
  ITexture* GetCurrentTexture() const;

  bool built() const { return built_; }
  int32_t frame() const { return frame_; }
  int32_t frameCount() const { return frameCount_; }
  size_t pictureCount() const { return pictures_.size(); }
  CGameTexture* picture(size_t i) const;
  IVertexBuffer* vertexBuffer() const { return vertices_; }

 private:
  void ReleaseTextures();

  bool built_ = false;
  math::Vector3 centre_{0.0f, 0.0f, 0.0f};
  math::Vector3 corners_[4] = {};
  float uv_[4][2] = {{0.0f, 0.0f}, {1.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 1.0f}};
  IVertexBuffer* vertices_ = nullptr;
  std::vector<common::Ref<CGameTexture>> pictures_;
  std::vector<ITexture*> textures_;  // owned, one per picture (null where none was made)
  std::string name_;
  int32_t frameCount_ = 0;
  int32_t frame_ = -1;
  float alpha_ = 1.0f;
  float grayscale_ = 0.0f;
  float depth_ = 0.0f;
  CGameTextureManager* textureManager_;
};

// (a x b) / 255 per channel of two ARGB colours, in integers.
uint32_t ModulateARGB(uint32_t a, uint32_t b);

class CLineListView final : public ILineListView {
 public:
  CLineListView() = default;
  ~CLineListView() override;
  CLineListView(const CLineListView&) = delete;
  CLineListView& operator=(const CLineListView&) = delete;

  // Two vertices a line, each point's colour modulated by `colour` (r, g, b, a in 0..1, packed
  // with ColorToARGB); the buffer is made again when the number of lines changes. An empty list
  // leaves nothing to draw and keeps the depth switches as they were.
  bool DrawLines(const std::vector<CLine>& lines, const float colour[4], bool depthTest,
                 bool depthWrite, IGraphEngine* graph) override;

  // Pass 0 when depth test or writes are on, pass 6 when both are off; nothing elsewhere.
  bool Draw(int32_t pass, CRenderer* renderer, IGraphEngine* graph) override;
  bool IsAlpha() override { return false; }
  float GetDepth() override;
  uint32_t Query(int32_t) override { return 0; }

  int32_t lineCount() const { return lineCount_; }
  bool depthTest() const { return depthTest_; }
  bool depthWrite() const { return depthWrite_; }
  IVertexBuffer* vertexBuffer() const { return vertices_; }

 private:
  IVertexBuffer* vertices_ = nullptr;
  int32_t lineCount_ = 0;
  bool depthTest_ = false;
  bool depthWrite_ = false;
};

// One vertex of a skinned model as the debug normals read it: its position and normal in model
// space and up to four bones with their weights (bones outside the matrix list are skipped).
struct DebugNormalSource {
  math::Vector3 position{0.0f, 0.0f, 0.0f};
  math::Vector3 normal{0.0f, 0.0f, 0.0f};
  int32_t boneCount = 0;
  int32_t bones[4] = {-1, -1, -1, -1};
  float weights[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The skinned position and normal of one source vertex under `bones`. One bone moves it whole;
// several blend by weight, the normal as the weighted sum of each bone's turned and normalised
// normal, normalised again (a zero vector stays zero). Without a usable bone both are unchanged.
void SkinDebugNormal(const IMatrixList& bones, const DebugNormalSource& source,
                     math::Vector3& position, math::Vector3& normal);

class CDebugNormal {
 public:
  static constexpr float kLength = 0.015f;
  static constexpr uint32_t kStartColour = 0xFFFF0000u;  // red
  static constexpr uint32_t kEndColour = 0xFF00FF00u;    // green

  CDebugNormal() = default;
  ~CDebugNormal() { Release(); }
  CDebugNormal(const CDebugNormal&) = delete;
  CDebugNormal& operator=(const CDebugNormal&) = delete;

  // Drops the buffer; a count below 1 leaves none (true), else a dynamic one of 2 x count
  // vertices.
  bool Build(int32_t count, IGraphEngine* graph);
  // Writes a line per source vertex: from the skinned position (red) along the skinned normal
  // for kLength (green). False without a buffer, for more sources than it holds or when the lock
  // or unlock fails; no sources is true and changes nothing.
  bool Update(const IMatrixList& bones, std::span<const DebugNormalSource> sources);
  // True without drawing when not built or without a created buffer.
  bool Draw(CRenderer* renderer, IGraphEngine* graph, const math::Matrix& world);
  void Release();

  bool built() const { return built_; }
  IVertexBuffer* vertexBuffer() const { return vertices_; }

 private:
  IVertexBuffer* vertices_ = nullptr;
  bool built_ = false;
};

}  // namespace teskengine
