// Scene instances: loads on the worker thread (model, motion, particle effect), the world matrix
// and its cache across every writer of the placement, billboard frames, light-parameter files,
// the motion rules and failed loads.
#include "engine3d/core/scene/scene_instance.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine3d/core/scene/instance_list.h"
#include "engine3d/core/scene/light_param_file.h"
#include "engine3d/core/tests/scene_fixture.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "render/render_param.h"

namespace {

using teskengine::CSceneInstance;

// Runs scene instances through loads, motions, placement and light files in the shared test world.
// A load on the worker is only queued by the call, so those tests wait for the worker before they
// look at the result and find failures in the error queue. Tests that switch the worker off get
// the outcome as the answer of the call itself. The placement tests compare a long-used instance
// with a fresh one, which shows up a stale cached matrix.
class SceneInstance : public scenetest::SceneWorld {};

TEST_F(SceneInstance, ThreadedModelLoadsOnTheWorkerAndAMotionPlays) {
  CSceneInstance* hero = Make(CSceneInstance::kStaticMerged);
  ASSERT_TRUE(hero->Load("hero"));
  // The results may be read only after this; until then the job can still be running.
  worker_.WaitAll();
  EXPECT_FALSE(hero->IsLoading());
  EXPECT_FALSE(list_->IsLoading());
  ASSERT_NE(hero->GetPolyData(), nullptr);
  // The loader noted the thread it ran on, which proves that the model was not loaded on the
  // calling thread.
  EXPECT_NE(loaders_.polyThread.load(), std::this_thread::get_id());
  ASSERT_NE(hero->GetSkeleton(), nullptr);
  EXPECT_EQ(hero->GetSkeleton()->GetBoneCount(), 2);
  EXPECT_EQ(Errors(), "");

  ASSERT_TRUE(hero->LoadMotion("walk"));
  worker_.WaitAll();
  ASSERT_NE(hero->GetMotion(), nullptr);
  // The motion's own name is the short one, without the model's name that is part of the manager's
  // key.
  EXPECT_EQ(hero->GetMotion()->GetName(), "walk");
  hero->motionState.mode = teskengine::CMotionState::kLoop;
  hero->motionState.end = 1.0f;
  hero->motionState.loopEnd = 1.0f;
  // 30 frames a second: 16 ms is 0.48 of a frame.
  list_->UpdateAll(16, 1);
  EXPECT_NEAR(hero->motionState.frame, 0.48f, 1e-4f);
  ASSERT_EQ(hero->GetBoneMatrices().size(), 2u);
  // The root rises by the motion's key (1 m at frame 1), here 0.48 m.
  EXPECT_NEAR(hero->GetBoneMatrices()[0].m[13], 0.48f, 1e-3f);
}

TEST_F(SceneInstance, ThreadedParticleEffectTakesItsFrameRange) {
  struct Case {
    const char* name;
    float begin, end, loopBegin, loopEnd;
  };
  // "smoke" has no loop of its own, so the whole range 0 to 12 becomes its loop. "fire" keeps its
  // 5 to 30.
  const Case cases[] = {{"fire", 2, 40, 5, 30}, {"smoke", 0, 12, 0, 12}};
  for (const Case& c : cases) {
    CSceneInstance* effect = Make(CSceneInstance::kParticleEffect);
    ASSERT_TRUE(effect->Load(c.name));
    worker_.WaitAll();
    ASSERT_NE(effect->GetParticleEffect(), nullptr) << c.name;
    EXPECT_EQ(effect->motionState.begin, c.begin) << c.name;
    EXPECT_EQ(effect->motionState.end, c.end) << c.name;
    EXPECT_EQ(effect->motionState.loopBegin, c.loopBegin) << c.name;
    EXPECT_EQ(effect->motionState.loopEnd, c.loopEnd) << c.name;
  }
  CSceneInstance* bad = Make(CSceneInstance::kParticleEffect);
  EXPECT_TRUE(bad->Load("bad"));  // queued: the job's failure is reported, not answered
  worker_.WaitAll();
  EXPECT_EQ(bad->GetParticleEffect(), nullptr);
  // A failed job must still end the loading state, or the instance would look busy for good.
  EXPECT_FALSE(bad->IsLoading());
  EXPECT_NE(Errors().find(ENGINE_TEXT("パーティクルエフェクト【 bad 】")), std::string::npos);
}

TEST_F(SceneInstance, FailedLoadsEndTheirJobAndReport) {
  CSceneInstance* ghost = Make(CSceneInstance::kSkinnedMerged);
  EXPECT_TRUE(ghost->Load("ghost"));
  worker_.WaitAll();
  EXPECT_FALSE(ghost->IsLoading());
  // The failure shows in three places: loading is over, there is no data, and a message names the
  // model.
  EXPECT_EQ(ghost->GetPolyData(), nullptr);
  EXPECT_NE(Errors().find(ENGINE_TEXT("ポリゴンデータ【 ghost 】\nの読み込みに失敗しました")),
            std::string::npos);
  // The same name again starts nothing, although the first load failed.
  EXPECT_TRUE(ghost->Load("ghost"));
  EXPECT_FALSE(ghost->IsLoading());

  // Without the worker the failure is the answer.
  ghost->SetUseWorker(false);
  // The answer is false here, where the queued load above answered true for a name that is missing
  // just the same.
  EXPECT_FALSE(ghost->Load("ghost2"));
  // A failed load does not block the instance; another name loads as usual.
  ASSERT_TRUE(ghost->Load("hero"));
  EXPECT_NE(ghost->GetPolyData(), nullptr);
  EXPECT_TRUE(ghost->LoadMotion("walk"));
  // The failed motion also removes "walk", which was playing: the instance ends up without a
  // motion and does not keep the old one.
  EXPECT_FALSE(ghost->LoadMotion("limp"));
  EXPECT_EQ(ghost->GetMotion(), nullptr);
  EXPECT_NE(Errors().find(ENGINE_TEXT("モーション【 hero - limp 】\nの読み込みに失敗しました")),
            std::string::npos);
}

// A motion belongs to a model's folder, so without a loaded model both calls fail at once and
// report it.
TEST_F(SceneInstance, MotionNeedsDataAndAnEmptyMotionNameLoadsNothing) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  EXPECT_FALSE(hero->LoadMotion("walk"));
  EXPECT_FALSE(hero->LoadNextMotion("walk"));
  // Kept in a variable because reading the messages empties the queue and two of them are looked
  // for.
  const std::string errors = Errors();
  EXPECT_NE(errors.find(ENGINE_TEXT(
                "モーション【 walk 】のロードにおいて、オブジェクトがロードされていませんでした")),
            std::string::npos);
  EXPECT_NE(errors.find(ENGINE_TEXT("ネクストモーション【 walk 】のロードにおいて")),
            std::string::npos);
  ASSERT_TRUE(hero->Load("hero"));
  // The empty name is a valid request for no motion, so it succeeds.
  EXPECT_TRUE(hero->LoadMotion(""));
  EXPECT_FALSE(hero->IsLoading() && hero->IsMotionPending());
  EXPECT_EQ(hero->GetMotion(), nullptr);
}

