// The component creation and teardown orders, and the component supplier's answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "adv/adv_engine.h"
#include "adv/brusk_adv_engine.h"
#include "debugger/app/app.h"
#include "debugger/variables/viewer_app.h"
#include "engine3d/core/app.h"
#include "engine3d/core/model/poly_data.h"
#include "engine3d/motion_render/scene_view.h"
#include "foundation/codec.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/surface.h"
#include "host/component_supplier.h"
#include "host/components.h"
#include "host/debug_plugins.h"
#include "host/glimber_model_library.h"
#include "host/log_stand_in.h"
#include "host/main_system.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "image/text_surface_manager.h"
#include "parts/api/parts_api.h"
#include "parts/core/layer3d_engine.h"
#include "parts/core/projection.h"
#include "parts/gui/gui_engine.h"
#include "foundation/engine_text.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_dir.h"

namespace tarn {
namespace {

// The main system as far as the components see it: debug mode and the engine log.
class FakeMain : public IMainSystem, public IDebugMode {
 public:
  // Two interfaces are answered and other IDs get null. The cast matters because the class has two
  // bases: a caller turns the void pointer straight back into an IDebugMode, so it has to be the
  // address of that base, which a bare "this" need not be.
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_IDebugMode)) return static_cast<IDebugMode*>(this);
    if (IsEqualInterfaceID(*id, IID_ILogOutput)) return GetLogStandIn();
    return nullptr;
  }
  bool IsDebugMode() override { return debug; }
  // Tests that care about logging set this before CreateComponents, so the creation steps already
  // see the chosen mode.
  bool debug = false;
};

// The components and the registry are process-wide, so the fixture removes them even when a test
// stops early at a failed ASSERT. Tests that have already called DestroyComponents get a second
// call here, which therefore has to work with nothing left to destroy.
class Components : public ::testing::Test {
 protected:
  void TearDown() override {
    DestroyComponents();
    // The real teardown table ends by destroying the registry, but tests that pass recording
    // tables replace that step, so the registry is still there and is removed here. It happens
    // before main_ is destroyed, whose address the registry holds.
    mainsystem::DestroyRegistry();
  }
  FakeMain main_;
};

using Row = std::pair<std::string, std::string>;  // (action, name)

// A template because creation and teardown steps are different types; both have an action and a
// name, which is all that is compared.
template <class Step>
std::vector<Row> Rows(const std::vector<Step>& steps) {
  std::vector<Row> rows;
  for (const Step& step : steps) rows.emplace_back(step.action, step.name);
  return rows;
}

// A row may be listed without a function. Testing "run" as a bool leaves such rows out, so the
// result names the steps that really do something.
template <class Step>
std::vector<std::string> RowsWithFunction(const std::vector<Step>& steps) {
  std::vector<std::string> names;
  for (const Step& step : steps) {
    if (step.run) names.push_back(step.name);
  }
  return names;
}

// Both order tests compare whole tables, so a row that is added, renamed, moved or given another
// action word has to be changed here too. Two rows of this table are not creations: the log output
// is released and the TextFile reader/writer destroyed on the way up.
TEST_F(Components, CreationOrderIsTheFixedOne) {
  const std::vector<Row> expected = {
      {"create", "main EX file"},
      {"create", "canvas maker"},
      {"create", "graph"},
      {"create", "KPA archive factory"},
      {"create", "image reader"},
      {"create", "text surface manager"},
      {"create", "math random generators"},
      {"create", "SystemService library"},
      {"release", "engine log output"},
      {"create", "read-message skip store"},
      {"create", "model engine"},
      {"create", "InputString library"},
      {"create", "pass register manager"},
      {"create", "VSFile library"},
      {"create", "input engine"},
      {"create", "CG manager"},
      {"create", "sprite engine"},
      {"create", "sound engine"},
      {"create", "3D engine"},
      {"create", "parts engine"},
      {"create", "ADV message-log engine"},
      {"create", "common system data"},
      {"create", "log viewer"},
      {"create", "HTTPDownloader library"},
      {"create", "Clipboard library"},
      {"destroy", "TextFile reader/writer"},
      {"create", "ADV engine"},
      {"create", "debugger window"},
      {"create", "variable viewer window"},
  };
  EXPECT_EQ(Rows(CreationOrder()), expected);
}

