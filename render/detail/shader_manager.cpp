// The 3D shader manager: shader lookup, the debug compile path and the per-draw constants.
#include "render/detail/shader_manager.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <vector>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/usernotice.h"
#include "render/detail/builtin_3d_shaders.h"
#include "render/graph_engine_gl.h"
#include "render/mesh_constants.h"
#include "render/pass_constants.h"
#include "render/render_param.h"
#include "render/shader_number.h"
#include "render/slk_writer.h"

namespace graphengined3d11 {
namespace {

// Input layouts: filter quads (POSITION as four floats, COLOR 0, TEXCOORD 0) and meshes
// (POSITION as three floats, NORMAL, TANGENT, COLOR 0 and 1, TEXCOORD 0 to 2, BLENDINDICES 0,
// BLENDWEIGHT).
const std::vector<uint32_t>& FilterInputKinds() {
  // Built on first use and then shared by reference, so asking for a layout at each shader
  // creation allocates nothing.
  static const std::vector<uint32_t> kinds = {kElementPosition4, kElementColor0, kElementTexCoord0};
  return kinds;
}
const std::vector<uint32_t>& MeshInputKinds() {
  static const std::vector<uint32_t> kinds = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  return kinds;
}
const std::vector<uint32_t>& InputKindsOf(uint32_t vertexNumber) {
  // The low two bits of a shader number give its kind. Only kind 1 draws filter quads; shadow map
  // shaders, kind 2, take the full mesh layout just as kind 3 does.
  return (vertexNumber & 3u) == 1u ? FilterInputKinds() : MeshInputKinds();
}

// The debug folder's source files of a number: the sub-folder and the main file; false when the
// kind has none.
bool ShaderSourceFiles(uint32_t number, bool vertexStage, std::string& folder, std::string& main) {
  // For example, 0x4002 has kind 2 and bit 0x4000 set, so its vertex stage is read from the blend
  // variant, while its pixel stage is the same file as for 0x0002.
  switch (number & 3u) {
    case 1:
      folder = "Filter";
      main = vertexStage ? "vs.fx" : graphengine::GetFilterName(number);
      // An empty filter name means that the number has no source file, and it is refused here
      // before a path is built from it.
      return !main.empty();
    case 2:
      folder = "ShadowMap";
      main = !vertexStage               ? "ps_shadowmap.fx"
             : (number & 0x4000u) != 0u ? "vs_shadowmap_blend.fx"
                                        : "vs_shadowmap.fx";
      return true;
    case 3:
      folder = "Renderer";
      main = vertexStage ? "shader_vs.fx" : "shader_ps.fx";
      return true;
    default:
      return false;
  }
}
constexpr char kOutputFile[] = "shader_vs_output.fx";

// A whole source file; a file that cannot be read (or is larger than a shader entry may be)
// shows the read notice.
bool LoadShaderSourceFile(const std::string& path, std::string& out) {
  std::vector<uint8_t> bytes;
  // The order matters: the size is checked before the load, so an oversized file is never read
  // into memory.
  const bool readable =
      filesystem::IsExistFile(path) &&
      filesystem::GetFileSize(path) <= graphengine::CShaderArchive::kMaxEntrySize &&
      filesystem::LoadFile(path, bytes);
  if (!readable) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("シェーダファイル【 %s 】\nの読み込みに失敗しました"), path));
    return false;
  }
  out.assign(bytes.begin(), bytes.end());
  return true;
}

void ShowArchiveFailure(bool vertexStage, uint32_t number) {
  usernotice::ShowError(
      FormatToString(vertexStage ? ENGINE_TEXT("頂点シェーダ【 0x%08x 】の作成に失敗しました")
                                 : ENGINE_TEXT("ピクセルシェーダ【 0x%08x 】の作成に失敗しました"),
                     number));
}

