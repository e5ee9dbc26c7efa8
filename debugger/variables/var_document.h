// The variable viewer's model: every question its windows ask (pages, globals, the running
// function's variables, the function stack, slot values and their texts, column widths, the heap's
// reference check) answered on the spot from the VM's debug views. It keeps only what the VM cannot
// answer: the globals to show (by name filter and by group), the group show flags, the filter and a
// few cached widths.
//
// The three view pointers belong to the VM and are never released. Every operation but
// GetTotalPageMemory and CheckPageReferences expects Initialize (or Attach) to have given all
// three. Page, slot, struct and function numbers are checked before use; a number that does not
// exist gives false, -1, 0 or a fallback text, as each operation says. The document writes only
// through the VM's checked debug writes (IVMDebugWrite): an int, float or bool slot by the slot's
// declared type, or a string page's text; it never touches a page's memory block itself.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "debugger/variables/group_table.h"

class IMemory;
class IVMDebug;
class IVMDebugPage3;
class IVMDebugPlbFile;
class IVMDebugWrite;

namespace xvvariable {

class CVarDocument {
 public:
  CVarDocument() = default;
  virtual ~CVarDocument() = default;
  CVarDocument(const CVarDocument&) = delete;
  CVarDocument& operator=(const CVarDocument&) = delete;

  // Set-up and the globals list.
  // Asks the registered main system for the VM and the VM for its three debug views (answered
  // only in debug mode); false at the first that is missing.
  bool Initialize();
  // The same three views handed in directly (tests and tools).
  void Attach(IVMDebug* vm, IVMDebugPage3* pages, IVMDebugPlbFile* file);
  // The write view (Initialize asks for it too); without it every write fails.
  void AttachWriter(IVMDebugWrite* write) { write_ = write; }
  // The VM's pause control, or null before Initialize (or Attach).
  IVMDebug* VMDebug() const { return vm_; }
  // Loads the group file the first time (false, with nothing changed, when it cannot be read) and
  // lists every global of a shown group in index order; the filter is not applied.
  bool Open(const std::string& group_file_name);
  // Open with a group table the caller has read (a tool given a host path): the table is taken
  // the first time, as a loaded file would be.
  bool Open(const CGroupTable& groups);
  // A non-null text replaces the filter (empty clears it); then the shown globals are rebuilt.
  void SetFilter(const char* text);
  void AddGlobalIfShown(int32_t global);
  std::string GetGroupName(int32_t group) const { return groups_.GetName(group); }
  int32_t GetNumofGroup() const { return groups_.GetNumofGroup(); }
  // The group check boxes: a flag per group (nonzero: shown); then SetFilter(nullptr) rebuilds.
  int32_t GetGroupShown(int32_t group) const;
  void SetGroupShown(int32_t group, int32_t shown);
  bool IsGroupLoaded() const { return groupsLoaded_; }
  const std::vector<int32_t>& GetShownGlobals() const { return shownGlobals_; }
  const std::string& GetFilter() const { return filter_; }
  // The widths Open stored: the longest type text and the longest name of all globals.
  int32_t GetStoredGlobalTypeWidth() const { return globalTypeWidth_; }
  int32_t GetStoredGlobalNameWidth() const { return globalNameWidth_; }
  int32_t GetTotalPageMemory();

  // Globals and the current function (the function of the local page on top of the stack).
  bool GetGlobalValue(int32_t global, int32_t& value);
  bool GetGlobalName(int32_t global, std::string& name);
  int32_t GetGlobalCount();
  bool GetLocalValue(int32_t variable, int32_t& value);
  bool GetLocalName(int32_t variable, std::string& name);
  int32_t GetLocalCount();
  bool GetCurrentFunctionName(std::string& name);

  // Writes, each by the slot's declared type (10 int, 11 float as its bits, 47 bool); false with
  // nothing written for any other type, a bad page or slot, or without the write view.
  bool SetGlobalValue(int32_t global, int32_t value);
  bool SetLocalValue(int32_t variable, int32_t value);
  bool SetPageValue(int32_t page, int32_t slot, int32_t value);
  // A string page's text (to its NUL or its block's end); false for any other page.
  bool GetStringPageText(int32_t page, std::string& text);
  // Replaces a string page's text; false for any other page.
  bool SetStringText(int32_t page, const std::string& text);
  // The declared type of a slot of a global, local, struct or array page; -1 when unknown.
  int32_t GetSlotDeclaredType(int32_t page, int32_t slot);

  // The VM's answers the list windows need as they stand (-1 for a page that does not exist).
  int32_t GetPageKind(int32_t page);
  int32_t GetPageRefCount(int32_t page);
  int32_t GetLocalObjectPage(int32_t local_page);
  int32_t GetCurrentLocalPage();
  int32_t GetGlobalPage();
  int32_t GetGlobalType(int32_t global);
  const char* GetGlobalNameText(int32_t global);

  // A page's raw slot bytes (null when it has none), and the text length of a string page (-1
  // for any other page): what the windows' cached widths are keyed on.
  const uint8_t* GetPageBytes(int32_t page, size_t& size);
  int32_t GetStringTextLength(int32_t page);