// A component that is created in this build is also torn down, and the other way round.
TEST_F(Components, EveryCreatedComponentIsTornDown) {
  // Order is the business of the two table tests. Here both lists are sorted and compared as they
  // stand, so a name listed twice on one side and once on the other still fails.
  std::vector<std::string> created = RowsWithFunction(CreationOrder());
  std::vector<std::string> destroyed = RowsWithFunction(TeardownOrder());
  std::sort(created.begin(), created.end());
  std::sort(destroyed.begin(), destroyed.end());
  // Rows that are not a component's life: the log output is dropped on both sides, the registry
  // is made outside the table, the EX readers are the main EX file's, and the sound information
  // table is emptied by the sound engine's creator.
  destroyed.erase(std::remove_if(destroyed.begin(), destroyed.end(),
                                 [](const std::string& name) {
                                   return name == "interface registry" || name == "EX readers" ||
                                          name == "sound information table";
                                 }),
                  destroyed.end());
  created.erase(std::remove(created.begin(), created.end(), "main EX file"), created.end());
  EXPECT_EQ(created, destroyed);
  // What exists in this build, at least.
  for (const char* name : {"canvas maker", "graph", "KPA archive factory", "text surface manager",
                           "pass register manager", "common system data", "SystemService library",
                           "ADV message-log engine", "3D engine"}) {
    // The comparison above would also hold if a component had lost its function in both tables;
    // this list catches that for the names in it.
    EXPECT_NE(std::find(created.begin(), created.end(), name), created.end()) << name;
  }
}

// The order is the creation order backwards, since later components may use earlier ones. Its 31
// rows are the 29 creation rows, with "EX readers" standing for "main EX file", plus the sound
// information table after the sound engine and the interface registry at the very end.
TEST_F(Components, TeardownOrderIsTheFixedOne) {
  const std::vector<Row> expected = {
      {"release", "variable viewer window"},
      {"release", "debugger window"},
      {"release", "ADV engine"},
      {"destroy", "TextFile reader/writer"},
      {"destroy", "Clipboard library"},
      {"destroy", "HTTPDownloader library"},
      {"destroy", "log viewer"},
      {"destroy", "common system data"},
      {"destroy", "ADV message-log engine"},
      {"destroy", "parts engine"},
      {"destroy", "3D engine"},
      {"destroy", "sound engine"},
      {"clear", "sound information table"},
      {"destroy", "sprite engine"},
      {"release", "CG manager"},
      {"destroy", "input engine"},
      {"destroy", "VSFile library"},
      {"destroy", "pass register manager"},
      {"destroy", "InputString library"},
      {"destroy", "model engine"},
      {"destroy", "read-message skip store"},
      {"release", "engine log output"},
      {"destroy", "SystemService library"},
      {"destroy", "math random generators"},
      {"destroy", "text surface manager"},
      {"release", "image reader"},
      {"destroy", "KPA archive factory"},
      {"destroy", "graph"},
      {"release", "canvas maker"},
      {"release", "EX readers"},
      {"destroy", "interface registry"},
  };
  EXPECT_EQ(Rows(TeardownOrder()), expected);
}