// The cached shader of `number` with one more reference. A number that failed once answers null
// quietly until the manager is cleared; otherwise `make` builds the shader and the cache keeps it.
template <class Shader, class Make>
Shader* GetCachedShader(std::map<uint32_t, common::Ref<Shader>>& cache, std::set<uint32_t>& failed,
                        uint32_t number, Make&& make) {
  if (const auto it = cache.find(number); it != cache.end()) {
    // Copying the Ref adds a reference and Detach passes it on without releasing it. The caller
    // therefore owns one and must adopt it, as SelectVertexShader and SelectPixelShader do.
    return common::Ref<Shader>(it->second).Detach();
  }
  if (failed.count(number) != 0) return nullptr;
  auto shader = common::Ref<Shader>::Adopt(make());
  if (shader == nullptr) {
    // Remembering the failure keeps a broken shader from being built again, with its error notice,
    // at every draw that asks for it.
    failed.insert(number);
    return nullptr;
  }
  // The shader moves into the cache, which keeps the first reference; the copy taken from the
  // cached entry is the caller's.
  return common::Ref<Shader>(cache.emplace(number, std::move(shader)).first->second).Detach();
}

}  // namespace

namespace {

// Each manager's stamps start at a base of their own.
uint64_t NextStampBase() {
  static std::atomic<uint64_t> managers{0};
  // The first manager starts at 1 << 32 and the second at 2 << 32, so a stamp kept from one
  // manager does not match the count of another unless 2^32 set-ups have gone by.
  return (managers.fetch_add(1, std::memory_order_relaxed) + 1) << 32;
}

bool SameBits(float a, float b) {
  // Compares bytes rather than values: a NaN equals itself, and 0.0 differs from -0.0. Two floats
  // count as the same only if they would upload the same bytes.
  return std::memcmp(&a, &b, sizeof(float)) == 0;
}

}  // namespace

CShaderManager::CShaderManager(CGraphEngine* engine, void* module, bool debugMode)
    : engine_(engine), module_(module), setups_(NextStampBase()) {
  // The driver is our compiler: no compiler module is looked for or loaded.
  compilerAvailable_ = debugMode && filesystem::IsExistFolder(GetShaderFolder());
}

CShaderManager::~CShaderManager() {
  Clear();
}

std::string CShaderManager::GetShaderFolder() {
  filesystem::CFilePath path;
  path.SetDebugDataFirstFolder();
  path.AddSeparator();
  path.Append("Shader");
  return path.GetPath();
}

bool CShaderManager::Init() {
  // Starting from Clear makes Init callable again, for instance after the constant buffers have
  // been released.
  Clear();
  for (size_t i = 0; i < constantBuffers_.size(); ++i) {
    if (!constantBuffers_[i].Create(kConstantBufferSizes[i], engine_)) return false;
  }
  filesystem::CFilePath path;
  path.SetBaseFolder();
  path.AddSeparator();
  path.Append("Data\\Shader.slk");
  // A missing archive is no error, since the built-in shaders then serve every number. An archive
  // that exists but cannot be opened does make Init fail.
  if (!filesystem::IsExistFile(path.GetPath())) return true;
  return archive_.OpenFile(path.GetPath());
}

void CShaderManager::ReleaseCurrent() {
  currentPixel_.reset();
  currentVertex_.reset();
}

// Brings the manager back to its state before Init. The constant buffers are gone as well, so Init
// has to run before the next set-up. Numbers that failed earlier are forgotten and get another
// try.
void CShaderManager::Clear() {
  // Ends the validity of stamps taken earlier, so SetMeshWorld cannot build on shaders and buffers
  // that are about to go.
  NextSetup();
  ReleaseCurrent();
  key_.Reset();
  keyPacked_ = key_.GetPackedKey();
  for (CConstantBuffer& buffer : constantBuffers_) buffer.Release();
  pixelCache_.clear();
  vertexCache_.clear();
  failedVertexNumbers_.clear();
  failedPixelNumbers_.clear();
  archive_.Close();
  foreignArchiveLogged_ = false;
}

// Forgets only the selection. The caches and constant buffers stay, so the next set-up finds its
// pair again without compiling.
void CShaderManager::ResetShaderState() {
  NextSetup();
  ReleaseCurrent();
  key_.Reset();
  keyPacked_ = key_.GetPackedKey();
}

