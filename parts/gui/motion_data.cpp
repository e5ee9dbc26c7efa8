// Motion data: the records of one animated value, their curves, and the rate of a record at a time.
#include "parts/gui/motion_data.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

#include "data/ex_id_table.h"
#include "foundation/fileimage.h"
#include "foundation/math_kit.h"
#include "parts/core/parts_helpers.h"

namespace partsengine {

namespace {

// The smallest saved record: two empty texts (one NUL each) and four i32 for int and float
// lists; two empty texts, two empty values and two i32 for text lists.
constexpr size_t kMinIntRecordSize = 18;
// Before version 3 a text value took four bytes instead of at least one, which only makes a record
// larger, so 12 is a lower bound for those saves too.
constexpr size_t kMinTextRecordSize = 12;

template <class T>
constexpr size_t MinRecordSize() {
  return std::is_same_v<T, std::string> ? kMinTextRecordSize : kMinIntRecordSize;
}

// Whether `count` records of at least `each` bytes could fit in what is left.
bool CountFits(const fileimage::CFileImageAnalyser& analyser, uint32_t count, size_t each) {
  // The product is formed in 64 bits: 0x10000000 records of 18 bytes make 0x120000000, which 32
  // bits would cut to 0x20000000 and let a false count pass.
  return static_cast<uint64_t>(count) * each <= analyser.GetRemaining();
}

// The interpolation float(from) + float(to - from) x rate; the difference in 64 bits.
float Lerp(int32_t from, int32_t to, float rate) {
  // From -2000000000 to 2000000000 the span is 4000000000, more than an int32_t can hold.
  const float span = static_cast<float>(static_cast<int64_t>(to) - static_cast<int64_t>(from));
  return static_cast<float>(from) + span * rate;
}

float Lerp(float from, float to, float rate) {
  return from + (to - from) * rate;
}

// A curve table may mix integer and float cells, so the type of each cell picks the getter. A cell
// of another type counts as 0.
float CurveCell(IEXReader* reader, const char* name, int32_t row, int32_t column) {
  switch (reader->GetTableCellType(name, row, column)) {
    case exfile::kEXInt:
      return static_cast<float>(reader->GetTableInt(name, row, column));
    case exfile::kEXFloat:
      return reader->GetTableFloat(name, row, column);
    default:
      return 0.0f;
  }
}

// The overloads let SaveRecords write the from and to values of a record with the same call for
// each value type.
void WriteValue(fileimage::CFileImageMaker& maker, int32_t value) {
  maker.WriteInt(value);
}
void WriteValue(fileimage::CFileImageMaker& maker, float value) {
  maker.WriteFloat(value);
}
void WriteValue(fileimage::CFileImageMaker& maker, const std::string& value) {
  WriteMotionString(maker, value);
}

// Only the text overload depends on the save version; the numeric ones take it so that the record
// template can call them alike.
bool ReadValue(fileimage::CFileImageAnalyser& a, int32_t, int32_t& out) {
  return ReadMotionInt(a, out);
}
bool ReadValue(fileimage::CFileImageAnalyser& a, int32_t, float& out) {
  return ReadMotionFloat(a, out);
}
bool ReadValue(fileimage::CFileImageAnalyser& a, int32_t version, std::string& out) {
  return ReadMotionString(a, version, out);
}

// The field order must match LoadRecordsAfterCount. Of a curve only the name is saved; its points
// and weights are read again from the table on first use after a load.
template <class T>
void SaveRecords(fileimage::CFileImageMaker& maker, const std::vector<CMotionData<T>>& records) {
  maker.WriteUInt(static_cast<uint32_t>(records.size()));
  for (const CMotionData<T>& r : records) {
    maker.WriteString(r.entry.text);
    maker.WriteString(r.entry.curveName);
    WriteValue(maker, r.from);
    WriteValue(maker, r.to);
    maker.WriteInt(r.entry.beginTime);
    maker.WriteInt(r.entry.endTime);
  }
}

// The count must already be checked against the bytes left, because resize allocates for it at
// once. On failure the list keeps its new size, with the records before the failing one filled in.
template <class T>
[[gnu::noinline]] bool LoadRecordsAfterCount(int32_t version, fileimage::CFileImageAnalyser& a,
                                             uint32_t count, std::vector<CMotionData<T>>& records) {
  records.resize(count);
  for (CMotionData<T>& r : records) {
    std::string text, curve;
    int32_t begin = 0, end = 0;
    if (!a.ReadString(text) || !a.ReadString(curve) || !ReadValue(a, version, r.from) ||
        !ReadValue(a, version, r.to) || !a.ReadInt(begin) || !a.ReadInt(end)) {
      return false;
    }
    // Resize keeps records that were already in the list, so Assign has to reset curveLoaded, or
    // an old curve would go on serving the new record.
    r.entry.Assign(text, begin, end, curve);
  }
  return true;
}

// Most lists of a record are empty: the count and the empty case stay inline.
template <class T>
inline bool LoadRecords(int32_t version, fileimage::CFileImageAnalyser& a,
                        std::vector<CMotionData<T>>& records) {
  uint32_t count = 0;
  if (!a.ReadUInt(count) || !CountFits(a, count, MinRecordSize<T>())) return false;
  if (count == 0) {
    records.clear();
    return true;
  }
  return LoadRecordsAfterCount(version, a, count, records);
}

std::vector<float> MakeShakePools() {
  math::CRand521 generator;
  generator.Seed(0);
  std::vector<float> pools(2048);
  for (float& value : pools) {
    // The product is formed in double and rounded once by the cast. A draw of 4294967295 therefore
    // becomes 1.0, which is why the range includes its upper end.
    value = static_cast<float>(static_cast<double>(generator.Next()) * 0x1p-32);
  }
  return pools;
}

const std::vector<float>& ShakePools() {
  // Built on the first call. The language runs this initialisation once even when several threads
  // arrive together.
  static const std::vector<float> pools = MakeShakePools();
  return pools;
}

}  // namespace

CMotionEntry::CMotionEntry(int32_t begin, int32_t end, const std::string& curve)
    : beginTime(begin), endTime(end), curveName(curve) {}

CMotionEntry::CMotionEntry(const std::string& t, int32_t begin, int32_t end,
                           const std::string& curve)
    : beginTime(begin), endTime(end), text(t), curveName(curve) {}

void CMotionEntry::Assign(const std::string& t, int32_t begin, int32_t end,
                          const std::string& curve) {
  text = t;
  beginTime = begin;
  endTime = end;
  curveName = curve;
  // The old points and weights stay in place until LoadCurve clears them; the flag alone makes
  // GetRate load the new curve.
  curveLoaded = 0;
}

// Turns a two-column table into a chain of cubic Bezier segments. Points 0, 3, 6 and so on are the
// shared segment ends, the two between them are control points. Each segment's weight is its chord
// length as a share of the total, and GetRate uses it as the segment's share of the duration.
void CMotionEntry::LoadCurve() {
  // Set before the table is looked up, so a missing table is not searched for on each call. The
  // weights then stay empty and GetRate gives 1, which puts the value at its end from the start.
  curveLoaded = 1;
  points.clear();
  weights.clear();
  IEXReader* reader = mainex::FindEXReader(0);
  const char* name = curveName.c_str();
  if (!reader || !reader->Exists(name)) return;
  const int32_t rows = std::max<int32_t>(reader->GetTableRowCount(name), 0);
  points.reserve(static_cast<size_t>(rows) + 3);
  for (int32_t r = 0; r < rows; ++r) {
    points.push_back(Point{CurveCell(reader, name, r, 0), CurveCell(reader, name, r, 1)});
  }
  // A chain of n segments needs 3n + 1 points. A short table is filled up to 4, a longer one to
  // the next fitting count: 6 rows become 7 points and 8 become 10.
  if (points.size() <= 4) {
    while (points.size() < 4) points.push_back(Point{1.0f, 1.0f});
  } else {
    while ((points.size() - 1) % 3 != 0) points.push_back(Point{1.0f, 1.0f});
  }
  // The ends are pinned over whatever the table or the padding put there, so the curve runs from
  // rate 0 to rate 1.
  points.front() = Point{0.0f, 0.0f};
  points.back() = Point{1.0f, 1.0f};
  const size_t segments = (points.size() - 1) / 3;
  std::vector<float> lengths(segments);
  float total = 0.0f;
  for (size_t i = 0; i < segments; ++i) {
    const float dx = points[3 * i + 3].x - points[3 * i].x;
    const float dy = points[3 * i + 3].y - points[3 * i].y;
    lengths[i] = std::sqrt(dx * dx + dy * dy);
    total += lengths[i];
  }
  // The first point is (0, 0) and the last (1, 1): the chords add up to at least sqrt(2), unless a
  // table's value is not finite.
  const float scale = 1.0f / total;
  weights.resize(segments);
  for (size_t i = 0; i < segments; ++i) weights[i] = lengths[i] * scale;
}

// Without a curve this is the share of time passed: 0.25 at 250 in a record from 0 to 1000. With a
// curve, x gives up the weight of each segment it has passed. For weights 0.5 and 0.5 at 750, x
// drops from 0.75 to 0.25 and lies in the second segment, where u is 250 / 500 = 0.5.
float CMotionEntry::GetRate(int32_t t) {
  const float elapsed = static_cast<float>(static_cast<int64_t>(t) - beginTime);
  const float d = static_cast<float>(static_cast<int64_t>(endTime) - beginTime);
  if (curveName.empty()) return elapsed / d;
  if (!curveLoaded) LoadCurve();
  float x = elapsed / d;
  for (size_t i = 0; i < weights.size(); ++i) {
    // A NaN x fails this comparison for each segment and falls through to the final 1.
    if (x >= 0 && weights[i] > x) {
      const int32_t whole = SaturateToInt(weights[i] * d);
      // A segment shorter than one millisecond has no inside: its end value.
      const float u =
          whole == 0 ? 1.0f : static_cast<float>(SaturateToInt(d * x)) / static_cast<float>(whole);
      const float y0 = points[3 * i].y, y1 = points[3 * i + 1].y;
      const float y2 = points[3 * i + 2].y, y3 = points[3 * i + 3].y;
      const float v = 1.0f - u;
      // The cubic Bezier sum y0 v^3 + 3 y1 u v^2 + 3 y2 u^2 v + y3 u^3. Only y enters here; the x
      // of a point counts through the chord lengths alone.
      return ((y0 * v + 3.0f * y1 * u) * v + 3.0f * y2 * u * u) * v + y3 * u * u * u;
    }
    x -= weights[i];
  }
  // Reached when there are no weights, or when x lies past the last segment after rounding.
  return 1.0f;
}

// The getters below stop at the first record that begins after t, so in an unsorted list a later
// record that is already due would be missed.
template <class T>
void CMotionDataList<T>::Sort() {
  std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
    return a.entry.beginTime < b.entry.beginTime;
  });
}

