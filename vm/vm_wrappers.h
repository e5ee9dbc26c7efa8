// The VM's implementations of the library-facing interfaces (vm/vm_interfaces.h): one wrapper
// per page kind, made by the page on first request and kept with the page object (a recycled
// page object serves its next page with the same wrappers), plus the function list, the
// message-table view and the trace-callback holder that live inside the VM.
//
// Wrapper notices are ordinary error notices; the call then returns its failure value and the
// page is left unchanged. Every page number read from a slot is looked up and its kind checked
// before use, since scripts write those slots themselves.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "vm/page.h"
#include "vm/trace_address_set.h"
#include "vm/vm_interfaces.h"

namespace brelvm {

class CPlbFile;
class IVMDebugTarget;

class CStringWrapper : public IString, public IPageAttachment {
 public:
  explicit CStringWrapper(CPage* page) : page_(page) {}
  const char* GetText() override;
  void Set(const char* text) override;

 private:
  CPage* page_;
};

class CVMArrayWrapper : public IVMArray, public IPageAttachment {
 public:
  explicit CVMArrayWrapper(CPage* page) : page_(page) {}
  int32_t GetElementType() override;
  const char* GetStructName() override;
  uint32_t GetNumof() override;
  int32_t GetRank() override;
  int32_t* GetIntPtr(int32_t index) override;
  float* GetFloatPtr(int32_t index) override;
  IString* GetString(int32_t index) override;
  IVMStruct* GetStruct(int32_t index) override;
  IVMArray* GetSubArray(int32_t index) override;
  bool SetInt(int32_t index, int32_t value) override;
  bool SetFloat(int32_t index, float value) override;
  bool SetString(int32_t index, const char* text) override;
  bool Alloc(const int32_t* sizes, int32_t count) override;
  bool Realloc(const int32_t* sizes, int32_t count) override;
  bool Free() override;

 private:
  // Shows the index notice and returns false when the index is outside the elements.
  bool CheckIndex(int32_t index) const;
  // The page named by element `index` when it is live and of the kind; null otherwise.
  CPage* ElementPage(int32_t index, uint32_t kind) const;
  // Releases the element pages (when the array owns them) and marks the array unallocated.
  bool DropContents();
  CPage* page_;
};

class CVMStructWrapper : public IVMStruct, public IPageAttachment {
 public:
  explicit CVMStructWrapper(CPage* page) : page_(page) {}
  const char* GetName() override;
  uint32_t GetNumof() override;
  int32_t GetType(int32_t index) override;
  int32_t* GetIntPtr(int32_t index) override;
  float* GetFloatPtr(int32_t index) override;
  IString* GetString(int32_t index) override;
  IVMStruct* GetStruct(int32_t index) override;
  IVMArray* GetArray(int32_t index) override;
  bool SetInt(int32_t index, int32_t value) override;
  bool SetFloat(int32_t index, float value) override;
  bool SetString(int32_t index, const char* text) override;

 private:
  // The member's type, or -1 after the member-check notice.
  int32_t CheckedType(int32_t index) const;
  // The member's 32-bit slot when the index is inside the slots (null otherwise).
  uint32_t* MemberSlot(int32_t index) const;
  // The live page of the kind named by a page-valued member; shows the slot-range notice when
  // the member has no slot.
  CPage* MemberPage(int32_t index, uint32_t kind) const;
  CPage* page_;
};

class CVMGlobalWrapper : public IVMGlobal, public IPageAttachment {
 public:
  explicit CVMGlobalWrapper(CPage* page) : page_(page) {}
  const char* GetName(int32_t index) override;
  uint32_t GetNumof() override;
  int32_t GetType(int32_t index) override;
  void* Get(int32_t index) override;
  bool Set(int32_t index, const void* value) override;

 private:
  CPage* page_;
};

// Function names by number and the number of each name (the higher one when names repeat).
class CVMFuncList : public IVMFuncList {
 public:
  // Fills the list from the script's functions, replacing what was there.
  void Build(const CPlbFile& plb);
  int32_t GetNumof() override;
  const char* GetName(uint32_t index) override;
  int32_t FindByName(const char* name) override;

 private:
  std::vector<std::string> names_;
  std::map<std::string, int32_t> numbers_;
};

class CVMGameMsg : public IVMGameMsg {
 public:
  explicit CVMGameMsg(const CPlbFile* plb) : plb_(plb) {}
  int32_t GetNumof() override;

 private:
  const CPlbFile* plb_;
};

class CVMTraceCallbackDummy : public IVMTraceCallback {
 public:
  void OnTrace(uint32_t) override {}
};

class CVMSetTraceCallBack : public IVMSetTraceCallback, public IVMTraceFilter {
 public:
  explicit CVMSetTraceCallBack(IVMDebugTarget* vm) : current_(&dummy_), vm_(vm) {}
  CVMSetTraceCallBack(const CVMSetTraceCallBack&) = delete;
  CVMSetTraceCallBack& operator=(const CVMSetTraceCallBack&) = delete;
  void SetTraceCallback(IVMTraceCallback* callback) override;
  void SetTraceFilter(IVMTraceCallback* callback, const CTraceAddressSet* onlyAt) override {
    if (callback != nullptr && callback == current_) filter_ = onlyAt;
  }
  IVMTraceCallback* Current() const { return current_; }
  const CTraceAddressSet* Filter() const { return filter_; }
  // The stopped loop's per-step call.
  void Trace(uint32_t code_offset) {
    if (filter_ != nullptr && !filter_->Contains(code_offset)) return;
    current_->OnTrace(code_offset);
  }

 private:
  CVMTraceCallbackDummy dummy_;
  IVMTraceCallback* current_;
  const CTraceAddressSet* filter_ = nullptr;
  IVMDebugTarget* vm_;
};

}  // namespace brelvm
