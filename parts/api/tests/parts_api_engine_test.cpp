// PartsEngine functions 0 to 29 and 65 to 77 called from scripts: neutral results, part numbers,
// the controller stack, input-reset nesting, the scene motion and its clock, screen shake and
// motion sounds, the controller string, the part values, and the messages of a clicked part.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/input/input_engine.h"
#include "media/sound/classic_stage_sound.h"
#include "parts/api/tests/parts_api_script_cases.h"
#include "parts/core/detection_sprite.h"
#include "parts/core/ll_parts.h"
#include "parts/core/part_sound.h"
#include "parts/gui/component_list.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_message.h"
#include "parts/gui/gui_parts_view.h"
#include "parts/gui/gui_scene.h"
#include "tests/support/parts_harness.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/wav_writer.h"

namespace {

using partsapitest::RunScriptCases;
using partsapitest::ScriptCase;
using partsengine::CGUIComponentList;
using partsengine::CGUIScene;
using testsupport::PartsArg;
using testsupport::PartsHarness;
using testsupport::PartsScript;

// Passes the value a script global holds when the call runs, so a later call can use what an
// earlier Store in the same script wrote. An array or string global passed this way is also where
// functions such as 1, 5, 25 and 76 put their answer.
PartsArg G(const char* global) {
  return PartsArg::Value(global);
}

// The reference belongs to the harness's engine, so it must not be kept after the harness is gone.
// The sub scene is a separate one, reached through the engine where a test needs it.
CGUIScene& Main(PartsHarness& h) {
  return h.engine().GetMainScene();
}

// Each case runs in the order it is written: its name, an optional step on the harness before the
// script, the function that builds the script, then the checks on the globals and the engine. An
// empty pair of braces means there is nothing to prepare.
TEST(PartsEngineFunctions, PartsAndNumbers) {
  RunScriptCases({
      {"numbers below 1 name no part and give the neutral results",
       {},
       [](PartsScript& s) {
         // 69 is asked both before and after 77 tries to give number 0 a value: an answer of 5 the
         // second time would mean that 77 had made a part there.
         s.Store("value0", 69, {0})
             .Store("exists0", 3, {0})
             .Call(77, {0, 5})
             .Call(77, {-7, 5})
             .Store("value0After", 69, {0})
             .Store("valueNegative", 69, {-7})
             .Call(0, {0})
             .Call(0, {-1});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("value0"), -1);
         EXPECT_EQ(h.vm().Int("exists0"), 0);
         EXPECT_EQ(h.vm().Int("value0After"), -1);
         EXPECT_EQ(h.vm().Int("valueNegative"), -1);
       }},
      {"69 and 3 create nothing while 77 creates",
       {},
       [](PartsScript& s) {
         // Both questions about 8 come with no 77 on that number, so a part 8 found afterwards
         // could only come from the questions themselves. Number 9 shows the other side: 77 makes
         // the part and stores -4 in one call.
         s.Store("value", 69, {8})
             .Store("exists", 3, {8})
             .Call(77, {9, -4})
             .Store("exists9", 3, {9})
             .Store("value9", 69, {9});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("value"), -1);
         EXPECT_EQ(h.vm().Int("exists"), 0);
         // FindComponent looks without making, so the check itself cannot bring part 8 into being.
         EXPECT_EQ(Main(h).FindComponent(8), nullptr);
         EXPECT_EQ(h.vm().Int("exists9"), 1);
         EXPECT_EQ(h.vm().Int("value9"), -4);
       }},
      {"new parts numbers come lowest first from the free range and make no part",
       {},
       [](PartsScript& s) {
         // No part is made between the two calls, so the second number can only differ if the
         // first call has already used its number up.
         s.Store("first", 2, {}).Store("second", 2, {}).Store("made", 3, {G("first")});
       },
       [](PartsHarness& h) {
         const int32_t first = h.vm().Int("first");
         EXPECT_GE(first, CGUIComponentList::kFirstFreeNumber);
         // The sum is taken in 64 bits so that the upper bound cannot overflow int32_t when the
         // free range reaches near the top of it.
         EXPECT_LT(int64_t(first), int64_t(CGUIComponentList::kFirstFreeNumber) +
                                       CGUIComponentList::kFreeNumberCount);
         EXPECT_EQ(h.vm().Int("second"), first + 1);
         EXPECT_EQ(h.vm().Int("made"), 0);
       }},
      {"0 removes a plain part, ignores a missing one and leaves a controller's owner",
       {},
       [](PartsScript& s) {
         // The ID that 4 returns is also the parts number of the controller's owner, which is why
         // it can be given to 0 and 3. The final count of 1 shows that the controller stays on the
         // stack as well as its owner in the parts.
         s.Store("owner", 4, {0})
             .Call(77, {5, 1})
             .Call(0, {G("owner")})
             .Call(0, {5})
             .Call(0, {77777})
             .Store("ownerExists", 3, {G("owner")})
             .Store("exists5", 3, {5})
             .Store("exists77777", 3, {77777})
             .Store("count", 10, {});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("ownerExists"), 1);
         EXPECT_EQ(h.vm().Int("exists5"), 0);
         EXPECT_EQ(h.vm().Int("exists77777"), 0);
         EXPECT_EQ(h.vm().Int("count"), 1);
       }},
      {"1 removes the parts below the system range and hands back their values",
       {},
       [](PartsScript& s) {
         // Parts 5 and 6 are removed and give 7 and 8. Part 1000000005 lies in the system range,
         // so it stays and its value 9 must not appear in the array.
         s.IntArrayGlobal("values")
             .Call(77, {5, 7})
             .Call(77, {6, 8})
             .Call(77, {1000000005, 9})
             .Call(1, {G("values")})
             .Store("exists5", 3, {5})
             .Store("exists6", 3, {6})
             .Store("existsHigh", 3, {1000000005});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().IntArray("values"), std::vector<int32_t>({7, 8}));
         EXPECT_EQ(h.vm().Int("exists5"), 0);
         EXPECT_EQ(h.vm().Int("exists6"), 0);
         EXPECT_EQ(h.vm().Int("existsHigh"), 1);
       }},
      {"1 without parts below the system range leaves the array as it was",
       {},
       [](PartsScript& s) {
         // The array starts with two entries so that "left alone" can be told from "emptied". Only
         // a part in the system range exists, so there is nothing to collect.
         s.IntArrayGlobal("values", {4, 4}).Call(77, {1000000005, 9}).Call(1, {G("values")});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().IntArray("values"), std::vector<int32_t>({4, 4}));
       }},
  });
}

