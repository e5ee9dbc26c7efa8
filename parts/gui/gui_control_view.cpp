// The walks over a control view's pieces that every control view shares.
#include "parts/gui/gui_control_view.h"

#include <algorithm>

namespace partsengine {

namespace {

// The pieces are the components the set made, and the set makes only GUI components.
CGUIComponent* PieceAt(const CComponentSet& set, size_t index) {
  return static_cast<CGUIComponent*>(set.GetComponents()[index].get());
}

// The default FocusPieceCount is the largest size_t, so the count has to be cut to the set's size:
// with three pieces, a count of 1 walks one and the default walks all three.
size_t WalkLength(const CComponentSet& set, size_t count) {
  return std::min(count, set.GetComponents().size());
}

}  // namespace

bool AnyControlPieceHasFocus(const CComponentSet& set, size_t count) {
  for (size_t i = 0; i < WalkLength(set, count); ++i) {
    CGUIView* view = PieceAt(set, i)->view();
    if (view != nullptr && view->HasFocus()) return true;
  }
  // Reached too when the walk is empty, by a count of 0 or a set without pieces.
  return false;
}

// Goes on past the first focused piece, so no piece within the count keeps the focus.
void UnfocusControlPieces(const CComponentSet& set, size_t count) {
  for (size_t i = 0; i < WalkLength(set, count); ++i) {
    if (CGUIView* view = PieceAt(set, i)->view()) view->SetFocus(false);
  }
}

void CollectControlPieceControllers(const CComponentSet& set,
                                    std::vector<CPartsController*>& controllers) {
  for (size_t i = 0; i < set.GetComponents().size(); ++i) {
    if (CGUIView* view = PieceAt(set, i)->view()) view->CollectPartsControllers(controllers);
  }
}

void PrepareControlPieceDraw(const CComponentSet& set) {
  for (size_t i = 0; i < set.GetComponents().size(); ++i) {
    CGUIComponent* piece = PieceAt(set, i);
    if (piece->model().show == 0 || piece->model().alpha == 0) continue;
    if (CGUIView* view = piece->view()) view->PrepareDraw();
  }
}

bool IsCursorOnControlPieces(const CComponentSet& set) {
  const std::vector<int32_t>& results = set.GetResults();
  // Results of -1, 2, -1 answer true; an empty result list answers false.
  return std::any_of(results.begin(), results.end(), [](int32_t result) { return result != -1; });
}

// The default FocusTarget hands this on, so for an empty set SetSelected receives null.
CGUIComponent* FirstControlPiece(const CComponentSet& set) {
  return set.GetComponents().empty() ? nullptr : PieceAt(set, 0);
}

}  // namespace partsengine
