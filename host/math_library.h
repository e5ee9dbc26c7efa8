// The Math script library: trigonometry in degrees, roots, logarithms, powers, minimum and
// maximum, swaps, ceiling, the two global random generators and a point on a Bezier curve.
// Scripts bind its functions by number; the table is in math_library.cpp.
#pragma once

#include <cstdint>

class IVMArray;

namespace math {

// The point at t of the Bezier curve through the first `count` elements of the two int arrays,
// each coordinate truncated toward zero. False, with the outputs unwritten, when either array
// is missing or has fewer than `count` elements; a count of 0 or less writes 0 and 0.
bool BezierPoint(IVMArray* xs, IVMArray* ys, int32_t count, float t, int32_t* x, int32_t* y);

}  // namespace math

// Functions 0 to 29 return true; any other number returns false and touches nothing.
bool Math_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace tarn {

// Installs Math_Dispatch as the built-in library "Math".
bool RegisterMathLibrary();

// The component step "math random generators": new unseeded generators (after every reset too),
// and their teardown.
bool CreateMathRandomGenerators();
void DestroyMathRandomGenerators();

}  // namespace tarn
