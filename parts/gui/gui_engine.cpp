// The GUI engine: start-up and teardown, the scenes it holds, the motions of every scene, and the
// array helpers of the script library.
#include "parts/gui/gui_engine.h"

#include <cstring>
#include <new>
#include <utility>

#include "foundation/codec.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/usernotice.h"
#include "parts/core/sprite.h"
#include "parts/core/text_decoration.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_parts_view.h"
#include "render/sprites/sprite_engine.h"
#include "vm/vm_interfaces.h"

namespace partsengine {

namespace {

// Holds one process-wide engine and routes outside calls to its two scenes: lookups of typed views
// go through the main scene's controller stack, while the sub scene is only searched by number.
// CreatePartsEngine sets the pointer below, Initialize then brings up the flat and activity
// engines, and Finalize, reached through the finalizer, empties the scenes without destroying the
// engine. Lists of numbers and byte images leave as script integer arrays; an image is compressed
// behind a length element, and that length is checked against limits before the way back allocates
// anything.
CGUIEngine* g_guiEngine = nullptr;

}  // namespace

int32_t CGUIEngineFinalizer::Release() {
  CGUIEngine* engine = engine_;
  // Cleared before Finalize runs, so a Release that arrives during or after it finds null and does
  // nothing.
  engine_ = nullptr;
  if (engine != nullptr) engine->Finalize();
  return 0;
}

// Members are built in the order the header declares them, not in the order of this list: the
// sound manager and flat engine come before the factory that takes their addresses, and the
// factory before the two scenes. Moving those declarations would hand out pointers to objects not
// yet built.
CGUIEngine::CGUIEngine()
    : finalizer_(this),
      partsFactory_(&soundManager_, &flatEngine_),
      mainScene_(std::make_unique<CGUIScene>(&partsFactory_, &activityEngine_)),
      subScene_(std::make_unique<CGUIScene>(&partsFactory_, &activityEngine_)),
      pluginManager_(this) {}

CGUIEngine::~CGUIEngine() {
  // The manager may still be held by the 3D engine: it answers false from now on.
  pluginManager_.SetEngine(nullptr);
  // Goes first, while the other members still stand; the main scene follows during member
  // destruction, before the factory it was given.
  subScene_.reset();
}

CGUIEngine* CGUIEngine::Get() {
  return g_guiEngine;
}

bool CreatePartsEngine() {
  DestroyPartsEngine();
  g_guiEngine = new (std::nothrow) CGUIEngine();
  return g_guiEngine != nullptr;
}

void DestroyPartsEngine() {
  CGUIEngine* engine = g_guiEngine;
  // Cleared before the delete, so Get answers null to code that runs inside the destructor.
  g_guiEngine = nullptr;
  delete engine;
}

bool CGUIEngine::Initialize() {
  FadeOutPartsSounds();
  if (!flatEngine_.Initialize()) {
    usernotice::ShowError(ENGINE_TEXT("フラットエンジンの初期化に失敗しました"));
    return false;
  }
  if (!activityEngine_.Initialize()) {
    usernotice::ShowError(ENGINE_TEXT("アクティビティエンジンの初期化に失敗しました"));
    return false;
  }
  auto* callback = mainsystem::QueryMain<ISetCallback>(IID_ISetCallback);
  if (callback == nullptr) return false;
  // Comes last, so the host gets the finalizer only once both engines are up. It is the address of
  // a member whose AddRef does not count: nothing but the engine's own lifetime keeps it valid.
  callback->SetCallback(&finalizer_);
  return true;
}

void CGUIEngine::Finalize() {
  // The main scene object stays and is emptied in place, whereas the sub scene is a new object
  // afterwards, so a reference taken from GetSubScene does not survive this call.
  mainScene_->Clear();
  RecreateSubScene();
  if (pirrow::CClassicStageEngine* sprites = pirrow::GetSpriteEngine()) {
    sprites->ReleaseSpriteResources();
  }
}

void CGUIEngine::RecreateSubScene() {
  subScene_.reset();
  subScene_ = std::make_unique<CGUIScene>(&partsFactory_, &activityEngine_);
}

bool CGUIEngine::RemoveAllParts(IVMArray* array) {
  std::vector<int32_t> values;
  // The parts are gone before the copy is tried, so false reports only that the values could not
  // be delivered.
  mainScene_->components().RemoveScriptParts(values);
  return CopyIntsToArray(values, array);
}

bool CGUIEngine::PopControllerByID(IVMArray* array, int32_t id) {
  CGUIControllerStack& stack = mainScene_->controllers();
  std::vector<int32_t> values;
  stack.PopController(values, stack.FindControllerIndex(id));
  return CopyIntsToArray(values, array);
}

void CGUIEngine::BeginMotionAll() {
  mainScene_->BeginMotion();
}

void CGUIEngine::EndMotionAll() {
  mainScene_->EndMotion();
}

int32_t CGUIEngine::GetMessageValue1(int32_t index) {
  const CGUIMessageVariable* v = mainScene_->messages().FrontVariable(index);
  return v != nullptr ? v->kind : 0;
}

int32_t CGUIEngine::GetMessageValue2(int32_t index) {
  const CGUIMessageVariable* v = mainScene_->messages().FrontVariable(index);
  return v != nullptr ? v->intValue : 0;
}

float CGUIEngine::GetMessageValue3(int32_t index) {
  const CGUIMessageVariable* v = mainScene_->messages().FrontVariable(index);
  return v != nullptr ? v->floatValue : 0.0f;
}

bool CGUIEngine::GetMessageFlag(int32_t index) {
  const CGUIMessageVariable* v = mainScene_->messages().FrontVariable(index);
  return v != nullptr && v->boolValue;
}

void CGUIEngine::SetMotionStep(int32_t step, bool fastForward) {
  for (CGUIScene* scene : {subScene_.get(), mainScene_.get()}) {
    scene->motion().step = step;
    scene->motion().fastForward = fastForward;
  }
}

CGUIButtonView* CGUIEngine::GetButtonView(int32_t number) {
  return mainScene_->controllers().GetButtonView(number);
}
CGUICheckBoxView* CGUIEngine::GetCheckBoxView(int32_t number) {
  return mainScene_->controllers().GetCheckBoxView(number);
}
CGUILayoutBoxView* CGUIEngine::GetLayoutBoxView(int32_t number) {
  return mainScene_->controllers().GetLayoutBoxView(number);
}
CGUIRadioButtonBoxView* CGUIEngine::GetRadioButtonBoxView(int32_t number) {
  return mainScene_->controllers().GetRadioButtonBoxView(number);
}
CGUIPartsView* CGUIEngine::GetPartsView(int32_t number) {
  return mainScene_->controllers().GetPartsView(number);
}

CGUIComponent* CGUIEngine::GetSubSceneComponent(int32_t number) {
  return subScene_->FindComponent(number);
}

void CGUIEngine::SetSubSceneTextColor(int32_t number, int32_t r, int32_t g, int32_t b,
                                      int32_t state) {
  CGUIComponent* component = GetSubSceneComponent(number);
  CGUIView* view = component != nullptr ? component->view() : nullptr;
  // Only a part view shows sprite types; the control kinds answer their view kind.
  if (view == nullptr || view->GetComponentType(1) != int32_t(kSpriteText)) return;
  CGUIPartsView* parts = component->GetPartsView();
  CCharSpriteProperty property;
  // The whole property is read, one field changed and the rest written back, so the font's other
  // settings survive. A failed read ends the call here with nothing changed.
  if (!parts->GetTextProperty(property, state)) return;
  // Input (300, -5, 128) is stored as (255, 0, 128, 255).
  property.color = {ClampColorComponent(r), ClampColorComponent(g), ClampColorComponent(b), 255};
  parts->SetTextProperty(property, state);
}

void CGUIEngine::SetSubSceneMulColor(int32_t number, int32_t r, int32_t g, int32_t b) {
  if (CGUIComponent* component = GetSubSceneComponent(number)) {
    component->model().SetMulColor(r, g, b);
  }
}

void CGUIEngine::SetSubSceneAlpha(int32_t number, int32_t alpha) {
  if (CGUIComponent* component = GetSubSceneComponent(number)) {
    component->model().alpha = ClampColorComponent(alpha);
  }
}

void CGUIEngine::SetSubSceneShow(int32_t number, bool show) {
  if (CGUIComponent* component = GetSubSceneComponent(number)) {
    component->model().show = show ? 1 : 0;
  }
}

void CGUIEngine::PushMotionState(bool push) {
  subScene_->PushMotionState(push);
  mainScene_->PushMotionState(push);
  SetSceneDrawOffset(0, 0);
}

IPartsComponent* CGUIEngine::FindMainComponent(int32_t number) {
  return mainScene_->FindComponent(number);
}

void CGUIEngine::ForEachMainComponent(IPartsComponentVisitor& visitor) {
  const auto visit = [&visitor](CGUIComponent* component) { visitor.Visit(*component); };
  mainScene_->DrawWithPlugin(visit);
  subScene_->DrawWithPlugin(visit);
}

bool CGUIEngine::CopyIntsToArray(const std::vector<int32_t>& values, IVMArray* array) {
  // Tested before the array, so an empty list succeeds even with a null array.
  if (values.empty()) return true;
  if (array == nullptr || values.size() > static_cast<size_t>(INT32_MAX)) return false;
  const int32_t size = static_cast<int32_t>(values.size());
  if (!array->Alloc(&size, 1)) return false;
  // The count is read back because the copy below relies on it: a shorter array would be overrun.
  if (array->GetNumof() != values.size()) return false;
  int32_t* data = array->GetIntPtr(0);
  if (data == nullptr) return false;
  std::memcpy(data, values.data(), values.size() * sizeof(int32_t));
  return true;
}

bool CGUIEngine::CompressToArray(const std::vector<uint8_t>& bytes, IVMArray* array) {
  if (bytes.empty()) return true;
  if (array == nullptr || bytes.size() > sprock::CZlibCompressor::kMaxInputSize) return false;
  auto codec = common::Ref<IInterface>::Adopt(sprock::CreateCodec(IID_ICompressor));
  if (codec == nullptr) return false;
  auto* compressor = static_cast<ICompressor*>(codec.get());
  auto block = common::Ref<IMemory>::Adopt(
      compressor->Compress(bytes.data(), static_cast<uint32_t>(bytes.size())));
  if (block == nullptr) return false;
  const uint64_t packed = block->GetSize();
  // Rounds up to whole 4-byte elements and adds one for the length: 10 packed bytes give 12 padded
  // bytes and 4 elements.
  const uint64_t padded = (packed + 3) / 4 * 4;
  const uint64_t elements = padded / 4 + 1;
  if (elements > static_cast<uint64_t>(INT32_MAX)) return false;
  const int32_t count = static_cast<int32_t>(elements);
  if (!array->Alloc(&count, 1) || array->GetNumof() != elements) return false;
  int32_t* data = array->GetIntPtr(0);
  if (data == nullptr) return false;
  data[0] = static_cast<int32_t>(bytes.size());
  // Element by element so that the padding bytes of the last one are zero.
  std::memset(data + 1, 0, static_cast<size_t>(padded));
  std::memcpy(data + 1, block->GetData(), static_cast<size_t>(packed));
  return true;
}

namespace {

// The unpacked size the array's first element gives, within the caps; 0 when refused.
size_t CheckedImageSize(IVMArray* array, const int32_t*& data, uint64_t& packed) {
  // 0 can stand for refusal because an empty image is never stored. data and packed may be unset
  // or half set then, so callers test the result first.
  if (array == nullptr) return 0;
  const uint64_t elements = array->GetNumof();
  if (elements < 2) return 0;
  data = array->GetIntPtr(0);
  if (data == nullptr) return 0;
  const int64_t size = data[0];
  // Counts the padding too, since the exact stream length is not stored: 4 elements give 12 bytes
  // even for a 10-byte stream.
  packed = (elements - 1) * 4;
  if (size <= 0 || size > CGUIEngine::kMaxUncompressedSize) return 0;
  // Bounds the claim by what the stream could hold: 2 elements carry 4 packed bytes, so a size
  // above 4 times kDeflateMostInflation is refused before any memory is taken.
  if (static_cast<uint64_t>(size) > packed * uint64_t(kDeflateMostInflation)) return 0;
  if (packed > UINT32_MAX) return 0;
  return static_cast<size_t>(size);
}

bool InflateImage(uint8_t* out, size_t size, const int32_t* data, uint64_t packed) {
  auto decompressor = common::Ref<IDecompressor>::Adopt(sprock::CreateDecompressor());
  if (decompressor == nullptr) return false;
  const auto* source = reinterpret_cast<const uint8_t*>(data + 1);
  return decompressor->Decompress(out, static_cast<uint32_t>(size), source,
                                  static_cast<uint32_t>(packed));
}

}  // namespace

bool CGUIEngine::DecompressFromArray(std::vector<uint8_t>& bytes, IVMArray* array) {
  const int32_t* data = nullptr;
  uint64_t packed = 0;
  const size_t size = CheckedImageSize(array, data, packed);
  if (size == 0) return false;
  // Filled aside and moved into bytes on success, which is what leaves the caller's vector
  // unchanged on failure.
  std::vector<uint8_t> out;
  try {
    out.resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  if (!InflateImage(out.data(), size, data, packed)) return false;
  bytes = std::move(out);
  return true;
}

bool CGUIEngine::DecompressFromArray(std::unique_ptr<uint8_t[]>& bytes, size_t& size,
                                     IVMArray* array) {
  const int32_t* data = nullptr;
  uint64_t packed = 0;
  const size_t checked = CheckedImageSize(array, data, packed);
  if (checked == 0) return false;
  // nothrow gives null instead of an exception, so the test below covers the allocation as well as
  // the stream.
  std::unique_ptr<uint8_t[]> out(new (std::nothrow) uint8_t[checked]);
  if (out == nullptr || !InflateImage(out.get(), checked, data, packed)) return false;
  bytes = std::move(out);
  size = checked;
  return true;
}

}  // namespace partsengine
