// The sound tests' world: the components the library binds, the sound host with its fake
// channels, and a wave table "WA.WAI" in a folder of the test's own, named by the host's prefix;
// Init has run.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "legacy/classicstage/exports.h"
#include "legacy/classicstage/tests/sound_host.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/pic_table_writer.h"
#include "tests/support/temp_dir.h"

namespace classicstagetest {

using Log = std::vector<std::string>;

// Waves 0 to 2: (setup, duration, group).
inline testsupport::Xi2Table WaveTable() {
  testsupport::Xi2Table t;
  t.rowCount = 3;
  t.intsPerRow = 3;
  t.ints = {7, 300, 2,   // wave 0
            5, 0, 0,     // wave 1: its channel's length
            9, -40, 6};  // wave 2: a group the host does not have, a negative duration
  return t;
}

class SoundTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(picplugin_.loaded());
    WriteTable(WaveTable());
    host_.prefix = dir_.engine() + "\\";
    Init(&host_);
  }
  void TearDown() override { classicstage::Unload(); }
  void WriteTable(const testsupport::Xi2Table& t) {
    const std::vector<uint8_t> bytes = testsupport::Xi2File(t);
    dir_.WriteFile("WA.WAI", std::string(bytes.begin(), bytes.end()));
  }

  testsupport::LoadedComponent canvas_{"CanvasMaker"};
  testsupport::LoadedComponent graph_{"Graph"};
  testsupport::LoadedComponent reader_{"ImageReader"};
  testsupport::LoadedComponent picplugin_{"PicPlugin"};
  testsupport::TempDir dir_;
  SoundHost host_;
};

}  // namespace classicstagetest
