// The script assembler's text form: a compact readable program text parsed into the same builder
// (program.h), so a VM test can hold its program as a few lines.
//
//   ; a comment runs from ';' to the end of the line
//   .struct Point
//   .member x int
//   .member y int
//   .constructor Point@0
//   .global counter int group 2 = 5
//   .global title string = "hello"
//   .library Math
//   .hllfunc Sin float
//   .param x float
//   .function main int
//   .local i int
//     PUSHLOCALPAGE
//     PUSH local:i
//     PUSH 3
//     ASSIGN
//     POP
//   loop:
//     PUSHLOCALPAGE
//     PUSH local:i
//     DEC
//     PUSHLOCALPAGE
//     PUSH local:i
//     REF
//     IFNZ loop
//     F_PUSH 0.5
//     CALLHLL Math Sin
//     POP
//     S_PUSH "text"
//     CALLSYS system.Output
//     S_POP
//     PUSH 0
//     RETURN
//   .function Point@0 void
//     RETURN
//
// Directives:
//   .function NAME TYPE          a function; .arg/.local/.crc, labels, instructions follow
//   .arg NAME TYPE [RANK]        argument of the current function, function or delegate type
//   .local NAME TYPE [RANK]      local variable, likewise
//   .crc N                       the function's CRC (default: CRC-32 of its code)
//   .raw OPCODE [WORD...]        any opcode and operand words, unchecked
//   .bytes B [B...]              raw code bytes (hex)
//   .switch NAME int|string|N    a switch table of the current function
//   .case VALUE LABEL            VALUE: an int, or "text" for string switches
//   .default LABEL
//   .struct NAME / .member NAME TYPE [RANK] / .constructor F / .destructor F
//   .global NAME TYPE [RANK] [group N] [= VALUE]   VALUE: int, float, "text", or a global's name
//   .library NAME / .hllfunc NAME TYPE / .param NAME TYPE
//   .functype NAME TYPE / .delegate NAME TYPE      followed by .arg / .local
//   .string "text" / .message "text" / .file NAME / .objgroup NAME
//   .main F / .msgf F / .version N / .gameversion N / .keycode N / .messagekey N
//   .markers on|off / .pairslots on|off
//
// Types: a number, or void int float string bool struct delegate, array@T, ref@T (ref@array@T);
// a struct type names its struct after a colon: struct:Point, array@struct:Point, ref@struct:Point.
//
// Operands, separated by blanks or commas: integers (12, -3, 0x1F), floats (0.5, 1e3), "quoted
// text" (escapes \n \t \r \\ \" \xHH), bare names resolved by the operand's kind (program.h), and
// tagged operands that say what a number means: local:NAME, global:NAME, member:STRUCT.NAME,
// func:NAME, struct:NAME, string:"text", message:"text", switch:NAME, lib:NAME, hll:LIB.FUNC,
// functype:NAME, delegate:NAME, file:NAME, syscall:NAME, label:NAME, word:N (the raw word). A
// tagged name may be quoted (func:"0").
#pragma once

#include <string_view>

#include "tests/support/assembler/program.h"

namespace scriptasm {

// Adds the text's definitions to the program. Errors go into the program with their line number
// ("line 7: unknown instruction 'PUHS'"); true when the text added none.
bool ParseAssembly(std::string_view text, Program& program);

// A new program from the text (its errors surface at Assemble() / Image() / FileBytes()).
Program ProgramFromText(std::string_view text);

}  // namespace scriptasm
