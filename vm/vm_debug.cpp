// The VM's debug views: control, pages and stacks, the script file's names and types, and the
// checked writes of the variable viewer.
#include "vm/vm_debug.h"

#include <cstring>

#include "vm/page.h"
#include "vm/plb_file.h"

namespace brelvm {

namespace {

// The entry `depth` places below the top of a stack copied bottom first; -1 past its depth.
int32_t EntryBelowTop(const std::vector<int32_t>& stack, int32_t depth) {
  // Testing for a negative depth first keeps the cast to size_t from turning it into a huge
  // number. An empty stack fails the second test even at depth 0, so the subtraction below cannot
  // wrap.
  if (depth < 0 || size_t(depth) >= stack.size()) return -1;
  // With the stack {4, 7, 9}, depth 0 reads index 2 and gives 9, depth 2 reads index 0 and gives
  // 4, and depth 3 has already returned -1.
  return stack[stack.size() - 1 - size_t(depth)];
}

}  // namespace

// ---- CPellixVMDebug ----

CPellixVMDebug::CPellixVMDebug()
    : pageView_(new CVMDebugPage(this)),
      vmView_(new CVMDebug(this)),
      fileView_(new CVMDebugPlbFile(this)),
      writeView_(new CVMDebugWrite(this)) {}

// The four views belong to this object and hold a raw pointer back to it, so pointers handed out
// by QueryInterface end here. The page manager, script file and VM are only borrowed and are left
// alone.
CPellixVMDebug::~CPellixVMDebug() {
  delete pageView_;
  delete vmView_;
  delete fileView_;
  delete writeView_;
}

void* CPellixVMDebug::QueryInterface(const InterfaceID* id) {
  if (id == nullptr) return nullptr;
  // One object answers all three page IDs; the chain of single inheritance keeps the pointer the
  // same for each of the three interfaces.
  if (IsEqualInterfaceID(*id, IID_IVMDebugPage) || IsEqualInterfaceID(*id, IID_IVMDebugPage2) ||
      IsEqualInterfaceID(*id, IID_IVMDebugPage3)) {
    // The result leaves as void*, which loses the type. Each view is therefore first cast to the
    // interface the caller will cast back to, never passed on as its concrete class.
    return static_cast<IVMDebugPage3*>(pageView_);
  }
  if (IsEqualInterfaceID(*id, IID_IVMDebug)) return static_cast<IVMDebug*>(vmView_);
  if (IsEqualInterfaceID(*id, IID_IVMDebugPlbFile)) {
    return static_cast<IVMDebugPlbFile*>(fileView_);
  }
  if (IsEqualInterfaceID(*id, IID_IVMDebugWrite)) return static_cast<IVMDebugWrite*>(writeView_);
  return nullptr;
}

// ---- CVMDebug ----

int32_t CVMDebug::GetCodeOffset() {
  IVMDebugTarget* vm = owner_->GetVM();
  return vm != nullptr ? vm->GetCodeOffset() : -1;
}

// Run-freely is cleared whatever the debug mode, while the run state changes only from kRunning. A
// VM in kEnded thus stays ended and is not turned back into a stopped one.
void CVMDebug::Break() {
  IVMDebugTarget* vm = owner_->GetVM();
  if (vm == nullptr) return;
  vm->SetRunFreely(false);
  if (vm->IsDebugModeOn() && vm->GetRunState() == IVMDebugTarget::kRunning) {
    vm->SetRunState(IVMDebugTarget::kStopped);
  }
}

void CVMDebug::Continue() {
  IVMDebugTarget* vm = owner_->GetVM();
  if (vm == nullptr) return;
  vm->SetRunFreely(true);
  // Step leaves the single-step flag set on the VM, so it has to be cleared here or a Continue
  // after a Step would still carry it.
  vm->SetSingleStep(false);
}

// Sets the same run-freely flag as Continue; only the single-step flag tells the VM's loop to halt
// again after one instruction.
void CVMDebug::Step() {
  IVMDebugTarget* vm = owner_->GetVM();
  if (vm == nullptr) return;
  vm->SetRunFreely(true);
  vm->SetSingleStep(true);
}

// ---- CVMDebugPage ----

namespace {

// The number is passed on as it is, so callers rely on GetPage giving null for a bad one. A
// missing page manager gives the same null, and callers need just one test.
CPage* PageOf(CPellixVMDebug* owner, int32_t number) {
  CPageManager* pages = owner->GetPageManager();
  return pages != nullptr ? pages->GetPage(number) : nullptr;
}

// Takes a fresh copy on each call, so a depth read earlier may no longer fit once the VM has moved
// on. Without a VM the copy is empty, which gives depth 0 and entry -1.
std::vector<int32_t> LocalStack(CPellixVMDebug* owner) {
  std::vector<int32_t> stack;
  if (IVMDebugTarget* vm = owner->GetVM()) vm->CopyLocalPageStack(stack);
  return stack;
}

std::vector<int32_t> StructStack(CPellixVMDebug* owner) {
  std::vector<int32_t> stack;
  if (IVMDebugTarget* vm = owner->GetVM()) vm->CopyStructPageStack(stack);
  return stack;
}

}  // namespace

int32_t CVMDebugPage::GetPageCount() {
  CPageManager* pages = owner_->GetPageManager();
  return pages != nullptr ? pages->GetPageCount() : 0;
}

IMemory* CVMDebugPage::GetPageMemory(int32_t page) {
  CPage* p = PageOf(owner_, page);
  return p != nullptr ? p->GetMemoryWrapper() : nullptr;
}

int32_t CVMDebugPage::GetCurrentLocalPage() {
  return EntryBelowTop(LocalStack(owner_), 0);
}

int32_t CVMDebugPage::GetCurrentLocalPage2() {
  return GetCurrentLocalPage();
}

int32_t CVMDebugPage::GetCurrentStructPage() {
  return EntryBelowTop(StructStack(owner_), 0);
}

int32_t CVMDebugPage::GetPageKind(int32_t page) {
  CPage* p = PageOf(owner_, page);
  return p != nullptr ? int32_t(p->kind) : -1;
}

int32_t CVMDebugPage::GetPageOwnerIndex(int32_t page) {
  CPage* p = PageOf(owner_, page);
  // Folds every negative owner index into -1, so a caller cannot tell such a page from an invalid
  // one.
  return p != nullptr && p->ownerIndex >= 0 ? p->ownerIndex : -1;
}

int32_t CVMDebugPage::GetPageStructNumber(int32_t page) {
  // Only a struct page has a struct number; the owner index of a local or global page minus the
  // function count would name some unrelated struct.
  CPage* p = PageOf(owner_, page);
  const CPlbFile* plb = owner_->GetPlbFile();
  if (p == nullptr || plb == nullptr || p->kind != kPageStruct || p->ownerIndex < 0) return -1;
  // Owner indexes count the functions first and the structs after them. With 12 functions and 5
  // structs, owner 14 is struct 2; owner 9 gives -3 and owner 17 gives 5, and the range test below
  // turns both into -1.
  const int32_t number = p->ownerIndex - plb->GetFunctionCount();
  return number >= 0 && number < plb->GetStructCount() ? number : -1;
}

int32_t CVMDebugPage::GetGlobalPageNumber() {
  CPageManager* pages = owner_->GetPageManager();
  return pages != nullptr ? pages->GetGlobalPageNumber() : -1;
}

// The page's kind is not checked here: a page that is no array answers with whatever its field
// holds, so ask GetPageKind first.
int32_t CVMDebugPage::GetArraySubRank(int32_t page) {
  CPage* p = PageOf(owner_, page);
  return p != nullptr ? p->subRank : -1;
}

int32_t CVMDebugPage::GetArrayType(int32_t page) {
  CPage* p = PageOf(owner_, page);
  return p != nullptr ? p->arrayType : -1;
}

int32_t CVMDebugPage::GetLocalPageDepth() {
  return int32_t(LocalStack(owner_).size());
}

int32_t CVMDebugPage::GetLocalPageAt(int32_t depth) {
  return EntryBelowTop(LocalStack(owner_), depth);
}

int32_t CVMDebugPage::GetArrayStructType(int32_t page) {
  CPage* p = PageOf(owner_, page);
  return p != nullptr ? p->structType : -1;
}

int32_t CVMDebugPage::GetPageRefCount(int32_t page) {
  CPage* p = PageOf(owner_, page);
  return p != nullptr ? p->refCount : -1;
}

int32_t CVMDebugPage::GetThisPage(int32_t page) {
  CPage* p = PageOf(owner_, page);
  return p != nullptr ? p->thisPage : -1;
}

int32_t CVMDebugPage::GetStructPageDepth() {
  return int32_t(StructStack(owner_).size());
}

int32_t CVMDebugPage::GetStructPageAt(int32_t depth) {
  return EntryBelowTop(StructStack(owner_), depth);
}

// ---- CVMDebugPlbFile ----

namespace {

const CFunction* FunctionOf(CPellixVMDebug* owner, int32_t number) {
  const CPlbFile* plb = owner->GetPlbFile();
  if (plb == nullptr || number < 0 || number >= plb->GetFunctionCount()) return nullptr;
  return plb->GetFunction(number);
}

const StructRecord* StructOf(CPellixVMDebug* owner, int32_t number) {
  const CPlbFile* plb = owner->GetPlbFile();
  if (plb == nullptr || number < 0 || number >= plb->GetStructCount()) return nullptr;
  return plb->GetStruct(number);
}

// The result points into the table itself and is good only while that table lives and is not
// resized.
const VariableRecord* EntryOf(const std::vector<VariableRecord>& table, int32_t number) {
  if (number < 0 || size_t(number) >= table.size()) return nullptr;
  return &table[size_t(number)];
}

const VariableRecord* GlobalOf(CPellixVMDebug* owner, int32_t number) {
  const CPlbFile* plb = owner->GetPlbFile();
  return plb != nullptr ? EntryOf(plb->GetGlobals(), number) : nullptr;
}

const VariableRecord* FunctionVariableOf(CPellixVMDebug* owner, int32_t function,
                                         int32_t variable) {
  const CFunction* f = FunctionOf(owner, function);
  return f != nullptr ? EntryOf(f->variables, variable) : nullptr;
}

// Resolves in two steps, the struct and then its member, and a bad number at either step ends in
// the same null.
const VariableRecord* MemberOf(CPellixVMDebug* owner, int32_t structNumber, int32_t member) {
  const StructRecord* s = StructOf(owner, structNumber);
  return s != nullptr ? EntryOf(s->members, member) : nullptr;
}

}  // namespace

const char* CVMDebugPlbFile::GetFunctionName(int32_t function) {
  const CFunction* f = FunctionOf(owner_, function);
  // Null marks a bad number; a function whose stored name is empty gives an empty text instead.
  return f != nullptr ? f->name.c_str() : nullptr;
}

const char* CVMDebugPlbFile::GetStructName(int32_t structNumber) {
  const StructRecord* s = StructOf(owner_, structNumber);
  return s != nullptr ? s->name.c_str() : nullptr;
}

int32_t CVMDebugPlbFile::GetFunctionVariableCount(int32_t function) {
  const CFunction* f = FunctionOf(owner_, function);
  // A function without variables gives 0, which stays distinct from the -1 of a bad number.
  return f != nullptr ? int32_t(f->variables.size()) : -1;
}

int32_t CVMDebugPlbFile::GetFunctionVariableType(int32_t function, int32_t variable) {
  const VariableRecord* v = FunctionVariableOf(owner_, function, variable);
  return v != nullptr ? v->type : -1;
}

const char* CVMDebugPlbFile::GetFunctionVariableName(int32_t function, int32_t variable) {
  const VariableRecord* v = FunctionVariableOf(owner_, function, variable);
  return v != nullptr ? v->name.c_str() : nullptr;
}

int32_t CVMDebugPlbFile::GetGlobalCount() {
  const CPlbFile* plb = owner_->GetPlbFile();
  return plb != nullptr ? int32_t(plb->GetGlobals().size()) : 0;
}

int32_t CVMDebugPlbFile::GetGlobalType(int32_t global) {
  const VariableRecord* v = GlobalOf(owner_, global);
  return v != nullptr ? v->type : -1;
}

const char* CVMDebugPlbFile::GetGlobalName(int32_t global) {
  const VariableRecord* v = GlobalOf(owner_, global);
  return v != nullptr ? v->name.c_str() : nullptr;
}

int32_t CVMDebugPlbFile::GetStructMemberCount(int32_t structNumber) {
  const StructRecord* s = StructOf(owner_, structNumber);
  // A struct without members and a bad number both give 0; GetStructName tells them apart, being
  // null only for the bad number.
  return s != nullptr ? int32_t(s->members.size()) : 0;
}

int32_t CVMDebugPlbFile::GetStructMemberType(int32_t structNumber, int32_t member) {
  const VariableRecord* v = MemberOf(owner_, structNumber, member);
  return v != nullptr ? v->type : -1;
}

const char* CVMDebugPlbFile::GetStructMemberName(int32_t structNumber, int32_t member) {
  const VariableRecord* v = MemberOf(owner_, structNumber, member);
  return v != nullptr ? v->name.c_str() : nullptr;
}

// ---- CVMDebugWrite ----

bool CVMDebugWrite::WriteSlot(int32_t page, int32_t slot, int32_t type, uint32_t word) {
  CPageManager* pages = owner_->GetPageManager();
  CPage* p = pages != nullptr ? pages->GetSlotPage(page) : nullptr;
  // The slot must be known to be in range before its declared type is looked up below. The sign
  // test comes first because the unsigned cast would hide a negative slot.
  if (p == nullptr || slot < 0 || uint32_t(slot) >= p->GetSlotCount()) return false;
  // The declared type of the slot: the page's slot table, or an array's element type (an outer
  // dimension holds sub-array pages, never values).
  const int32_t declared = p->kind == kPageArray ? p->GetElementType() : p->GetSlotType(slot);
  // Types must match exactly and nothing is converted. An int 5 (type 10) aimed at a float slot
  // (type 11) is refused; its raw bits would read back as a float near 7e-45.
  if (declared != type) return false;
  return p->SetSlot(slot, word);
}

bool CVMDebugWrite::WriteIntSlot(int32_t page, int32_t slot, int32_t value) {
  // The cast keeps the bit pattern, so -1 is stored as 0xFFFFFFFF and reads back as -1.
  return WriteSlot(page, slot, kTypeInt, uint32_t(value));
}

bool CVMDebugWrite::WriteFloatSlot(int32_t page, int32_t slot, float value) {
  uint32_t word = 0;
  // Copies the float's bits rather than its numeric value: 1.0f becomes 0x3F800000, where a plain
  // cast would store 1.
  std::memcpy(&word, &value, sizeof word);
  return WriteSlot(page, slot, kTypeFloat, word);
}

bool CVMDebugWrite::WriteBoolSlot(int32_t page, int32_t slot, int32_t value) {
  // The value is not reduced to 0 or 1, so 2 is stored as 2.
  return WriteSlot(page, slot, kTypeBool, uint32_t(value));
}

bool CVMDebugWrite::WriteStringText(int32_t page, const char* text) {
  CPageManager* pages = owner_->GetPageManager();
  CPage* p = pages != nullptr ? pages->GetPage(page) : nullptr;
  // The kind test keeps AssignText away from pages that hold slots instead of text. The text
  // itself is not examined here, so a null pointer reaches AssignText as it is.
  if (p == nullptr || p->kind != kPageString) return false;
  return p->AssignText(text);
}

}  // namespace brelvm
