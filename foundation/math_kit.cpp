// The math kit: vector, matrix and quaternion operations, the Bernstein weight and the two random
// generators with their global instances.
#include "foundation/math_kit.h"

#include <cmath>
#include <memory>
#include <new>

#include "foundation/math_kit_inline.h"
#include "foundation/thread.h"

namespace math {

namespace {

// Degrees to radians as two float multiplications in this order; the results of the rotations
// (and of the script library's trigonometry) depend on it to the last bit.
float Radians(float degrees) {
  return degrees * 3.1415927f * 0.0055555557f;
}

void Fill(Matrix* m, const float (&values)[16]) {
  for (int i = 0; i < 16; ++i) m->m[i] = values[i];
}

// n! as a 32-bit integer that wraps around; 1 for any n below 1.
uint32_t WrappingFactorial(int32_t n) {
  // Unsigned, so that the overflow is defined: 12! = 479001600 still fits, 13! comes out as
  // 1932053504.
  uint32_t product = 1;
  for (int32_t k = 2; k <= n; ++k) product *= uint32_t(k);
  return product;
}

// base^exponent by repeated squaring in float; x^0 is 1 (also 0^0), a negative exponent the
// reciprocal of the positive power.
float PowerBySquaring(float base, int32_t exponent) {
  // Negated as an unsigned number, so that the lowest int32_t gives 2^31 without signed overflow.
  uint32_t e = exponent < 0 ? 0u - uint32_t(exponent) : uint32_t(exponent);
  float result = 1.0f;
  float square = base;
  // Each set bit of the exponent multiplies in its square: for 5 (binary 101) the result takes
  // base, skips base^2 and takes base^4.
  while (e != 0) {
    if (e & 1u) result *= square;
    e >>= 1;
    if (e != 0) square *= square;
  }
  return exponent < 0 ? 1.0f / result : result;
}

// Both stay null until CreateRandomGenerators, so users of the accessors must expect null.
std::unique_ptr<CRand521> g_rand521;
std::unique_ptr<CMTRand> g_mtRand;

}  // namespace

Vector3* TransformVector3(const Vector3* point, Vector3* out, const Matrix* matrix) {
  *out = TransformedPoint(*point, *matrix);
  return out;
}

void NormalizeVector3(Vector3* v) {
  const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  // Leaves before the division by zero. Components so small that their squares underflow to 0 end
  // here too.
  if (length == 0.0f) return;
  const float r = 1.0f / length;
  v->x *= r;
  v->y *= r;
  v->z *= r;
}

Matrix* MatrixIdentity(Matrix* m) {
  Fill(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  return m;
}

void MatrixSetIdentity(Matrix* m) {
  MatrixIdentity(m);
}

Matrix* MatrixCopy(Matrix* destination, const Matrix* source) {
  for (int i = 0; i < 16; ++i) destination->m[i] = source->m[i];
  return destination;
}

// With row vectors the product applies a first and b second, so the order of the arguments
// matters.
Matrix* MatrixMultiply(Matrix* a, const Matrix* b) {
  MultiplyInPlace(*a, *b);
  return a;
}

Matrix* MatrixTranspose(Matrix* destination, const Matrix* source) {
  // Collected apart, because with destination and source the same matrix an element would be
  // overwritten before its mirror element is read.
  Matrix t;
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) t.m[4 * column + row] = source->m[4 * row + column];
  }
  *destination = t;
  return destination;
}

// At 90 degrees +y turns to +z: row 1 is where the y axis goes, here (0, c, s).
void MatrixRotationX(Matrix* m, float degrees) {
  const float a = Radians(degrees);
  const float c = std::cos(a), s = std::sin(a);
  Fill(m, {1, 0, 0, 0, 0, c, s, 0, 0, -s, c, 0, 0, 0, 0, 1});
}

// At 90 degrees +z turns to +x, so the minus sign sits in row 0, unlike in the other two
// rotations.
void MatrixRotationY(Matrix* m, float degrees) {
  const float a = Radians(degrees);
  const float c = std::cos(a), s = std::sin(a);
  Fill(m, {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1});
}

// At 90 degrees +x turns to +y.
void MatrixRotationZ(Matrix* m, float degrees) {
  const float a = Radians(degrees);
  const float c = std::cos(a), s = std::sin(a);
  Fill(m, {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

Matrix* MatrixInverse(const Matrix* source, Matrix* out) {
  const float* m = source->m;
  // All sixteen are finished here before out is written, so out may be the source itself.
  float inv[16];
  // The cofactors, already transposed into the adjugate.
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] -
           m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] -
            m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] -
           m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Row 0 of the source times column 0 of the adjugate. For a scaling by 2 (diagonal 2, 2, 2, 1)
  // inv[0] is 4 and the determinant 8, so element 0 becomes 4 / 8 = 0.5.
  const float determinant = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  const float r = 1.0f / determinant;
  for (int i = 0; i < 16; ++i) out->m[i] = inv[i] * r;
  return out;
}