// --- getting shaders ---

CVertexShader* CShaderManager::GetVertexShader(const IShaderParam& param) {
  const uint32_t number = graphengine::SelectVertexNumber(param);
  // The lambda runs only when the number is neither cached nor marked as failed.
  return GetCachedShader(vertexCache_, failedVertexNumbers_, number, [&] {
    return compilerAvailable_ ? CompileVertexShader(number)
                              : MakeVertexShader(number, param.IsBicubicPass());
  });
}

CPixelShader* CShaderManager::GetPixelShader(const IShaderParam& param, bool alphaTest) {
  // The alpha test is part of the pixel number, so the same options with and without it are two
  // cache entries. The vertex number does not depend on it.
  const uint32_t number = graphengine::SelectPixelNumber(param, alphaTest);
  return GetCachedShader(pixelCache_, failedPixelNumbers_, number, [&] {
    return compilerAvailable_ ? CompilePixelShader(number)
                              : MakePixelShader(number, param.IsBicubicPass());
  });
}

// Has three outcomes. True means the entry is to be used, even when it is empty. False with
// unreadable set means the entry exists but could not be read, which callers report as an error.
// False without it means the built-in shader should step in.
bool CShaderManager::ReadArchiveEntry(uint32_t number, std::vector<uint8_t>& out,
                                      bool& unreadable) {
  unreadable = false;
  if (archive_.GetTable().count(number) == 0) return false;
  if (!archive_.Read(number, out)) {
    unreadable = true;
    return false;
  }
  // An empty entry passes as found; the callers turn it into a null shader without falling back to
  // the built-in text.
  if (out.empty() || !graphengine::GetShaderEntryStage(out.data(), out.size()).empty()) {
    return true;
  }
  // Compiled Direct3D code (or anything else that is not our GLSL text) cannot run here: the
  // number is served by our own shaders, as if the entry were absent.
  if (!foreignArchiveLogged_) {
    // Logged once until Clear, because an archive full of such entries would otherwise repeat the
    // line for each number.
    foreignArchiveLogged_ = true;
    DebugOutputLine(
        "renderer: Data\\Shader.slk holds shaders that are not GLSL text; the built-in shaders "
        "are used in their place");
  }
  return false;
}

// An entry in the archive takes precedence over the built-in shader of the same number. The
// bicubic pass skips the archive altogether and fails without a notice.
CVertexShader* CShaderManager::MakeVertexShader(uint32_t number, bool bicubic) {
  std::string builtin;
  if (!bicubic) {
    std::vector<uint8_t> entry;
    bool unreadable = false;
    if (ReadArchiveEntry(number, entry, unreadable)) {
      if (entry.empty()) return nullptr;
      return CreateVertexShader(number, entry.data(), entry.size());
    }
    // An unreadable entry is reported rather than replaced: the test short-circuits, so the
    // built-in text is not even looked up.
    if (unreadable || !GetBuiltin3DShaderText(number, true, builtin)) {
      ShowArchiveFailure(true, number);
      return nullptr;
    }
  } else if (!GetBuiltin3DShaderText(number, true, builtin)) {
    return nullptr;
  }
  // The text belongs to the local string, so the pointer is good only for the length of this call.
  return CreateVertexShader(number, reinterpret_cast<const uint8_t*>(builtin.data()),
                            builtin.size());
}

CPixelShader* CShaderManager::MakePixelShader(uint32_t number, bool bicubic) {
  // Filled only when the archive has no usable entry, or at once for the bicubic pass.
  std::string builtin;
  if (!bicubic) {
    std::vector<uint8_t> entry;
    bool unreadable = false;
    if (ReadArchiveEntry(number, entry, unreadable)) {
      if (entry.empty()) return nullptr;
      CPixelShader* shader = CreatePixelShader(entry.data(), entry.size());
      if (shader == nullptr)
        usernotice::ShowError(ENGINE_TEXT("ピクセルシェーダの作成に失敗しました"));
      return shader;
    }
    if (unreadable || !GetBuiltin3DShaderText(number, false, builtin)) {
      ShowArchiveFailure(false, number);
      return nullptr;
    }
  } else if (!GetBuiltin3DShaderText(number, false, builtin)) {
    return nullptr;
  }
  return CreatePixelShader(reinterpret_cast<const uint8_t*>(builtin.data()), builtin.size());
}

