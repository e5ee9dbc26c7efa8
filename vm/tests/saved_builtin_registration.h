// Keeps a built-in library's registration (dispatch function and function table) while a test
// replaces it, and puts it back when the test ends.
#pragma once

#include <string>
#include <utility>

#include "vm/hll.h"

namespace brelvm::testing {

class SavedBuiltinRegistration {
 public:
  explicit SavedBuiltinRegistration(std::string name)
      : name_(std::move(name)),
        dispatch_(hllbinder::CHLLBinder(name_).GetBuiltinDispatch()),
        functions_(hllbinder::CHLLBinder(name_).GetBuiltinFunctions()) {}
  ~SavedBuiltinRegistration() { hllbinder::RegisterBuiltinDispatch(name_, dispatch_, functions_); }
  SavedBuiltinRegistration(const SavedBuiltinRegistration&) = delete;
  SavedBuiltinRegistration& operator=(const SavedBuiltinRegistration&) = delete;

 private:
  std::string name_;
  HLLDispatchFunction dispatch_;
  hll::FunctionRows functions_;
};

}  // namespace brelvm::testing