template <class T>
int32_t CMotionDataList<T>::GetEndTime(int32_t start) const {
  int32_t end = start;
  for (const Record& r : records) end = std::max(end, r.entry.endTime);
  return end;
}

// Carries in v the end value of the last finished record. Before the first record the result is
// its from value; in a gap, or after the last record, it is the to value reached so far. A list of
// another value type gives 0.
template <class T>
int32_t CMotionDataList<T>::GetInt(int32_t t) {
  if constexpr (std::is_same_v<T, int32_t>) {
    if (records.empty()) return 0;
    int32_t v = records.front().from;
    for (Record& r : records) {
      if (t < r.entry.beginTime) return v;
      // This test comes before the interpolation and before the next record is looked at. With
      // records 0 to 100 and 100 to 200, time 100 still gives the first one's to value. It also
      // answers for a record with equal begin and end, whose rate would divide by zero.
      if (t == r.entry.endTime) return r.to;
      if (t < r.entry.endTime) return SaturateToInt(Lerp(r.from, r.to, r.entry.GetRate(t)));
      v = r.to;
    }
    return v;
  } else {
    return 0;
  }
}

// The same walk as GetInt, but the fraction is kept; GetShakeOffset needs it for a smoothly
// changing amplitude.
template <class T>
float CMotionDataList<T>::GetIntAsFloat(int32_t t) {
  if constexpr (std::is_same_v<T, int32_t>) {
    if (records.empty()) return 0.0f;
    float v = static_cast<float>(records.front().from);
    for (Record& r : records) {
      if (t < r.entry.beginTime) return v;
      if (t == r.entry.endTime) return static_cast<float>(r.to);
      if (t < r.entry.endTime) return Lerp(r.from, r.to, r.entry.GetRate(t));
      v = static_cast<float>(r.to);
    }
    return v;
  } else {
    return 0.0f;
  }
}