TEST_F(SceneInstance, TypesWithoutDataStoreTheNameOnly) {
  // "hero" exists on disk, so the missing data is due to the type and not to the name.
  for (int32_t type : {5, 6, 7, 9, 12, 0, -1}) {
    CSceneInstance* item = Make(type);
    EXPECT_TRUE(item->Load("hero")) << type;
    EXPECT_EQ(item->GetDataName(), "hero");
    EXPECT_FALSE(item->IsLoading());
    EXPECT_EQ(item->GetPolyData(), nullptr);
  }
}

// The swap exchanges the motions together with their states. Frame 1.5 is set on the current side
// and mode 2 on the next, so each value can be followed to the other side and back.
TEST_F(SceneInstance, SwapNextMotionTwiceRestoresBoth) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  ASSERT_TRUE(hero->LoadMotion("walk"));
  ASSERT_TRUE(hero->LoadNextMotion("run"));
  teskengine::IMotion* first = hero->GetMotion();
  teskengine::IMotion* second = hero->GetNextMotion();
  hero->motionState.frame = 1.5f;
  hero->nextMotionState.mode = 2;
  hero->SwapNextMotion();
  EXPECT_EQ(hero->GetMotion(), second);
  EXPECT_EQ(hero->GetNextMotion(), first);
  EXPECT_EQ(hero->nextMotionState.frame, 1.5f);
  EXPECT_EQ(hero->motionState.mode, 2);
  EXPECT_EQ(hero->GetMotionName(), "walk");  // the names stay
  hero->SwapNextMotion();
  EXPECT_EQ(hero->GetMotion(), first);
  EXPECT_EQ(hero->motionState.frame, 1.5f);
  EXPECT_EQ(hero->nextMotionState.mode, 2);
}