CVertexShader* CShaderManager::CreateVertexShader(uint32_t number, const uint8_t* text,
                                                  size_t size) {
  // The Ref owns the new object until Detach, so an object whose Create fails is released on the
  // way out.
  auto shader = common::AdoptRef(engine_->CreateVertexShaderObject());
  if (shader == nullptr || !shader->Create(text, size, InputKindsOf(number))) return nullptr;
  return shader.Detach();
}

CPixelShader* CShaderManager::CreatePixelShader(const uint8_t* text, size_t size) {
  auto shader = common::AdoptRef(engine_->CreatePixelShaderObject());
  if (shader == nullptr || !shader->Create(text, size)) return nullptr;
  return shader.Detach();
}

// --- the debug compile path ---

bool CShaderManager::ReadDebugShaderText(uint32_t number, bool vertex, std::string& main_path,
                                         std::string& text) {
  std::string folder, main;
  if (!ShaderSourceFiles(number, vertex, folder, main)) return false;
  const std::string root = GetShaderFolder() + "\\" + folder + "\\";
  main_path = root + main;
  std::string body, output;
  // Both files are required. The main file is tried first, and when it fails the second is not
  // read, so only one notice appears.
  if (!LoadShaderSourceFile(main_path, body) || !LoadShaderSourceFile(root + kOutputFile, output)) {
    return false;
  }
  // The shared output file goes ahead of the main source, so that its declarations are known by
  // the time the main source uses them.
  text = Make3DShaderText(number, vertex, output + body);
  return true;
}

CVertexShader* CShaderManager::CompileVertexShader(uint32_t number) {
  std::string main_path, text;
  if (!ReadDebugShaderText(number, true, main_path, text)) return nullptr;
  auto shader = common::AdoptRef(engine_->CreateVertexShaderObject());
  if (shader == nullptr) return nullptr;
  if (shader->Create(reinterpret_cast<const uint8_t*>(text.data()), text.size(),
                     InputKindsOf(number))) {
    return shader.Detach();
  }
  shader.reset();
  // With an empty log there is nothing to show, and the failure stays silent. Either way the
  // number is marked as failed by GetCachedShader.
  if (!GetLastShaderCompileLog().empty()) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("頂点シェーダファイル【 %s 】\nのコンパイルに失敗しました\n%s"),
                       main_path, GetLastShaderCompileLog()));
  }
  return nullptr;
}

CPixelShader* CShaderManager::CompilePixelShader(uint32_t number) {
  std::string main_path, text;
  if (!ReadDebugShaderText(number, false, main_path, text)) return nullptr;
  auto shader = common::AdoptRef(engine_->CreatePixelShaderObject());
  if (shader == nullptr) return nullptr;
  if (shader->Create(reinterpret_cast<const uint8_t*>(text.data()), text.size())) {
    return shader.Detach();
  }
  shader.reset();
  if (!GetLastShaderCompileLog().empty()) {
    // Unlike the vertex notice, this one appends the complete assembled text after the log.
    usernotice::ShowError(FormatToString(
        ENGINE_TEXT("ピクセルシェーダファイル【 %s 】\nのコンパイルに失敗しました\n%s\n%s"),
        main_path, GetLastShaderCompileLog(), text));
  }
  return nullptr;
}

// --- selection ---

bool CShaderManager::SelectVertexShader(const IShaderParam& param) {
  // Refuses to replace a current shader: ReleaseCurrent has to come first, as it does in
  // SelectPair.
  if (currentVertex_ != nullptr) return false;
  currentVertex_ = common::AdoptRef(GetVertexShader(param));
  return currentVertex_ != nullptr && currentVertex_->Apply();
}

