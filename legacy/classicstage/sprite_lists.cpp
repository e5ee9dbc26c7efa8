// The extra-sprite groups, the Z-key hide list, the numeral sets and ChartPos, with their
// exports.
#include "legacy/classicstage/sprite_lists.h"

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/frame.h"

namespace classicstage {
namespace {

// Exported functions through which the script edits the extra-sprite groups, the Z-key hide list
// and the numeral sets, and interpolates a chart position. Before initialisation they change no
// table; ChartPos still writes 0, while the other getters leave their outputs alone. A numeral
// setter creates its set on first use, but a getter only looks it up, so reading an unknown set
// leaves the caller's variable as it was. Values are kept in 32 bits and cut to 16 on the way out,
// and a null output pointer is skipped.
void Put(int16_t* out, int32_t value) {
  if (out != nullptr) *out = int16_t(value);
}

// Keeps the low 32 bits, so 2147483648 becomes -2147483648.
int32_t Wrap(int64_t v) {
  return int32_t(uint32_t(uint64_t(v)));
}

NumeralSet* FindNumeral(int32_t set) {
  auto& table = GetNumeralTable();
  const auto it = table.find(set);
  return it != table.end() ? &it->second : nullptr;
}

}  // namespace

CZKeyHideList& GetZKeyHide() {
  return ModuleObject<CZKeyHideList>();
}

CNumeralTable& GetNumeralTable() {
  return ModuleObject<CNumeralTable>();
}

int32_t ChartPosition(int32_t a, int32_t b, int32_t ta, int32_t tb, int32_t t) {
  // This test alone keeps the division from a zero divisor: two different 32-bit times never wrap
  // to a span of 0.
  if (tb == ta) return a;
  // The 32-bit results as the script has always had them, each step wrapped; the division is
  // made in 64 bits, where the one quotient 32 bits cannot hold (-2^31 / -1) does not trap.
  const int32_t product = Wrap(int64_t(Wrap(int64_t(b) - a)) * Wrap(int64_t(t) - ta));
  const int32_t span = Wrap(int64_t(tb) - ta);
  // The quotient is cut toward zero and t is not limited to ta..tb. From a = 10 to b = 20 over
  // times 0 to 4, t = 1 gives 10 + 10 / 4 = 12 and t = 6 gives 10 + 60 / 4 = 25.
  return Wrap(int64_t(a) + Wrap(int64_t(product) / span));
}

}  // namespace classicstage

using namespace classicstage;

CLASSICSTAGE_EXPORT int32_t ExpSp_Clear() {
  if (!IsInitialized()) return 0;
  GetExpSp().Clear();
  return 1;
}

CLASSICSTAGE_EXPORT int32_t ExpSp_Add(int32_t group, int32_t sprite) {
  if (!IsInitialized()) return 0;
  GetExpSp().Add(group, sprite);
  return 1;
}

CLASSICSTAGE_EXPORT int32_t ExpSp_Del(int32_t group) {
  if (!IsInitialized()) return 0;
  GetExpSp().Delete(group);
  return 1;
}

CLASSICSTAGE_EXPORT void AddZKeyHideSprite(int32_t sprite) {
  if (!IsInitialized()) return;
  GetZKeyHide().Add(sprite);
}

CLASSICSTAGE_EXPORT void ClearZKeyHideSprite() {
  if (!IsInitialized()) return;
  GetZKeyHide().Clear();
}

CLASSICSTAGE_EXPORT void Numeral_SetCG(int32_t set, int32_t digit, int32_t cg) {
  if (!IsInitialized()) return;
  // The set comes into being here even when the digit is then refused.
  NumeralSet& numeral = GetNumeralTable()[set];
  if (digit >= 0 && digit <= 9) numeral.digitCG[size_t(digit)] = cg;
}

CLASSICSTAGE_EXPORT void Numeral_GetCG(int32_t set, int32_t digit, int16_t* out) {
  if (!IsInitialized()) return;
  const NumeralSet* numeral = FindNumeral(set);
  if (numeral == nullptr) return;
  // A digit outside 0 to 9 reads as 0 if the set exists.
  Put(out, digit >= 0 && digit <= 9 ? numeral->digitCG[size_t(digit)] : 0);
}

CLASSICSTAGE_EXPORT void Numeral_SetPos(int32_t set, int32_t x, int32_t y) {
  if (!IsInitialized()) return;
  NumeralSet& numeral = GetNumeralTable()[set];
  numeral.x = x;
  numeral.y = y;
}

CLASSICSTAGE_EXPORT void Numeral_GetPos(int32_t set, int16_t* outX, int16_t* outY) {
  if (!IsInitialized()) return;
  const NumeralSet* numeral = FindNumeral(set);
  if (numeral == nullptr) return;
  Put(outX, numeral->x);
  Put(outY, numeral->y);
}

CLASSICSTAGE_EXPORT void Numeral_SetSpan(int32_t set, int32_t span) {
  if (!IsInitialized()) return;
  GetNumeralTable()[set].span = span;
}

CLASSICSTAGE_EXPORT void Numeral_GetSpan(int32_t set, int16_t* out) {
  if (!IsInitialized()) return;
  const NumeralSet* numeral = FindNumeral(set);
  if (numeral != nullptr) Put(out, numeral->span);
}

CLASSICSTAGE_EXPORT void ChartPos(int16_t* out, int32_t a, int32_t b, int32_t ta, int32_t tb,
                                  int32_t t) {
  if (!IsInitialized()) {
    Put(out, 0);
    return;
  }
  Put(out, ChartPosition(a, b, ta, tb, t));
}
