// A small script program with globals of every kind the conditions read (int, float, string,
// bool, struct, int array, a set and an unset ref int) and a loop of five passes over the counter
// n; the global "head" holds the code offset of the loop's head once main's first instructions
// have run. In the assembler's text form.
#pragma once

namespace xvanalysis::conditiontest {

inline const char* const kStoppedProgram = R"(
.struct Point
.member x int
.member y float
.member name string
.global gi int = 7
.global gf float = 2.5
.global gs string = "hello"
.global gb bool = 1
.global gp struct:Point
.global ga array@int
.global gr ref@int = gi
.global gu ref@int
.global n int
.global head int
.function main void
  PUSHGLOBALPAGE
  PUSH global:head
  PUSH label:loop
  ASSIGN
  POP
  PUSHGLOBALPAGE
  PUSH global:ga
  PUSH 10
  A_PUSHBACK
  PUSHGLOBALPAGE
  PUSH global:ga
  PUSH 20
  A_PUSHBACK
  PUSHGLOBALPAGE
  PUSH global:ga
  PUSH 30
  A_PUSHBACK
  PUSHGLOBALPAGE
  PUSH global:gp
  REF
  PUSH member:Point.x
  PUSH 4
  ASSIGN
  POP
loop:
  PUSHGLOBALPAGE
  PUSH global:n
  INC
  PUSHGLOBALPAGE
  PUSH global:n
  REF
  PUSH 5
  LT
  IFNZ loop
  RETURN
)";

}  // namespace xvanalysis::conditiontest
