// A view into a running VM for the script debugger, the variable viewer and debugger plug-ins:
// position and pause control (IVMDebug), the heap pages and the call stacks (IVMDebugPage,
// IVMDebugPage2, IVMDebugPage3), names and types from the script file's tables (IVMDebugPlbFile)
// and the variable viewer's checked writes (IVMDebugWrite). The VM hands these out by interface
// ID only in debug mode.
//
// None of the six interfaces is reference-counted: the pointers stay valid as long as the VM.
// Every page, function, struct, global, variable and member number is checked against its table;
// a bad number gives -1, 0 or null as each operation says.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/interface.h"

class IMemory;

class IVMDebug {
 public:
  // Byte offset of the current instruction from the start of the code.
  virtual int32_t GetCodeOffset() = 0;
  // Pauses: the VM's stopped loop waits; when the engine runs in debug mode and the VM is running,
  // it is asked to stop.
  virtual void Break() = 0;
  // The stopped loop executes instructions freely.
  virtual void Continue() = 0;
  // The stopped loop executes one instruction and pauses again.
  virtual void Step() = 0;
  virtual ~IVMDebug() = default;
};

// A "page" argument is a page number; an invalid page is a negative number, one beyond the page
// table or a free entry of the table.
class IVMDebugPage {
 public:
  // Entries of the page table, free numbers included.
  virtual int32_t GetPageCount() = 0;
  // The page's memory wrapper over its data buffer (owned by the page), null for an invalid page.
  virtual IMemory* GetPageMemory(int32_t page) = 0;
  // The top of the local-page stack (the running function's local page), -1 when empty.
  virtual int32_t GetCurrentLocalPage() = 0;
  virtual int32_t GetCurrentLocalPage2() = 0;
  // The top of the struct-page stack (the struct a method runs on), -1 when empty.
  virtual int32_t GetCurrentStructPage() = 0;
  // 0 global, 1 local, 2 string, 3 array, 4 struct, 5 delegate; -1 for an invalid page.
  virtual int32_t GetPageKind(int32_t page) = 0;
  // -1 when negative or for an invalid page.
  virtual int32_t GetPageOwnerIndex(int32_t page) = 0;
  // The struct number of a struct page; -1 for any other page and for an invalid page.
  virtual int32_t GetPageStructNumber(int32_t page) = 0;
  // -1 when there is none.
  virtual int32_t GetGlobalPageNumber() = 0;
  virtual ~IVMDebugPage() = default;
};

class IVMDebugPage2 : public IVMDebugPage {
 public:
  virtual int32_t GetArraySubRank(int32_t page) = 0;
  virtual int32_t GetArrayType(int32_t page) = 0;
  virtual int32_t GetLocalPageDepth() = 0;
  // `depth` places below the top (0 is the top); -1 when the stack is not that deep.
  virtual int32_t GetLocalPageAt(int32_t depth) = 0;
  virtual int32_t GetArrayStructType(int32_t page) = 0;
  virtual int32_t GetPageRefCount(int32_t page) = 0;
  // For a local page of a method, the struct page it runs on.
  virtual int32_t GetThisPage(int32_t page) = 0;
};

class IVMDebugPage3 : public IVMDebugPage2 {
 public:
  virtual int32_t GetStructPageDepth() = 0;
  virtual int32_t GetStructPageAt(int32_t depth) = 0;
};

// Names point to the script file's own texts, valid while it is loaded. A number is out of range
// when it is negative or not below the size of its table.
class IVMDebugPlbFile {
 public:
  virtual const char* GetFunctionName(int32_t function) = 0;
  virtual const char* GetStructName(int32_t structNumber) = 0;
  // Arguments first; -1 when out of range.
  virtual int32_t GetFunctionVariableCount(int32_t function) = 0;
  virtual int32_t GetFunctionVariableType(int32_t function, int32_t variable) = 0;
  virtual const char* GetFunctionVariableName(int32_t function, int32_t variable) = 0;
  virtual int32_t GetGlobalCount() = 0;
  virtual int32_t GetGlobalType(int32_t global) = 0;
  virtual const char* GetGlobalName(int32_t global) = 0;
  // 0 (not -1) when out of range.
  virtual int32_t GetStructMemberCount(int32_t structNumber) = 0;
  virtual int32_t GetStructMemberType(int32_t structNumber, int32_t member) = 0;
  virtual const char* GetStructMemberName(int32_t structNumber, int32_t member) = 0;
  virtual ~IVMDebugPlbFile() = default;
};