bool CShaderManager::SelectPixelShader(const IShaderParam& param, bool alphaTest) {
  if (currentPixel_ != nullptr) return false;
  currentPixel_ = common::AdoptRef(GetPixelShader(param, alphaTest));
  return currentPixel_ != nullptr && currentPixel_->Apply();
}

// The key is reset before the new pair is tried, so after a failure it does not go on describing
// the released pair. Callers store the new key only once this has returned true.
bool CShaderManager::SelectPair(const IShaderParam& param, bool alphaTest) {
  ReleaseCurrent();
  key_.Reset();
  keyPacked_ = key_.GetPackedKey();
  return SelectVertexShader(param) && SelectPixelShader(param, alphaTest);
}

// Does the full set-up for one draw: it selects or re-applies the shader pair, computes the
// constants of both stages, uploads and binds them. An unskinned mesh set-up also leaves behind
// what SetMeshWorld needs for following draws that differ only in their matrices.
bool CShaderManager::SetMeshShader(const IRenderParam& render, const IDrawParam& draw,
                                   const IShaderParam& shader, bool alphaTest, float alphaReference,
                                   float specularPower) {
  NextSetup();
  // A reset key matches a pass without options: without a current pair it selects too.
  const bool selected = currentVertex_ != nullptr && currentPixel_ != nullptr;
  // Most draws follow one with the same key: packed, the compare is one of two numbers.
  const uint64_t wanted = shader.GetPackedKey();
  // A packed key of 0 on either side rules out the short comparison, and the options are then
  // compared through Matches. The alpha test is checked separately from the packed number.
  const bool same = wanted != 0 && keyPacked_ != 0
                        ? wanted == keyPacked_ && key_.alphaTest == alphaTest
                        : key_.Matches(shader, alphaTest);
  if (!selected || !same) {
    if (!SelectPair(shader, alphaTest)) return false;
    key_.AssignFrom(shader);
    key_.alphaTest = alphaTest;
    keyPacked_ = wanted;
  } else if (!currentVertex_->Apply() || !currentPixel_->Apply()) {
    // The renderer forgets its current shaders at frame start and on unbinding: set them again.
    return false;
  }
  if (shader.GetPassType() == graphengine::kPassShadowMap) {
    graphengine::ShadowVertexConstants vertex;
    if (!graphengine::MakeShadowVertexConstants(render, draw, shader.GetVertexOperation(),
                                                vertex)) {
      return false;
    }
    CConstantBuffer& vertex_buffer = constantBuffers_[kShadowVertexConstants];
    CConstantBuffer& pixel_buffer = constantBuffers_[kShadowPixelConstants];
    // The shadow pixel stage gets only the alpha reference; the other three floats fill up the
    // four-component constant.
    const float pixel[4] = {alphaReference, 0.0f, 0.0f, 0.0f};
    return vertex_buffer.Update(vertex.data()) && pixel_buffer.Update(pixel) &&
           vertex_buffer.BindVS() && pixel_buffer.BindPS();
  }
  // Works on the member rather than a local array, because SetMeshWorld later rewrites only the
  // matrices in it and uploads the rest as it was left here.
  graphengine::MeshVertexConstants& vertex = meshVertex_;
  const bool skinning = shader.GetVertexOperation();
  if (skinning) {
    // Set before the constants are made, so that bone slots left half written by a failure are
    // still cleared by the next draw without skinning.
    meshBonesWritten_ = true;
    if (!graphengine::MakeMeshVertexConstants(render, draw, shader, vertex)) return false;
  } else {
    // The slots are cleared only on the first unskinned draw after a skinned one; a run of
    // unskinned draws skips the fill.
    if (meshBonesWritten_) {
      std::fill(vertex.begin() + graphengine::kMeshBoneSlotsAt, vertex.end(), 0.0f);
      meshBonesWritten_ = false;
    }
    if (!graphengine::MakeMeshVertexHead(render, draw, shader, vertex)) return false;
  }
  graphengine::MeshPixelConstants pixel;
  graphengine::MakeMeshPixelConstants(render, draw, alphaReference, specularPower, pixel);
  CConstantBuffer& vertex_buffer = constantBuffers_[kMeshVertexConstants];
  CConstantBuffer& pixel_buffer = constantBuffers_[kMeshPixelConstants];
  // Without skinning the bone slots stay zero: only the part before them can change.
  const uint32_t used =
      skinning ? UINT32_MAX : uint32_t(graphengine::kMeshBoneSlotsAt * sizeof(float));
  if (!vertex_buffer.Update(vertex.data(), used) || !pixel_buffer.Update(pixel.data()) ||
      !vertex_buffer.BindVS() || !pixel_buffer.BindPS()) {
    return false;
  }
  // Reached only when everything has been uploaded and bound. Skinned draws are excluded because
  // their bone slots would have to be rewritten too. The two floats are kept because the pixel
  // constants just uploaded were made from them.
  meshReusable_ = !skinning;
  meshAlphaReference_ = alphaReference;
  meshSpecularPower_ = specularPower;
  return true;
}