// Copies of the real tables whose every step records its name instead of acting; the rows named
// in `empty` get no function at all.
struct RecordingTables {
  // Every row not named in "empty" gets a recording function, even where the real row has none.
  // The step named by failAt records itself and then returns false; it affects creation alone, as
  // teardown steps return nothing. The steps keep a reference to "events", which must outlive the
  // tables.
  RecordingTables(std::vector<std::string>& events, const std::vector<std::string>& empty = {},
                  const std::string& failAt = "") {
    auto isEmpty = [&](const char* name) {
      for (const std::string& e : empty) {
        if (e == name) return true;
      }
      return false;
    };
    for (const CreationStep& step : CreationOrder()) {
      // The empty braces leave "run" unset, which is how a row without work looks to
      // CreateComponents.
      CreationStep fake{step.action, step.name, {}};
      if (!isEmpty(step.name)) {
        // The lambda takes its own copy of the name, because it runs long after this loop variable
        // is gone.
        const std::string name = step.name;
        const bool fail = name == failAt;
        fake.run = [&events, name, fail](const ComponentContext&) {
          // The event is written before the result is returned, so a failing step shows up as the
          // last event. A plus marks creation and a minus teardown, which keeps equal names of the
          // two tables apart.
          events.push_back("+" + name);
          return !fail;
        };
      }
      creation.push_back(std::move(fake));
    }
    for (const TeardownStep& step : TeardownOrder()) {
      TeardownStep fake{step.action, step.name, {}};
      if (!isEmpty(step.name)) {
        const std::string name = step.name;
        fake.run = [&events, name] { events.push_back("-" + name); };
      }
      teardown.push_back(std::move(fake));
    }
  }
  std::vector<CreationStep> creation;
  std::vector<TeardownStep> teardown;
};

// Two of the emptied names stand in both tables and "sound information table" in the teardown
// alone. That leaves 31 - 3 = 28 minus events followed by 29 - 2 = 27 plus events, 55 in all.
TEST_F(Components, CreationTearsDownFirstThenRunsEveryStepInOrderSkippingEmptyRows) {
  std::vector<std::string> events;
  RecordingTables tables(events, {"graph", "sound information table", "ADV engine"});
  ASSERT_TRUE(CreateComponents({nullptr, &main_, nullptr}, tables.creation, tables.teardown));

  // An emptied name is skipped in both orders.
  auto kept = [](const char* name) {
    const std::string n = name;
    return n != "graph" && n != "sound information table" && n != "ADV engine";
  };
  std::vector<std::string> expected;
  // All teardown events come before the first creation event: CreateComponents doubles as the
  // reset, so it clears what an earlier run left.
  for (const TeardownStep& step : TeardownOrder()) {
    if (kept(step.name)) expected.push_back("-" + std::string(step.name));
  }
  for (const CreationStep& step : CreationOrder()) {
    if (kept(step.name)) expected.push_back("+" + std::string(step.name));
  }
  EXPECT_EQ(events, expected);
  // The registry was made between the teardown and the first creator, and holds the main system.
  EXPECT_EQ(mainsystem::GetMainSystem(), &main_);
}

TEST_F(Components, AFailingStepStopsTheCreation) {
  std::vector<std::string> events;
  RecordingTables tables(events, {}, "input engine");
  EXPECT_FALSE(CreateComponents({nullptr, &main_, nullptr}, tables.creation, tables.teardown));
  ASSERT_FALSE(events.empty());
  // The failing step being the last event also shows that no teardown row runs after the failure.
  // What the earlier steps made stays until the next CreateComponents or DestroyComponents.
  EXPECT_EQ(events.back(), "+input engine");
  for (const char* later : {"+CG manager", "+sprite engine", "+variable viewer window"}) {
    EXPECT_EQ(std::find(events.begin(), events.end(), later), events.end()) << later;
  }
}