// Stack indexes count from the bottom, with the oldest controller at 0. The active controller need
// not be the top one, and several cases below depend on the two being different.
TEST(PartsEngineFunctions, ControllerStack) {
  RunScriptCases({
      {"an empty stack: no controller, a base controller, 7 pushes a default one",
       {},
       [](PartsScript& s) {
         // The order matters: 9 and 10 must be asked before 7, because 7 pushes a controller when
         // the stack is empty. 11 comes before 7 to show that the base controller is not counted
         // on the stack: the count is then 1, not 2.
         s.Store("idEmpty", 9, {0})
             .Store("countEmpty", 10, {})
             .Store("base", 11, {})
             .Store("active", 7, {})
             .Store("count", 10, {})
             .Store("index", 8, {G("active")})
             .Store("baseIndex", 8, {G("base")})
             .Store("first", 16, {})
             .Store("clicked", 26, {});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("idEmpty"), -1);
         EXPECT_EQ(h.vm().Int("countEmpty"), 0);
         EXPECT_GE(h.vm().Int("base"), CGUIComponentList::kFirstFreeNumber);
         EXPECT_GE(h.vm().Int("active"), CGUIComponentList::kFirstFreeNumber);
         EXPECT_NE(h.vm().Int("active"), h.vm().Int("base"));
         EXPECT_EQ(h.vm().Int("count"), 1);
         EXPECT_EQ(h.vm().Int("index"), 0);
         // The base controller has an ID but no place on the stack, so looking up its index gives
         // the same -1 as an unknown ID.
         EXPECT_EQ(h.vm().Int("baseIndex"), -1);
         EXPECT_EQ(h.vm().Int("first"), 0);
         EXPECT_EQ(h.vm().Int("clicked"), 0);
       }},
      {"4 inserts above the named controller, or above the active one for an unknown ID",
       {},
       [](PartsScript& s) {
         // Traced from bottom to top: 999 is unknown, so the stack becomes a; then a, b. 6 makes a
         // active, so the next unknown ID inserts above a and not above b, which gives a, c, b.
         // Without the call to 6, c would land on top and the two rules could not be told apart.
         s.Store("a", 4, {999})
             .Store("b", 4, {G("a")})
             .Call(6, {G("a")})
             .Store("c", 4, {999})
             .Store("indexA", 8, {G("a")})
             .Store("indexC", 8, {G("c")})
             .Store("indexB", 8, {G("b")})
             .Store("indexNone", 8, {999})
             .Store("active", 7, {})
             .Store("count", 10, {})
             .Store("beyondTop", 9, {99})
             .Store("current", 9, {-1})
             .Store("second", 9, {1});
       },
       [](PartsHarness& h) {
         const int32_t b = h.vm().Int("b");
         const int32_t c = h.vm().Int("c");
         EXPECT_EQ(h.vm().Int("indexA"), 0);
         EXPECT_EQ(h.vm().Int("indexC"), 1);
         EXPECT_EQ(h.vm().Int("indexB"), 2);
         EXPECT_EQ(h.vm().Int("indexNone"), -1);
         // Inserting also activates: c becomes the active controller although b is still above it.
         EXPECT_EQ(h.vm().Int("active"), c);
         EXPECT_EQ(h.vm().Int("count"), 3);
         // An index past the top is answered with the top controller, b, while -1 means the active
         // one, c. The two answers differ only because c was inserted below the top.
         EXPECT_EQ(h.vm().Int("beyondTop"), b);
         EXPECT_EQ(h.vm().Int("current"), c);
         EXPECT_EQ(h.vm().Int("second"), c);
         // The new controller's input part took the number before its owner's.
         const partsengine::CGUIController* made = Main(h).controllers().FindController(c);
         ASSERT_NE(made, nullptr);
         ASSERT_NE(made->background(), nullptr);
         // Both numbers come from the same rising supply, so making the owner before the input
         // part would turn this difference around.
         EXPECT_EQ(made->background()->GetPartsNumber(), c - 1);
       }},
      {"6 with an unknown ID leaves the top acting as the active controller",
       {},
       [](PartsScript& s) {
         // No controller has the ID 0, so b goes above the active a. After the unknown 12345 the
         // active one is b, the top; naming a then moves the activity down without changing the
         // order of the stack.
         s.Store("a", 4, {0})
             .Store("b", 4, {0})
             .Call(6, {12345})
             .Store("activeUnknown", 7, {})
             .Call(6, {G("a")})
             .Store("activeA", 7, {});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("activeUnknown"), h.vm().Int("b"));
         EXPECT_EQ(h.vm().Int("activeA"), h.vm().Int("a"));
       }},
      {"5 pops the controller with the ID and hands back the values of its parts",
       {},
       [](PartsScript& s) {
         // Parts 20 and 21 are made while b is active and so belong to b. Popping b removes them
         // and fills the array with 3 and 4, and a is active again.
         s.IntArrayGlobal("values")
             .Store("a", 4, {0})
             .Store("b", 4, {G("a")})
             .Call(77, {20, 3})
             .Call(77, {21, 4})
             .Call(5, {G("b"), G("values")})
             .Store("count", 10, {})
             .Store("exists20", 3, {20})
             .Store("active", 7, {});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().IntArray("values"), std::vector<int32_t>({3, 4}));
         EXPECT_EQ(h.vm().Int("count"), 1);
         EXPECT_EQ(h.vm().Int("exists20"), 0);
         EXPECT_EQ(h.vm().Int("active"), h.vm().Int("a"));
       }},
      {"5 with an ID no controller has pops the current one",
       {},
       [](PartsScript& s) {
         // 6 makes a current while b stays on top, so part 30 joins a. Popping with the unknown
         // 999 must then take a and not the top: a is gone and b moves down from index 1 to 0. The
         // 9 already in the array is replaced, not added to.
         s.IntArrayGlobal("values", {9})
             .Store("a", 4, {0})
             .Store("b", 4, {G("a")})
             .Call(6, {G("a")})
             .Call(77, {30, 5})
             .Call(5, {999, G("values")})
             .Store("indexA", 8, {G("a")})
             .Store("indexB", 8, {G("b")});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().IntArray("values"), std::vector<int32_t>({5}));
         EXPECT_EQ(h.vm().Int("indexA"), -1);
         EXPECT_EQ(h.vm().Int("indexB"), 0);
       }},
      {"the controller string is kept and read back",
       {},
       [](PartsScript& s) {
         // Both globals start as "old", so the empty text in "before" proves that 25 wrote its
         // answer even with no controller string set.
         s.StringGlobal("before", "old")
             .StringGlobal("after", "old")
             .Call(25, {G("before")})
             .Call(24, {PartsArg::Text("click")})
             .Call(25, {G("after")});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().String("before"), "");
         EXPECT_EQ(h.vm().String("after"), "click");
         EXPECT_EQ(Main(h).controllers().backgroundClickSound(), "click");
       }},
      {"12 gives the controller string to the active controller's input part as its click sound",
       {},
       [](PartsScript& s) {
         // The string is set after the controller was pushed, so the input part can get it only
         // from a later step; here that is the update by 12.
         s.Store("a", 4, {0}).Call(24, {PartsArg::Text("click")}).Call(12, {16, 0, 1});
       },
       [](PartsHarness& h) {
         const auto* a = Main(h).controllers().FindController(h.vm().Int("a"));
         ASSERT_NE(a, nullptr);
         ASSERT_NE(a->background(), nullptr);
         // Entry 3 of the state sounds is the one that holds the click sound.
         EXPECT_EQ(a->background()->model().stateSounds[3], "click");
       }},
  });
}

