// The Math script library's dispatch table and its Bezier point.
#include "host/math_library.h"

#include <cmath>
#include <cstdint>

#include "foundation/math_kit.h"
#include "vm/hll.h"
#include "vm/vm_interfaces.h"

namespace math_functions {

namespace t = hll::type;

// The functions of Math, one row each: number, name, result type, parameter types.
#define MATH_FUNCTIONS(F)                                                                  \
  F(0, Cos, t::kFloat, t::kFloat)                                                          \
  F(1, Sin, t::kFloat, t::kFloat)                                                          \
  F(2, Tan, t::kFloat, t::kFloat)                                                          \
  F(3, Sqrt, t::kFloat, t::kFloat)                                                         \
  F(4, Asin, t::kFloat, t::kFloat)                                                         \
  F(5, Acos, t::kFloat, t::kFloat)                                                         \
  F(6, Atan, t::kFloat, t::kFloat)                                                         \
  F(7, Atan2, t::kFloat, t::kFloat, t::kFloat)                                             \
  F(8, Abs, t::kInt, t::kInt)                                                              \
  F(9, AbsF, t::kFloat, t::kFloat)                                                         \
  F(10, Pow, t::kFloat, t::kFloat, t::kFloat)                                              \
  F(11, SetRandSeed, t::kVoid, t::kInt)                                                    \
  F(12, SetRandSeedByTime, t::kVoid)                                                       \
  F(13, Rand, t::kInt)                                                                     \
  F(14, RandF, t::kFloat)                                                                  \
  F(15, SetMTSeed, t::kVoid, t::kInt)                                                      \
  F(16, SetMTSeedByTime, t::kVoid)                                                         \
  F(17, MTRand, t::kInt)                                                                   \
  F(18, MTRandF, t::kFloat)                                                                \
  F(19, MTRandF2, t::kFloat)                                                               \
  F(20, Min, t::kInt, t::kInt, t::kInt)                                                    \
  F(21, MinF, t::kFloat, t::kFloat, t::kFloat)                                             \
  F(22, Max, t::kInt, t::kInt, t::kInt)                                                    \
  F(23, MaxF, t::kFloat, t::kFloat, t::kFloat)                                             \
  F(24, Swap, t::kVoid, t::kRefInt, t::kRefInt)                                            \
  F(25, SwapF, t::kVoid, t::kRefFloat, t::kRefFloat)                                       \
  F(26, Log, t::kFloat, t::kFloat)                                                         \
  F(27, Log10, t::kFloat, t::kFloat)                                                       \
  F(28, Ceil, t::kInt, t::kFloat)                                                          \
  F(29, BezierPoint, t::kBool, t::kArrayInt, t::kArrayInt, t::kInt, t::kFloat, t::kRefInt, \
    t::kRefInt)

enum Number : int32_t { MATH_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {MATH_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef MATH_FUNCTIONS

}  // namespace math_functions

namespace math {

bool BezierPoint(IVMArray* xs, IVMArray* ys, int32_t count, float t, int32_t* x, int32_t* y) {
  if (xs == nullptr || ys == nullptr) return false;
  // A negative count never exceeds the element counts: it draws nothing and writes zeros.
  if (count > 0 && (xs->GetNumof() < uint32_t(count) || ys->GetNumof() < uint32_t(count))) {
    return false;
  }
  float sx = 0.0f;
  float sy = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t* px = xs->GetIntPtr(i);
    const int32_t* py = ys->GetIntPtr(i);
    if (px == nullptr || py == nullptr) return false;
    const float weight = BernsteinWeight(i, count - 1, t);
    sx = sx + float(*px) * weight;
    sy = sy + float(*py) * weight;
  }
  if (x != nullptr) *x = int32_t(sx);
  if (y != nullptr) *y = int32_t(sy);
  return true;
}

}  // namespace math

namespace {

// Degrees to radians exactly as the matrix rotations do it.
float Radians(float degrees) {
  return degrees * 3.1415927f * 0.0055555557f;
}

float FloatArg(const uint64_t* args, int i) {
  return hll::Float(args, i);
}

// Random words of the global generators; 0 while a generator does not exist (before the
// components are created).
uint32_t NextRand521() {
  math::CRand521* generator = math::GetRand521();
  return generator != nullptr ? generator->Next() : 0u;
}

uint32_t NextMT() {
  math::CMTRand* generator = math::GetMTRand();
  return generator != nullptr ? generator->Next() : 0u;
}

// The ceiling in double precision; anything outside the int range (and NaN) gives INT32_MIN,
// the processor's answer for a conversion it cannot make.
int32_t CeilToInt(float x) {
  const double c = std::ceil(double(x));
  if (!(c >= -2147483648.0 && c <= 2147483647.0)) return INT32_MIN;
  return int32_t(c);
}

template <class T>
void SwapRefs(T* a, T* b) {
  if (a == nullptr || b == nullptr) return;
  const T kept = *a;
  *a = *b;
  *b = kept;
}

}  // namespace

bool Math_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace math_functions;
  switch (Number(function)) {
    case kCos:  // Cos(degrees)
      hll::SetFloat(result, std::cos(Radians(FloatArg(args, 0))));
      return true;
    case kSin:  // Sin(degrees)
      hll::SetFloat(result, std::sin(Radians(FloatArg(args, 0))));
      return true;
    case kTan:  // Tan(degrees)
      hll::SetFloat(result, std::tan(Radians(FloatArg(args, 0))));
      return true;
    case kSqrt:  // Sqrt(x)
      hll::SetFloat(result, std::sqrt(FloatArg(args, 0)));
      return true;
    case kAsin:  // Asin(x), radians
      hll::SetFloat(result, std::asin(FloatArg(args, 0)));
      return true;
    case kAcos:  // Acos(x), radians
      hll::SetFloat(result, std::acos(FloatArg(args, 0)));
      return true;
    case kAtan:  // Atan(x), radians
      hll::SetFloat(result, std::atan(FloatArg(args, 0)));
      return true;
    case kAtan2:  // Atan2(y, x), radians
      hll::SetFloat(result, std::atan2(FloatArg(args, 0), FloatArg(args, 1)));
      return true;
    case kAbs: {  // Abs(a); INT32_MIN stays as it is
      const int32_t a = hll::Int(args, 0);
      hll::SetInt(result, a < 0 ? int32_t(0u - uint32_t(a)) : a);
      return true;
    }
    case kAbsF: {  // AbsF(a); -0 and NaN stay as they are
      const float a = FloatArg(args, 0);
      hll::SetFloat(result, 0.0f > a ? -a : a);
      return true;
    }
    case kPow:  // Pow(x, y)
      hll::SetFloat(result, std::pow(FloatArg(args, 0), FloatArg(args, 1)));
      return true;
    case kSetRandSeed:  // SetRandSeed(seed)
      if (math::CRand521* generator = math::GetRand521()) {
        generator->Seed(uint32_t(hll::Int(args, 0)));
      }
      return true;
    case kSetRandSeedByTime:  // SetRandSeedByTime()
      math::SeedRand521ByTime();
      return true;
    case kRand:  // Rand() -> 0 to 2147483647
      hll::SetInt(result, int32_t(NextRand521() & 0x7FFFFFFFu));
      return true;
    case kRandF:  // RandF() -> 0 to 1, the largest words rounding to exactly 1
      hll::SetFloat(result, float(double(NextRand521()) * (1.0 / 4294967296.0)));
      return true;
    case kSetMTSeed:  // SetMTSeed(seed)
      if (math::CMTRand* generator = math::GetMTRand())
        generator->Seed(uint32_t(hll::Int(args, 0)));
      return true;
    case kSetMTSeedByTime:  // SetMTSeedByTime()
      math::SeedMTByTime();
      return true;
    case kMTRand:  // MTRand() -> 0 to 2147483647
      hll::SetInt(result, int32_t(NextMT() >> 1));
      return true;
    case kMTRandF:  // MTRandF() and MTRandF2(): the word rounded to float, then scaled in float
    case kMTRandF2:
      hll::SetFloat(result, float(NextMT()) * (1.0f / 4294967296.0f));
      return true;
    case kMin: {  // Min(a, b)
      const int32_t a = hll::Int(args, 0), b = hll::Int(args, 1);
      hll::SetInt(result, a < b ? a : b);
      return true;
    }
    case kMinF: {  // MinF(a, b): equal values and NaN give b
      const float a = FloatArg(args, 0), b = FloatArg(args, 1);
      hll::SetFloat(result, b > a ? a : b);
      return true;
    }
    case kMax: {  // Max(a, b)
      const int32_t a = hll::Int(args, 0), b = hll::Int(args, 1);
      hll::SetInt(result, a > b ? a : b);
      return true;
    }
    case kMaxF: {  // MaxF(a, b): equal values and NaN give b
      const float a = FloatArg(args, 0), b = FloatArg(args, 1);
      hll::SetFloat(result, a > b ? a : b);
      return true;
    }
    case kSwap:  // Swap(ref a, ref b)
      SwapRefs(hll::IntRef(args, 0), hll::IntRef(args, 1));
      return true;
    case kSwapF:  // SwapF(ref a, ref b)
      SwapRefs(hll::FloatRef(args, 0), hll::FloatRef(args, 1));
      return true;
    case kLog:  // Log(x)
      hll::SetFloat(result, std::log(FloatArg(args, 0)));
      return true;
    case kLog10:  // Log10(x)
      hll::SetFloat(result, std::log10(FloatArg(args, 0)));
      return true;
    case kCeil:  // Ceil(x) -> int
      hll::SetInt(result, CeilToInt(FloatArg(args, 0)));
      return true;
    case kBezierPoint:  // BezierPoint(xs, ys, count, t, ref x, ref y) -> 1 or 0
      hll::SetBool(
          result, math::BezierPoint(hll::Array(args, 0), hll::Array(args, 1), hll::Int(args, 2),
                                    FloatArg(args, 3), hll::IntRef(args, 4), hll::IntRef(args, 5)));
      return true;
  }
  return false;  // a number the table does not have
}

namespace tarn {

bool RegisterMathLibrary() {
  return hllbinder::RegisterBuiltinDispatch("Math", Math_Dispatch, math_functions::kTable);
}

bool CreateMathRandomGenerators() {
  return math::CreateRandomGenerators();
}

void DestroyMathRandomGenerators() {
  math::DestroyRandomGenerators();
}

}  // namespace tarn