TEST_F(Components, RealOrderMakesOneCanvasMakerAndTheTeardownClearsEverything) {
  // Made with new because its reference count decides its life: Release deletes it at zero. The
  // test keeps its own reference until the last question has been asked.
  CComponentSupplier* supplier = new CComponentSupplier;
  // Zeroed first, so the game's view size read back below can have come from nowhere but
  // CreateComponents.
  partsengine::SetProjectionScreenSize(0, 0);
  ASSERT_TRUE(CreateComponents(nullptr, &main_, supplier));
  // Parts are projected onto the game screen from the first one on.
  int32_t screenWidth = 0, screenHeight = 0;
  partsengine::GetProjectionScreenSize(screenWidth, screenHeight);
  EXPECT_EQ(screenWidth, tarn::kViewWidth);
  EXPECT_EQ(screenHeight, tarn::kViewHeight);
  ICanvasMaker* first = canvasmaker::GetCanvasMaker();
  ASSERT_NE(first, nullptr);
  // The getter added a reference, which is given back at once; left standing, it would upset the
  // count checked after the reset.
  first->Release();
  ASSERT_NE(partsengine::CGUIEngine::Get(), nullptr);
  // Leaves a mark, value 50 for parts number 5. After the reset the same query must answer -1,
  // which shows that the parts engine was really made anew.
  partsengine::CGUIEngine::Get()->GetMainScene().SetPartsValue(5, 50);
  // The 3D engine's application object is the parts engine's 3D layer engine.
  ASSERT_NE(teskengine::GetApp(), nullptr);
  EXPECT_EQ(partsengine::Get3DLayerEngine(), teskengine::GetApp());
  {
    // Engines made from now on draw through the real scene view.
    teskengine::COrvelEngine engine(&teskengine::GetApp()->GetWorker());
    // The engine works with the application object's worker, so it lives in a block of its own and
    // is gone before the reset below destroys that object.
    engine.CreateView();
    EXPECT_NE(dynamic_cast<teskengine::COrvelView*>(engine.GetView()), nullptr);
  }
  // Models load: the polygon data loader is registered.
  EXPECT_EQ(teskengine::GetResourceLoaders().poly, teskengine::GetPolyDataLoader());

  advengine::CADVEngine* adv = advengine::GetADVEngine();
  ASSERT_NE(adv, nullptr);

  // A reset: everything is made again, the registry holds the main system once more.
  ASSERT_TRUE(CreateComponents(nullptr, &main_, supplier));
  // Asked for again and not compared with "adv": the reset has released the old engine, and a new
  // one may well be placed at the same address.
  EXPECT_NE(advengine::GetADVEngine(), nullptr);
  ASSERT_NE(partsengine::CGUIEngine::Get(), nullptr);
  EXPECT_EQ(partsengine::CGUIEngine::Get()->GetMainScene().GetPartsValue(5), -1)
      << "the parts engine starts empty";
  EXPECT_EQ(mainsystem::GetMainSystem(), &main_);
  EXPECT_EQ(supplier->GetMainSystem(), &main_);
  ICanvasMaker* second = canvasmaker::GetCanvasMaker();
  ASSERT_NE(second, nullptr);
  // The global instance and the image reader's canvas maker hold one reference each, the getter
  // added one: nobody else holds it.
  EXPECT_EQ(imagereader::LCanvasMaker::Get(), second);
  // The parts engine's own components (its controllers' parts) hold references while they live.
  partsengine::DestroyPartsEngine();
  // Three references become two with this Release. A higher result means somebody else holds the
  // canvas maker. The parts engine was destroyed early for this count, so its checks have to come
  // before this point, and the teardown below meets a parts engine that is already gone.
  EXPECT_EQ(second->Release(), 2);
  const InterfaceID graphId = IID_IGraph;
  EXPECT_NE(graph::GetGraph(), nullptr);
  // The graph is answered without an added reference, so this pointer is not released.
  EXPECT_EQ(supplier->QueryComponent(&graphId), graph::GetGraph());
  EXPECT_NE(textsurface::GetTextSurfaceManager(), nullptr);
  EXPECT_NE(textsurface::GetCurrentProperty(), nullptr);
  EXPECT_NE(textsurface::GetDashCreater(), nullptr);
  // The variable viewer, made again by the reset, is the built-in plug-in "XvVariable".
  ASSERT_NE(xvvariable::GetApp(), nullptr);
  EXPECT_EQ(tarn::FindBuiltinDebugPlugin("XvVariable"),
            static_cast<IPellixDebugPlugin*>(xvvariable::GetApp()));

  DestroyComponents();
  // From here on each getter must answer null and not a stale pointer. That is what later code
  // relies on to notice that a component is gone.
  EXPECT_EQ(teskengine::GetApp(), nullptr);
  EXPECT_FALSE(teskengine::GetDefaultSceneViewMaker());
  EXPECT_EQ(teskengine::GetResourceLoaders().poly, nullptr);
  EXPECT_EQ(partsengine::Get3DLayerEngine(), nullptr);
  EXPECT_EQ(xvvariable::GetApp(), nullptr);
  EXPECT_EQ(tarn::FindBuiltinDebugPlugin("XvVariable"), nullptr);
  EXPECT_EQ(advengine::GetADVEngine(), nullptr);
  EXPECT_EQ(textsurface::GetTextSurfaceManager(), nullptr);
  EXPECT_EQ(textsurface::GetCurrentProperty(), nullptr);
  EXPECT_EQ(textsurface::GetDashCreater(), nullptr);
  EXPECT_EQ(canvasmaker::GetCanvasMaker(), nullptr);
  EXPECT_EQ(mainsystem::GetMainSystem(), nullptr);
  // The supplier object is still alive, but it finds the main system through the registry, which
  // the last teardown row destroyed.
  EXPECT_EQ(supplier->GetMainSystem(), nullptr);
  const InterfaceID canvas = IID_ICanvasMaker;
  EXPECT_EQ(supplier->QueryComponent(&canvas), nullptr);
  EXPECT_EQ(graph::GetGraph(), nullptr);
  EXPECT_EQ(supplier->QueryComponent(&graphId), nullptr);
  supplier->Release();
}