TEST(PartsEngineFunctions, InputResetNesting) {
  RunScriptCases({
      {"two begins and one end leave one level open",
       {},
       [](PartsScript& s) { s.Store("a", 4, {0}).Call(14).Call(14).Call(15); },
       [](PartsHarness& h) {
         // The depth goes 1, 2, 1. The controller's input stays active as long as one level is
         // open, so an inner begin and end pair does not close the outer one.
         EXPECT_EQ(Main(h).controllers().inputDepth(), 1);
         const auto* c = Main(h).controllers().FindController(h.vm().Int("a"));
         ASSERT_NE(c, nullptr);
         EXPECT_TRUE(const_cast<partsengine::CGUIController*>(c)->input().IsActive());
       }},
      {"an end without a begin stays at 0",
       {},
       [](PartsScript& s) { s.Store("a", 4, {0}).Call(15).Call(14).Call(15).Call(15); },
       [](PartsHarness& h) {
         // The depth goes 0, 1, 0, 0. If an unmatched end could take it below 0, the begin after
         // it would only bring it back to 0 and input would never open.
         EXPECT_EQ(Main(h).controllers().inputDepth(), 0);
         const auto* c = Main(h).controllers().FindController(h.vm().Int("a"));
         ASSERT_NE(c, nullptr);
         EXPECT_FALSE(const_cast<partsengine::CGUIController*>(c)->input().IsActive());
       }},
  });
}