// The one way a debugger writes into the heap: each write checks the page, the slot and the
// slot's declared type first and changes nothing when one does not fit, and a string's text is
// replaced through the page's own string operation, so the page keeps its buffer and its
// bookkeeping (a caller never resizes or frees a page's memory block itself).
class IVMDebugWrite {
 public:
  // A slot of a global, local, struct or one-dimensional array page whose declared type is int
  // (10), float (11) or bool (47), as each write names; false with nothing stored otherwise.
  virtual bool WriteIntSlot(int32_t page, int32_t slot, int32_t value) = 0;
  virtual bool WriteFloatSlot(int32_t page, int32_t slot, float value) = 0;
  // Any integer is stored, as the script's own bool operations would leave it.
  virtual bool WriteBoolSlot(int32_t page, int32_t slot, int32_t value) = 0;
  // The text of a string page (null stands for ""); false for any other page.
  virtual bool WriteStringText(int32_t page, const char* text) = 0;
  virtual ~IVMDebugWrite() = default;
};

constexpr InterfaceID IID_IVMDebugPage = MakeInterfaceID("4CD9EBA2-DE24-462C-AA48-8D73EA5E55ED");
constexpr InterfaceID IID_IVMDebugPage2 = MakeInterfaceID("C32436B0-82EA-481E-B434-E06B59D6432F");
constexpr InterfaceID IID_IVMDebugPage3 = MakeInterfaceID("C7890BD2-C402-42A9-8F97-A4EFEAD0477B");
constexpr InterfaceID IID_IVMDebug = MakeInterfaceID("C005D7FC-F815-4D2B-9B6A-575EFABE1C9F");
constexpr InterfaceID IID_IVMDebugPlbFile = MakeInterfaceID("EF95E861-D06A-4BA5-88B2-B00E73A8131E");
constexpr InterfaceID IID_IVMDebugWrite = MakeInterfaceID("5B0E7C2A-93D4-4F61-A8E2-1C7D9F3B6A05");

namespace brelvm {

class CPageManager;
class CPlbFile;
class CPellixVMDebug;

// What the debug views read and set of the VM object.
class IVMDebugTarget {
 public:
  enum RunState : uint32_t { kRunning = 0, kStopped = 1, kEnded = 2 };

  // Instruction pointer minus the start of the code.
  virtual int32_t GetCodeOffset() const = 0;
  virtual void SetRunFreely(bool value) = 0;
  virtual void SetSingleStep(bool value) = 0;
  virtual uint32_t GetRunState() const = 0;
  virtual void SetRunState(uint32_t state) = 0;
  // The main system's debug-mode answer; false when the VM holds no debug-mode interface.
  virtual bool IsDebugModeOn() const = 0;
  // Copies of the stacks, bottom entry first, top entry last.
  virtual void CopyLocalPageStack(std::vector<int32_t>& out) const = 0;
  virtual void CopyStructPageStack(std::vector<int32_t>& out) const = 0;

 protected:
  ~IVMDebugTarget() = default;
};

class CVMDebug : public IVMDebug {
 public:
  explicit CVMDebug(CPellixVMDebug* owner) : owner_(owner) {}
  int32_t GetCodeOffset() override;
  void Break() override;
  void Continue() override;
  void Step() override;