TEST_F(Components, TheADVMessageLogEngineIsMadeAnewByEveryReset) {
  CComponentSupplier* supplier = new CComponentSupplier;
  ASSERT_TRUE(CreateComponents(nullptr, &main_, supplier));
  ASSERT_NE(brusk::GetBruskADVEngine(), nullptr);
  brusk::GetBruskADVEngine()->log.AddText("before the reset", 1);
  // Recording is on in a new engine, so switching it off is a second mark. A reset that merely
  // emptied the log would pass the entry count and fail on this one.
  brusk::GetBruskADVEngine()->log.SetRecording(false);
  ASSERT_TRUE(CreateComponents(nullptr, &main_, supplier));
  ASSERT_NE(brusk::GetBruskADVEngine(), nullptr);
  EXPECT_EQ(brusk::GetBruskADVEngine()->log.EntryCount(), 0);
  EXPECT_TRUE(brusk::GetBruskADVEngine()->log.IsRecording());
  DestroyComponents();
  EXPECT_EQ(brusk::GetBruskADVEngine(), nullptr);
  supplier->Release();
}

// The log path comes from the environment variable and the permission to log from the main
// system's debug mode; both are set before the first step runs.
TEST_F(Components, DebugModeWritesEveryStepToTheEngineLog) {
  testsupport::TempDir dir;
  testsupport::ScopedEnv log("PLAYHOST_LOG", dir.HostPath("engine.log"));
  main_.debug = true;
  ASSERT_TRUE(CreateComponents(nullptr, &main_, nullptr));
  DestroyComponents();
  // The registry's creation, then every step that has something to do, in table order.
  std::string expected = "create interface registry\n";
  // A step is logged as its action, a space and its name, so the graph row gives "create graph".
  // CreateComponents starts with a teardown, yet none of its rows are expected ahead of the
  // registry line: that first pass, with no main system registered, leaves no trace in the log.
  for (const CreationStep& step : CreationOrder()) {
    if (step.run) expected += std::string(step.action) + " " + step.name + "\n";
  }
  for (const TeardownStep& step : TeardownOrder()) {
    if (step.run) expected += std::string(step.action) + " " + step.name + "\n";
  }
  EXPECT_EQ(dir.ReadFile("engine.log"), expected);
}

TEST_F(Components, OutsideDebugModeNothingIsLogged) {
  testsupport::TempDir dir;
  // The path is set exactly as in the debug test, so the debug flag alone accounts for the empty
  // result.
  testsupport::ScopedEnv log("PLAYHOST_LOG", dir.HostPath("engine.log"));
  main_.debug = false;
  ASSERT_TRUE(CreateComponents(nullptr, &main_, nullptr));
  DestroyComponents();
  EXPECT_EQ(dir.ReadFile("engine.log"), "");
}

// ---- the supplier ------------------------------------------------------------------------------

