// The world of the key, timer, text and utility tests: the components the library binds, loaded
// as a host loads them, and the timeline host; Init has run.
#pragma once

#include <gtest/gtest.h>

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/key_input.h"
#include "legacy/classicstage/tests/interaction_host.h"
#include "tests/support/component_surfaces.h"

namespace classicstagetest {

class InteractionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(canvas_.loaded());
    ASSERT_TRUE(graph_.loaded());
    ASSERT_TRUE(reader_.loaded());
    draws_ = 0;
    Init(&host_);
    // In place of the screen's draw step, which Init registers: a counter.
    classicstage::SetDrawStep([] { ++draws_; });
  }
  void TearDown() override {
    classicstage::SetDrawStep(nullptr);
    classicstage::Unload();
  }

  testsupport::LoadedComponent canvas_{"CanvasMaker"};
  testsupport::LoadedComponent graph_{"Graph"};
  testsupport::LoadedComponent reader_{"ImageReader"};
  // The wave tables are read through it.
  testsupport::LoadedComponent picplugin_{"PicPlugin"};
  InteractionHost host_;
  static inline int32_t draws_ = 0;
};

}  // namespace classicstagetest