// 28 and 29 add to the main scene's motion, 17 begins it and 18 ends it. 19 tells whether motion
// is still running, which is not the same as the playing flag: the cases below have the flag set
// while 19 answers 0.
TEST(PartsEngineFunctions, SceneMotion) {
  RunScriptCases({
      {"the scene clock runs to the end of the shake by the time step of each update",
       {},
       [](PartsScript& s) {
         // The shake ends at 100 and 21 sets a step of 50, so the clock reads 50 after the first
         // update and 100 after the second, where 19 turns to 0 before 18 is called. The 16 given
         // to 12 does not drive this clock: two steps of it would reach 32 and the motion would
         // still be running.
         s.Call(28, {10, 20, 0, 100})
             .Call(17)
             .Call(21, {50, 0})
             .Store("atStart", 19, {})
             .Call(12, {16, 0, 0})
             .Store("atHalf", 19, {})
             .Call(12, {16, 0, 0})
             .Store("atEnd", 19, {})
             .Call(18)
             .Store("ended", 19, {});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("atStart"), 1);
         EXPECT_EQ(h.vm().Int("atHalf"), 1);
         EXPECT_EQ(h.vm().Int("atEnd"), 0);
         EXPECT_EQ(h.vm().Int("ended"), 0);
         EXPECT_FALSE(Main(h).motion().playing);
       }},
      {"a begin without any motion is over at once",
       {},
       [](PartsScript& s) { s.Call(17).Store("running", 19, {}); },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("running"), 0);
         // The flag stays set even though nothing is left to run; the case above shows 18 clearing
         // it.
         EXPECT_TRUE(Main(h).motion().playing);
       }},
      {"shake keys per axis and a timed sound join the main scene",
       {},
       [](PartsScript& s) {
         // The arguments of 28 are the amounts for x and y, then the begin and end times; those of
         // 29 are the sound's name and its begin time. All the values differ, so a swapped
         // argument would show in the records.
         s.Call(28, {10, -20, 30, 130}).Call(29, {PartsArg::Text("se"), 40});
       },
       [](PartsHarness& h) {
         auto& motion = Main(h).motion();
         // The sizes are asserted first because the checks below read entry 0 directly.
         ASSERT_EQ(motion.offsetX.records.size(), 1u);
         ASSERT_EQ(motion.offsetY.records.size(), 1u);
         EXPECT_EQ(motion.offsetX.records[0].from, 10);
         EXPECT_EQ(motion.offsetY.records[0].from, -20);
         EXPECT_EQ(motion.offsetX.records[0].entry.beginTime, 30);
         EXPECT_EQ(motion.offsetY.records[0].entry.endTime, 130);
         ASSERT_EQ(motion.sounds.records.size(), 1u);
         EXPECT_EQ(motion.sounds.records[0].from, "se");
         EXPECT_EQ(motion.sounds.records[0].entry.beginTime, 40);
         // The sub scene has a motion of its own, which must get no record from calls meant for
         // the main scene.
         EXPECT_TRUE(h.engine().GetSubScene().motion().offsetX.records.empty());
       }},
      {"20 finishes every part's motion at its end values",
       [](PartsHarness& h) {
         // This runs before the script. No part 5 exists yet, so GetComponent makes it, and its
         // alpha is to go from 0 to 200 between the times 0 and 1000.
         Main(h).GetComponent(5)->model().AddAlphaMotion(0, 200, 0, 1000, "");
       },
       [](PartsScript& s) { s.Call(17).Store("before", 19, {}).Call(20).Store("after", 19, {}); },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("before"), 1);
         EXPECT_EQ(h.vm().Int("after"), 0);
         // No update ran, so the clock never came near 1000; the 200 can only come from 20 putting
         // the end value in place.
         EXPECT_EQ(Main(h).FindComponent(5)->model().alpha, 200);
         EXPECT_TRUE(Main(h).motion().playing) << "20 leaves the playing flag";
       }},
      {"20 without a playing motion changes nothing",
       [](PartsHarness& h) {
         // The same motion as in the case before, but the script leaves out 17. The alpha keeps
         // its 255, which also shows that adding a motion does not by itself apply the start value
         // 0.
         Main(h).GetComponent(5)->model().AddAlphaMotion(0, 200, 0, 1000, "");
       },
       [](PartsScript& s) { s.Call(20); },
       [](PartsHarness& h) { EXPECT_EQ(Main(h).FindComponent(5)->model().alpha, 255); }},
      {"22 saves the playing motion (a bool of 2 is true) and brings it back",
       {},
       [](PartsScript& s) {
         // Saving takes the motion out of the scene, so 19 answers 0 until the call with 0 puts it
         // back. No update lies between the calls, so the shake has not run out by itself.
         s.Call(28, {10, 20, 0, 100})
             .Call(17)
             .Call(22, {2})
             .Store("saved", 19, {})
             .Call(22, {0})
             .Store("restored", 19, {});
       },
       [](PartsHarness& h) {
         EXPECT_EQ(h.vm().Int("saved"), 0);
         EXPECT_EQ(h.vm().Int("restored"), 1);
       }},
      {"21 sets the step and the rate switch of both scenes",
       {},
       [](PartsScript& s) {
         // The second argument is a bool, so the 5 must arrive as true, like any other value that
         // is not 0.
         s.Call(21, {33, 5});
       },
       [](PartsHarness& h) {
         for (CGUIScene* scene : {&Main(h), &h.engine().GetSubScene()}) {
           EXPECT_EQ(scene->motion().step, 33);
           EXPECT_TRUE(scene->motion().fastForward);
         }
       }},
  });
}