TEST(ComponentSupplier, AnswerTableInOrderWithItsReferences) {
  // The IDs are spelled out as text and not taken from the IID constants, so a constant changed by
  // mistake fails here. addsReference tells whether the caller owes a Release for the answer.
  struct Expected {
    const char* name;
    std::vector<const char*> ids;
    bool addsReference;
  };
  const std::vector<Expected> expected = {
      {"image reader",
       {"49DFC85D-8828-4A86-958C-4A6B37DF1FE9", "B69DA3CA-91BD-42F2-95FD-775D66B5CBAF"},
       true},
      {"graph", {"A3D3E0BE-2B8F-417F-B817-EA5C075DB470"}, false},
      {"canvas maker", {"379EAAEC-3599-4511-8B31-43F3EC8F516D"}, true},
      {"draw plug-in manager", {"E8E1172B-49C5-4DF7-8527-D0F140E344EE"}, true},
      {"model engine", {"2B63D887-EBF3-41F7-BCF9-70B88E6651CD"}, false},
      {"decompressor", {"EDC55CD4-613C-43B9-A515-EC5472F5690C"}, true},
      {"compressor, default level", {"F5AAE46B-53A2-40DF-B6DE-BAD5E407EA57"}, true},
      {"compressor, level 1", {"E581A213-2231-48E6-890D-7C536605BE7C"}, true},
      {"compressor, level 9", {"06B99829-AC15-40B4-BB0A-A5A49846A261"}, true},
      {"compressor, level 0", {"4365362D-691A-4819-BEEF-09AF1FF7EEC6"}, true},
  };
  int count = 0;
  const SupplierAnswer* rows = SupplierAnswers(count);
  // Has to stop the test on a mismatch, because the loop below uses the supplier's count to index
  // the expected rows.
  ASSERT_EQ(size_t(count), expected.size());
  auto parse = [](const char* text) {
    // An ID is 32 hex digits and 4 hyphens, 36 characters, plus the closing zero. A plain pointer
    // has lost that length, so the text is copied into an array of the size an ID literal has.
    // Exactly 37 bytes are read, so each text must be that long.
    char copy[37];
    std::memcpy(copy, text, 37);
    return MakeInterfaceID(copy);
  };
  for (int i = 0; i < count; ++i) {
    SCOPED_TRACE(expected[size_t(i)].name);
    EXPECT_STREQ(rows[i].name, expected[size_t(i)].name);
    ASSERT_EQ(size_t(rows[i].id_count), expected[size_t(i)].ids.size());
    for (int k = 0; k < rows[i].id_count; ++k) {
      EXPECT_TRUE(IsEqualInterfaceID(rows[i].ids[k], parse(expected[size_t(i)].ids[size_t(k)])));
    }
    EXPECT_EQ(rows[i].adds_reference, expected[size_t(i)].addsReference);
  }
}

TEST(ComponentSupplier, CanvasMakerComesWithAReferenceAndIsNullWithoutOne) {
  CComponentSupplier* supplier = new CComponentSupplier;
  const InterfaceID id = IID_ICanvasMaker;
  // Nothing is destroyed beforehand, so this counts on earlier tests having left no canvas maker;
  // the fixture's TearDown sees to that for its own tests.
  EXPECT_EQ(supplier->QueryComponent(&id), nullptr);

  ASSERT_TRUE(canvasmaker::CreateCanvasMaker());
  auto* maker = static_cast<ICanvasMaker*>(supplier->QueryComponent(&id));
  ASSERT_NE(maker, nullptr);
  ICanvasMaker* global = canvasmaker::GetCanvasMaker();
  EXPECT_EQ(maker, global);
  // The global reference, the supplier's answer and the getter's: three.
  EXPECT_EQ(global->Release(), 2);
  EXPECT_EQ(maker->Release(), 1);
  // Drops the last of the three references. Both pointers mean this one object and are not used
  // afterwards.
  canvasmaker::DestroyCanvasMaker();
  supplier->Release();
}

