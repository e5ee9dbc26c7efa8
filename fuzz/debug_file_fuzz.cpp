// Feeds arbitrary bytes to the debug-information file reader, both as a whole file (container
// included) and, so that the fuzzer reaches the record readers without having to learn zlib, as a
// body wrapped in a fresh container of format 3 or 4. Every lookup is then exercised on what
// loaded, and the debugger's workspace builds its three trees from it.
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "debugger/debug_file.h"
#include "debugger/debugger_state.h"
#include "debugger/framework/workspace.h"
#include "foundation/common.h"

namespace {

// A tree control that only counts its items; every item must belong to the workspace's data.
class CountingTree : public xvanalysis::IWorkSpaceTree {
 public:
  xvanalysis::TreeItem InsertItem(xvanalysis::TreeItem, const std::string&, int32_t,
                                  uintptr_t data) override {
    if (data == 0) __builtin_trap();
    ++live;
    return next++;
  }
  void DeleteItem(xvanalysis::TreeItem) override { --live; }
  void SetCut(xvanalysis::TreeItem, bool) override {}
  void SortChildren(xvanalysis::TreeItem, const std::function<bool(uintptr_t, uintptr_t)>&) override {}
  xvanalysis::TreeItem GetParent(xvanalysis::TreeItem) override { return 0; }
  bool IsExpanded(xvanalysis::TreeItem) override { return true; }
  void Select(xvanalysis::TreeItem) override {}
  static inline xvanalysis::TreeItem next = 1;
  int64_t live = 0;
};

void BuildWorkSpace(debugfile::CDebugFile& file) {
  xvanalysis::ResetDebuggerState();
  const int32_t count = file.GetNumofSourceFile();
  xvanalysis::InitSourceFileList(count);
  for (int32_t i = 0; i < count; ++i) {
    const char* name = file.GetSourceFileName(i);
    xvanalysis::SetSourceFileName(i, name != nullptr ? name : "");
  }
  CountingTree files, functions, structs;
  {
    xvanalysis::CWorkSpace workspace;
    workspace.SetDebugFile(&file);
    workspace.BuildFileTree(files);
    workspace.BuildFunctionTree(functions);
    workspace.BuildStructTree(structs);
    for (xvanalysis::TreeItem item = 1; item < CountingTree::next && item < 4096; ++item) {
      workspace.Activate(item);
      workspace.ContextMenu(item);
    }
  }
  // The workspace took every item it made out of its tree again.
  if (files.live != 0 || functions.live != 0 || structs.live != 0) __builtin_trap();
  xvanalysis::ResetDebuggerState();
}

void Exercise(debugfile::CDebugFile& file) {
  const int32_t maps = file.GetNumofAddressMap();
  for (int32_t i = -1; i <= maps; ++i) {
    const debugfile::CAddressMap* map = file.GetAddressMap(i);
    const int32_t lines = map != nullptr ? map->GetLineCount() : 1;
    for (int32_t line = -1; line <= lines && line < 64; ++line) {
      uint32_t address = 0;
      if (file.GetCodeAddress(i, line, &address)) {
        int32_t index = 0, found = 0;
        file.GetSourcePosition(&index, &found, address);
        file.GetSourcePosition(&index, &found, address + 1);
      }
    }
  }
  int32_t index = 0, line = 0;
  file.GetSourcePosition(&index, &line, 0);
  file.GetSourcePosition(&index, &line, 0xFFFFFFFFu);

  for (int32_t i = -1; i <= file.GetNumofSourceFile(); ++i) {
    file.GetSourceFileName(i);
    if (IMemory* text = file.GetSourceFileText(i)) {
      if (text->GetData()[text->GetSize() - 1] != 0) __builtin_trap();
    }
  }
  for (int32_t i = -1; i <= file.GetNumofFunction(); ++i) {
    IDebugFileFunction* f = file.GetFunction(i);
    if (f == nullptr) continue;
    if (file.FindFunction(f->GetName()) == nullptr) __builtin_trap();
    f->GetReturnTypeName();
    for (int32_t a = -1; a <= f->GetNumofArgument(); ++a) {
      f->GetArgumentName(a);
      f->GetDefaultText(a);
      f->GetArgumentTypeName(a);
      f->GetDefaultFloat(a);
      f->GetDefaultBool(a);
    }
  }
  for (int32_t i = -1; i <= file.GetNumofStruct(); ++i) {
    IDebugFileStruct* s = file.GetStruct(i);
    if (s == nullptr) continue;
    file.FindStruct(s->GetName());
    for (int32_t m = -1; m <= s->GetNumofFunction(); ++m) {
      if (IDebugFileFunction* f = s->GetFunction(m)) {
        if (s->FindFunction(f->GetName()) == nullptr) __builtin_trap();
      }
    }
  }
  for (int32_t i = -1; i <= file.GetNumofConstVariable(); ++i) {
    if (IDebugFileConstVariable* c = file.GetConstVariable(i)) {
      file.FindConstVariable(c->GetName());
      c->GetStringValue();
    }
  }
  for (int32_t l = -1; l <= file.GetNumofVarSourceList(); ++l) {
    for (int32_t i = -1; i <= file.GetNumofVarSource(l); ++i) {
      if (IDebugFileVarSource* v = file.GetVarSource(l, i)) v->GetStringValue();
    }
  }
  BuildWorkSpace(file);
}

uint32_t Word(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The announced body size is allocated before inflating; keep whole-file inputs to sizes the
  // fuzzer's memory limit allows.
  if (size < 24 || Word(data + 20) <= (1u << 24)) {
    debugfile::CDebugFile file;
    if (file.LoadImage(data, size)) Exercise(file);
  }

  // The same bytes as the body of a well-formed container; the first byte picks the format.
  if (size == 0) return 0;
  const int32_t version = (data[0] & 1) != 0 ? 4 : 3;
  const uint8_t* body = data + 1;
  const size_t body_size = size - 1;
  if (body_size == 0) return 0;
  uLongf packed_size = compressBound(uLong(body_size));
  std::vector<uint8_t> image(24 + packed_size);
  if (compress(image.data() + 24, &packed_size, body, uLong(body_size)) != Z_OK) return 0;
  image.resize(24 + packed_size);
  std::memcpy(image.data(), "PDBG", 4);
  std::memcpy(image.data() + 8, "KEYC", 4);
  const uint32_t words[5] = {uint32_t(version), 0, 0, uint32_t(packed_size), uint32_t(body_size)};
  for (int w = 0; w < 5; ++w) {
    if (w == 1) continue;
    for (int b = 0; b < 4; ++b) image[size_t(4 + 4 * w + b)] = uint8_t(words[w] >> (8 * b));
  }
  debugfile::CDebugFile file;
  if (file.LoadImage(image.data(), image.size())) Exercise(file);
  return 0;
}