template <class T>
float CMotionDataList<T>::GetFloat(int32_t t) {
  if constexpr (std::is_same_v<T, float>) {
    if (records.empty()) return 0.0f;
    float v = records.front().from;
    for (Record& r : records) {
      if (t < r.entry.beginTime) return v;
      if (t == r.entry.endTime) return r.to;
      if (t < r.entry.endTime) return Lerp(r.from, r.to, r.entry.GetRate(t));
      v = r.to;
    }
    return v;
  } else {
    return 0.0f;
  }
}

// Here the to value is exclusive. From 0 to 4 over 0 to 400 the frames are 0, 1, 2 and 3, each for
// 100 ms, and 3 is held afterwards. That is why there is no case for t equal to the end time.
template <class T>
int32_t CMotionDataList<T>::GetFrame(int32_t t) {
  if constexpr (std::is_same_v<T, int32_t>) {
    if (records.empty()) return 0;
    int32_t v = records.front().from;
    for (Record& r : records) {
      if (t < r.entry.beginTime) return v;
      if (t < r.entry.endTime) return SaturateToInt(Lerp(r.from, r.to, r.entry.GetRate(t)));
      // Unsigned arithmetic makes the smallest int32_t wrap instead of overflowing as a signed
      // value.
      v = static_cast<int32_t>(static_cast<uint32_t>(r.to) - 1u);
    }
    return v;
  } else {
    return 0;
  }
}