TEST(PartsEngineFunctions, ScreenThumbnail) {
  {
    // Without the pixel operations: false with the notice.
    PartsHarness h;
    // Neither the sprites nor the surfaces are started here, unlike in the second half of the
    // test, and the engine must still start and let the script run to its end.
    ASSERT_TRUE(h.StartEngine());
    PartsScript s;
    s.Store("written", 23, {PartsArg::Text("thumb.qnt"), 64});
    ASSERT_TRUE(h.Run(s));
    EXPECT_EQ(h.vm().Int("written"), 0);
    const std::vector<std::string> errors = h.vm().Errors();
    // An empty list has no front, so the test has to stop here if no error was reported.
    ASSERT_FALSE(errors.empty());
    // The text says that the graphics library could not be initialised. It is compared whole, so a
    // change to the wording must be made here too.
    EXPECT_EQ(errors.front(), "グラフィックライブラリの初期化に失敗しました");
  }
  PartsHarness h;
  ASSERT_TRUE(h.world().StartSprites());
  ASSERT_TRUE(h.world().StartSurfaces());
  ASSERT_TRUE(h.StartEngine());
  // The folder is in the form the engine takes, joined with backslashes; the file is read back
  // below by its name within the same test folder.
  const std::string folder = h.world().dir().engine();
  PartsScript s;
  // The second path names a folder that does not exist. The function does not create it, and the
  // failure comes back as 0 without stopping the script.
  s.Store("written", 23, {PartsArg::Text(folder + "\\thumb.qnt"), 64})
      .Store("unwritable", 23, {PartsArg::Text(folder + "\\missing\\thumb.qnt"), 64});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("written"), 1);
  // Only the signature at the start is compared, so the check does not depend on how the picture
  // was compressed.
  const std::string bytes = h.world().dir().ReadFile("thumb.qnt");
  EXPECT_EQ(bytes.substr(0, 3), "QNT") << "the sprite engine's encoder wrote the picture";
  EXPECT_EQ(h.vm().Int("unwritable"), 0) << "a file that cannot be written is a failure";
}

