/*
 * Runs TeskEngine functions against a started engine, from scripts or by direct dispatch. Start
 * brings up the surfaces, the image reader, a GL or recording renderer and the GUI engine, and
 * only then hands TeskEngine a supplier that answers its component queries. TeskCall packs
 * arguments into 64-bit slots and keeps the dispatch's result. What Start replaced globally is put
 * back by a hook that the parts harness runs after its own engine has ended.
 */
#include "tests/support/tesk_harness.h"

#include <algorithm>
#include <cstring>

#include "engine3d/core/app.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/motion_render/motion_render_services.h"
#include "engine3d/motion_render/scene_view.h"
#include "engine3d/particles/tesk_engine_library.h"
#include "engine3d/particles/tesk_engine_table.h"
#include "foundation/component_supplier.h"
#include "vm/hll.h"
#include "foundation/interface_registry.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "parts/api/parts_api.h"
#include "tests/support/recording_graph_engine.h"
#include "vm/tests/saved_builtin_registration.h"

namespace testsupport {

void DeclareTeskEngine(PartsScript& script) {
  script.DeclareLibrary("TeskEngine", teskapi::kTeskEngineFunctions);
}

// --- TeskModelEngine --------------------------------------------------------------------------

bool TeskModelEngine::Register(IGlimberModel* model) {
  // Registering a model again moves it to the end instead of listing it twice, so BuildFrame
  // restores it once per frame.
  models.erase(std::remove(models.begin(), models.end(), model), models.end());
  models.push_back(model);
  return true;
}

bool TeskModelEngine::Unregister(IGlimberModel* model) {
  const auto at = std::find(models.begin(), models.end(), model);
  if (at == models.end()) return false;
  models.erase(at);
  return true;
}

bool TeskModelEngine::BuildFrame() {
  // RestoreDevice must not register or unregister models, since that would change the vector under
  // this loop.
  for (IGlimberModel* model : models) {
    if (!model->RestoreDevice()) return false;
  }
  return true;
}

// --- TeskCall ---------------------------------------------------------------------------------

TeskCall& TeskCall::Int(int32_t value) {
  // Going through uint32_t zero-extends the value: -1 is stored as 0x00000000FFFFFFFF, not as 64
  // set bits.
  slots_.push_back(uint64_t(uint32_t(value)));
  return *this;
}

TeskCall& TeskCall::Float(float value) {
  uint32_t bits = 0;
  // The float's bit pattern, not its numeric value, fills the low half of the slot: 1.0f becomes
  // 0x3F800000.
  std::memcpy(&bits, &value, sizeof bits);
  slots_.push_back(bits);
  return *this;
}

TeskCall& TeskCall::Bool(bool value) {
  slots_.push_back(value ? 1u : 0u);
  return *this;
}

TeskCall& TeskCall::Text(IString* text) {
  // Only the address is stored, so the string must outlive Run; the same holds for the int and
  // float cells.
  slots_.push_back(uint64_t(reinterpret_cast<uintptr_t>(text)));
  return *this;
}

TeskCall& TeskCall::IntCell(int32_t* cell) {
  slots_.push_back(uint64_t(reinterpret_cast<uintptr_t>(cell)));
  return *this;
}

TeskCall& TeskCall::FloatCell(float* cell) {
  slots_.push_back(uint64_t(reinterpret_cast<uintptr_t>(cell)));
  return *this;
}

bool TeskCall::Run(int32_t function, uint64_t resultBefore) {
  result = resultBefore;
  // A few spare slots: a function that reads past what the test laid down reads zeros.
  std::vector<uint64_t> slots = slots_;
  // Padding a copy keeps slots_ as laid down, so the same arguments can be run again.
  slots.resize(slots.size() + 8, 0);
  return TeskEngine_Dispatch(function, slots.data(), &result);
}

bool TeskCall::Fill(const hll::Signature& signature, const std::vector<int32_t>& leading,
                    const Filler& filler) {
  for (int i = 0; i < signature.count; ++i) {
    const int32_t type = signature.parameters[i];
    // A leading value is laid down as an int whatever type the signature declares at that
    // position.
    if (size_t(i) < leading.size())
      Int(leading[size_t(i)]);
    else if (type == hll::type::kInt)
      Int(filler.intValue);
    else if (type == hll::type::kFloat)
      Float(filler.floatValue);
    else if (type == hll::type::kBool)
      Bool(filler.boolValue);
    else if (type == hll::type::kString)
      Text(filler.text);
    else if (type == hll::type::kRefInt && filler.intCells != nullptr)
      IntCell(&filler.intCells[i]);
    else if (type == hll::type::kRefFloat && filler.floatCells != nullptr)
      FloatCell(&filler.floatCells[i]);
    else if ((type == hll::type::kArrayFloat || type == hll::type::kArrayInt) &&
             filler.arraysAsNull)
      Text(nullptr);
    else
      return false;
  }
  return true;
}

float TeskCall::ResultFloat() const {
  // Only the low 32 bits count, mirroring how Float lays a value down.
  const uint32_t bits = uint32_t(result);
  float value = 0.0f;
  std::memcpy(&value, &bits, sizeof value);
  return value;
}

// --- TeskHarness ------------------------------------------------------------------------------

class TeskHarness::Supplier final : public common::RefCounted<IComponentSupplier> {
 public:
  explicit Supplier(TeskModelEngine* models) : models_(models) {}
  IMainSystem* GetMainSystem() override { return mainsystem::GetMainSystem(); }
  void* QueryComponent(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IImageReader)) return imagereader::GetImageReader();
    if (IsEqualInterfaceID(*id, IID_IGraph)) return graph::GetGraph();
    if (IsEqualInterfaceID(*id, IID_IGlimberModelEngine)) {
      // The caller gets a void pointer, so it must be converted to the interface type first for a
      // cast back to be valid.
      return static_cast<IGlimberModelEngine*>(models_);
    }
    return partsapi::QueryDrawD3DPluginManager(id);
  }

 private:
  // Borrowed from the harness, which declares the model engine before the supplier and so destroys
  // it later.
  TeskModelEngine* models_;
};

