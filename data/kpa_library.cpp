// The "KPAFactory" script library over the global archive factory.
#include "data/kpa_library.h"

#include "data/kpa_factory.h"
#include "vm/hll.h"

namespace {

const char* TextOf(IString* text) {
  const char* value = text != nullptr ? text->GetText() : nullptr;
  return value != nullptr ? value : "";
}

void SetText(IString* out, const char* text) {
  if (out != nullptr) out->Set(text);
}

// Without a factory every query answers as an empty set would, and nothing can be opened.
bool DispatchWithoutFactory(int32_t function, uint64_t* args, uint64_t* result) {
  switch (function) {
    case 0:
    case 1:
      hll::SetBool(result, false);
      return true;
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
      hll::SetInt(result, 0);
      return true;
    case 3:
    case 8:
      SetText(hll::String(args, 2), "");
      return true;
    default:
      return false;
  }
}

}  // namespace

bool KPAFactory_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  kpafactory::CKPAFactory* factory = kpafactory::GetKPAFactory();
  if (factory == nullptr) return DispatchWithoutFactory(function, args, result);
  switch (function) {
    case 0:  // ExistArchiveFile
      hll::SetBool(result, factory->ExistArchive(TextOf(hll::String(args, 0))));
      return true;
    case 1:  // OpenArchive
      hll::SetBool(result, factory->Open(hll::Int(args, 0), TextOf(hll::String(args, 1))));
      return true;
    case 2:  // GetArchiveEntryCount
      hll::SetInt(result, factory->Get(hll::Int(args, 0))->GetEntryCount());
      return true;
    case 3:  // GetArchiveEntryName
      SetText(hll::String(args, 2),
              factory->Get(hll::Int(args, 0))->GetEntryName(hll::Int(args, 1)));
      return true;
    case 4:  // FindArchiveEntries
      hll::SetInt(result,
                  factory->Get(hll::Int(args, 0))->FindEntries(TextOf(hll::String(args, 1))));
      return true;
    case 5:  // FindArchiveEntriesByPrefix
      hll::SetInt(
          result,
          factory->Get(hll::Int(args, 0))->FindEntriesByPrefix(TextOf(hll::String(args, 1))));
      return true;
    case 6:  // FindArchiveEntriesBySuffix
      hll::SetInt(
          result,
          factory->Get(hll::Int(args, 0))->FindEntriesBySuffix(TextOf(hll::String(args, 1))));
      return true;
    case 7:  // GetFoundEntryCount
      hll::SetInt(result, factory->Get(hll::Int(args, 0))->GetFoundCount());
      return true;
    case 8:  // GetFoundEntryName
      SetText(hll::String(args, 2),
              factory->Get(hll::Int(args, 0))->GetFoundName(hll::Int(args, 1)));
      return true;
    default:
      return false;
  }
}

namespace {

namespace t = hll::type;
constexpr hll::Signature kKPAFactoryFunctions[] = {
    /* 0 ExistArchiveFile           */ {t::kBool, {t::kString}},
    /* 1 OpenArchive                */ {t::kBool, {t::kInt, t::kString}},
    /* 2 GetArchiveEntryCount       */ {t::kInt, {t::kInt}},
    /* 3 GetArchiveEntryName        */ {t::kVoid, {t::kInt, t::kInt, t::kRefString}},
    /* 4 FindArchiveEntries         */ {t::kInt, {t::kInt, t::kString}},
    /* 5 FindArchiveEntriesByPrefix */ {t::kInt, {t::kInt, t::kString}},
    /* 6 FindArchiveEntriesBySuffix */ {t::kInt, {t::kInt, t::kString}},
    /* 7 GetFoundEntryCount         */ {t::kInt, {t::kInt}},
    /* 8 GetFoundEntryName          */ {t::kVoid, {t::kInt, t::kInt, t::kRefString}},
};

}  // namespace

namespace kpafactory {

bool RegisterKPAFactoryLibrary() {
  return hllbinder::RegisterBuiltinDispatch("KPAFactory", KPAFactory_Dispatch,
                                            kKPAFactoryFunctions);
}

}  // namespace kpafactory