TEST(ComponentSupplier, GraphIsBorrowedAndNullWithoutOne) {
  CComponentSupplier supplier;
  const InterfaceID id = IID_IGraph;
  // Starts from a known state, whatever an earlier test left behind.
  graph::DestroyGraph();
  EXPECT_EQ(supplier.QueryComponent(&id), nullptr);
  ASSERT_TRUE(graph::CreateGraph());
  IGraph* answer = static_cast<IGraph*>(supplier.QueryComponent(&id));
  EXPECT_EQ(answer, graph::GetGraph());
  ASSERT_NE(answer, nullptr);
  // Borrowed: asking again hands out the same object, nothing to give back.
  EXPECT_EQ(supplier.QueryComponent(&id), answer);
  // A borrowed pointer is good only as long as the graph exists: "answer" must not be used after
  // this line.
  graph::DestroyGraph();
  EXPECT_EQ(supplier.QueryComponent(&id), nullptr);
}

TEST(ComponentSupplier, ImageReaderAnswersBothIDsWithAReference) {
  CComponentSupplier supplier;
  imagereader::DestroyImageReader();
  const InterfaceID first = IID_IImageReader;
  const InterfaceID second = IID_IImageReader2;
  EXPECT_EQ(supplier.QueryComponent(&first), nullptr);
  ASSERT_TRUE(imagereader::CreateImageReader());
  auto* a = static_cast<IImageReader*>(supplier.QueryComponent(&first));
  // The second ID is also read back as IImageReader, so the supplier has to hand out the same base
  // address for both IDs.
  auto* b = static_cast<IImageReader*>(supplier.QueryComponent(&second));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  // The global reader's own reference and the two handed out.
  EXPECT_EQ(a->Release(), 2);
  EXPECT_EQ(b->Release(), 1);
  imagereader::DestroyImageReader();
  EXPECT_EQ(supplier.QueryComponent(&second), nullptr);
}

TEST(ComponentSupplier, ComponentsNotBuiltAnswerNull) {
  CComponentSupplier supplier;
  // The first two IDs name components that this test has not created; the third belongs to no row
  // of the answer table. All three get the same plain null.
  for (const InterfaceID& id : {IID_IDrawD3DPluginManager, IID_IGlimberModelEngine,
                                MakeInterfaceID("12345678-1234-1234-1234-123456789ABC")}) {
    EXPECT_EQ(supplier.QueryComponent(&id), nullptr);
  }
  // A null ID pointer is answered with null as well, without being read.
  EXPECT_EQ(supplier.QueryComponent(nullptr), nullptr);
}

TEST(ComponentSupplier, EveryCodecRequestMakesANewCodecOfItsLevel) {
  CComponentSupplier supplier;
  // The numbers are zlib's compression levels: -1 is the library's default, 1 the fastest, 9 the
  // smallest output and 0 stores the data uncompressed.
  const std::vector<std::pair<InterfaceID, int32_t>> levels = {
      {IID_ICompressor, -1},
      {IID_ICompressorFastest, 1},
      {IID_ICompressorBest, 9},
      {IID_ICompressorStored, 0},
  };
  const InterfaceID decompressorId = IID_IDecompressor;
  // One decompressor serves all four levels, as a zlib stream can be unpacked without knowing the
  // level it was packed with.
  auto* decompressor = static_cast<IDecompressor*>(supplier.QueryComponent(&decompressorId));
  ASSERT_NE(decompressor, nullptr);
  const std::string text(300, 'z');
  for (const auto& [id, level] : levels) {
    SCOPED_TRACE(level);
    auto* first = static_cast<ICompressor*>(supplier.QueryComponent(&id));
    auto* second = static_cast<ICompressor*>(supplier.QueryComponent(&id));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // The ICompressor interface is left for the concrete class here because the level is read from
    // there.
    auto* zlib = dynamic_cast<sprock::CZlibCompressor*>(first);
    ASSERT_NE(zlib, nullptr);
    EXPECT_EQ(zlib->level(), level);
    IMemory* packed =
        first->Compress(reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
    ASSERT_NE(packed, nullptr);
    // Sized to the original text beforehand: the output size is passed to Decompress by the caller
    // and not found out from the packed data.
    std::string back(text.size(), '\0');
    EXPECT_TRUE(decompressor->Decompress(reinterpret_cast<uint8_t*>(back.data()),
                                         uint32_t(back.size()), packed->GetData(),
                                         packed->GetSize()));
    EXPECT_EQ(back, text);
    // The packed block belongs to the caller and is given back in each round.
    packed->Release();
    // Each starts with the caller's one reference.
    EXPECT_EQ(first->Release(), 0);
    EXPECT_EQ(second->Release(), 0);
  }
  EXPECT_EQ(decompressor->Release(), 0);
}

TEST(ComponentSupplier, CountsItsReferencesAndFindsTheRegisteredMainSystem) {
  auto* supplier = new CComponentSupplier;
  EXPECT_EQ(supplier->AddRef(), 2);
  EXPECT_EQ(supplier->Release(), 1);
  EXPECT_EQ(supplier->GetMainSystem(), nullptr);
  FakeMain main;
  mainsystem::CreateRegistry();
  // RegisterEntry gives a reference to the registry's slot, so assigning to it registers the main
  // system. The same supplier answered null a moment ago, so it looks the registry up on each call
  // and keeps no copy.
  mainsystem::RegisterEntry() = &main;
  EXPECT_EQ(supplier->GetMainSystem(), &main);
  // Done before "main" goes out of scope, so the registry does not keep the address of a dead
  // object.
  mainsystem::DestroyRegistry();
  EXPECT_EQ(supplier->Release(), 0);  // deleted here; the sanitizer sees a second delete
}

}  // namespace
}  // namespace tarn