struct TeskHarness::SavedLibrary {
  brelvm::testing::SavedBuiltinRegistration tesk{"TeskEngine"};
  // What the GL start replaces: the default scene view and the resource loaders.
  bool drawing = false;
  teskengine::SceneViewMaker maker;
  teskengine::ResourceLoaderSet loaders;
};

TeskHarness::TeskHarness() : saved_(std::make_unique<SavedLibrary>()) {
  teskapi::RegisterTeskEngineLibrary();
  // The 3D engine ends between the GUI engine and the world's components.
  parts_.afterEngine = [this] {
    // Each part is undone under its own flag, so after a Start that failed halfway only what was
    // set up is torn down.
    if (started_) {
      TeskEngine_Release();
      teskapi::EndTeskEngineLibrary();
    }
    if (ownReader_) imagereader::DestroyImageReader();
    ownReader_ = false;
    if (saved_->drawing) {
      teskengine::EndMotionRender();
      teskengine::SetDefaultSceneViewMaker(saved_->maker);
      teskengine::RegisterResourceLoaders(saved_->loaders);
      saved_->drawing = false;
    }
  };
}

// Defaulted here because the unique_ptr members need the complete Supplier, SavedLibrary and
// RecordingGraphEngine types to delete them.
TeskHarness::~TeskHarness() = default;

bool TeskHarness::Start(bool gl) {
  if (!world().StartSurfaces()) return false;
  if (imagereader::GetImageReader() == nullptr) {
    if (!imagereader::CreateImageReader()) return false;
    ownReader_ = true;
  } else {
    imagereader::GetImageReader()->Release();  // the getter's reference
  }
  if (gl) {
    if (!world().StartSprites()) return false;
    // As the game starts the 3D engine: models load and engines draw through the scene view.
    saved_->drawing = true;
    saved_->maker = teskengine::GetDefaultSceneViewMaker();
    saved_->loaders = teskengine::GetResourceLoaders();
    // Starting from a copy of the saved set changes the polygon loader alone and leaves the other
    // loaders as they were.
    teskengine::ResourceLoaderSet loaders = saved_->loaders;
    loaders.poly = teskengine::GetPolyDataLoader();
    teskengine::RegisterResourceLoaders(loaders);
    teskengine::StartMotionRender();
    teskengine::InstallSceneView();
  } else {
    recording_ = std::make_unique<rendertest::RecordingGraphEngine>();
    world().host().renderer = recording_.get();
  }
  if (!parts_.StartEngine()) return false;
  supplier_ = std::make_unique<Supplier>(&models_);
  teskapi::StartTeskEngineLibrary();
  TeskEngine_Init(supplier_.get());
  // Set only after TeskEngine_Init, so the teardown hook releases nothing that was not
  // initialized.
  started_ = true;
  return true;
}

teskengine::CApp& TeskHarness::app() {
  return *teskengine::GetApp();
}

ISurface* TeskHarness::Frame() {
  // The models come before the capture; if one of them fails, no picture is taken.
  if (!models_.BuildFrame()) return nullptr;
  return world().CaptureFrame();
}

}  // namespace testsupport
