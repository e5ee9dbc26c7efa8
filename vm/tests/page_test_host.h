// A stand-in for the VM under the heap tests: hand-built function, struct and global tables, and
// a CallMethod that records every constructor and destructor call (and can run a test's own code
// in their place).
#pragma once

#include <functional>
#include <utility>
#include <vector>

#include "vm/page.h"
#include "vm/page_host.h"

namespace brelvm::testing {

// Sets the type and the struct number; the other fields stay as VariableRecord's own constructor
// leaves them.
inline VariableRecord Var(int32_t type, int32_t struct_type = -1) {
  VariableRecord v;
  v.type = type;
  v.structType = struct_type;
  return v;
}

inline CFunction Function(std::vector<VariableRecord> variables) {
  CFunction f;
  f.variables = std::move(variables);
  // Counted from the record's own list, because the parameter has just been moved from.
  f.variableCount = int32_t(f.variables.size());
  return f;
}

inline StructRecord Struct(std::vector<VariableRecord> members, int32_t constructor = -1,
                           int32_t destructor = -1) {
  StructRecord s;
  s.members = std::move(members);
  s.constructor = constructor;
  s.destructor = destructor;
  return s;
}

// Tests fill the public tables directly. The record pointers handed out point into these vectors,
// so adding to a table can invalidate the ones obtained earlier.
class FakePageHost : public IPageHost {
 public:
  virtual ~FakePageHost() = default;

  int32_t GetFunctionCount() const override { return int32_t(functions.size()); }
  const CFunction* GetFunctionRecord(int32_t number) const override {
    return number >= 0 && size_t(number) < functions.size() ? &functions[size_t(number)] : nullptr;
  }
  int32_t GetStructCount() const override { return int32_t(structs.size()); }
  const StructRecord* GetStructRecord(int32_t number) const override {
    return number >= 0 && size_t(number) < structs.size() ? &structs[size_t(number)] : nullptr;
  }
  const std::vector<VariableRecord>& GetGlobalVariables() const override { return globals; }
  const OwnerEntry* GetOwnerEntry(int32_t index) const override {
    // Rebuilt on each call, so tests may change the tables at any time. In return, an entry
    // pointer is good only until the next call. With 16 functions and 2 structs, indexes 0 to 15
    // are functions, 16 and 17 structs, and 18 the globals.
    owners_.clear();
    for (const CFunction& f : functions) {
      OwnerEntry e;
      e.kind = OwnerEntry::kFunction;
      e.function = &f;
      owners_.push_back(e);
    }
    for (const StructRecord& s : structs) {
      OwnerEntry e;
      e.kind = OwnerEntry::kStruct;
      e.structRecord = &s;
      owners_.push_back(e);
    }
    OwnerEntry g;
    g.kind = OwnerEntry::kGlobals;
    g.globals = &globals;
    owners_.push_back(g);
    return index >= 0 && size_t(index) < owners_.size() ? &owners_[size_t(index)] : nullptr;
  }

  bool CallMethod(int32_t function, int32_t this_page) override {
    // Recorded before onCall runs, so a call that the test makes fail is in the list too.
    calls.emplace_back(function, this_page);
    return onCall ? onCall(function, this_page) : true;
  }

  std::vector<CFunction> functions;
  std::vector<StructRecord> structs;
  std::vector<VariableRecord> globals;
  // (function, this page) of every CallMethod, in order.
  std::vector<std::pair<int32_t, int32_t>> calls;
  // When empty, CallMethod reports success.
  std::function<bool(int32_t, int32_t)> onCall;

 private:
  // Mutable because the const GetOwnerEntry refills it.
  mutable std::vector<OwnerEntry> owners_;
};

// How many pages are in use.
inline int32_t LivePageCount(const CPageManager& pages) {
  int32_t live = 0;
  // The page count includes numbers that are free at the moment, for which GetPage gives null.
  for (int32_t i = 0; i < pages.GetPageCount(); ++i) {
    if (pages.GetPage(i) != nullptr) ++live;
  }
  return live;
}

}  // namespace brelvm::testing