// The short path for a draw that repeats the last mesh set-up with other matrices. Apart from the
// alpha test, skinning and the shadow pass, the shader options are not compared with the current
// key, so the caller must pass the same ones as in the set-up the stamp belongs to.
bool CShaderManager::SetMeshWorld(const IRenderParam& render, const IDrawParam& draw,
                                  const IShaderParam& shader, bool alphaTest, float alphaReference,
                                  float specularPower, uint64_t stamp) {
  // SetMeshShader, SetFilterKey, ResetShaderState and Clear each begin by moving to a new set-up,
  // so an older stamp no longer matches once one of them has run. A refusal here has changed
  // nothing yet.
  if (stamp != setups_ || !meshReusable_ || currentVertex_ == nullptr ||
      currentPixel_ == nullptr || key_.alphaTest != alphaTest ||
      !SameBits(alphaReference, meshAlphaReference_) ||
      !SameBits(specularPower, meshSpecularPower_) || shader.GetVertexOperation() ||
      shader.GetPassType() == graphengine::kPassShadowMap) {
    return false;
  }
  // The renderer forgets its current shaders at frame start and on unbinding: set them again.
  if (!currentVertex_->Apply() || !currentPixel_->Apply()) return false;
  // The bone slots are zero (the last set-up had no skinning) and the pixel constants are the
  // last set-up's: only the matrices change.
  if (!graphengine::MakeMeshVertexMatrices(render, draw, shader, meshVertex_)) {
    // The matrices may be partly overwritten by now. Moving to a new set-up makes the stamp stale,
    // so this state is not built on again.
    NextSetup();
    return false;
  }
  CConstantBuffer& vertex_buffer = constantBuffers_[kMeshVertexConstants];
  CConstantBuffer& pixel_buffer = constantBuffers_[kMeshPixelConstants];
  // The slot position counts floats and the upload counts bytes. The zeroed bone slots behind it
  // are left out.
  const uint32_t used = uint32_t(graphengine::kMeshBoneSlotsAt * sizeof(float));
  if (!vertex_buffer.Update(meshVertex_.data(), used) || !vertex_buffer.BindVS() ||
      !pixel_buffer.BindPS()) {
    // After a failed upload or bind it is unknown what the GPU holds, so the stamp is given up
    // here as well.
    NextSetup();
    return false;
  }
  return true;
}

bool CShaderManager::SetFilterKey(const graphengine::CShaderParam& key) {
  // A filter replaces the mesh shaders, so stamps from earlier mesh draws must not be honoured
  // after it.
  NextSetup();
  const bool selected = currentVertex_ != nullptr && currentPixel_ != nullptr;
  // The current key may come from a mesh draw or from another filter; any difference selects a new
  // pair. Filters always run without the alpha test.
  if (!selected || key.IsDifferent(key_)) {
    if (!SelectPair(key, false)) return false;
    key_.Assign(key);
    keyPacked_ = key_.GetPackedKey();
    return true;
  }
  // With the same key only the shaders are applied again. The constants are uploaded separately by
  // UploadFilter, so repeating a filter with new values costs no selection.
  return currentVertex_->Apply() && currentPixel_->Apply();
}

