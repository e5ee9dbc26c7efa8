// Helpers of the condition tests: a condition's outcome as one text, and a resolver over a fixed
// table of named values.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "debugger/condition.h"

namespace xvanalysis::conditiontest {

// "<parse error>" when the text does not parse, "<no tree>" for a blank one, "<invalid>" when the
// result is invalid, else the result's text.
inline std::string ConditionText(std::string_view text, IVariableResolver* vm = nullptr) {
  CTokenAnalyser analyser;
  if (!analyser.SetText(text)) return "<parse error>";
  if (analyser.GetRoot() == nullptr) return "<no tree>";
  std::string out;
  return analyser.EvaluateToText(out, vm) ? out : "<invalid>";
}

inline CTokenResult Typed(int32_t code, int32_t i = 0, float f = 0.0f, std::string s = {}) {
  CTokenResult r;
  r.typeCode = code;
  r.intValue = i;
  r.floatValue = f;
  r.stringValue = std::move(s);
  r.valid = true;
  return r;
}

inline CTokenResult Named(std::string name, CTokenResult value) {
  value.name = std::move(name);
  return value;
}

inline CTokenResult Aggregate(int32_t code, std::vector<CTokenResult> children) {
  CTokenResult r = Typed(code);
  r.children = std::move(children);
  return r;
}

// Names resolve to the values of the table; others stay invalid.
class NamedValues : public IVariableResolver {
 public:
  NamedValues() = default;
  explicit NamedValues(std::map<std::string, CTokenResult> values) : values_(std::move(values)) {}
  void Set(const std::string& name, CTokenResult value) { values_[name] = std::move(value); }
  void Resolve(const std::string& name, CTokenResult& out) override {
    ++calls;
    const auto it = values_.find(name);
    if (it == values_.end()) return;
    out = it->second;
    out.name = name;
  }
  int calls = 0;

 private:
  std::map<std::string, CTokenResult> values_;
};

}  // namespace xvanalysis::conditiontest