// Position (1, 2, 3), scale 2, one rotation at a time: where the points go.
TEST_F(SceneInstance, WorldMatrixScalesRotatesYXZThenTranslates) {
  // The first rotation value turns about Y, the second about X and the third about Z. For {90, 0,
  // 0} the point (1, 0, 0) is scaled to (2, 0, 0), turned to (0, 0, -2) and moved by (1, 2, 3) to
  // (1, 2, 1).
  struct Case {
    teskengine::S3D rotation;
    math::Vector3 point, expected;
  };
  const Case cases[] = {
      {{0, 0, 0}, {1, 0, 0}, {3, 2, 3}},
      {{90, 0, 0}, {1, 0, 0}, {1, 2, 1}},   // about Y: +X turns to -Z
      {{0, 90, 0}, {1, 0, 0}, {3, 2, 3}},   // about X: X stays
      {{0, 90, 0}, {0, 1, 0}, {1, 2, 5}},   // about X: +Y turns to +Z
      {{0, 0, 90}, {1, 0, 0}, {1, 4, 3}},   // about Z: +X turns to +Y
      {{90, 90, 0}, {1, 0, 0}, {1, 4, 3}},  // Y first (+X to -Z), then X (-Z to +Y)
  };
  CSceneInstance* item = Make(9);
  item->SetPos(1, 2, 3);
  item->scale = {2, 2, 2};
  for (const Case& c : cases) {
    item->rotation = c.rotation;
    const math::Matrix world = item->GetWorldMatrix();
    math::Vector3 out;
    math::TransformVector3(&c.point, &out, &world);
    EXPECT_NEAR(out.x, c.expected.x, 1e-5f) << c.rotation.x << " " << c.rotation.y;
    EXPECT_NEAR(out.y, c.expected.y, 1e-5f) << c.rotation.x << " " << c.rotation.y;
    EXPECT_NEAR(out.z, c.expected.z, 1e-5f) << c.rotation.x << " " << c.rotation.y;
  }
  // Unequal scale, to show that each axis has its own factor: y is 1 times 3, plus the position's
  // 2, which makes 5.
  item->scale = {1, 3, 1};
  item->rotation = {};
  const math::Matrix world = item->GetWorldMatrix();
  const math::Vector3 p{0, 1, 0};
  math::Vector3 out;
  math::TransformVector3(&p, &out, &world);
  EXPECT_NEAR(out.y, 5.0f, 1e-5f);
}

