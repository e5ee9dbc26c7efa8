// What the heap needs of the VM that owns it: a few lookups in the script's tables, and running a
// struct's constructor or destructor as a method call that returns to native code. The heap reads
// nothing else of the program, so it can be driven by a small fake in tests; the VM answers the
// table lookups from its loaded script file (CPlbTablesHost below does exactly that).
#pragma once

#include <cstdint>
#include <vector>

#include "vm/plb_file.h"
#include "vm/script_types.h"

namespace brelvm {

class IPageHost {
 public:
  virtual int32_t GetFunctionCount() const = 0;
  // Null for a number outside the function table.
  virtual const CFunction* GetFunctionRecord(int32_t number) const = 0;
  virtual int32_t GetStructCount() const = 0;
  // Null for a number outside the struct table.
  virtual const StructRecord* GetStructRecord(int32_t number) const = 0;
  virtual const std::vector<VariableRecord>& GetGlobalVariables() const = 0;
  // The page-owner table: functions, then structs, then the global list. Null outside it.
  virtual const OwnerEntry* GetOwnerEntry(int32_t index) const = 0;

  // Runs function `function` as a method on struct page `this_page` to its end; false when the
  // call fails (the VM has reported it). The called code may use the heap freely.
  virtual bool CallMethod(int32_t function, int32_t this_page) = 0;

 protected:
  ~IPageHost() = default;
};

// The table lookups answered from a loaded script file; the VM adds CallMethod.
class CPlbTablesHost : public IPageHost {
 public:
  explicit CPlbTablesHost(const CPlbFile& plb) : plb_(plb) {}

  int32_t GetFunctionCount() const override { return plb_.GetFunctionCount(); }
  const CFunction* GetFunctionRecord(int32_t number) const override {
    return plb_.GetFunction(number);
  }
  int32_t GetStructCount() const override { return plb_.GetStructCount(); }
  const StructRecord* GetStructRecord(int32_t number) const override {
    return plb_.GetStruct(number);
  }
  const std::vector<VariableRecord>& GetGlobalVariables() const override {
    return plb_.GetGlobals();
  }
  const OwnerEntry* GetOwnerEntry(int32_t index) const override {
    return plb_.GetOwnerEntry(index);
  }

 protected:
  ~CPlbTablesHost() = default;

 private:
  const CPlbFile& plb_;
};

}  // namespace brelvm