Quaternion* QuaternionFromMatrix(const Matrix* matrix, Quaternion* out) {
  auto at = [matrix](int row, int column) { return matrix->m[4 * row + column]; };
  const float trace = at(0, 0) + at(1, 1) + at(2, 2) + at(3, 3);
  // For a rotation matrix with m33 = 1 the trace is 4w^2, so here w is at least 0.5 and the
  // divisor s = 4w at least 2. The identity has trace 4, giving s = 4 and w = 1.
  if (trace >= 1.0f) {
    const float s = std::sqrt(trace) * 2.0f;
    const float r = 1.0f / s;
    out->w = s * 0.25f;
    out->x = (at(1, 2) - at(2, 1)) * r;
    out->y = (at(2, 0) - at(0, 2)) * r;
    out->z = (at(0, 1) - at(1, 0)) * r;
    return out;
  }
  // The largest diagonal element picks the component computed from the square root. Unordered
  // comparisons (NaN) fall to the later axis.
  int i = at(0, 0) > at(1, 1) ? 0 : 1;
  if (at(2, 2) > at(i, i)) i = 2;
  // The other two axes in cyclic order, which keeps the signs below right: i = 2 gives j = 0, k =
  // 1.
  const int j = (i + 1) % 3;
  const int k = (j + 1) % 3;
  // s is four times component i. A half turn about x has the diagonal 1, -1, -1, 1 and trace 0: i
  // = 0, s = 4, x = 1 and w = 0.
  const float s = std::sqrt(at(i, i) - at(j, j) - at(k, k) + 1.0f) * 2.0f;
  const float r = 1.0f / s;
  float xyz[3];
  xyz[i] = s * 0.25f;
  xyz[j] = (at(j, i) + at(i, j)) * r;
  xyz[k] = (at(k, i) + at(i, k)) * r;
  out->x = xyz[0];
  out->y = xyz[1];
  out->z = xyz[2];
  out->w = (at(j, k) - at(k, j)) * r;
  return out;
}

Quaternion* QuaternionFromAxisAngle(Quaternion* out, const Vector3* axis, float radians) {
  const float lengthSquared = axis->x * axis->x + axis->y * axis->y + axis->z * axis->z;
  // A NaN length fails this test and goes on, so it yields NaNs and not the zero quaternion.
  if (0.0f >= lengthSquared) {
    *out = {0.0f, 0.0f, 0.0f, 0.0f};
    return out;
  }
  // A quaternion carries half the angle: a half turn about (0, 0, 2) has g = 0.5 and s = 1, giving
  // z = 1 and w near 0.
  const float half = radians * 0.5f;
  const float g = 1.0f / std::sqrt(lengthSquared);
  const float s = std::sin(half);
  out->x = axis->x * g * s;
  out->y = axis->y * g * s;
  out->z = axis->z * g * s;
  out->w = std::cos(half);
  return out;
}

// The inverse of QuaternionFromMatrix for unit quaternions. The (0, 0, 0, 0) that
// QuaternionFromAxisAngle gives for a zero axis becomes the identity here, that is, no rotation.
Matrix* MatrixFromQuaternion(const Quaternion* q, Matrix* out) {
  const float x = q->x, y = q->y, z = q->z, w = q->w;
  Fill(out, {1 - 2 * (y * y + z * z), 2 * (x * y + w * z), 2 * (x * z - w * y), 0,
             2 * (x * y - w * z), 1 - 2 * (x * x + z * z), 2 * (y * z + w * x), 0,
             2 * (x * z + w * y), 2 * (y * z - w * x), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1});
  return out;
}

float BernsteinWeight(int32_t i, int32_t n, float t) {
  // Read as signed before the conversion to float, so a wrapped factorial can be negative: 17!
  // becomes -288522240.
  const float nFactorial = float(int32_t(WrappingFactorial(n)));
  const float iFactorial = float(int32_t(WrappingFactorial(i)));
  const float restFactorial = float(int32_t(WrappingFactorial(n - i)));
  // For i = 1, n = 3, t = 0.5: 6 / (2 x 1) = 3, times 0.5, times 0.25, is 0.375. At t = 0 the
  // weight of i = 0 is 1 because PowerBySquaring takes 0^0 as 1.
  return nFactorial / (restFactorial * iFactorial) * PowerBySquaring(t, i) *
         PowerBySquaring(1.0f - t, n - i);
}

// MT19937.

CMTRand::CMTRand() : state{}, index(kNeverSeeded) {}

