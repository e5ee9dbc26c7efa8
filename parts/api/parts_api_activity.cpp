// Functions 30 to 64: the activity records of the main scene's activity table. Each function
// copies the activity name out of its slot and looks the record up; a missing record (or a null
// string interface) gives the neutral result and changes nothing. The record's "tags" are its
// closed names and its "values" its intents (target strings and one method number).
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "parts/api/parts_api_common.h"
#include "parts/gui/activity_data.h"
#include "parts/gui/activity_data_map.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"

// A named namespace: the library's files share unity batches.
namespace partsapi::activity_family {

using partsengine::CActivityData;

// Fetched anew through the main scene on each call, so no reference is kept between script calls;
// like MainScene, it needs a living engine.
partsengine::CActivityDataMap& Activities() {
  return MainScene().activities();
}

// The record named by string slot `i`; null for a null interface or a name the table lacks.
CActivityData* RecordAt(const uint64_t* args, int i) {
  // A null string and an unknown name both come back as null, so the callers below need a single
  // test and cannot tell the two apart.
  std::string name;
  if (!ArgString(args, i, name)) return nullptr;
  return Activities().Find(name);
}

// Two string slots read together; false when either interface is null.
bool TwoStrings(const uint64_t* args, int i, int j, std::string& a, std::string& b) {
  // Reading stops at the first null interface, so on false the first string may already be filled
  // while the second was not read. Callers use neither unless the result is true.
  return ArgString(args, i, a) && ArgString(args, j, b);
}

void ExistActivity(uint64_t* args, uint64_t* result) {
  ResultBool(result, RecordAt(args, 0) != nullptr);
}

// A null name gives false without reaching the table; otherwise the result is the table's own
// answer.
void CreateActivity(uint64_t* args, uint64_t* result) {
  std::string name;
  ResultBool(result, ArgString(args, 0, name) && Activities().Create(name));
}

// The children's parts go (unless the system locks them), their part values into the array;
// without children the array is left as it was.
void EndActivity(uint64_t* args, uint64_t* result) {
  // The record is deleted before the array is looked at. With, say, three values to hand back and
  // a null array, the result is false although the activity is already gone, so false here does
  // not prove that the record still exists.
  std::string name;
  std::vector<int32_t> values;
  if (!ArgString(args, 0, name) ||
      !Activities().Delete(name, MainScene().activityParts(), values)) {
    ResultBool(result, false);
    return;
  }
  ResultBool(result, FillIntArray(ArgArray(args, 1), values));
}

// The out-string is slot 0 and the activity name slot 1. The dump goes to a local string first,
// and the script's string is written only on success, so a failed call leaves its old text in
// place.
void GetActivityText(uint64_t* args, uint64_t* result) {
  std::string name, text;
  const bool ok =
      ArgString(args, 1, name) && Activities().DumpText(name, text, MainScene().activityParts());
  if (ok) WriteRefString(args, 0, text);
  ResultBool(result, ok);
}

// The text is read by the EX text reader with its own limits.
void CreateActivityFromText(uint64_t* args, uint64_t* result) {
  std::string name, text;
  if (!TwoStrings(args, 0, 1, name, text)) {
    ResultBool(result, false);
    return;
  }
  // The loader takes bytes, so the string is copied one byte per char over its full length, with
  // no conversion of the encoding and no stop at a zero byte.
  const std::vector<uint8_t> bytes(text.begin(), text.end());
  ResultBool(result, Activities().LoadFromData(name, bytes, MainScene().activityParts()));
}

// Slot 0 names the record and slot 1 the file. The scene's activity parts are handed over as well,
// since the table does not reach them by itself.
void LoadActivity(uint64_t* args, uint64_t* result) {
  std::string name, file;
  ResultBool(result, TwoStrings(args, 0, 1, name, file) &&
                         Activities().LoadFromFile(name, file, MainScene().activityParts()));
}

// Debug mode only; the activity engine refuses a name that leaves its folder.
void SaveActivity(uint64_t* args, uint64_t* result) {
  std::string name, file;
  ResultBool(result, TwoStrings(args, 0, 1, name, file) &&
                         Activities().SaveToFile(name, file, MainScene().activityParts()));
}

// Asks the activity engine about a file, not the table about a record: the answer does not depend
// on whether an activity of that name is loaded.
void ExistActivityFile(uint64_t* args, uint64_t* result) {
  std::string file;
  ResultBool(result,
             ArgString(args, 0, file) && Engine().GetActivityEngine().ActivityFileExists(file));
}

// The number is checked before the name: a number that is already a child refuses the call.
void AddActivityChild(uint64_t* args, uint64_t* result) {
  // Slots are the activity, the child's name and the child's part number. A missing record ends
  // the test before the child's name is read.
  CActivityData* record = RecordAt(args, 0);
  std::string child;
  ResultBool(result, record != nullptr && ArgString(args, 1, child) &&
                         record->AddChild(child, ArgInt(args, 2)));
}

// The result reports only that the activity exists. It is true even when the child's name is null
// or names no child, so a script that must know whether a child was there has to ask
// ExistActivityChild beforehand.
void ReleaseActivityChild(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  std::string child;
  if (record != nullptr && ArgString(args, 1, child)) record->RemoveChild(child);
  ResultBool(result, record != nullptr);
}

// True for an existing activity that had no children as well; false means only that the record was
// not found.
void ReleaseActivityChildren(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  if (record != nullptr) record->ClearChildren();
  ResultBool(result, record != nullptr);
}

// 0 stands both for an activity without children and for a missing one; ExistActivity tells them
// apart.
void GetActivityChildCount(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  ResultInt(result, record != nullptr ? record->GetChildCount() : 0);
}

// Index first; a null number cell is refused and never written through.
void GetActivityChildAt(uint64_t* args, uint64_t* result) {
  // Slots are index, activity, out-string and out-number. The child is fetched into locals and
  // both outputs are written together after every test has passed, so a refused call never leaves
  // one of them changed and the other old.
  CActivityData* record = RecordAt(args, 1);
  int32_t* numberCell = ArgIntRef(args, 3);
  std::string child;
  int32_t number = 0;
  const bool ok = record != nullptr && numberCell != nullptr &&
                  record->GetChildAt(ArgInt(args, 0), child, number);
  if (ok) {
    WriteRefString(args, 2, child);
    WriteRefInt(numberCell, number);
  }
  ResultBool(result, ok);
}

// Searches the children by name; ExistActivityChildParts does the same by part number.
void ExistActivityChild(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  std::string child;
  ResultBool(result,
             record != nullptr && ArgString(args, 1, child) && record->ContainsChildName(child));
}

void ExistActivityChildParts(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  ResultBool(result, record != nullptr && record->ContainsChildNumber(ArgInt(args, 1)));
}

// 0 is the answer for a missing activity or a null child name; for a readable name the record
// decides.
void GetActivityChildParts(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  std::string child;
  ResultInt(result,
            record != nullptr && ArgString(args, 1, child) ? record->GetChildNumber(child) : 0);
}

// The result slot is not written, so a script gets no sign of failure: with a missing activity its
// string simply keeps the old text.
void GetActivityChildName(uint64_t* args, uint64_t*) {
  if (CActivityData* record = RecordAt(args, 1)) {
    WriteRefString(args, 0, record->GetChildName(ArgInt(args, 2)));
  }
}

// -1 is also the reader number of a text that did not read as EX data, so it does not prove that
// the activity is missing.
void GetActivityExtensionID(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  ResultInt(result, record != nullptr ? record->GetExtensionReaderNumber() : -1);
}

// The text is kept even when it does not read as EX data (the reader number is then -1).
void SetActivityExtension(uint64_t* args, uint64_t*) {
  // A null text leaves the current extension as it is; clearing it takes a real, empty string.
  CActivityData* record = RecordAt(args, 0);
  std::string text;
  if (record != nullptr && ArgString(args, 1, text)) record->SetExtension(text);
}

// The activity comes first and the out-string second, the reverse of GetActivityText and
// GetActivityChildName.
void GetActivityExtension(uint64_t* args, uint64_t*) {
  if (CActivityData* record = RecordAt(args, 0)) WriteRefString(args, 1, record->GetExtension());
}

// Tags are kept as the record's closed names, so whatever else closes a name on this record also
// shows up as a tag in ExistActivityTag.
void AddActivityTag(uint64_t* args, uint64_t*) {
  CActivityData* record = RecordAt(args, 0);
  std::string tag;
  if (record != nullptr && ArgString(args, 1, tag)) record->SetClosed(tag);
}

// Works on the same closed names as AddActivityTag; a missing activity or a null tag is passed
// over silently.
void RemoveActivityTag(uint64_t* args, uint64_t*) {
  CActivityData* record = RecordAt(args, 0);
  std::string tag;
  if (record != nullptr && ArgString(args, 1, tag)) record->ClearClosed(tag);
}

void ClearActivityTags(uint64_t* args, uint64_t*) {
  if (CActivityData* record = RecordAt(args, 0)) record->ClearAllClosed();
}

void ExistActivityTag(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  std::string tag;
  ResultBool(result, record != nullptr && ArgString(args, 1, tag) && record->IsClosed(tag));
}

// Slots are activity, value name, text and method number. The number is stored only together with
// both strings: if either string is null, the whole call is dropped and the number with it.
void SetActivityValue(uint64_t* args, uint64_t*) {
  CActivityData* record = RecordAt(args, 0);
  std::string name, text;
  if (record != nullptr && TwoStrings(args, 1, 2, name, text)) {
    record->SetIntent(name, text, ArgInt(args, 3));
  }
}

// Takes no method number, unlike SetActivityValue: it hands the record just one more target string
// for the named value.
void AddActivityValueString(uint64_t* args, uint64_t*) {
  CActivityData* record = RecordAt(args, 0);
  std::string name, text;
  if (record != nullptr && TwoStrings(args, 1, 2, name, text)) record->AddIntentTarget(name, text);
}

void ExistActivityValue(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  std::string name;
  ResultBool(result, record != nullptr && ArgString(args, 1, name) && record->HasIntent(name));
}

// Gives the upper bound for the index of GetActivityValueString. 0 covers a missing activity and a
// null name too, so ExistActivityValue is the call that tests for the value itself.
void GetActivityValueStringCount(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  std::string name;
  ResultInt(result, record != nullptr && ArgString(args, 1, name)
                        ? int32_t(record->GetIntentTargets(name).size())
                        : 0);
}

// Slots are out-string, index, activity and value name, so the activity sits at 2 here and not at
// 0 as in the count function.
void GetActivityValueString(uint64_t* args, uint64_t*) {
  CActivityData* record = RecordAt(args, 2);
  std::string name;
  if (record == nullptr || !ArgString(args, 3, name)) return;
  const std::vector<std::string> targets = record->GetIntentTargets(name);
  const int32_t index = ArgInt(args, 1);
  // The sign is tested before the cast to size_t, which would turn a negative index into a huge
  // one. With two targets, 0 and 1 write a string, while -1 and 2 leave the script's string
  // unchanged.
  if (index >= 0 && size_t(index) < targets.size()) WriteRefString(args, 0, targets[index]);
}

// Reads the method number that SetActivityValue takes in slot 3. 0 is also the answer for a
// missing activity, so a stored 0 looks the same.
void GetActivityValueInt(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  std::string name;
  ResultInt(result,
            record != nullptr && ArgString(args, 1, name) ? record->GetIntentMethod(name) : 0);
}

// Has no result slot to report through; ExistActivityEndKey shows whether the key is there
// afterwards.
void AddActivityEndKey(uint64_t* args, uint64_t*) {
  if (CActivityData* record = RecordAt(args, 0)) record->AddEndKey(ArgInt(args, 1));
}

void RemoveActivityEndKey(uint64_t* args, uint64_t*) {
  if (CActivityData* record = RecordAt(args, 0)) record->RemoveEndKey(ArgInt(args, 1));
}

void ExistActivityEndKey(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  ResultBool(result, record != nullptr && record->ContainsEndKey(ArgInt(args, 1)));
}

// A loop over the keys should be bounded by this count and not by a 0 from GetActivityEndKeyAt,
// which a missing activity gives as well.
void GetActivityEndKeyCount(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  ResultInt(result, record != nullptr ? record->GetEndKeyCount() : 0);
}

// 0 for an index outside the keys.
void GetActivityEndKeyAt(uint64_t* args, uint64_t* result) {
  CActivityData* record = RecordAt(args, 0);
  ResultInt(result, record != nullptr ? record->GetEndKeyAt(ArgInt(args, 1)) : 0);
}

}  // namespace partsapi::activity_family