 private:
  CPellixVMDebug* owner_;
};

class CVMDebugPage : public IVMDebugPage3 {
 public:
  explicit CVMDebugPage(CPellixVMDebug* owner) : owner_(owner) {}
  int32_t GetPageCount() override;
  IMemory* GetPageMemory(int32_t page) override;
  int32_t GetCurrentLocalPage() override;
  int32_t GetCurrentLocalPage2() override;
  int32_t GetCurrentStructPage() override;
  int32_t GetPageKind(int32_t page) override;
  int32_t GetPageOwnerIndex(int32_t page) override;
  int32_t GetPageStructNumber(int32_t page) override;
  int32_t GetGlobalPageNumber() override;
  int32_t GetArraySubRank(int32_t page) override;
  int32_t GetArrayType(int32_t page) override;
  int32_t GetLocalPageDepth() override;
  int32_t GetLocalPageAt(int32_t depth) override;
  int32_t GetArrayStructType(int32_t page) override;
  int32_t GetPageRefCount(int32_t page) override;
  int32_t GetThisPage(int32_t page) override;
  int32_t GetStructPageDepth() override;
  int32_t GetStructPageAt(int32_t depth) override;

 private:
  CPellixVMDebug* owner_;
};

class CVMDebugPlbFile : public IVMDebugPlbFile {
 public:
  explicit CVMDebugPlbFile(CPellixVMDebug* owner) : owner_(owner) {}
  const char* GetFunctionName(int32_t function) override;
  const char* GetStructName(int32_t structNumber) override;
  int32_t GetFunctionVariableCount(int32_t function) override;
  int32_t GetFunctionVariableType(int32_t function, int32_t variable) override;
  const char* GetFunctionVariableName(int32_t function, int32_t variable) override;
  int32_t GetGlobalCount() override;
  int32_t GetGlobalType(int32_t global) override;
  const char* GetGlobalName(int32_t global) override;
  int32_t GetStructMemberCount(int32_t structNumber) override;
  int32_t GetStructMemberType(int32_t structNumber, int32_t member) override;
  const char* GetStructMemberName(int32_t structNumber, int32_t member) override;

 private:
  CPellixVMDebug* owner_;
};

class CVMDebugWrite : public IVMDebugWrite {
 public:
  explicit CVMDebugWrite(CPellixVMDebug* owner) : owner_(owner) {}
  bool WriteIntSlot(int32_t page, int32_t slot, int32_t value) override;
  bool WriteFloatSlot(int32_t page, int32_t slot, float value) override;
  bool WriteBoolSlot(int32_t page, int32_t slot, int32_t value) override;
  bool WriteStringText(int32_t page, const char* text) override;

 private:
  bool WriteSlot(int32_t page, int32_t slot, int32_t type, uint32_t word);
  CPellixVMDebug* owner_;
};

// The debug view embedded in the VM object. The VM (re)sets its page manager, script file and
// itself before each interface request; none of them is owned. Without them every answer is the
// "invalid" one (-1, 0 or null) and the control operations do nothing.
class CPellixVMDebug {
 public:
  CPellixVMDebug();
  CPellixVMDebug(const CPellixVMDebug&) = delete;
  CPellixVMDebug& operator=(const CPellixVMDebug&) = delete;
  virtual ~CPellixVMDebug();

  void SetTargets(CPageManager* pages, const CPlbFile* plb_file, IVMDebugTarget* vm) {
    pages_ = pages;
    plbFile_ = plb_file;
    vm_ = vm;
  }

  // The page view for the three page IDs (one pointer), the VM view, the file view, the write
  // view; null for a null or any other ID.
  void* QueryInterface(const InterfaceID* id);

  CPageManager* GetPageManager() const { return pages_; }
  const CPlbFile* GetPlbFile() const { return plbFile_; }
  IVMDebugTarget* GetVM() const { return vm_; }

 private:
  CPageManager* pages_ = nullptr;
  const CPlbFile* plbFile_ = nullptr;
  IVMDebugTarget* vm_ = nullptr;
  CVMDebugPage* pageView_;
  CVMDebug* vmView_;
  CVMDebugPlbFile* fileView_;
  CVMDebugWrite* writeView_;
};

}  // namespace brelvm
