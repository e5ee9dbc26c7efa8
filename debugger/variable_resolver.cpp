// The scope search behind a variable name.
#include "debugger/variable_resolver.h"

#include <cstring>

namespace xvanalysis {

namespace {

// A null candidate matches nothing. The lengths are compared before the bytes, so memcmp stays
// inside both texts and a mere prefix is no match.
bool SameName(const char* candidate, const std::string& name) {
  return candidate != nullptr && std::strlen(candidate) == name.size() &&
         std::memcmp(candidate, name.data(), name.size()) == 0;
}

// Tries one match on a fresh copy, so a failed read leaves no half-filled fields behind; on
// failure only the match's type code stays.
template <class Read>
bool TryMatch(CTokenResult& value, int32_t scopeKind, int32_t typeCode, Read read) {
  CTokenResult candidate;
  candidate.name = value.name;
  candidate.scopeKind = scopeKind;
  candidate.typeCode = typeCode;
  // The type code is already set on the copy at this point, because the loaders choose how to read
  // a slot by it.
  if (read(candidate)) {
    value = std::move(candidate);
    return true;
  }
  value.typeCode = typeCode;
  return false;
}

}  // namespace

// Walks the stack from index 0, the innermost frame, so for a recursive function the latest call
// wins. Frames with a negative page are passed over before their owner is asked for.
int32_t FindFramePage(const CDebugVM& vm, int32_t function) {
  IVMDebugPage3* pages = vm.GetPages();
  if (pages == nullptr || function < 0) return -1;
  const int32_t depth = vm.GetCallDepth();
  for (int32_t k = 0; k < depth; ++k) {
    const int32_t page = vm.GetStackPage(k);
    if (page >= 0 && pages->GetPageOwnerIndex(page) == function) return page;
  }
  return -1;
}

// The page tells which function it belongs to, the file lists that function's variables, and
// variable j lives in slot j of the page. The index found by name therefore serves directly as the
// slot.
bool FindLocal(CTokenResult& value, int32_t localPage, const CDebugVM& vm) {
  IVMDebugPage3* pages = vm.GetPages();
  IVMDebugPlbFile* file = vm.GetFile();
  if (pages == nullptr || file == nullptr || localPage < 0) return false;
  const int32_t function = pages->GetPageOwnerIndex(localPage);
  if (function < 0) return false;
  const int32_t count = file->GetFunctionVariableCount(function);
  for (int32_t j = 0; j < count; ++j) {
    if (!SameName(file->GetFunctionVariableName(function, j), value.name)) continue;
    // The frame's own page: a recursive function's calling frame shows its own values.
    const bool found =
        TryMatch(value, 1, file->GetFunctionVariableType(function, j),
                 [&](CTokenResult& v) { return LoadSlot(v, localPage, j, file, pages, 0); });
    // An unreadable match does not end the loop, so a later variable of the same name in this
    // function can still be found.
    if (found) return true;
  }
  return false;
}

// Goes from the frame to its `this` page, then to the struct number of that page, whose member
// list is searched. A frame with no `this` page or no struct number has no members to search.
// Unlike in FindLocal, the first name match decides, readable or not.
bool FindMember(CTokenResult& value, int32_t localPage, const CDebugVM& vm) {
  IVMDebugPage3* pages = vm.GetPages();
  IVMDebugPlbFile* file = vm.GetFile();
  if (pages == nullptr || file == nullptr || localPage < 0) return false;
  const int32_t thisPage = pages->GetThisPage(localPage);
  if (thisPage < 0) return false;
  const int32_t structNumber = pages->GetPageStructNumber(thisPage);
  if (structNumber < 0) return false;
  const int32_t count = file->GetStructMemberCount(structNumber);
  for (int32_t j = 0; j < count; ++j) {
    if (!SameName(file->GetStructMemberName(structNumber, j), value.name)) continue;
    // This frame's own object, so a caller's method on another object shows that object.
    return TryMatch(value, 3, file->GetStructMemberType(structNumber, j),
                    [&](CTokenResult& v) { return LoadSlot(v, thisPage, j, file, pages, 0); });
  }
  return false;
}

bool FindGlobal(CTokenResult& value, const CDebugVM& vm) {
  IVMDebugPlbFile* file = vm.GetFile();
  if (file == nullptr || vm.GetPages() == nullptr) return false;
  const int32_t count = file->GetGlobalCount();
  for (int32_t i = 0; i < count; ++i) {
    if (!SameName(file->GetGlobalName(i), value.name)) continue;
    // Goes through LoadGlobal instead of LoadSlot because type 67 is handled there.
    const bool found = TryMatch(value, 0, file->GetGlobalType(i),
                                [&](CTokenResult& v) { return LoadGlobal(v, i, vm); });
    if (found) return true;
  }
  return false;
}

// The caller must have set the type code, since it decides how the slot is read. The valid flag is
// cleared first, so the early returns leave no earlier result standing.
bool LoadFrameVariable(CTokenResult& value, int32_t function, int32_t index, const CDebugVM& vm,
                       bool member) {
  value.valid = false;
  IVMDebugPage3* pages = vm.GetPages();
  if (pages == nullptr) return false;
  int32_t page = FindFramePage(vm, function);
  // For a member the frame's page is replaced by its `this` page. The test below then covers both
  // a function that is not on the stack and a frame without an object.
  if (member && page >= 0) page = pages->GetThisPage(page);
  if (page < 0) return false;
  return LoadSlot(value, page, index, vm.GetFile(), pages, 0);
}

// The type code is replaced by that of a condition value, so a constant prints without a page or a
// pointer. With an unsupported type the code is left as it was and the value stays not valid.
bool LoadConstant(CTokenResult& value, IDebugFileVarSource* source) {
  value.valid = false;
  if (source == nullptr) return false;
  switch (value.typeCode) {
    case 10:
      value.typeCode = CTokenResult::kIntValue;
      value.intValue = source->GetConstInt();
      break;
    case 11:
      value.typeCode = CTokenResult::kFloatValue;
      value.floatValue = source->GetConstFloat();
      break;
    case 12: {
      value.typeCode = CTokenResult::kStringValue;
      const char* text = source->GetConstString();
      // A null text becomes an empty string, and the constant still counts as valid.
      value.stringValue = text != nullptr ? text : "";
      break;
    }
    case 47:
      value.typeCode = CTokenResult::kBoolValue;
      value.intValue = source->GetConstInt();
      break;
    default:
      return false;
  }
  value.valid = true;
  return true;
}

// Fills in the description before loading, because the loaders work by the type code. The name,
// type and scope remain when the load fails, so FormatValueText can still print the header with
// "?" as the value.
bool EvaluateVarSource(IDebugFileVarSource* source, const CDebugVM* vm, CTokenResult& out) {
  out.Reset();
  if (source == nullptr) return false;
  const char* name = source->GetName();
  out.name = name != nullptr ? name : "";
  out.scopeKind = source->GetKind();
  out.typeCode = source->GetType();
  out.typeDetail = source->GetTypeDetail();
  const char* typeName = source->GetTypeName();
  out.typeName = typeName != nullptr ? typeName : "";
  switch (out.scopeKind) {
    case 0:
      return vm != nullptr && LoadGlobal(out, source->GetIndex(), *vm);
    case 1:
      return vm != nullptr &&
             LoadFrameVariable(out, source->GetFunction(), source->GetIndex(), *vm, false);
    case 3:
      return vm != nullptr &&
             LoadFrameVariable(out, source->GetFunction(), source->GetIndex(), *vm, true);
    // Constants come from the occurrence itself, so this is the one kind that can be read without
    // a VM view.
    case 2:
      return LoadConstant(out, source);
    default:
      return false;
  }
}

// The order is frame 0 locals, frame 0 members, frame 1 locals and so on, with the globals last.
bool ResolveVariable(const std::string& name, const CDebugVM* vm, CTokenResult& out) {
  out.Reset();
  out.name = name;
  if (vm == nullptr || vm->GetPages() == nullptr || vm->GetFile() == nullptr) return false;
  const int32_t depth = vm->GetCallDepth();
  for (int32_t k = 0; k < depth; ++k) {
    const int32_t page = vm->GetStackPage(k);
    if (page < 0) continue;
    // A match that cannot be read counts as not found here, so the search moves outward and may
    // end at another variable of the same name. A later success replaces the whole value,
    // including the type code left by the failed match.
    if (FindLocal(out, page, *vm) || FindMember(out, page, *vm)) return true;
  }
  return FindGlobal(out, *vm);
}

}  // namespace xvanalysis
