// The base of the control views (button, check box, scroll bar, text box, list box, combo box,
// multi-line text box): what each of them is besides its own look and input handling.
//
// A control view owns its model and a component set of inner pieces (plain part components, or
// components whose view is another control). It listens to the set, so that the pieces' events
// climb through the view to its component, and to the model, whose changes rebuild the look at
// once or, while the view is held, once at the resume. It holds its count through RefCounted.
//
// A control fills in its pieces in its constructor and then calls Attach(); it writes its own
// Update, OnUpdate (the rebuild, which asks hold_.Admit() first), GetWidth and GetHeight, and
// overrides the rest only where it differs from the common behaviour below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "foundation/ref.h"
#include "parts/core/component_set.h"
#include "parts/core/events.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_view.h"

namespace partsengine {

// A model whose record carries no version of its own.
template <class Model>
concept ModelLoadsWithoutVersion = requires(Model& m, fileimage::CFileImageAnalyser& reader) {
  m.Load(reader);
};
// A model whose definition tree is read without the parts version.
template <class Model>
concept ModelTreeWithoutVersion = requires(Model& m, IEXTreeReader* node) {
  m.LoadFromTree(node);
};

// The walks over a control's pieces (the components of its set, in their order), shared by every
// control view. `count` limits a walk to the first pieces.
bool AnyControlPieceHasFocus(const CComponentSet& set, size_t count);
void UnfocusControlPieces(const CComponentSet& set, size_t count);
void CollectControlPieceControllers(const CComponentSet& set,
                                    std::vector<CPartsController*>& controllers);
// Draws the pieces that are shown and not fully transparent.
void PrepareControlPieceDraw(const CComponentSet& set);
// True when the mouse is over a piece, that is some piece's result is not `none`.
bool IsCursorOnControlPieces(const CComponentSet& set);
// The set's first piece; null for an empty set.
CGUIComponent* FirstControlPiece(const CComponentSet& set);

template <class Model, GUIViewKind Kind, class... Faces>
class CGUIControlView : public common::RefCounted<CGUIView>,
                        public CEventObserverBase,
                        public IUpdateEvent,
                        public IGUIViewLoader,
                        public Faces... {
 public:
  CGUIControlView(const CGUIControlView&) = delete;
  CGUIControlView& operator=(const CGUIControlView&) = delete;

  int32_t GetComponentType(int32_t) override { return GetViewKind(); }
  int32_t GetViewKind() override { return Kind; }
  void ClearChanged() override {}
  void SuspendUpdate() override { hold_.Suspend(); }
  void ResumeUpdate() override { hold_.Resume(this); }
  // A control has no states of its own: 2 while the mouse is over it, else 1.
  void SetState(int32_t) override {}
  int32_t GetState() override { return IsCursorOn() ? 2 : 1; }
  void OnFocusGained() override {}
  void OnFocusLost() override {}

  // True when a focus piece has the focus.
  bool HasFocus() override { return AnyControlPieceHasFocus(*set_, FocusPieceCount()); }
  // True selects the focus target and unselects every other piece; false takes the focus from
  // every focus piece.
  void SetFocus(bool focus) override {
    if (focus) {
      set_->SetSelected(FocusTarget());
      return;
    }
    UnfocusControlPieces(*set_, FocusPieceCount());
  }
  bool IsCursorOn() override { return IsCursorOnControlPieces(*set_); }
  void CollectPartsControllers(std::vector<CPartsController*>& controllers) override {
    CollectControlPieceControllers(*set_, controllers);
  }
  void PrepareDraw() override { PrepareControlPieceDraw(*set_); }
  bool HitTest(int32_t x, int32_t y, int32_t state) override {
    return set_->DispatchToViews(x, y, state);
  }

  // The model's record and dump; a model whose writer answers nothing always succeeds.
  bool Save(fileimage::CFileImageMaker& writer) override {
    if constexpr (std::is_same_v<decltype(model_.Save(writer)), bool>) {
      return model_.Save(writer);
    } else {
      model_.Save(writer);
      return true;
    }
  }
  bool DumpText(const std::string& indent, std::string& out, const NumberToNameFunction&) override {
    if constexpr (std::is_same_v<decltype(model_.DumpText(indent, out)), bool>) {
      return model_.DumpText(indent, out);
    } else {
      model_.DumpText(indent, out);
      return true;
    }
  }

  // The model's loaders with the view detached. Whatever the result, the view listens again and
  // rebuilds from what was read (FinishLoad), so that the control keeps following its model.
  bool Load(int32_t version,
            fileimage::CFileImageAnalyser& reader) requires(!ModelLoadsWithoutVersion<Model>) {
    model_.SetListener(nullptr);
    return FinishLoad(model_.Load(version, reader));
  }
  bool Load(fileimage::CFileImageAnalyser& reader) requires ModelLoadsWithoutVersion<Model> {
    model_.SetListener(nullptr);
    return FinishLoad(model_.Load(reader));
  }
  bool LoadFromTree(int32_t partsVersion,
                    IEXTreeReader* node) requires(!ModelTreeWithoutVersion<Model>) {
    model_.SetListener(nullptr);
    return FinishLoad(model_.LoadFromTree(partsVersion, node));
  }
  bool LoadFromTree(IEXTreeReader* node) requires ModelTreeWithoutVersion<Model> {
    model_.SetListener(nullptr);
    return FinishLoad(model_.LoadFromTree(node));
  }
  bool LoadRecord(int32_t version, fileimage::CFileImageAnalyser& reader, bool) override {
    if constexpr (ModelLoadsWithoutVersion<Model>) {
      return Load(reader);
    } else {
      return Load(version, reader);
    }
  }
  bool LoadTree(int32_t partsVersion, IEXTreeReader* node,
                const std::function<int32_t(const std::string&)>&) override {
    if constexpr (ModelTreeWithoutVersion<Model>) {
      return LoadFromTree(node);
    } else {
      return LoadFromTree(partsVersion, node);
    }
  }

  Model& model() { return model_; }
  // Rebuilds run so far (for callers that coalesce changes).
  int32_t rebuildCount() const { return rebuildCount_; }

 protected:
  CGUIControlView(CLLPartsFactory* factory, CGUIComponentList* list, CGUIComponent* component)
      : set_(std::make_unique<CComponentSet>(0u, list, component)),
        component_(component),
        factory_(factory) {}
  ~CGUIControlView() override {
    model_.SetListener(nullptr);
    set_->RemoveObserver(this);
    set_.reset();
  }

  // The end of a control's constructor, once its pieces exist: listens to the set and the model,
  // builds the look and lets the component observe the view.
  void Attach() {
    set_->AddObserver(this);
    model_.SetListener(this);
    OnUpdate();
    if (component_ != nullptr) AddObserver(component_);
  }

  // The end of a load: listens to the model again and rebuilds. Answers `loaded`.
  virtual bool FinishLoad(bool loaded) {
    model_.SetListener(this);
    OnUpdate();
    return loaded;
  }

  // The piece a SetFocus(true) selects: the first by default.
  virtual CGUIComponent* FocusTarget() { return FirstControlPiece(*set_); }
  // How many of the first pieces take part in HasFocus and SetFocus(false): all by default.
  virtual size_t FocusPieceCount() const { return std::numeric_limits<size_t>::max(); }

  std::unique_ptr<CComponentSet> set_;
  Model model_;
  CGUIComponent* component_;
  CLLPartsFactory* factory_;
  CGUIUpdateHold hold_;
  int32_t rebuildCount_ = 0;
};

}  // namespace partsengine
