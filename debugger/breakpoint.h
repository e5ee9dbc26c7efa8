// One breakpoint of the script debugger: a source position resolved to a code address, an enabled
// flag and an optional condition (none, stop when true, stop when its value changed), with the
// line the breakpoint list shows for it.
//
// Each breakpoint owns its parsed condition: a moved breakpoint takes the tree along, a copied
// one parses the condition text again and so gets a tree of its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "debugger/condition.h"

namespace xvanalysis {

// The debugger's list of source file names, in the debug-information file's order.
class ISourceNameList {
 public:
  // Empty for an index outside the list.
  virtual std::string GetSourceName(int32_t fileIndex) const = 0;

 protected:
  ~ISourceNameList() = default;
};

// A source name list held as a plain vector.
class CSourceNameTable : public ISourceNameList {
 public:
  CSourceNameTable() = default;
  explicit CSourceNameTable(std::vector<std::string> names) : names_(std::move(names)) {}
  std::string GetSourceName(int32_t fileIndex) const override;
  void SetNames(std::vector<std::string> names) { names_ = std::move(names); }

 private:
  std::vector<std::string> names_;
};

class CBreakPoint {
 public:
  enum ConditionKind : int32_t { kNoCondition = 0, kStopWhenTrue = 1, kStopWhenChanged = 2 };

  // Enabled, no condition. `names` gives the file name of the display text; it may be null (an
  // empty name) and must outlive the breakpoint.
  CBreakPoint(const ISourceNameList* names, int32_t fileIndex, int32_t line, uint32_t codeAddress);
  virtual ~CBreakPoint() = default;
  CBreakPoint(const CBreakPoint& other);
  CBreakPoint& operator=(const CBreakPoint& other);
  CBreakPoint(CBreakPoint&&) noexcept = default;
  CBreakPoint& operator=(CBreakPoint&&) noexcept = default;

  // Rebuilds the display text: a mark, then " %s(%d)" with the file name and the line plus 1.
  void UpdateState();
  // Stores and parses a new condition text.
  void SetCondition(const std::string& text);
  // Re-evaluates the condition to refresh the error mark; true when the display text changed.
  bool UpdateConditionValue(IVariableResolver* vm);
  // Whether a stop at this breakpoint should really happen (the condition is tested).
  bool TestCondition(IVariableResolver* vm);
  // The whole decision at a stop candidate: a breakpoint with a condition kind and a non-empty
  // text refreshes its mark (`displayChanged` tells the list to repaint) and tests its condition;
  // any other breakpoint stops.
  bool DecideStop(IVariableResolver* vm, bool* displayChanged);

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  void SetConditionKind(int32_t kind) { conditionKind_ = kind; }

  int32_t GetFileIndex() const { return fileIndex_; }
  int32_t GetLine() const { return line_; }
  uint32_t GetCodeAddress() const { return codeAddress_; }
  bool IsEnabled() const { return enabled_; }
  int32_t GetConditionKind() const { return conditionKind_; }
  const std::string& GetConditionText() const { return conditionText_; }
  const std::string& GetLastValue() const { return lastValue_; }
  const CTokenAnalyser& GetCondition() const { return condition_; }
  bool HasConditionError() const { return conditionError_; }
  const std::string& GetDisplayText() const { return displayText_; }

 private:
  int32_t fileIndex_;
  int32_t line_;
  uint32_t codeAddress_;
  bool enabled_ = true;
  int32_t conditionKind_ = kNoCondition;
  std::string conditionText_;
  std::string lastValue_;
  CTokenAnalyser condition_;
  bool conditionError_ = false;
  std::string displayText_;
  const ISourceNameList* names_;
};

// The breakpoint the VM stops at for `codeAddress`: the first enabled one at that address, when
// its decision says stop; null otherwise. `displayChanged` is set when a mark changed.
CBreakPoint* FindStopBreakPoint(std::vector<CBreakPoint>& breakPoints, uint32_t codeAddress,
                                IVariableResolver* vm, bool* displayChanged);

}  // namespace xvanalysis