// Every writer of the placement, each after a read of the world matrix and the bone position:
// the next read shows the change, bit for bit as a fresh instance with the same values makes it.
TEST_F(SceneInstance, ChangedPlacementIsSeenByTheNextWorldRead) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  ASSERT_TRUE(hero->LoadMotion("walk"));
  // Fills the bone matrices, which the checks and GetBonePos depend on.
  hero->UpdateSkeleton(0);
  ASSERT_FALSE(hero->GetBoneMatrices().empty());
  struct Writer {
    const char* name;
    void (*write)(CSceneInstance&);
  };
  // The writers run one after another on the same instance, so each starts from what the ones
  // before it left. A new way of changing the placement belongs in this table.
  const Writer writers[] = {
      {"SetPos", [](CSceneInstance& i) { i.SetPos(4, -2, 7); }},
      {"SetPos back to zero", [](CSceneInstance& i) { i.SetPos(0, 0, 0); }},
      {"rotation whole", [](CSceneInstance& i) { i.rotation = {30, 0, 0}; }},
      {"rotation.x", [](CSceneInstance& i) { i.rotation.x = 45; }},
      {"rotation.y", [](CSceneInstance& i) { i.rotation.y = 20; }},
      {"rotation.z", [](CSceneInstance& i) { i.rotation.z = -75; }},
      {"rotation to negative zero", [](CSceneInstance& i) { i.rotation = {-0.0f, 0, 0}; }},
      {"scale whole", [](CSceneInstance& i) { i.scale = {2, 2, 2}; }},
      {"scale.x", [](CSceneInstance& i) { i.scale.x = 0.5f; }},
      {"scale.y", [](CSceneInstance& i) { i.scale.y = 3; }},
      {"scale.z", [](CSceneInstance& i) { i.scale.z = -1; }},
      {"ApplyRecord",
       [](CSceneInstance& i) {
         // The record replaces the whole instance, so type and names are copied from it to get the
         // same model and motion back. The links are 16 entries of -1, meaning none.
         teskengine::CInstanceRecord record;
         record.type = i.type;
         record.dataName = i.GetDataName();
         record.motionName = i.GetMotionName();
         record.position = {-1, 5, 9};
         record.rotation = {10, 20, 30};
         record.scale = {1.5f, 1, 0.25f};
         record.switches = {1, 1, 1};
         record.linkedInstances.assign(16, -1);
         i.ApplyRecord(record);
       }},
  };
  const math::Vector3 origin{0, 0, 0};
  for (const Writer& w : writers) {
    (void)hero->GetWorldMatrix();
    (void)hero->GetBonePos(origin, 0);
    // The two reads just before have filled any cached result, so this write has something to make
    // stale.
    w.write(*hero);
    // Its world matrix has not been read before, so its first read works from the copied values.
    CSceneInstance* fresh = Make(9);
    const teskengine::S3D at = hero->GetPos();
    fresh->SetPos(at.x, at.y, at.z);
    fresh->rotation = hero->rotation;
    fresh->scale = hero->scale;
    const math::Matrix expected = fresh->GetWorldMatrix();
    const math::Matrix world = hero->GetWorldMatrix();
    // Compares bits and not numbers: 0 and -0 are equal as floats, so an ordinary comparison would
    // miss a wrong sign of zero after the negative-zero writer.
    EXPECT_EQ(std::memcmp(&world, &expected, sizeof world), 0) << w.name;
    hero->UpdateSkeleton(0);  // a restored record loads the model again
    ASSERT_FALSE(hero->GetBoneMatrices().empty()) << w.name;
    // The bone matrix is applied first and the world matrix second, so the product takes a point
    // of the bone straight into the world. GetBonePos must give the same bits.
    math::Matrix bone = hero->GetBoneMatrices()[0];
    math::MatrixMultiply(&bone, &expected);
    math::Vector3 want, got = hero->GetBonePos(origin, 0);
    math::TransformVector3(&origin, &want, &bone);
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0) << w.name;
  }
}

TEST_F(SceneInstance, BillboardCountsItsFramePictures) {
  Loose("tree\\oak\\oak.png", "p");
  Loose("tree\\oak\\oak[1].png", "p");
  Loose("tree\\oak\\oak[2].png", "p");
  Loose("tree\\elm\\elm.png", "p");
  Loose("tree\\ash\\ash[1].png", "p");
  struct Case {
    const char* name;
    bool answer;
    int32_t frames;
  };
  // The plain picture counts as the first frame and the numbered ones follow: "oak", "oak[1]" and
  // "oak[2]" make 3. "ash" has a numbered picture but no plain one, so it fails with no frames.
  // The empty name succeeds with none.
  const Case cases[] = {{"tree\\oak", true, 3}, {"tree\\elm", true, 1},
                        {"tree\\ash", false, 0}, {"", true, 0}};
  for (const Case& c : cases) {
    CSceneInstance* board = Make(CSceneInstance::kBillboard);
    // Gives the instance another name first, so that the load below is a change of name in each
    // case, the empty one included.
    board->Load("x");
    EXPECT_EQ(board->Load(c.name), c.answer) << c.name;
    EXPECT_EQ(board->GetBillboardFrameCount(), c.frames) << c.name;
  }
}

