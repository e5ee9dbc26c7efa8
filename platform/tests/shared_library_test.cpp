// Native calls with argument lists made at run time, and the lookup of loaded modules.
#include "platform/shared_library.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using platform::NativeArg;
using platform::NativeType;

// Calls ordinary functions through CallNative, where every argument is a type tag with a 64-bit
// slot and the result comes back in a 64-bit slot too. Small functions of known signature serve as
// targets, and Bits and FromBits move floats in and out of the slots. Count and its counter show
// whether a call took place at all. The last test covers the lookup of modules and exports.
uint64_t Bits(float f) {
  uint32_t b;
  std::memcpy(&b, &f, 4);
  return b;
}
float FromBits(uint64_t v) {
  // Only the low 32 bits carry the float; the upper half of the slot is dropped.
  const uint32_t b = uint32_t(v);
  float f;
  std::memcpy(&f, &b, 4);
  return f;
}

int32_t Negate(int32_t x) {
  return -x;
}
// Each argument has its own weight in the sum, so one that is lost, swapped or read as the wrong
// type changes the result. Integers, floats and a pointer alternate because calling conventions
// such as that of x86-64 pass floats in different registers.
float Mix(int32_t a, float b, const char* text, int32_t c, float d) {
  return float(a) + b * 2 + float(std::strlen(text)) * 100 + float(c) * 1000 + d * 10000;
}
const char* Pick(const char* a, const char* b, int32_t second) {
  return second ? b : a;
}
int g_voidCalls = 0;
void Count() {
  ++g_voidCalls;
}

TEST(SharedLibraryCallNative, ArgumentsGoInTheirCTypesAndResultsComeBackByType) {
  uint64_t out = 99;
  const NativeArg negate[] = {{NativeType::kInt32, 0xFFFFFFFF00000005ull}};  // high half ignored
  ASSERT_TRUE(
      platform::CallNative(reinterpret_cast<void*>(&Negate), negate, 1, NativeType::kInt32, out));
  EXPECT_EQ(out, 0xFFFFFFFBull);  // -5 as 32 bits, zero-extended

  const char* text = "abc";
  const NativeArg mix[] = {{NativeType::kInt32, 1},
                           {NativeType::kFloat, Bits(0.5f)},
                           {NativeType::kPointer, uint64_t(uintptr_t(text))},
                           {NativeType::kInt32, 2},
                           {NativeType::kFloat, Bits(0.25f)}};
  ASSERT_TRUE(platform::CallNative(reinterpret_cast<void*>(&Mix), mix, 5, NativeType::kFloat, out));
  // The sum is 4802: 1, 0.5 times 2, three letters times 100, 2 times 1000 and 0.25 times 10000.
  // Each step is exact in a float, so plain equality holds.
  EXPECT_EQ(FromBits(out), 1.0f + 1.0f + 300.0f + 2000.0f + 2500.0f);

  const char* a = "first";
  const char* b = "second";
  const NativeArg pick[] = {{NativeType::kPointer, uint64_t(uintptr_t(a))},
                            {NativeType::kPointer, uint64_t(uintptr_t(b))},
                            {NativeType::kInt32, 1}};
  ASSERT_TRUE(
      platform::CallNative(reinterpret_cast<void*>(&Pick), pick, 3, NativeType::kPointer, out));
  EXPECT_EQ(out, uint64_t(uintptr_t(b)));  // a whole 64-bit pointer

  ASSERT_TRUE(
      platform::CallNative(reinterpret_cast<void*>(&Count), nullptr, 0, NativeType::kVoid, out));
  EXPECT_EQ(g_voidCalls, 1);
  // The slot still held the pointer from Pick, so zero shows that a void call clears it.
  EXPECT_EQ(out, 0u);
}

TEST(SharedLibraryCallNative, RefusesWhatItCannotCallAndCallsNothing) {
  g_voidCalls = 0;
  NativeArg args[27];
  for (NativeArg& arg : args) arg = {NativeType::kInt32, 0};
  // Starts nonzero so that the check after the refusal proves the result is cleared on failure
  // too.
  uint64_t out = 7;
  EXPECT_FALSE(
      platform::CallNative(reinterpret_cast<void*>(&Count), args, 27, NativeType::kVoid, out));
  EXPECT_EQ(out, 0u);
  // Void is accepted as a result type but not as the type of an argument.
  const NativeArg void_arg[] = {{NativeType::kVoid, 0}};
  EXPECT_FALSE(
      platform::CallNative(reinterpret_cast<void*>(&Count), void_arg, 1, NativeType::kVoid, out));
  EXPECT_FALSE(platform::CallNative(nullptr, nullptr, 0, NativeType::kVoid, out));
  EXPECT_EQ(g_voidCalls, 0);
}

TEST(SharedLibraryModules, OnlyLoadedModulesByPlainNameAreFound) {
  // Nothing is loaded by a lookup, and a name is never a path.
  EXPECT_EQ(platform::FindLoadedModule("playhost_no_such_module"), nullptr);
  EXPECT_EQ(platform::FindLoadedModule("../playhost_test_hll"), nullptr);
  EXPECT_EQ(platform::FindLoadedModule(""), nullptr);
  // In glibc a null handle makes dlsym search the whole program, where malloc would be found. A
  // null module must find nothing instead.
  EXPECT_EQ(platform::FindExport(nullptr, "malloc"), nullptr);
}

}  // namespace