namespace partsapi {

// All handlers share one signature, so a handler set under the wrong constant still compiles and
// would then read its slots in the wrong order. Keep each constant paired with the handler whose
// slot layout matches the script declaration of that number.
void AddActivityFunctions(FunctionTable& table) {
  using namespace activity_family;
  table.Set(kExistActivity, ExistActivity);
  table.Set(kCreateActivity, CreateActivity);
  table.Set(kEndActivity, EndActivity);
  table.Set(kGetActivityText, GetActivityText);
  table.Set(kCreateActivityFromText, CreateActivityFromText);
  table.Set(kLoadActivity, LoadActivity);
  table.Set(kSaveActivity, SaveActivity);
  table.Set(kExistActivityFile, ExistActivityFile);
  table.Set(kAddActivityChild, AddActivityChild);
  table.Set(kReleaseActivityChild, ReleaseActivityChild);
  table.Set(kReleaseActivityChildren, ReleaseActivityChildren);
  table.Set(kGetActivityChildCount, GetActivityChildCount);
  table.Set(kGetActivityChildAt, GetActivityChildAt);
  table.Set(kExistActivityChild, ExistActivityChild);
  table.Set(kExistActivityChildParts, ExistActivityChildParts);
  table.Set(kGetActivityChildParts, GetActivityChildParts);
  table.Set(kGetActivityChildName, GetActivityChildName);
  table.Set(kGetActivityExtensionID, GetActivityExtensionID);
  table.Set(kSetActivityExtension, SetActivityExtension);
  table.Set(kGetActivityExtension, GetActivityExtension);
  table.Set(kAddActivityTag, AddActivityTag);
  table.Set(kRemoveActivityTag, RemoveActivityTag);
  table.Set(kClearActivityTags, ClearActivityTags);
  table.Set(kExistActivityTag, ExistActivityTag);
  table.Set(kSetActivityValue, SetActivityValue);
  table.Set(kAddActivityValueString, AddActivityValueString);
  table.Set(kExistActivityValue, ExistActivityValue);
  table.Set(kGetActivityValueStringCount, GetActivityValueStringCount);
  table.Set(kGetActivityValueString, GetActivityValueString);
  table.Set(kGetActivityValueInt, GetActivityValueInt);
  table.Set(kAddActivityEndKey, AddActivityEndKey);
  table.Set(kRemoveActivityEndKey, RemoveActivityEndKey);
  table.Set(kExistActivityEndKey, ExistActivityEndKey);
  table.Set(kGetActivityEndKeyCount, GetActivityEndKeyCount);
  table.Set(kGetActivityEndKeyAt, GetActivityEndKeyAt);
}

}  // namespace partsapi