TEST_F(SceneInstance, SaveLightParamWritesTheBlockInsideTheLooseFolder) {
  CSceneInstance* light = Make(CSceneInstance::kLightParam);
  dir_.MakeFolder("3D/light");
  ASSERT_TRUE(light->SaveLightParam("light\\room.litp"));
  const std::string bytes = dir_.ReadFile("3D/light/room.litp");
  // The file is the bare block and nothing more, starting with its four-letter mark.
  ASSERT_EQ(bytes.size(), size_t(teskengine::kLightParamBlockBytes));
  EXPECT_EQ(bytes.substr(0, 4), "LITP");
  // The file reads back as the instance's light parameters.
  light->GetLightParam()->SetValue(0, 0.25f);
  ASSERT_TRUE(light->SaveLightParam("light\\room.litp"));
  // A second instance that shares nothing with the first, so the value it shows must have come
  // from the file. The save before it also replaced an existing file.
  CSceneInstance* again = Make(CSceneInstance::kLightParam);
  again->SetUseWorker(false);
  ASSERT_TRUE(again->Load("light\\room.litp"));
  ASSERT_NE(again->GetLightParam(), nullptr);
  EXPECT_EQ(again->GetLightParam()->GetValue(0), 0.25f);

  // Refused: outside the folder, empty, another type; nothing is written.
  for (const char* name : {"..\\escape.litp", "\\root.litp", "c:\\x.litp", ""}) {
    EXPECT_FALSE(light->SaveLightParam(name)) << name;
  }
  // The loose folder is "3D" in the engine folder, so one step up would have put the file exactly
  // here.
  EXPECT_FALSE(filesystem::IsExistFile(dir_.engine() + "\\escape.litp"));
  CSceneInstance* model = Make(CSceneInstance::kStaticMerged);
  // The name is fine, but an instance of this type has no light parameters to save.
  EXPECT_FALSE(model->SaveLightParam("light\\model.litp"));
  EXPECT_FALSE(filesystem::IsExistFile(dir_.engine() + "\\3D\\light\\model.litp"));
  // A target that cannot be written (a folder of that name) keeps what is there.
  dir_.MakeFolder("3D/light/busy.litp");
  EXPECT_FALSE(light->SaveLightParam("light\\busy.litp"));
}

TEST_F(SceneInstance, UnloadKeepsPlacementAndTypeAndSetPosSkipsTheSamePosition) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  ASSERT_TRUE(hero->LoadMotion("walk"));
  // The values set from here on differ from a new instance's, so what Unload resets and what it
  // leaves can be told apart.
  hero->SetPos(4, 5, 6);
  hero->visible = false;
  hero->motionState.frame = 3.0f;
  hero->Unload();
  EXPECT_EQ(hero->GetPolyData(), nullptr);
  EXPECT_EQ(hero->GetMotion(), nullptr);
  EXPECT_EQ(hero->GetDataName(), "");
  // The motion state and the visible flag go back to their defaults, while type and position
  // survive for the next load.
  EXPECT_EQ(hero->motionState.frame, 0.0f);
  EXPECT_TRUE(hero->visible);
  EXPECT_EQ(hero->type, CSceneInstance::kSkinnedMerged);
  EXPECT_EQ(hero->GetPos().y, 5.0f);
}

TEST_F(SceneInstance, LinkedInstancesAreLookedUpInTheList) {
  CSceneInstance* a = Make(9);
  CSceneInstance* b = Make(9);
  Make(9);
  // Leaves slot 2 empty, where the third instance was. The links are slot numbers and are looked
  // up at each call, so a link to a deleted instance gives null instead of a stale pointer.
  list_->DeleteInstance(2);
  a->linkedInstances[0] = 1;
  a->linkedInstances[1] = 2;   // empty slot
  a->linkedInstances[2] = 40;  // no such slot
  EXPECT_EQ(a->GetLinkedInstance(0), b);
  EXPECT_EQ(a->GetLinkedInstance(1), nullptr);
  EXPECT_EQ(a->GetLinkedInstance(2), nullptr);
  EXPECT_EQ(a->GetLinkedInstance(3), nullptr);   // -1
  EXPECT_EQ(a->GetLinkedInstance(16), nullptr);  // out of range
}

}  // namespace