// The text comes from the entry, not from the from and to values. It is empty before the first
// record, and a finished record's text stays until the next one begins.
template <class T>
std::string CMotionDataList<T>::GetText(int32_t t) {
  std::string cur;
  for (const Record& r : records) {
    if (t < r.entry.beginTime) return cur;
    if (t < r.entry.endTime) return r.entry.text;
    cur = r.entry.text;
  }
  return cur;
}

// Sets the current records aside and leaves the list empty. Pop brings the latest set back and
// drops whatever was added in between.
template <class T>
void CMotionDataList<T>::Push() {
  savedStates.push_back(std::move(records));
  records.clear();
}

template <class T>
void CMotionDataList<T>::Pop() {
  if (savedStates.empty()) return;
  records = std::move(savedStates.back());
  savedStates.pop_back();
}

template <class T>
void CMotionDataList<T>::Save(fileimage::CFileImageMaker& maker) const {
  SaveRecords(maker, records);
  maker.WriteUInt(static_cast<uint32_t>(savedStates.size()));
  // Written oldest first, the order Load restores, so Pop returns the same sets after a load.
  for (const std::vector<Record>& state : savedStates) SaveRecords(maker, state);
}

template <class T>
bool CMotionDataList<T>::Load(int32_t version, fileimage::CFileImageAnalyser& analyser) {
  if (!LoadRecords(version, analyser, records)) return false;
  uint32_t count = 0;
  // A saved state takes at least its own four-byte record count.
  if (!analyser.ReadUInt(count) || !CountFits(analyser, count, 4)) return false;
  if (count == 0) {
    savedStates.clear();
    return true;
  }
  savedStates.resize(count);
  for (std::vector<Record>& state : savedStates) {
    if (!LoadRecords(version, analyser, state)) return false;
  }
  return true;
}

// The member bodies are only visible in this file, so a further value type needs an instantiation
// here and its extern declaration in the header.
template class CMotionDataList<int32_t>;
template class CMotionDataList<float>;
template class CMotionDataList<std::string>;

// The clock time itself, not the time since a record began, picks the pool entries: t = 100 gives
// k = 3 and f = 1. Subtracting 0.5 centres the pool values on zero, so an amplitude of 20 gives
// offsets from -10 to 10.
int32_t GetShakeOffset(int32_t t, CMotionDataList<int32_t>& list, const std::vector<float>& pool) {
  if (list.records.empty() || t < list.records.front().entry.beginTime || pool.empty()) return 0;
  const float amplitude = list.GetIntAsFloat(t);
  // A negative t would give a negative k, which becomes a huge index when cast to size_t.
  const int32_t elapsed = t > 0 ? t : 0;
  const int32_t k = elapsed / 33;
  const int32_t f = elapsed % 33;
  const size_t n = pool.size();
  // The index wraps, so a pool of 1024 entries repeats after 1024 x 33 = 33792 ms.
  const float a = pool[static_cast<size_t>(k) % n];
  const float b = pool[(static_cast<size_t>(k) + 1) % n];
  constexpr float c = static_cast<float>(1.0 / 33.0);
  return SaturateToInt(((1.0f - static_cast<float>(f) * c) * (b - a) + a - 0.5f) * amplitude);
}

const std::vector<float>& GetShakePoolX() {
  static const std::vector<float> pool(ShakePools().begin(), ShakePools().begin() + 1024);
  return pool;
}

const std::vector<float>& GetShakePoolY() {
  static const std::vector<float> pool(ShakePools().begin() + 1024, ShakePools().end());
  return pool;
}

bool ReadMotionInt(fileimage::CFileImageAnalyser& analyser, int32_t& out) {
  return analyser.ReadInt(out);
}

bool ReadMotionFloat(fileimage::CFileImageAnalyser& analyser, float& out) {
  return analyser.ReadFloat(out);
}

bool ReadMotionString(fileimage::CFileImageAnalyser& analyser, int32_t version, std::string& out) {
  if (version < 3) {
    int32_t number = 0;
    if (!analyser.ReadInt(number)) return false;
    // The number 7 comes back as the text 00007.
    out = FormatNameWithInt("%05d", number);
    return true;
  }
  return analyser.ReadString(out);
}

void WriteMotionString(fileimage::CFileImageMaker& maker, const std::string& value) {
  maker.WriteString(value);
}

}  // namespace partsengine
