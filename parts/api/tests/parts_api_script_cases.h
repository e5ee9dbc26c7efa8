// Table-driven script cases for the PartsEngine library tests: each case starts a fresh harness
// (with the components `start` brings up, if any), runs an optional setup, one script, and
// checks the harness afterwards. Every script must end normally.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "parts/core/ll_parts.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"

namespace partsapitest {

struct ScriptCase {
  const char* name;
  std::function<void(testsupport::PartsHarness&)> setup;  // may be empty
  std::function<void(testsupport::PartsScript&)> script;
  std::function<void(testsupport::PartsHarness&)> check;
};

// `start` brings up the world's components before the engine starts (may be empty).
inline void RunScriptCases(const std::vector<ScriptCase>& cases,
                           const std::function<bool(testsupport::PartsHarness&)>& start = {}) {
  for (const ScriptCase& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::PartsHarness h;
    if (start) {
      ASSERT_TRUE(start(h));
    }
    ASSERT_TRUE(h.StartEngine());
    if (c.setup) c.setup(h);
    testsupport::PartsScript s;
    c.script(s);
    ASSERT_TRUE(h.Run(s));
    EXPECT_EQ(h.vm().Errors(), std::vector<std::string>({"main関数の処理が終わりました"}));
    c.check(h);
  }
}

// One script case: a fresh harness, the optional setup, the script, then `check`.
inline void RunScript(const std::function<void(testsupport::PartsScript&)>& script,
                      const std::function<void(testsupport::PartsHarness&)>& check,
                      const std::function<void(testsupport::PartsHarness&)>& setup = {}) {
  RunScriptCases({{"script", setup, script, check}});
}

// The low-level part of part `number`; null when the part does not exist.
inline partsengine::CLLParts* PartsOf(testsupport::PartsHarness& h, int32_t number) {
  partsengine::CGUIComponent* c = h.engine().GetMainScene().FindComponent(number);
  if (c == nullptr || c->GetPartsView() == nullptr) return nullptr;
  return c->GetPartsView()->GetParts();
}

}  // namespace partsapitest
