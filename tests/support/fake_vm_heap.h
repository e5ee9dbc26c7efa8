// The tests' name for the described heap (debugger/variables/heap/heap_description.h), the
// stand-in for the VM's debug views that the variable viewer's tests and the debug probe share.
#pragma once

#include "debugger/variables/heap/heap_description.h"

namespace testsupport {

using FakeVMHeap = xvvariable::CHeapDescription;

}  // namespace testsupport
