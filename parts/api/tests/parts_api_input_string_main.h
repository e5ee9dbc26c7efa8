// A main system answering the input-string service (and no game window) in front of another, so
// a library test can see and type into the text input that the controls open.
#pragma once

#include "foundation/host_interfaces.h"
#include "foundation/interface.h"
#include "foundation/interface_registry.h"
#include "foundation/window_interfaces.h"
#include "host/input_string.h"

namespace partsapitest {

class InputStringMain final : public IMainSystem {
 public:
  explicit InputStringMain(IMainSystem* next) : next_(next) {}
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IInputString)) return static_cast<IInputString*>(&input);
    if (IsEqualInterfaceID(*id, IID_IWindow)) return nullptr;
    return next_->QueryInterface(id);
  }
  tarn::CInputString input;

 private:
  IMainSystem* next_;
};

}  // namespace partsapitest