// The last step of each filter, to be called after SetFilterKey. The vertex stage gets constants
// made from the target size, and the pixel stage takes the caller's array as it is. The first
// failure stops the chain, so nothing is bound unless both uploads worked.
bool CShaderManager::UploadFilter(float width, float height, const float* pixelConstants) {
  const graphengine::FilterVertexConstants vertex =
      graphengine::MakeFilterVertexConstants(width, height);
  CConstantBuffer& vertex_buffer = constantBuffers_[kFilterVertexConstants];
  CConstantBuffer& pixel_buffer = constantBuffers_[kFilterPixelConstants];
  return vertex_buffer.Update(vertex.data()) && pixel_buffer.Update(pixelConstants) &&
         vertex_buffer.BindVS() && pixel_buffer.BindPS();
}

bool CShaderManager::SetBlurFilter(bool g, bool w, int32_t taps, bool horizontal, int32_t width,
                                   int32_t height) {
  graphengine::CShaderParam key;
  key.shaderModel = 20;
  key.passType = graphengine::kPassBlur;
  key.blurG = g;
  key.blurW = w;
  // The tap count is part of the key, so each count selects its own shader, whereas the direction
  // goes only into the constants: the horizontal and the vertical pass share one pair.
  key.blurTaps = uint32_t(taps);
  if (!SetFilterKey(key)) return false;
  graphengine::FilterPixelConstants pixel;
  // Can refuse its arguments after the shaders have been selected; the pair then stays current,
  // but no constants are uploaded.
  if (!graphengine::MakeBlurConstants(g, w, taps, horizontal, width, height, pixel)) return false;
  return UploadFilter(float(width), float(height), pixel.data());
}

bool CShaderManager::SetDepthOfFieldFilter(float f1, float f2, float f3, float f4, float width,
                                           float height) {
  graphengine::CShaderParam key;
  key.shaderModel = 20;
  key.passType = graphengine::kPassDepthOfField;
  if (!SetFilterKey(key)) return false;
  graphengine::FilterPixelConstants pixel;
  // Only the width enters the pixel constants; the height is used for the vertex stage alone.
  graphengine::MakeDepthOfFieldConstants(f1, f2, f3, f4, width, pixel);
  return UploadFilter(width, height, pixel.data());
}

bool CShaderManager::SetSSAOFilter(int32_t w1, int32_t h1, float fov, const std::array<float, 8>& s,
                                   int32_t w2, int32_t h2) {
  graphengine::CShaderParam key;
  key.shaderModel = 20;
  key.passType = graphengine::kPassSSAO;
  if (!SetFilterKey(key)) return false;
  graphengine::FilterPixelConstants pixel;
  // The first size, with the field of view and the eight values, goes into the pixel constants;
  // the second size is the one the vertex constants are made from.
  graphengine::MakeSsaoConstants(w1, h1, fov, s, pixel);
  return UploadFilter(float(w2), float(h2), pixel.data());
}

bool CShaderManager::SetBicubicFilter(int32_t backBufferWidth, int32_t backBufferHeight,
                                      int32_t sourceWidth, int32_t sourceHeight) {
  graphengine::CShaderParam key;
  key.shaderModel = 30;
  key.passType = graphengine::kPassBicubic;
  if (!SetFilterKey(key)) return false;
  graphengine::FilterPixelConstants pixel;
  // The pixel stage works from the size of the source picture, while the vertex stage gets the
  // back buffer's size, since the two differ when the picture is scaled.
  graphengine::MakeBicubicConstants(float(sourceWidth), float(sourceHeight), pixel);
  return UploadFilter(float(backBufferWidth), float(backBufferHeight), pixel.data());
}

}  // namespace graphengined3d11