// One sound is started in each of two sets of the same layer. 27 must silence the memory set and
// leave the named set playing.
TEST(PartsEngineFunctions, StopPartsSoundsEmptiesOnlyTheSetOfPartSounds) {
  PartsHarness h;
  ASSERT_TRUE(h.world().StartSound({{"click", testsupport::LevelWav16(44100, 3000)}}));
  ASSERT_TRUE(h.StartEngine());
  vosk::CClassicStageSound* layer = h.world().sound()->layer();
  ASSERT_NE(layer, nullptr);
  // The sound is passed as a pointer and a size, so the buffer is kept in a local that lives
  // through all the checks below.
  const auto image = testsupport::LevelWav16(4410, 1000);
  ASSERT_TRUE(
      layer->PlayInSet(partsengine::kMemorySoundSet, image.data(), int32_t(image.size()), 0));
  ASSERT_TRUE(layer->PlayFileInSet(partsengine::kNamedSoundSet, "click"));
  // Collects the set IDs afresh at each call, so the same lambda serves before and after 27.
  // Low-level entries are left out because they do not stand for one of the two sets.
  const auto playingSets = [layer] {
    std::vector<int32_t> sets;
    for (const auto& info : layer->CollectSoundInfo()) {
      if (!info.low_level && info.playing) sets.push_back(info.id);
    }
    return sets;
  };
  // Both sets must be heard before 27 runs; otherwise a memory sound that never started would look
  // like one that was stopped.
  ASSERT_EQ(playingSets().size(), 2u);
  PartsScript s;
  s.Call(27);
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(playingSets(), std::vector<int32_t>({partsengine::kNamedSoundSet}));
}

// A 100 x 100 clickable part at the top left of the screen.
void MakeClickablePart(PartsHarness& h, int32_t number) {
  // A failed assertion leaves only this helper, not the test that called it. The area is set on
  // the sprite of state 1, and a cursor at (50, 50) is then inside the part while (600, 400) is
  // outside.
  partsengine::CGUIComponent* part = Main(h).GetComponent(number);
  ASSERT_NE(part, nullptr);
  part->GetPartsView()
      ->GetParts()
      ->GetSpriteAs<partsengine::CRectangleDetectionSprite>(1)
      ->SetRectangle(100, 100);
  part->model().originMode = 1;
  part->model().clickable = 1;
}

