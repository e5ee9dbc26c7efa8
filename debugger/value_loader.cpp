// The value loaders over the VM's debug page view.
#include "debugger/value_loader.h"

#include <cstring>

#include "debugger/type_text.h"
#include "foundation/common.h"

namespace xvanalysis {

namespace {

// Counts the whole 32-bit slots of a page. A null page or one without data counts as 0, so no
// index passes the bound check in ReadPageSlot. Bytes after the last full slot are not counted: 10
// bytes give 2 slots.
int32_t SlotCount(IMemory* memory) {
  if (memory == nullptr || memory->GetData() == nullptr) return 0;
  return int32_t(memory->GetSize() / 4);
}

// Reinterprets the bits instead of converting the number: 0x3F800000 becomes 1.0. The copy avoids
// reading a uint32_t through a float pointer, which the aliasing rules forbid.
float FloatFromBits(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

// Sets the flag and returns the same result, so a loader that ends through here cannot report one
// thing and store another.
bool Done(CTokenResult& value, bool ok) {
  value.valid = ok;
  return ok;
}

// Types 18, 19 and 51: the slot and the next one hold the page and the slot referred to.
bool LoadReference(CTokenResult& value, uint32_t pageBits, int32_t page, int32_t index,
                   IVMDebugPage3* pages) {
  uint32_t targetSlot = 0;
  value.page = int32_t(pageBits);
  if (!ReadPageSlot(pages, page, index + 1, targetSlot)) return Done(value, false);
  value.slot = int32_t(targetSlot);
  uint32_t bits = 0;
  // This second read follows the reference to its target. A page or slot that came out negative or
  // past the end is refused by ReadPageSlot, so a dangling reference ends as not valid.
  if (!ReadPageSlot(pages, value.page, value.slot, bits)) return Done(value, false);
  // Only 19 refers to a float. The targets of 18 and 51 both go to intValue, where ValueText
  // prints the first as a number and the second as true or false.
  if (value.typeCode == 19)
    value.floatValue = FloatFromBits(bits);
  else
    value.intValue = int32_t(bits);
  return Done(value, true);
}

}  // namespace

// On failure `out` is left untouched, so callers preset it.
bool ReadPageSlot(IVMDebugPage3* pages, int32_t page, int32_t index, uint32_t& out) {
  if (pages == nullptr || page < 0 || index < 0) return false;
  IMemory* memory = pages->GetPageMemory(page);
  // This test also covers a missing page: SlotCount gives 0 for it and `index` is at least 0 here,
  // so the copy below is not reached with a null pointer.
  if (index >= SlotCount(memory)) return false;
  std::memcpy(&out, memory->GetData() + size_t(index) * 4, 4);
  return true;
}

// Reads the slot once, then interprets it by type code. For 10, 47 and 11 the slot is the value
// itself; for strings, structs, arrays and type 63 it is the number of the page holding the
// object. `depth` is passed on unchanged, because LoadStruct and LoadArray add 1 themselves when
// they come back here for a child.
bool LoadSlot(CTokenResult& value, int32_t page, int32_t index, IVMDebugPlbFile* file,
              IVMDebugPage3* pages, int32_t depth) {
  uint32_t bits = 0;
  if (!ReadPageSlot(pages, page, index, bits)) return Done(value, false);
  switch (value.typeCode) {
    case 10:
    case 47:
      // For a value held directly in the slot, page and slot record where it lives. In the cases
      // that follow a page number, value.page names the object's page instead.
      value.page = page;
      value.slot = index;
      value.intValue = int32_t(bits);
      return Done(value, true);
    case 11:
      value.page = page;
      value.slot = index;
      value.floatValue = FloatFromBits(bits);
      return Done(value, true);
    case 12:
    case 20:
      value.page = int32_t(bits);
      return LoadString(value, pages->GetPageMemory(value.page));
    case 13:
    case 21:
      value.page = int32_t(bits);
      return LoadStruct(value, file, pages, value.page, depth);
    case 18:
    case 19:
    case 51:
      return LoadReference(value, bits, page, index, pages);
    case 63:
      value.page = int32_t(bits);
      return LoadEntryCount(value, pages->GetPageMemory(value.page));
    default:
      if (IsArrayTypeCode(value.typeCode)) {
        value.page = int32_t(bits);
        // The sub-rank comes from the array page itself and must be set before LoadArray, which
        // derives the rank of the elements from it.
        value.typeDetail = pages->GetArraySubRank(value.page);
        return LoadArray(value, file, pages, value.page, depth);
      }
      return Done(value, false);
  }
}

// The search for the terminator is limited to the page size, so a page without a zero byte gives
// its whole content. A page of size 0 with data present gives an empty but valid string.
bool LoadString(CTokenResult& value, IMemory* memory) {
  if (memory == nullptr || memory->GetData() == nullptr) return Done(value, false);
  const char* text = reinterpret_cast<const char*>(memory->GetData());
  const size_t size = memory->GetSize();
  const void* end = std::memchr(text, 0, size);
  value.stringValue.assign(text,
                           end != nullptr ? size_t(static_cast<const char*>(end) - text) : size);
  return Done(value, true);
}

bool LoadEntryCount(CTokenResult& value, IMemory* memory) {
  if (memory == nullptr) {
    // -1 keeps a missing page apart from an existing page without entries, which counts 0. A page
    // of 36 bytes counts 3.
    value.intValue = -1;
    return Done(value, false);
  }
  value.intValue = int32_t(memory->GetSize() / 12);
  return Done(value, true);
}

// Member i of the struct is read from slot i of its page, and nested values are reached through
// LoadSlot one level deeper. A member that cannot be read stays in the list as a child that is not
// valid; it does not make the struct fail.
bool LoadStruct(CTokenResult& value, IVMDebugPlbFile* file, IVMDebugPage3* pages, int32_t page,
                int32_t depth) {
  value.children.clear();
  // The depth limit also ends cycles: a struct that holds itself is read at depths 0 to 3, and the
  // child at depth 4 stays not valid.
  if (depth >= kMaxValueDepth || file == nullptr || pages == nullptr || page < 0 ||
      pages->GetPageMemory(page) == nullptr) {
    return Done(value, false);
  }
  const int32_t structNumber = pages->GetPageStructNumber(page);
  if (structNumber < 0) return Done(value, false);
  const int32_t count = file->GetStructMemberCount(structNumber);
  if (count < 0) return Done(value, false);
  const char* structName = file->GetStructName(structNumber);
  value.typeName = structName != nullptr ? structName : "";
  for (int32_t i = 0; i < count; ++i) {
    CTokenResult child;
    const char* name = file->GetStructMemberName(structNumber, i);
    // A member without a name still gets a child, so the list keeps its place, but nothing is
    // loaded into it.
    if (name != nullptr) {
      child.name = name;
      child.typeCode = file->GetStructMemberType(structNumber, i);
      LoadSlot(child, page, i, file, pages, depth + 1);
    }
    // Taken before the child is moved into the list, because the skip below still needs it. With
    // member types 10, 18, the second entry of 18, then 11, the loop visits 0, 1 and 3 and makes
    // three children.
    const int32_t type = child.typeCode;
    value.children.push_back(std::move(child));
    // A ref int, float or bool member takes two slots and two entries of the member list.
    if (type == 18 || type == 19 || type == 51) ++i;
  }
  return Done(value, true);
}

// Makes one child per slot. While the rank left for the elements is 0 or more, a slot is the page
// of an inner array and is read recursively; below that, the slots are the elements. A page with
// no slots gives a valid array without children.
bool LoadArray(CTokenResult& value, IVMDebugPlbFile* file, IVMDebugPage3* pages, int32_t page,
               int32_t depth) {
  value.children.clear();
  if (depth >= kMaxValueDepth || pages == nullptr || page < 0) return Done(value, false);
  IMemory* memory = pages->GetPageMemory(page);
  if (memory == nullptr) return Done(value, false);
  const int32_t count = SlotCount(memory);
  const int32_t arrayType = DereferencedTypeCode(value.typeCode);
  for (int32_t i = 0; i < count; ++i) {
    CTokenResult child;
    child.typeCode = arrayType;
    // With a detail of 1 the children get 0 and are arrays themselves. Their own children get -1
    // and are read as plain elements.
    child.typeDetail = value.typeDetail - 1;
    uint32_t bits = 0;
    ReadPageSlot(pages, page, i, bits);  // inside the count just taken
    if (child.typeDetail >= 0) {
      child.page = int32_t(bits);
      child.typeDetail = pages->GetArraySubRank(child.page);
      LoadArray(child, file, pages, child.page, depth + 1);
    } else {
      // Turns the array code into the code of one element, as LoadSlot needs it: 14 to 10, 15 to
      // 11, 16 to 12, 17 to 13 and 50 to 47. With another code the child stays unread in the list.
      switch (arrayType) {
        case 14:
          child.typeCode = 10;
          LoadSlot(child, page, i, file, pages, depth + 1);
          break;
        case 15:
          child.typeCode = 11;
          LoadSlot(child, page, i, file, pages, depth + 1);
          break;
        case 16:
          child.typeCode = 12;
          LoadSlot(child, page, i, file, pages, depth + 1);
          break;
        case 17:
          child.typeCode = 13;
          LoadSlot(child, page, i, file, pages, depth + 1);
          break;
        case 50:
          child.typeCode = 47;
          LoadSlot(child, page, i, file, pages, depth + 1);
          break;
        default:
          break;
      }
    }
    value.children.push_back(std::move(child));
  }
  return Done(value, true);
}

// Globals are the slots of one page, so a global is read like any other slot, starting at depth 0.
bool LoadGlobal(CTokenResult& value, int32_t index, const CDebugVM& vm) {
  value.valid = false;
  IVMDebugPage3* pages = vm.GetPages();
  if (pages == nullptr) return false;
  const int32_t globalPage = pages->GetGlobalPageNumber();
  uint32_t bits = 0;
  if (!ReadPageSlot(pages, globalPage, index, bits)) return false;
  // LoadSlot has no case of its own for 67, so it is handled before the call.
  if (value.typeCode == 67) {  // a global ref delegate is counted like a delegate
    value.page = int32_t(bits);
    return LoadEntryCount(value, pages->GetPageMemory(value.page));
  }
  return LoadSlot(value, globalPage, index, vm.GetFile(), pages, 0);
}

}  // namespace xvanalysis
