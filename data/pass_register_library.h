// The PassRegister script library: the script's access to the pass registers.
#pragma once

#include <cstdint>

// Slot 0 is always the register number; the register is made on first use. Functions 0 to 7
// return true and write 1 or 0 into the result slot; any other number returns false and touches
// nothing.
//   0 SetFileName(register, name)   (0 when the name would leave the save folder)
//   1 AddNumber(register, int)      2 AddString(register, text)
//   3 RemoveNumber(register, int)   4 RemoveString(register, text)
//   5 Clear(register)
//   6 ExistsNumber(register, int)   7 ExistsString(register, text)
bool PassRegister_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace passregister {

// Installs PassRegister_Dispatch as the built-in library "PassRegister".
bool RegisterPassRegisterLibrary();

}  // namespace passregister