// A click is built up over four frames, then the messages of the last one are read twice: from the
// engine's queue, to find where the click stands, and by a script that pops its way there.
TEST(PartsEngineFunctions, MessagesOfAClickedPart) {
  PartsHarness h;
  ASSERT_TRUE(h.StartInput());
  ASSERT_TRUE(h.StartEngine());
  {
    PartsScript s;
    // 14 opens input, without which the controller would not react. The controller is pushed
    // before 77 makes part 10, so that the part belongs to it.
    s.Call(14).Store("controller", 4, {0}).Call(77, {10, 33});
    ASSERT_TRUE(h.Run(s));
  }
  MakeClickablePart(h, 10);
  // Hover, press, release: one script frame each; the click is in the last one.
  const auto frame = [&h](int32_t x, int32_t y, bool left) {
    // Cursor and key are set before the script, so the update sees them. 65 empties the queue
    // ahead of 12, so after each frame the queue holds only what that frame produced; without it
    // the messages of the hover and the press would still be waiting at the release.
    h.input().MoveCursor(x, y);
    h.input().SetKey(1, left);
    PartsScript s;
    s.Call(65).Call(12, {16, 0, 0});
    ASSERT_TRUE(h.Run(s));
  };
  // Starts outside the part, so that the second frame brings the cursor onto it. The press and the
  // release then both fall at (50, 50), inside the same part.
  frame(600, 400, false);
  frame(50, 50, false);
  frame(50, 50, true);
  frame(50, 50, false);

  // The click frame's messages: the input controller's key up first (no sender); the script
  // pops its way to the part's click.
  const auto& queue = Main(h).messages().queue();
  // Counts the messages ahead of the part's click, which is type 5 from sender 10. The test on the
  // size comes first, so the loop ends cleanly when there is no such message.
  size_t before = 0;
  while (before < queue.size() &&
         !(queue[before]->type == 5 && queue[before]->senderNumber == 10)) {
    ++before;
  }
  ASSERT_LT(before, queue.size()) << "the part was clicked";
  // At least one message must come first, because the script reads the head of the queue before
  // its first pop and expects something other than the click there.
  ASSERT_GE(before, 1u);
  PartsScript s;
  s.StringGlobal("text", "old");
  // These are read before any pop. 67, 68 and 70 look at the head message and leave it in place,
  // so all three describe the same one.
  s.Store("clicked", 26, {})
      .Store("focused", 16, {})
      .Store("type0", 70, {})
      .Store("number0", 67, {})
      .Store("value0", 68, {});
  // The loop adds one call of 66 to the script for each message counted, so when the script runs,
  // the click is at the head for the calls that follow.
  for (size_t i = 0; i < before; ++i) s.Call(66);
  // The click carries three integers, at the indexes 0 to 2: x, y and the button. The indexes 3
  // and -1 test both ends, and 74, 75 and 76 ask an integer variable for a kind it does not have.
  s.Store("type", 70, {})
      .Store("number", 67, {})
      .Store("value", 68, {})
      .Store("count", 71, {})
      .Store("kind0", 72, {0})
      .Store("x", 73, {0})
      .Store("y", 73, {1})
      .Store("button", 73, {2})
      .Store("kindOutside", 72, {3})
      .Store("intOutside", 73, {-1})
      .Store("float0", 74, {0})
      .Store("bool0", 75, {0})
      .Call(76, {0, G("text")});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("clicked"), 10);
  EXPECT_EQ(h.vm().Int("focused"), 10) << "the press gave the part the focus";
  EXPECT_EQ(h.vm().Int("type0"), 17);
  // A message without a sender answers number 0 and value -1, the same -1 that 69 gives where
  // there is no part.
  EXPECT_EQ(h.vm().Int("number0"), 0);
  EXPECT_EQ(h.vm().Int("value0"), -1);
  EXPECT_EQ(h.vm().Int("type"), 5);
  EXPECT_EQ(h.vm().Int("number"), 10);
  // The value is the one 77 gave the part, so a script can recognise a part by it without knowing
  // its number.
  EXPECT_EQ(h.vm().Int("value"), 33);
  EXPECT_EQ(h.vm().Int("count"), 3);
  EXPECT_EQ(h.vm().Int("kind0"), partsengine::CGUIMessageVariable::kInt);
  EXPECT_EQ(h.vm().Int("x"), 50);
  EXPECT_EQ(h.vm().Int("y"), 50);
  EXPECT_EQ(h.vm().Int("button"), 1);
  EXPECT_EQ(h.vm().Int("kindOutside"), 0);
  EXPECT_EQ(h.vm().Int("intOutside"), 0);
  EXPECT_EQ(h.vm().Float("float0"), 0.0f);
  EXPECT_EQ(h.vm().Int("bool0"), 0);
  // The text global held "old", so 76 does write when the kind does not fit: it clears the text.
  EXPECT_EQ(h.vm().String("text"), "");
}