namespace {

// The model's objects by name, whatever became of them when the meshes merged; an object
// without a name, an index out of range and a model not loaded answer false.
TEST_F(SceneInstance, ObjectNamesInNameOrder) {
  testsupport::PolDesc desc = motiontest::StripDesc();
  // A copy and not a reference, because the list it comes from is cleared next.
  const testsupport::PolObjectDesc strip = desc.objects[0];
  desc.objects.clear();
  // Stored out of name order and with one unnamed object, so the result shows the sorting.
  for (const char* name : {"beta", "alpha", ""}) {
    desc.objects.push_back(strip);
    desc.objects.back().name = name;
  }
  desc.objects[1].emptySlotBefore = true;
  WritePol("named", desc);
  CSceneInstance* model = Make(CSceneInstance::kStaticMerged);
  std::string name = "untouched";
  EXPECT_FALSE(model->GetObjectName(0, name));
  model->SetUseWorker(false);
  ASSERT_TRUE(model->Load("named"));
  // Sorted, the names are "", "alpha" and "beta". Index 0 is therefore the unnamed object and
  // answers false, and the named ones start at 1. A false answer leaves the string alone, so index
  // 3 still shows "beta" from the case before; the order of the cases matters.
  const struct {
    int32_t n;
    bool found;
    const char* name;
  } cases[] = {{-1, false, "untouched"}, {0, false, "untouched"}, {1, true, "alpha"},
               {2, true, "beta"},        {3, false, "beta"}};
  for (const auto& c : cases) {
    EXPECT_EQ(model->GetObjectName(c.n, name), c.found) << c.n;
    EXPECT_EQ(name, c.name) << c.n;
  }
}

// A bone's local rotation as the playing motion set it, in degrees about X, Y and Z.
TEST_F(SceneInstance, BoneRotationInDegrees) {
  // The motion's keys hold quaternions, which take the sine and cosine of half the angle: 15
  // degrees for a turn of 30, and 20 for one of 40.
  const float half30 = 15.0f * 3.14159265f / 180.0f, half40 = 20.0f * 3.14159265f / 180.0f;
  testsupport::MotDesc turn;
  turn.frameCount = 1;
  testsupport::MotKeyDesc aboutY, aboutX;
  // For 30 degrees about Y the y part is about 0.259 and the last part, w, about 0.966.
  aboutY.rotation[1] = std::sin(half30);
  aboutY.rotation[3] = std::cos(half30);
  aboutX.rotation[0] = std::sin(half40);
  aboutX.rotation[3] = std::cos(half40);
  turn.tracks = {{"Root", 0, -1, {aboutY}}, {"joint", 1, 0, {aboutX}}};
  const std::vector<uint8_t> mot = testsupport::BuildMOT(turn);
  // Written after the manager was opened: loose files are looked up at the time of the load.
  Loose("hero\\turn.mot", std::string(mot.begin(), mot.end()));
  Loose("hero\\turn.mpr", "");

  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  // Starts away from zero, so the zeros checked below must have been written by the call.
  math::Vector3 angles{9.0f, 9.0f, 9.0f};
  EXPECT_FALSE(hero->GetBoneRotation(0, angles));  // no model
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  // With a model but no motion yet, the bone has no turn of its own.
  ASSERT_TRUE(hero->GetBoneRotation(1, angles));
  EXPECT_NEAR(angles.x, 0.0f, 1e-4f);
  EXPECT_NEAR(angles.y, 0.0f, 1e-4f);
  EXPECT_NEAR(angles.z, 0.0f, 1e-4f);
  ASSERT_TRUE(hero->LoadMotion("turn"));
  // The angles come from the pose, so the motion has to be applied to the skeleton before they can
  // be read.
  list_->UpdateAll(16, 1);
  // The model has two bones, so indexes 2 and -1 are refused. They leave the angles as bone 1 set
  // them, which is why those rows repeat 40, 0, 0 and must come after it.
  const struct {
    int32_t bone;
    bool found;
    float x, y, z;
  } cases[] = {{0, true, 0.0f, 30.0f, 0.0f},
               {1, true, 40.0f, 0.0f, 0.0f},
               {2, false, 40.0f, 0.0f, 0.0f},
               {-1, false, 40.0f, 0.0f, 0.0f}};
  for (const auto& c : cases) {
    EXPECT_EQ(hero->GetBoneRotation(c.bone, angles), c.found) << c.bone;
    EXPECT_NEAR(angles.x, c.x, 1e-3f) << c.bone;
    EXPECT_NEAR(angles.y, c.y, 1e-3f) << c.bone;
    EXPECT_NEAR(angles.z, c.z, 1e-3f) << c.bone;
  }
}

}  // namespace
