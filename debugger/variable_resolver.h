// Finding a script variable by name in the stopped VM: the locals of each frame from the innermost
// outward, each frame's `this` members right after its locals, then the globals. So a local or a
// member of a calling frame hides a global of the same name, and an inner frame hides an outer one.
// Constants are reached only through the debug-information file, never by a name.
#pragma once

#include <cstdint>
#include <string>

#include "debugger/condition.h"
#include "debugger/debug_file_records.h"
#include "debugger/debug_vm.h"
#include "debugger/value_loader.h"

namespace xvanalysis {

// The local page of the innermost frame that runs `function`, -1 when none.
int32_t FindFramePage(const CDebugVM& vm, int32_t function);

// One scope searched for `value.name`; true when a variable of that name was read (scope kind,
// type and value set). A match that cannot be read leaves its type code set and the scan goes on.
bool FindLocal(CTokenResult& value, int32_t localPage, const CDebugVM& vm);
bool FindMember(CTokenResult& value, int32_t localPage, const CDebugVM& vm);
bool FindGlobal(CTokenResult& value, const CDebugVM& vm);

// Variable `index` of the innermost frame running `function`, or member `index` of that frame's
// `this` when `member` is set; by `value.typeCode`.
bool LoadFrameVariable(CTokenResult& value, int32_t function, int32_t index, const CDebugVM& vm,
                       bool member);

// The value of a variable occurrence the debug-information file describes (a source window's
// balloon): name, scope kind, type code, detail and type name from the occurrence, then the value
// by its kind: a global by index, a local or a member of the innermost frame running its function,
// or the constant the occurrence carries. A null occurrence gives the empty value.
bool EvaluateVarSource(IDebugFileVarSource* source, const CDebugVM* vm, CTokenResult& out);
// By `value.typeCode`: 10 an int value, 11 a float, 12 a string, 47 a bool (as the condition
// values 2, 3, 4 and 48); any other type is not valid.
bool LoadConstant(CTokenResult& value, IDebugFileVarSource* source);

// The whole search into `out`: reset, named, then the scopes in order. Without a view holding
// both the page and the file interfaces the result keeps only the name.
bool ResolveVariable(const std::string& name, const CDebugVM* vm, CTokenResult& out);

// The condition evaluator's resolver over the debugger's VM view (which must outlive it).
class CVMVariableResolver : public IVariableResolver {
 public:
  explicit CVMVariableResolver(const CDebugVM* vm) : vm_(vm) {}
  void Resolve(const std::string& name, CTokenResult& out) override {
    ResolveVariable(name, vm_, out);
  }

 private:
  const CDebugVM* vm_;
};

}  // namespace xvanalysis
