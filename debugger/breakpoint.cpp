// Breakpoints: marks and display texts, conditions and the stop decision.
#include "debugger/breakpoint.h"

#include <cstdio>

#include "foundation/engine_text.h"

namespace xvanalysis {

// Keeps a breakpoint's mark and display text in step with its condition, and decides whether a
// stop candidate really stops. FindStopBreakPoint picks the breakpoint for an address and asks
// DecideStop, which refreshes the error flag through UpdateConditionValue before TestCondition
// reads it. SetEnabled and SetConditionKind only store their value, so UpdateState has to follow
// for the text to show the change.
std::string CSourceNameTable::GetSourceName(int32_t fileIndex) const {
  if (fileIndex < 0 || size_t(fileIndex) >= names_.size()) return {};
  return names_[size_t(fileIndex)];
}

CBreakPoint::CBreakPoint(const ISourceNameList* names, int32_t fileIndex, int32_t line,
                         uint32_t codeAddress)
    : fileIndex_(fileIndex), line_(line), codeAddress_(codeAddress), names_(names) {
  UpdateState();
}

CBreakPoint::CBreakPoint(const CBreakPoint& other)
    : fileIndex_(other.fileIndex_),
      line_(other.line_),
      codeAddress_(other.codeAddress_),
      enabled_(other.enabled_),
      conditionKind_(other.conditionKind_),
      conditionText_(other.conditionText_),
      lastValue_(other.lastValue_),
      conditionError_(other.conditionError_),
      displayText_(other.displayText_),
      names_(other.names_) {
  // A tree of its own, parsed from the same text.
  if (other.condition_.GetRoot() != nullptr) condition_.SetText(conditionText_);
}

CBreakPoint& CBreakPoint::operator=(const CBreakPoint& other) {
  if (this != &other) {
    // The copy is complete before this object changes, so an exception while copying leaves it as
    // it was.
    CBreakPoint copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void CBreakPoint::UpdateState() {
  const std::string* mark;
  // Disabled outranks the condition's state.
  if (!enabled_) {
    mark = &ENGINE_TEXT("×");
  } else if (conditionKind_ == kNoCondition || conditionText_.empty()) {
    mark = &ENGINE_TEXT("○");
  } else if (condition_.GetRoot() != nullptr && !conditionError_) {
    mark = &ENGINE_TEXT("◎");
  } else {
    mark = &ENGINE_TEXT("△");
  }
  const std::string name = names_ != nullptr ? names_->GetSourceName(fileIndex_) : std::string();
  char number[24];
  // Widened before adding 1, so the largest int32_t line can't overflow.
  std::snprintf(number, sizeof(number), "%lld", static_cast<long long>(line_) + 1);
  displayText_ = *mark + " " + name + "(" + number + ")";
}

void CBreakPoint::SetCondition(const std::string& text) {
  conditionText_ = text;
  condition_.SetText(text);  // leaves no tree when the text does not parse to its end
  if (condition_.GetRoot() != nullptr) conditionError_ = false;
  UpdateState();
}

bool CBreakPoint::UpdateConditionValue(IVariableResolver* vm) {
  if (condition_.GetRoot() == nullptr) return false;
  std::string value;
  const bool ok = condition_.EvaluateToText(value, vm);
  // Nothing to report when the outcome agrees with the flag already held.
  if (ok == !conditionError_) return false;
  conditionError_ = !ok;
  UpdateState();
  return true;
}

bool CBreakPoint::TestCondition(IVariableResolver* vm) {
  if (conditionError_) return false;
  std::string value;
  if (!condition_.EvaluateToText(value, vm)) return false;
  switch (conditionKind_) {
    case kStopWhenTrue:
      return condition_.EvaluateAsCondition(vm);
    case kStopWhenChanged:
      // Values are compared as text. lastValue_ starts empty, so a first value of "3" stops, a
      // second "3" doesn't, and "4" stops again.
      if (value == lastValue_) return false;
      lastValue_ = value;
      return true;
    default:
      return true;
  }
}

bool CBreakPoint::DecideStop(IVariableResolver* vm, bool* displayChanged) {
  if (conditionKind_ == kNoCondition || conditionText_.empty()) return true;
  if (UpdateConditionValue(vm) && displayChanged != nullptr) *displayChanged = true;
  return TestCondition(vm);
}

CBreakPoint* FindStopBreakPoint(std::vector<CBreakPoint>& breakPoints, uint32_t codeAddress,
                                IVariableResolver* vm, bool* displayChanged) {
  for (CBreakPoint& point : breakPoints) {
    if (!point.IsEnabled() || point.GetCodeAddress() != codeAddress) continue;
    // The first enabled match settles it: if its condition says no, later breakpoints at the same
    // address aren't asked.
    return point.DecideStop(vm, displayChanged) ? &point : nullptr;
  }
  return nullptr;
}

}  // namespace xvanalysis