// The message is built by hand because a click carries only integers. The script reads it first,
// then empties the queues with 65 and asks the same functions again.
TEST(PartsEngineFunctions, MessageVariablesOfEveryKindAndAnEmptyQueue) {
  PartsHarness h;
  ASSERT_TRUE(h.StartEngine());
  auto message = std::make_unique<partsengine::CGUIMessage>();
  message->senderNumber = 12;
  message->senderValue = 6;
  message->type = 24;
  partsengine::CGUIMessageVariable f, b, t;
  f.kind = partsengine::CGUIMessageVariable::kFloat;
  f.floatValue = 2.5f;
  b.kind = partsengine::CGUIMessageVariable::kBool;
  b.boolValue = true;
  t.kind = partsengine::CGUIMessageVariable::kString;
  t.stringValue = "名前";
  // The order fixes the indexes the script uses: 0 is the float, 1 the bool and 2 the text.
  message->variables = {f, b, t};
  // The queue owns its messages, so the pointer is empty after the move and the message must be
  // complete before this line.
  Main(h).messages().queue().push_back(std::move(message));
  // The second message is there only to show that 65 clears the sub scene too; the script's
  // questions are answered from the main scene.
  h.engine().GetSubScene().messages().queue().push_back(
      std::make_unique<partsengine::CGUIMessage>());

  PartsScript s;
  s.StringGlobal("text", "old").StringGlobal("textOutside", "old").StringGlobal("textEmpty", "old");
  // Everything up to 65 reads the message itself; everything after it meets an empty queue. 66 is
  // called on the empty queue on purpose: the pop must do nothing, and the script must go on.
  s.Store("kindFloat", 72, {0})
      .Store("kindBool", 72, {1})
      .Store("kindText", 72, {2})
      .Store("float", 74, {0})
      .Store("floatOutside", 74, {5})
      .Store("bool", 75, {1})
      .Store("boolOutside", 75, {3})
      .Call(76, {2, G("text")})
      .Call(76, {-1, G("textOutside")})
      .Call(65)
      .Call(66)
      .Store("type", 70, {})
      .Store("number", 67, {})
      .Store("value", 68, {})
      .Store("count", 71, {})
      .Store("kind", 72, {0})
      .Store("int", 73, {0})
      .Store("floatEmpty", 74, {0})
      .Store("boolEmpty", 75, {0})
      .Call(76, {0, G("textEmpty")});
  ASSERT_TRUE(h.Run(s));
  EXPECT_EQ(h.vm().Int("kindFloat"), partsengine::CGUIMessageVariable::kFloat);
  EXPECT_EQ(h.vm().Int("kindBool"), partsengine::CGUIMessageVariable::kBool);
  EXPECT_EQ(h.vm().Int("kindText"), partsengine::CGUIMessageVariable::kString);
  EXPECT_EQ(h.vm().Float("float"), 2.5f);
  EXPECT_EQ(h.vm().Float("floatOutside"), 0.0f);
  EXPECT_EQ(h.vm().Int("bool"), 1);
  EXPECT_EQ(h.vm().Int("boolOutside"), 0);
  EXPECT_EQ(h.vm().String("text"), "名前");
  // An index outside the variables clears the text just as a wrong kind does, so a script never
  // goes on with the text it had before.
  EXPECT_EQ(h.vm().String("textOutside"), "");
  // 65 empties both scenes; then everything answers its empty-queue value.
  EXPECT_TRUE(h.engine().GetSubScene().messages().queue().empty());
  EXPECT_EQ(h.vm().Int("type"), 0);
  EXPECT_EQ(h.vm().Int("number"), 0);
  EXPECT_EQ(h.vm().Int("value"), -1);
  EXPECT_EQ(h.vm().Int("count"), 0);
  EXPECT_EQ(h.vm().Int("kind"), 0);
  EXPECT_EQ(h.vm().Int("int"), 0);
  EXPECT_EQ(h.vm().Float("floatEmpty"), 0.0f);
  EXPECT_EQ(h.vm().Int("boolEmpty"), 0);
  EXPECT_EQ(h.vm().String("textEmpty"), "");
}

}  // namespace