  // Any page.
  int32_t GetNumofPage();
  bool GetPageValue(int32_t page, int32_t slot, int32_t& value);
  int32_t GetSlotCount(int32_t page);
  int32_t GetFunctionVarCount(int32_t local_page);
  bool GetFunctionVarType(int32_t local_page, int32_t variable, int32_t& type);
  bool GetFunctionVarName(int32_t local_page, int32_t variable, std::string& name);
  int32_t GetMemberCount(int32_t struct_page);
  bool GetMemberType(int32_t struct_page, int32_t member, int32_t& type);
  bool GetMemberName(int32_t struct_page, int32_t member, std::string& name);
  bool GetArrayElementType(int32_t array_page, int32_t& type);
  int32_t GetDelegateCount(int32_t delegate_page);
  bool GetDelegateObject(int32_t delegate_page, int32_t entry, int32_t& value);
  // Rows of the function-stack window: depth - 1, oldest call first; the bottom -1 is not listed.
  int32_t GetFuncStackRowCount();
  int32_t GetFuncStackPage(int32_t row);
  bool GetFuncStackName(int32_t row, std::string& name);

  // Texts (type, value, page, delegate entry) and display names.
  bool GetTypeText(int32_t type, int32_t value, std::string& text);
  void GetValueText(int32_t type, int32_t value, std::string& text);
  bool GetPageText(int32_t page, std::string& text);
  bool GetArrayPageText(int32_t array_page, std::string& text);
  void GetStructName(std::string& text, int32_t struct_number, const std::string& fallback);
  void GetPageStructName(std::string& text, int32_t page);
  void GetArrayStructName(std::string& text, int32_t page);
  bool GetDelegateText(int32_t delegate_page, int32_t entry, std::string& text);
  static std::string MakeFunctionDisplayName(const char* raw_name);
  bool GetLocalTypeText(int32_t variable, std::string& text);
  bool GetLocalValueText(int32_t variable, std::string& text);
  bool GetFunctionVarTypeText(int32_t local_page, int32_t variable, std::string& text);
  bool GetFunctionVarValueText(int32_t local_page, int32_t variable, std::string& text);
  bool GetMemberTypeText(int32_t struct_page, int32_t member, std::string& text);
  bool GetMemberValueText(int32_t struct_page, int32_t member, std::string& text);
  bool GetArrayValueText(int32_t array_page, int32_t element, std::string& text);

  // Column widths: the longest text, in bytes, of rows 0 to n - 1 (a failing row counts as empty).
  int32_t GetGlobalTypeWidth(int32_t n);
  int32_t GetGlobalNameWidth(int32_t n);
  int32_t GetGlobalValueWidth(int32_t n);
  int32_t GetPageTextWidth(int32_t n);
  int32_t GetLocalTypeWidth(int32_t n);
  int32_t GetLocalNameWidth(int32_t n);
  int32_t GetLocalValueWidth(int32_t n);
  int32_t GetFunctionVarTypeWidth(int32_t local_page, int32_t n);
  int32_t GetFunctionVarNameWidth(int32_t local_page, int32_t n);
  int32_t GetFunctionVarValueWidth(int32_t local_page, int32_t n);
  int32_t GetFuncStackNameWidth(int32_t n);
  int32_t GetMemberTypeWidth(int32_t struct_page, int32_t n);
  int32_t ComputeMemberNameWidth(int32_t struct_page, int32_t n);
  int32_t GetMemberValueWidth(int32_t struct_page, int32_t n);
  int32_t ComputeArrayValueWidth(int32_t array_page, int32_t n);
  // Over all members of the page's struct, cached per struct number for the document's life.
  int32_t GetMemberNameWidth(int32_t struct_page);
  // Over all elements of the array page.
  int32_t GetArrayValueWidth(int32_t array_page);

  // The heap check: the references found to each page from the roots (global page, function
  // stack, struct-page stack) against the VM's counts. True when every count matches; otherwise
  // the report holds one line per mismatch, or a failed count's message alone.
  bool CheckPageReferences(std::string& report);
  bool CountPage(int32_t page, std::vector<int32_t>& counts);
  bool CountPageSlots(int32_t page, std::vector<int32_t>& counts,
                      const std::vector<int32_t>& slot_types);
  bool CountFuncStack(std::vector<int32_t>& counts);
  bool CountStructStack(std::vector<int32_t>& counts);

  // The messages of a failed count.
  static const std::string& PageCountFailedText();
  static const std::string& FuncStackCountFailedText();
  static const std::string& StructStackCountFailedText();

 private:
  IMemory* PageMemory(int32_t page);
  bool ReadSlot(int32_t page, int64_t slot, int32_t& value);
  std::string PageString(int32_t page);
  std::string RankSuffix(int32_t page);
  int32_t CurrentFunction();
  bool NameText(const char* name, std::string& out);

  // The walk of the heap check: pages still to visit, and the slot types of each struct met.
  struct CountWalk;
  bool WalkPages(CountWalk& walk);
  bool VisitPage(int32_t page, CountWalk& walk);
  bool PushSlotReferences(int32_t page, const std::vector<int32_t>& slot_types, CountWalk& walk);

  IVMDebug* vm_ = nullptr;
  IVMDebugPage3* pages_ = nullptr;
  IVMDebugPlbFile* file_ = nullptr;
  IVMDebugWrite* write_ = nullptr;
  int32_t globalTypeWidth_ = 0;
  int32_t globalNameWidth_ = 0;
  std::map<int32_t, int32_t> memberNameWidths_;
  std::map<std::string, int32_t> globalNameIndex_;
  std::vector<int32_t> shownGlobals_;
  CGroupTable groups_;
  std::vector<int32_t> groupShown_;
  std::string filter_;
  bool groupsLoaded_ = false;
};

}  // namespace xvvariable
