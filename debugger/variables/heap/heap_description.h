// A stand-in for the VM's debug views over a heap described in a small text, for the variable
// viewer's tests and the debug probe: heaps the real VM never makes (reference counts that
// disagree, unknown type codes, struct cycles, pages of the wrong kind under a typed slot) are
// written in a few lines. The probe reads descriptions given on its command line, so the reader
// bounds what a description can make it allocate (kMaxDescribedPages, kMaxDescribedPageBytes).
//
// The description, one statement per line ('#' starts a comment; names may spell a byte as \xNN;
// "-" as a name means none):
//   global NAME TYPE                    the next global (index order) and its declared type
//   struct NUMBER NAME                  a struct's name
//   member STRUCT NAME TYPE             the struct's next member
//   function NUMBER NAME                a function's name (a function exists once named)
//   var FUNCTION NAME TYPE              the function's next variable
//   page NUMBER KIND [key=value ...] [: SLOT ...]
//       KIND: global local string array struct delegate; keys: ref (the VM's count, default 1),
//       fn (local), obj (local's object page), struct (struct), type, rank (rank minus one) and
//       astruct (array); bytes=N gives an N-byte block of zeros before the slots are laid in;
//       nomem gives no block at all. A slot is a signed integer, 0xHEX, or fF (the float's bits,
//       "f1.5"). A string page takes text="..." (\xNN allowed) instead of slots.
//   pages COUNT                         size of the page table (default: the largest page + 1)
//   funcstack P ...                     the function stack, bottom entry first (default: -1)
//   structstack P ...                   the struct-page stack, bottom entry first
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/ref.h"
#include "vm/vm_debug.h"

namespace xvvariable {

// A described page number or page-table size must stay below this; a block below the byte limit.
constexpr int32_t kMaxDescribedPages = 1 << 21;
constexpr int32_t kMaxDescribedPageBytes = 1 << 24;

class CHeapDescription : public IVMDebug,
                         public IVMDebugPage3,
                         public IVMDebugPlbFile,
                         public IVMDebugWrite {
 public:
  struct Named {
    std::optional<std::string> name;
    int32_t type = 0;
  };
  struct Page {
    int32_t kind = -1;
    int32_t refCount = 1;
    int32_t function = -1;
    int32_t objectPage = -1;
    int32_t structNumber = -1;
    int32_t arrayType = -1;
    int32_t arrayRankMinusOne = -1;
    int32_t arrayStruct = -1;
    common::Ref<common::CIMemory> memory;
  };
  struct Function {
    std::optional<std::string> name;
    std::vector<Named> vars;
  };
  struct Struct {
    std::optional<std::string> name;
    std::vector<Named> members;
  };

  // Reads a description; false with a message naming the line when it does not parse.
  bool Parse(const std::string& text, std::string& error);

  // Building by hand (benchmarks, large heaps).
  Page& SetPage(int32_t number, int32_t kind);
  void SetSlots(int32_t page, const std::vector<int32_t>& slots);
  void SetBytes(int32_t page, const std::string& bytes);

  std::vector<Named> globals;
  std::map<int32_t, Function> functions;
  std::map<int32_t, Struct> structs;
  std::vector<std::optional<Page>> pages;
  std::optional<int32_t> pageCount;
  std::vector<int32_t> funcStack{-1};
  std::vector<int32_t> structStack;
  int32_t codeOffset = 0;

  // IVMDebug
  int32_t GetCodeOffset() override { return codeOffset; }
  void Break() override {}
  void Continue() override {}
  void Step() override {}

  // IVMDebugPage3
  int32_t GetPageCount() override;
  IMemory* GetPageMemory(int32_t page) override;
  int32_t GetCurrentLocalPage() override { return funcStack.empty() ? -1 : funcStack.back(); }
  int32_t GetCurrentLocalPage2() override { return GetCurrentLocalPage(); }
  int32_t GetCurrentStructPage() override { return structStack.empty() ? -1 : structStack.back(); }
  int32_t GetPageKind(int32_t page) override;
  int32_t GetPageOwnerIndex(int32_t page) override;
  int32_t GetPageStructNumber(int32_t page) override;
  int32_t GetGlobalPageNumber() override;
  int32_t GetArraySubRank(int32_t page) override;
  int32_t GetArrayType(int32_t page) override;
  int32_t GetLocalPageDepth() override { return int32_t(funcStack.size()); }
  int32_t GetLocalPageAt(int32_t depth) override { return StackAt(funcStack, depth); }
  int32_t GetArrayStructType(int32_t page) override;
  int32_t GetPageRefCount(int32_t page) override;
  int32_t GetThisPage(int32_t page) override;
  int32_t GetStructPageDepth() override { return int32_t(structStack.size()); }
  int32_t GetStructPageAt(int32_t depth) override { return StackAt(structStack, depth); }

  // IVMDebugPlbFile
  const char* GetFunctionName(int32_t function) override;
  const char* GetStructName(int32_t structNumber) override;
  int32_t GetFunctionVariableCount(int32_t function) override;
  int32_t GetFunctionVariableType(int32_t function, int32_t variable) override;
  const char* GetFunctionVariableName(int32_t function, int32_t variable) override;
  int32_t GetGlobalCount() override { return int32_t(globals.size()); }
  int32_t GetGlobalType(int32_t global) override;
  const char* GetGlobalName(int32_t global) override;
  int32_t GetStructMemberCount(int32_t structNumber) override;
  int32_t GetStructMemberType(int32_t structNumber, int32_t member) override;
  const char* GetStructMemberName(int32_t structNumber, int32_t member) override;

  // IVMDebugWrite: the VM's checks over the described types (a slot's declared type from the
  // globals, the page's function or struct, or a one-dimensional array's type). Each write that
  // stores counts in `writes`.
  bool WriteIntSlot(int32_t page, int32_t slot, int32_t value) override;
  bool WriteFloatSlot(int32_t page, int32_t slot, float value) override;
  bool WriteBoolSlot(int32_t page, int32_t slot, int32_t value) override;
  bool WriteStringText(int32_t page, const char* text) override;
  int32_t writes = 0;

 private:
  bool WriteSlot(int32_t page, int32_t slot, int32_t type, uint32_t word);
  Page* Find(int32_t page);
  static int32_t StackAt(const std::vector<int32_t>& stack, int32_t depth);
  bool ParseLine(const std::vector<std::string>& words, std::string& error);
};

}  // namespace xvvariable
