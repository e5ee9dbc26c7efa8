// A variable document over the fake VM heap, with a group file written into a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "debugger/variables/var_document.h"
#include "tests/support/debugv_writer.h"
#include "tests/support/fake_vm_heap.h"
#include "tests/support/temp_dir.h"

namespace xvvariable::testing {

struct FakeDocument {
  testsupport::FakeVMHeap heap;
  CVarDocument doc;
  testsupport::TempDir dir;

  // Parses the heap and attaches the document to it; the test fails on a bad description.
  explicit FakeDocument(const std::string& description) {
    std::string error;
    EXPECT_TRUE(heap.Parse(description, error)) << error;
    doc.Attach(&heap, &heap, &heap);
    doc.AttachWriter(&heap);
  }

  std::string GroupPath() const { return dir.engine() + "\\code.DebugV"; }

  // Writes the group file: each pair is a global's name and its source path.
  void WriteGroups(const std::vector<std::pair<std::string, std::string>>& entries) {
    testsupport::GroupFileDesc desc;
    for (const auto& [name, path] : entries) desc.entries.push_back({name, path, {}});
    const std::vector<uint8_t> bytes = testsupport::WriteGroupFile(desc);
    dir.WriteFile("code.DebugV", std::string(bytes.begin(), bytes.end()));
  }

  bool Open() { return doc.Open(GroupPath()); }
};

}  // namespace xvvariable::testing
