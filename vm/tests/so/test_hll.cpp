// A shared object for the library-call tests: exports that a script binds by module name and
// calls with 0, 1 and 26 arguments, strings and references, and int, float, bool and string
// results.
#include <cstdint>
#include <cstring>

#include "foundation/common.h"

#define TEST_HLL_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

class StaticText : public IString {
 public:
  const char* GetText() override { return text_; }
  void Set(const char*) override {}

 private:
  const char* text_ = "from the shared object";
};

StaticText g_text;

}  // namespace

TEST_HLL_EXPORT int32_t HllZero() {
  return 7;
}

TEST_HLL_EXPORT int32_t HllOne(int32_t x) {
  return x * 3 + 1;
}

// Ints at even positions, floats at odd positions: more of each than the registers hold.
TEST_HLL_EXPORT float HllMany(int32_t a0, float a1, int32_t a2, float a3, int32_t a4, float a5,
                              int32_t a6, float a7, int32_t a8, float a9, int32_t a10, float a11,
                              int32_t a12, float a13, int32_t a14, float a15, int32_t a16,
                              float a17, int32_t a18, float a19, int32_t a20, float a21,
                              int32_t a22, float a23, int32_t a24, float a25) {
  const float values[26] = {float(a0),  a1,  float(a2),  a3,  float(a4),  a5,  float(a6),  a7,
                            float(a8),  a9,  float(a10), a11, float(a12), a13, float(a14), a15,
                            float(a16), a17, float(a18), a19, float(a20), a21, float(a22), a23,
                            float(a24), a25};
  float sum = 0;
  for (int i = 0; i < 26; ++i) sum += float(i + 1) * values[i];
  return sum;
}

// Length of the text; writes 5 into the referenced int.
TEST_HLL_EXPORT int32_t HllText(IString* text, int32_t* out) {
  *out = 5;
  return int32_t(std::strlen(text->GetText()));
}

TEST_HLL_EXPORT IString* HllName() {
  return &g_text;
}

// Declared with a bool result: only the lowest byte of the value counts.
TEST_HLL_EXPORT int32_t HllFlag(int32_t x) {
  return 0x100 + x;
}

TEST_HLL_EXPORT float HllHalf(float x) {
  return x / 2;
}
