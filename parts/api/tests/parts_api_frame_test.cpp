// The PartsEngine frame: the dispatch's answers by number, the declaration table a script binds
// against, and a first script through the harness.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "parts/api/parts_api.h"
#include "parts/api/parts_api_table.h"
#include "parts/gui/gui_engine.h"
#include "tests/support/parts_harness.h"
#include "vm/hll.h"

namespace {

using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

TEST(PartsEngineFrame, ScriptSetsAndReadsAPartValue) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  PartsScript s;
  s.Store("before", 69, {5})  // GetPartsValue of a new number: -1, nothing made
      .Store("exists", 3, {5})
      .Call(77, {5, 42})  // SetPartsValue makes the part
      .Store("after", 69, {5})
      .Store("existsAfter", 3, {5});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("before"), -1);
  EXPECT_EQ(h.vm().Int("exists"), 0);
  EXPECT_EQ(h.vm().Int("after"), 42);
  EXPECT_EQ(h.vm().Int("existsAfter"), 1);
  EXPECT_EQ(h.vm().Errors(), std::vector<std::string>({"main関数の処理が終わりました"}));
}

}  // namespace
