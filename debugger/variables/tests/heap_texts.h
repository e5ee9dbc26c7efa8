// Heap descriptions shared by the reference check's tests and the probe's pagecheck command
// tests.
#pragma once

namespace xvvariable::testing {

// Globals gS (string 1), gP and gQ (both struct 2), gA (2-D array 3 of int arrays 4 and 5), gD
// (delegate 6 whose object is struct 7; the object is not followed), gN (int), gT (array of
// strings 8 holding string 9). Function main's local page 10 holds a struct reference to 2 and
// stands on the function stack; page 2 stands on the struct-page stack. Page 11 is empty.
inline constexpr const char* kAgreeing = R"(
global gS 12
global gP 13
global gQ 21
global gA 14
global gD 63
global gN 10
global gT 16
struct 0 Node
member 0 value 10
member 0 next 13
member 0 name 12
function 0 main
var 0 self 13
var 0 count 10
page 0 global ref=1 : 1 2 2 3 6 42 8
page 1 string ref=1 text="s"
page 2 struct struct=0 ref=4 : 5 -1 -1
page 3 array type=14 rank=1 ref=1 : 4 5
page 4 array type=14 ref=1 : 1 2
page 5 array type=14 ref=1 : 3
page 6 delegate ref=1 : 7 0 1
page 7 struct struct=0 ref=0 : 0 -1 -1
page 8 array type=16 ref=1 : 9
page 9 string ref=1 text="t"
page 10 local fn=0 ref=1 : 2 5
pages 12
funcstack -1 10
structstack 2
)";

// A cycle of struct pages 1 -> 2 -> 3 -> 1 reached from one global, and page 4 that refers only
// to itself and is reached from nothing: the walk must end, and only page 4 disagrees.
inline constexpr const char* kStructCycle = R"(
global head 13
struct 0 Node
member 0 next 13
page 0 global ref=1 : 1
page 1 struct struct=0 ref=2 : 2
page 2 struct struct=0 ref=1 : 3
page 3 struct struct=0 ref=1 : 1
page 4 struct struct=0 ref=1 : 4
)";

}  // namespace xvvariable::testing
