// The engine's small 3D math kit and its two random generators.
//
// Conventions every user relies on: a Matrix holds sixteen floats row-major (row r, column c at
// 4r + c); points are row vectors multiplied from the left (p' = p x M), so a translation sits in
// elements 12, 13 and 14; rotations are left-handed and take degrees, converted to radians as
// degrees x 3.1415927f x 0.0055555557f; a Quaternion is (x, y, z, w). All arithmetic is float.
//
// CMTRand is MT19937 word for word. CRand521 is the lagged XOR generator
// x(n) = x(n - 32) xor x(n - 521) over 521 words; the parts engine and the renderer keep their own
// instances of it and read its fields directly, so their order and meaning are fixed.
#pragma once

#include <cstdint>

namespace math {

struct Vector3 {
  float x, y, z;
};

struct Matrix {
  float m[16];
};

struct Quaternion {
  float x, y, z, w;
};

// out = point x m with the perspective divide, skipped when w is exactly 1 or exactly 0. The
// point is read whole before out is written, so both may be the same vector.
Vector3* TransformVector3(const Vector3* point, Vector3* out, const Matrix* m);
// Scales v to length 1; a vector of length 0 stays as it is.
void NormalizeVector3(Vector3* v);

Matrix* MatrixIdentity(Matrix* m);
void MatrixSetIdentity(Matrix* m);
Matrix* MatrixCopy(Matrix* destination, const Matrix* source);
// a = a x b. b must be another matrix than a (it is read while a is written).
Matrix* MatrixMultiply(Matrix* a, const Matrix* b);
// destination = the transpose of source; both may be the same matrix.
Matrix* MatrixTranspose(Matrix* destination, const Matrix* source);
// Overwrite m whole with a rotation by `degrees` about one axis.
void MatrixRotationX(Matrix* m, float degrees);
void MatrixRotationY(Matrix* m, float degrees);
void MatrixRotationZ(Matrix* m, float degrees);
// The adjugate over the determinant. A singular source gives infinities and NaNs, undetected.
Matrix* MatrixInverse(const Matrix* source, Matrix* out);

// The rotation of the upper-left 3x3 of m (with m33 in the trace).
Quaternion* QuaternionFromMatrix(const Matrix* m, Quaternion* out);
// A rotation by `radians` about `axis` (normalised here); a zero axis gives (0, 0, 0, 0).
Quaternion* QuaternionFromAxisAngle(Quaternion* out, const Vector3* axis, float radians);
// The rotation matrix of q, which is used as it is (not normalised).
Matrix* MatrixFromQuaternion(const Quaternion* q, Matrix* out);

// The Bernstein weight C(n, i) t^i (1 - t)^(n - i). The factorials are 32-bit integers that wrap
// past 12!, so from n = 13 on the weights are no longer those of a Bezier curve.
float BernsteinWeight(int32_t i, int32_t n, float t);

class CMTRand {
 public:
  CMTRand();
  virtual ~CMTRand() = default;

  void Seed(uint32_t seed);
  // Seeds itself with 5489 when it was never seeded.
  uint32_t Next();

  static constexpr int32_t kWords = 624;
  static constexpr int32_t kNeverSeeded = 625;

  uint32_t state[kWords];
  int32_t index;  // of the next word; kNeverSeeded until the first seeding
};

class CRand521 {
 public:
  void Seed(uint32_t seed);
  // Advances the state by 521 words.
  void Refill();
  uint32_t Next();
  // Undoes every refill since the last seeding: the sequence that seeding gave starts again.
  void Rewind();

  static constexpr int32_t kWords = 521;

  int32_t index = -1;  // of the last word handed out
  uint32_t state[kWords] = {};
  uint32_t seedValue = 0;   // the generator value the last seeding ended with
  int32_t refillCount = 0;  // refills since the last seeding
};

// The two generators of the Math script library. CreateRandomGenerators replaces both with new
// unseeded ones (always true; a failed allocation leaves that one null); the accessors give null
// before it and after DestroyRandomGenerators.
bool CreateRandomGenerators();
void DestroyRandomGenerators();
CRand521* GetRand521();
CMTRand* GetMTRand();
// Seed the global generator (when there is one) with the engine clock's current milliseconds.
void SeedRand521ByTime();
void SeedMTByTime();

}  // namespace math