namespace tarn {
namespace {

TEST_F(Components, TheDebuggerRowEntersTheDebuggerInThePluginMenusTable) {
  CComponentSupplier* supplier = new CComponentSupplier;
  ASSERT_TRUE(CreateComponents(nullptr, &main_, supplier));
  xvanalysis::CApp* app = xvanalysis::GetApp();
  ASSERT_NE(app, nullptr);
  EXPECT_EQ(FindBuiltinDebugPlugin("XvAnalysis"), static_cast<IPellixDebugPlugin*>(app));
  {
    // The plug-in menu lists it without the outside library. This main system gives the debugger
    // no debug file, so its Initialize fails and says so; the menu item stays.
    testsupport::NoticeCapture capture;
    CDebugPlugin loader;
    // Set before Load, which asks this source for the built-in plug-ins while it builds the menu.
    loader.SetBuiltinSource(&FindBuiltinDebugPlugin);
    loader.Load();
    ASSERT_FALSE(loader.GetMenuNames().empty());
    // Menu texts are kept in code page 932, so the UTF-8 literal is converted before comparing.
    EXPECT_EQ(loader.GetMenuNames()[0], common::TextFromUtf8Cp932("ﾃﾞﾊﾞｯｶﾞ(&D)"));
    EXPECT_EQ(loader.GetPlugin(0), static_cast<IPellixDebugPlugin*>(app));
    // True means that the menu item exists and was called. Whether the debugger really opened is
    // its own record, checked on the next line.
    EXPECT_TRUE(loader.Open(0));  // no VM here: the debugger opens nothing
    EXPECT_FALSE(app->LastOpenSucceeded());
    // The variable viewer is listed second; without the VM's debug views it fails the same way.
    ASSERT_EQ(loader.GetMenuNames().size(), 2u);
    EXPECT_EQ(loader.GetMenuNames()[1], common::TextFromUtf8Cp932("変数(&V)"));
    EXPECT_EQ(loader.GetPlugin(1), static_cast<IPellixDebugPlugin*>(xvvariable::GetApp()));
    // The loader holds pointers to objects owned by the components, so it is unloaded, and its
    // block left, before DestroyComponents deletes them.
    loader.Unload();
    // One notice for each plug-in, in menu order. The list is compared after Open and Unload, so
    // neither of them may add a notice of its own.
    EXPECT_EQ(capture.Notices(), std::vector<std::string>({"【 XvAnalysis 】の初期化に失敗しました",
                                                           "【 XvVariable 】の初期化に失敗しました"}));
  }
  DestroyComponents();
  EXPECT_EQ(xvanalysis::GetApp(), nullptr);
  EXPECT_EQ(FindBuiltinDebugPlugin("XvAnalysis"), nullptr);
  supplier->Release();
}

}  // namespace
}  // namespace tarn