void CMTRand::Seed(uint32_t seed) {
  state[0] = seed;
  for (int32_t i = 1; i < kWords; ++i) {
    state[i] = 1812433253u * (state[i - 1] ^ (state[i - 1] >> 30)) + uint32_t(i);
  }
  // Marks the block as used up, so the first Next makes new words before it hands any out.
  index = kWords;
}

uint32_t CMTRand::Next() {
  constexpr int32_t kShift = 397;
  constexpr uint32_t kMatrix = 0x9908B0DFu;
  constexpr uint32_t kUpper = 0x80000000u;
  constexpr uint32_t kLower = 0x7FFFFFFFu;
  // Must come before the next test, which 625 passes too: the all-zero state would then yield
  // nothing but zeros.
  if (index == kNeverSeeded) Seed(5489);
  if (index >= kWords) {
    // Works in place and upward: from k = 227 on, the word 397 ahead wraps round to one already
    // renewed in this pass, as the recurrence needs.
    for (int32_t k = 0; k < kWords; ++k) {
      const uint32_t y = (state[k] & kUpper) | (state[(k + 1) % kWords] & kLower);
      state[k] = state[(k + kShift) % kWords] ^ (y >> 1) ^ ((y & 1u) ? kMatrix : 0u);
    }
    index = 0;
  }
  uint32_t y = state[index++];
  // The tempering changes only the returned copy; the state keeps the raw word.
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

// The lagged XOR generator.

void CRand521::Seed(uint32_t seed) {
  uint32_t v = seed;
  // Seventeen words from the top bits of a linear congruential sequence, the first bit lowest.
  for (int32_t k = 0; k < 17; ++k) {
    uint32_t word = 0;
    for (int step = 0; step < 32; ++step) {
      v = v * 1566083941u + 1u;
      word = (word >> 1) | (v & 0x80000000u);
    }
    state[k] = word;
  }
  // The recurrence of the loop below, except that k - 17 would be -1 here, so the word's own value
  // takes that place. It comes first because the loop reads state[16] at once.
  state[16] = (state[16] << 23) ^ (state[0] >> 9) ^ state[15];
  for (int32_t k = 17; k < kWords; ++k) {
    state[k] = (state[k - 17] << 23) ^ (state[k - 16] >> 9) ^ state[k - 1];
  }
  for (int round = 0; round < 4; ++round) Refill();
  // The four warm-up refills are not counted, so Rewind stops at the state this seeding ends with.
  refillCount = 0;
  seedValue = v;
  // Next increments before reading, so -1 makes state[0] the first word, without a refill.
  index = -1;
}

void CRand521::Refill() {
  ++refillCount;
  // For these words x(n - 32) lies at the end of the previous block: word 0 takes old word 489.
  // They must be done before that end is overwritten.
  for (int32_t i = 0; i < 32; ++i) state[i] ^= state[i + 489];
  // Upward, so that state[i - 32] is already the new word; the old state[i] is x(n - 521).
  for (int32_t i = 32; i < kWords; ++i) state[i] ^= state[i - 32];
}

uint32_t CRand521::Next() {
  // Without a seeding the state is all zeros, and refills keep it so: every word is then 0.
  if (++index >= kWords) {
    Refill();
    index = 0;
  }
  return state[index];
}

void CRand521::Rewind() {
  for (; refillCount > 0; --refillCount) {
    // XOR undoes itself, so Refill is run backwards: downward, while state[i - 32] still holds the
    // new word. This also restores words 489 to 520, which the first 32 need next.
    for (int32_t i = kWords - 1; i >= 32; --i) state[i] ^= state[i - 32];
    for (int32_t i = 31; i >= 0; --i) state[i] ^= state[i + 489];
  }
  refillCount = 0;
  index = -1;
}

// The global generators.

bool CreateRandomGenerators() {
  // Pointers fetched earlier from GetRand521 or GetMTRand dangle from here on.
  DestroyRandomGenerators();
  g_rand521.reset(new (std::nothrow) CRand521);
  g_mtRand.reset(new (std::nothrow) CMTRand);
  return true;
}

void DestroyRandomGenerators() {
  g_rand521.reset();
  g_mtRand.reset();
}

// The pointer stays owned here and must not be deleted by the caller.
CRand521* GetRand521() {
  return g_rand521.get();
}

CMTRand* GetMTRand() {
  return g_mtRand.get();
}

// Two calls within the same millisecond give the same sequence.
void SeedRand521ByTime() {
  const uint32_t now = thread::GetMonotonicTime();
  if (g_rand521) g_rand521->Seed(now);
}

void SeedMTByTime() {
  const uint32_t now = thread::GetMonotonicTime();
  if (g_mtRand) g_mtRand->Seed(now);
}

}  // namespace math
