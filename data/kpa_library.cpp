// The "KPAFactory" script library over the global archive factory.
#include "data/kpa_library.h"

#include "data/kpa_factory.h"
#include "vm/hll.h"

namespace kpafactory_functions {

namespace t = hll::type;

// The functions of KPAFactory, one row each: number, name, result type, parameter types.
#define KPAFACTORY_FUNCTIONS(F)                                        \
  F(0, ExistArchiveFile, t::kBool, t::kString)                         \
  F(1, OpenArchive, t::kBool, t::kInt, t::kString)                     \
  F(2, GetArchiveEntryCount, t::kInt, t::kInt)                         \
  F(3, GetArchiveEntryName, t::kVoid, t::kInt, t::kInt, t::kRefString) \
  F(4, FindArchiveEntries, t::kInt, t::kInt, t::kString)               \
  F(5, FindArchiveEntriesByPrefix, t::kInt, t::kInt, t::kString)       \
  F(6, FindArchiveEntriesBySuffix, t::kInt, t::kInt, t::kString)       \
  F(7, GetFoundEntryCount, t::kInt, t::kInt)                           \
  F(8, GetFoundEntryName, t::kVoid, t::kInt, t::kInt, t::kRefString)

// The same row list makes these enumerators and the rows below, so the numbers in the switches and
// in the table cannot drift apart. A function added to the list still needs a case in both
// dispatchers.
enum Number : int32_t { KPAFACTORY_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {KPAFACTORY_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef KPAFACTORY_FUNCTIONS

}  // namespace kpafactory_functions

namespace {

const char* TextOf(IString* text) {
  // A missing string object and a null text both become the empty text, so the factory and the
  // sets get a non-null pointer from here.
  const char* value = text != nullptr ? text->GetText() : nullptr;
  return value != nullptr ? value : "";
}

void SetText(IString* out, const char* text) {
  // Without a string to write to, the answer is dropped.
  if (out != nullptr) out->Set(text);
}

// Without a factory every query answers as an empty set would, and nothing can be opened.
bool DispatchWithoutFactory(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace kpafactory_functions;
  // The enum has a fixed underlying type, so casting a number such as 9 is well defined; it
  // matches no case and reaches the final return.
  switch (Number(function)) {
    case kExistArchiveFile:
    case kOpenArchive:
      // The refusal goes into the result, while the return value only says that the function
      // number was known.
      hll::SetBool(result, false);
      return true;
    case kGetArchiveEntryCount:
    case kFindArchiveEntries:
    case kFindArchiveEntriesByPrefix:
    case kFindArchiveEntriesBySuffix:
    case kGetFoundEntryCount:
      hll::SetInt(result, 0);
      return true;
    case kGetArchiveEntryName:
    case kGetFoundEntryName:
      // Argument 2 is the script's ref string. These two functions are void, so result is left
      // alone.
      SetText(hll::String(args, 2), "");
      return true;
  }
  return false;  // a number the table does not have
}

}  // namespace

bool KPAFactory_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace kpafactory_functions;
  kpafactory::CKPAFactory* factory = kpafactory::GetKPAFactory();
  // The factory is looked up on each call, so a factory made anew is used from the next call on.
  if (factory == nullptr) return DispatchWithoutFactory(function, args, result);
  switch (Number(function)) {
    case kExistArchiveFile:  // ExistArchiveFile
      hll::SetBool(result, factory->ExistArchive(TextOf(hll::String(args, 0))));
      return true;
    case kOpenArchive:  // OpenArchive
      hll::SetBool(result, factory->Open(hll::Int(args, 0), TextOf(hll::String(args, 1))));
      return true;
    case kGetArchiveEntryCount:  // GetArchiveEntryCount
      // Get creates a missing set instead of returning null, which is why its result is used
      // unchecked here and below.
      hll::SetInt(result, factory->Get(hll::Int(args, 0))->GetEntryCount());
      return true;
    case kGetArchiveEntryName:  // GetArchiveEntryName
      // With 10 entries, indexes 0 to 9 give keys; 10 or -1 gives the empty text, which overwrites
      // what the script's string held.
      SetText(hll::String(args, 2),
              factory->Get(hll::Int(args, 0))->GetEntryName(hll::Int(args, 1)));
      return true;
    case kFindArchiveEntries:  // FindArchiveEntries
      // The matches stay in the set until its next search of whichever kind. If this returns 3,
      // GetFoundEntryName answers for indexes 0 to 2 of the same set.
      hll::SetInt(result,
                  factory->Get(hll::Int(args, 0))->FindEntries(TextOf(hll::String(args, 1))));
      return true;
    case kFindArchiveEntriesByPrefix:  // FindArchiveEntriesByPrefix
      hll::SetInt(
          result,
          factory->Get(hll::Int(args, 0))->FindEntriesByPrefix(TextOf(hll::String(args, 1))));
      return true;
    case kFindArchiveEntriesBySuffix:  // FindArchiveEntriesBySuffix
      hll::SetInt(
          result,
          factory->Get(hll::Int(args, 0))->FindEntriesBySuffix(TextOf(hll::String(args, 1))));
      return true;
    case kGetFoundEntryCount:  // GetFoundEntryCount
      hll::SetInt(result, factory->Get(hll::Int(args, 0))->GetFoundCount());
      return true;
    case kGetFoundEntryName:  // GetFoundEntryName
      // The index counts within the last search's matches, not within the whole set: match 0 may
      // be entry 57.
      SetText(hll::String(args, 2),
              factory->Get(hll::Int(args, 0))->GetFoundName(hll::Int(args, 1)));
      return true;
  }
  return false;  // a number the table does not have
}

namespace kpafactory {

bool RegisterKPAFactoryLibrary() {
  // No factory has to exist yet, since the dispatcher fetches it only when a function is called.
  return hllbinder::RegisterBuiltinDispatch("KPAFactory", KPAFactory_Dispatch,
                                            kpafactory_functions::kTable);
}

}  // namespace kpafactory
