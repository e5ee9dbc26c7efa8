// Motion data: the timed changes of one animatable value. A record moves the value from one value
// to another between a begin and an end time (milliseconds on the owner's motion clock), linearly
// or along a named curve read from the main EX data set (ID 0). Lists exist for int, float and
// text values; the owners (component models, scenes) add records, sort them when a motion begins,
// and read the value at their clock time. Also the shake offset and the save format of a list.
//
// Values from scripts and saves may be anything: every float-to-int truncation saturates (NaN
// gives 0), and a curve segment shorter than one millisecond yields its end value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace partsengine {

class CMotionEntry {
 public:
  struct Point {
    float x, y;
  };

  CMotionEntry() = default;
  CMotionEntry(int32_t begin, int32_t end, const std::string& curve);
  CMotionEntry(const std::string& text, int32_t begin, int32_t end, const std::string& curve);
  virtual ~CMotionEntry() = default;
  CMotionEntry(const CMotionEntry&) = default;
  CMotionEntry& operator=(const CMotionEntry&) = default;

  void Assign(const std::string& text, int32_t begin, int32_t end, const std::string& curve);
  // Progress at t, 0 to 1; only meaningful for begin <= t < end.
  float GetRate(int32_t t);
  void LoadCurve();

  int32_t beginTime = 0;
  int32_t endTime = 0;
  std::string text;
  std::string curveName;
  uint8_t curveLoaded = 0;
  std::vector<Point> points;
  std::vector<float> weights;
};

template <class T>
struct CMotionData {
  T from{};
  T to{};
  CMotionEntry entry;
};

template <class T>
class CMotionDataList {
 public:
  using Record = CMotionData<T>;

  CMotionDataList() = default;
  virtual ~CMotionDataList() = default;
  CMotionDataList(const CMotionDataList&) = default;
  CMotionDataList& operator=(const CMotionDataList&) = default;

  void Add(const Record& record) { records.push_back(record); }
  void Add(const T& from, const T& to, const CMotionEntry& entry) {
    records.push_back(Record{from, to, entry});
  }
  void Clear() { records.clear(); }
  // By ascending begin time; records with equal begin times keep the order they were added in.
  void Sort();
  // The largest end time over the records, or `start` when none is larger.
  int32_t GetEndTime(int32_t start) const;
  bool Empty() const { return records.empty(); }

  int32_t GetInt(int32_t t);
  float GetIntAsFloat(int32_t t);
  float GetFloat(int32_t t);
  int32_t GetFrame(int32_t t);
  std::string GetText(int32_t t);

  void Push();
  void Pop();

  void Save(fileimage::CFileImageMaker& maker) const;
  // False when the data is cut short or a count is larger than the bytes left could hold.
  bool Load(int32_t version, fileimage::CFileImageAnalyser& analyser);

  std::vector<Record> records;
  std::vector<std::vector<Record>> savedStates;
};

extern template class CMotionDataList<int32_t>;
extern template class CMotionDataList<float>;
extern template class CMotionDataList<std::string>;

// The shake offset at t for a list of amplitudes and a pool of random floats in [0, 1].
int32_t GetShakeOffset(int32_t t, CMotionDataList<int32_t>& list, const std::vector<float>& pool);

// The two shake pools every model and scene uses: 1024 draws each of a CRand521 seeded with 0, the
// first 1024 for x, the next for y, each draw n stored as the float nearest to n x 2^-32. Computed
// once and shared.
const std::vector<float>& GetShakePoolX();
const std::vector<float>& GetShakePoolY();

// The from and to values of one saved record.
bool ReadMotionInt(fileimage::CFileImageAnalyser& analyser, int32_t& out);
bool ReadMotionFloat(fileimage::CFileImageAnalyser& analyser, float& out);
// Before version 3 a text value was saved as an i32, read back as its "%05d" text.
bool ReadMotionString(fileimage::CFileImageAnalyser& analyser, int32_t version, std::string& out);
void WriteMotionString(fileimage::CFileImageMaker& maker, const std::string& value);

}  // namespace partsengine
