// The 3D layer sprite and the draw plug-in manager that attaches a 3D engine instance to the
// sprite's place in the drawing order.
#include "parts/core/layer3d_sprite.h"

#include <atomic>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/surface.h"
#include "parts/core/draw_plugin_manager.h"
#include "parts/core/gui_seam.h"
#include "parts/core/layer3d_engine.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

std::atomic<I3DLayerEngine*> g_layerEngine{nullptr};

// The 3D layer sprite of a component's state 1, when the component is a 3D layer part.
C3DLayerSprite* LayerOfComponent(IPartsComponent& component, bool& isLayer) {
  isLayer = false;
  IGUIView* view = component.GetView();
  if (view == nullptr || view->GetStateSpriteType(1) != int32_t(kSprite3DLayer)) return nullptr;
  CSprite* sprite = view->GetStateSprite(1);
  if (sprite == nullptr || sprite->GetType() != kSprite3DLayer) return nullptr;
  isLayer = true;
  return static_cast<C3DLayerSprite*>(sprite);
}

// The sprite-engine sprite of a 3D layer part, null for another part or a layer without one.
pirrow::CSprite* LayerEngineSprite(IPartsComponent& component, bool& isLayer) {
  C3DLayerSprite* layer = LayerOfComponent(component, isLayer);
  return layer != nullptr ? layer->GetEngineSprite() : nullptr;
}

}  // namespace

void Register3DLayerEngine(I3DLayerEngine* engine) {
  g_layerEngine.store(engine);
}

I3DLayerEngine* Get3DLayerEngine() {
  return g_layerEngine.load();
}

// ---- the sprite

C3DLayerSprite::~C3DLayerSprite() {
  Destroy();
}

void C3DLayerSprite::QueuePrepare() {
  holder_.QueuePrepare();
}

void C3DLayerSprite::Draw(const CPartsProjection& projection) {
  if (holder_.GetSprite() != nullptr) holder_.Draw(projection);
}

void C3DLayerSprite::SetSpriteFlag(uint8_t flag) {
  if (pirrow::CSprite* sprite = holder_.GetSprite()) sprite->SetMipmaps(flag);
}

bool C3DLayerSprite::HasSurface() {
  return holder_.GetSprite() != nullptr;
}

// The sprite engine's sprites carry their number in their z value.
int32_t C3DLayerSprite::GetSurfaceNumber() {
  const pirrow::CSprite* sprite = holder_.GetSprite();
  return sprite != nullptr ? sprite->GetZ() : -1;
}

void C3DLayerSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) {
  out.push_back(holder_.GetSprite());
}

bool C3DLayerSprite::Create() {
  Destroy();
  const auto surface = common::AdoptRef(holder_.GetCanvasMaker().CreatePixelSurface(1, 1));
  if (surface == nullptr) {
    DebugOutput(ENGINE_TEXT("【３Ｄレイヤパーツ】スプライトの作成に失敗しました。"));
    return false;
  }
  // The 1 x 1 surface only lets the sprite take part in drawing; the plug-in draws what shows.
  if (holder_.GetSprite() == nullptr) holder_.RecreateSprite();
  holder_.SetSurface(surface.get());
  I3DLayerEngine* engine = Get3DLayerEngine();
  const int32_t index = engine != nullptr ? engine->CreateEngine() : -1;
  if (index == -1) {
    DebugOutput(ENGINE_TEXT("【３Ｄレイヤパーツ】プラグインの作成に失敗しました。"));
    return false;
  }
  if (!engine->SetLayerEngine(index, partsNumber_)) {
    DebugOutput(ENGINE_TEXT("【３Ｄレイヤパーツ】プラグインのバインドに失敗しました。"));
    return false;
  }
  engineIndex_ = index;
  return true;
}

bool C3DLayerSprite::Destroy() {
  if (engineIndex_ != -1) {
    I3DLayerEngine* engine = Get3DLayerEngine();
    if (engine == nullptr || engine->GetPlugin(engineIndex_) == nullptr) {
      DebugOutput(ENGINE_TEXT("【３Ｄレイヤパーツ】プラグインのアンバインドに失敗しました\n"));
      return false;
    }
    if (IDrawD3DPluginManager* manager = engine->GetPluginManager()) {
      manager->DetachPlugin(engine->GetBoundPartsNumber(engineIndex_));
    }
    if (!engine->ReleaseEngine(engineIndex_)) {
      DebugOutput(ENGINE_TEXT("【３Ｄレイヤパーツ】プラグインの解放に失敗しました\n"));
      return false;
    }
    engineIndex_ = -1;
  }
  holder_.Release();
  return true;
}

bool C3DLayerSprite::Save(fileimage::CFileImageMaker& writer) {
  const uint8_t hasEngine = engineIndex_ != -1 ? 1 : 0;
  writer.WriteBytes(&hasEngine, 1);
  if (hasEngine == 0) return true;
  I3DLayerEngine* engine = Get3DLayerEngine();
  return engine != nullptr && engine->SaveEngine(engineIndex_, writer);
}

bool C3DLayerSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  uint8_t hasEngine = 0;
  if (!reader.ReadU8(hasEngine)) return false;
  if (hasEngine == 1) {
    if (!Create()) return false;
    // Create succeeded, so the engine is registered.
    if (!Get3DLayerEngine()->LoadEngine(engineIndex_, reader)) return false;
  } else {
    Destroy();
  }
  SetChanged();
  return true;
}

// ---- the manager

int32_t CDrawD3DPluginManager::Release() {
  --refCount_;
  return refCount_ > 0 ? refCount_ : 0;
}

bool CDrawD3DPluginManager::AttachPlugin(int32_t partsNumber, IDrawD3DPlugin* plugin) {
  if (engine_ == nullptr) return false;
  IPartsComponent* component = engine_->FindMainComponent(partsNumber);
  if (component == nullptr) return false;
  bool isLayer = false;
  pirrow::CSprite* sprite = LayerEngineSprite(*component, isLayer);
  if (!isLayer) return true;
  if (sprite == nullptr) return false;
  sprite->SetDrawable(plugin);
  return true;
}

bool CDrawD3DPluginManager::DetachPlugin(int32_t partsNumber) {
  if (engine_ == nullptr) return false;
  IPartsComponent* component = engine_->FindMainComponent(partsNumber);
  if (component == nullptr) return false;
  bool isLayer = false;
  pirrow::CSprite* sprite = LayerEngineSprite(*component, isLayer);
  if (!isLayer) return true;
  if (sprite == nullptr) return false;
  sprite->SetDrawable(nullptr);
  return true;
}

bool CDrawD3DPluginManager::RemovePlugin(IDrawD3DPlugin* plugin) {
  if (engine_ == nullptr) return false;
  // Every 3D layer part is visited: a plug-in left on a later part would go on being drawn after
  // its engine is gone.
  class Remover final : public IPartsComponentVisitor {
   public:
    explicit Remover(IDrawD3DPlugin* plugin) : plugin_(plugin) {}
    void Visit(IPartsComponent& component) override {
      bool isLayer = false;
      pirrow::CSprite* sprite = LayerEngineSprite(component, isLayer);
      if (sprite == nullptr) return;
      found = true;
      if (sprite->GetDrawable() == plugin_) sprite->SetDrawable(nullptr);
    }
    bool found = false;

   private:
    IDrawD3DPlugin* plugin_;
  } remover(plugin);
  engine_->ForEachMainComponent(remover);
  return remover.found;
}

}  // namespace partsengine
