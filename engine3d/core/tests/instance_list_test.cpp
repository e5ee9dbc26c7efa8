// The instance list: slot reuse, the time factor, the list block and its lying counts, and the
// instance record's round trip with its reloads.
#include "engine3d/core/scene/instance_list.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine3d/core/scene/scene_instance.h"
#include "engine3d/core/tests/scene_fixture.h"
#include "foundation/fileimage.h"
#include "render/render_param.h"
#include "tests/support/le_bytes.h"

namespace {

using teskengine::CSceneInstance;

class InstanceList : public scenetest::SceneWorld {};
class InstanceRecord : public scenetest::SceneWorld {};

std::vector<uint8_t> SaveList(const teskengine::CInstanceList& list) {
  fileimage::CFileImageMaker writer;
  EXPECT_TRUE(list.Save(writer));
  return writer.GetBytes();
}

std::vector<uint8_t> SaveOne(const CSceneInstance& instance) {
  fileimage::CFileImageMaker writer;
  EXPECT_TRUE(instance.Save(writer));
  return writer.GetBytes();
}

TEST_F(InstanceList, FreedSlotsAreReusedFirst) {
  EXPECT_EQ(list_->CreateInstance(nullptr), 0);
  EXPECT_EQ(list_->CreateInstance(nullptr), 1);
  EXPECT_EQ(list_->CreateInstance(nullptr), 2);
  list_->DeleteInstance(1);
  list_->DeleteInstance(7);  // ignored
  EXPECT_EQ(list_->Get(1), nullptr);
  EXPECT_EQ(list_->CreateInstance(nullptr), 1);
  EXPECT_EQ(list_->CreateInstance(nullptr), 3);
  EXPECT_TRUE(list_->Get(3)->GetUseWorker());
  EXPECT_EQ(list_->Get(3)->GetResourceManager(), manager_.get());
}

TEST_F(InstanceList, TimeFactorScalesOnlyTimeScaledInstances) {
  CSceneInstance* scaled = Make(9);
  CSceneInstance* plain = Make(9);
  plain->timeScaled = false;
  for (CSceneInstance* item : {scaled, plain}) {
    item->motionSpeed = 1000.0f;  // one frame a millisecond
    item->motionState.mode = teskengine::CMotionState::kPlayOnce;
    item->motionState.end = 1000.0f;
    item->nextMotionState = item->motionState;
  }
  list_->UpdateAll(16, 3);
  EXPECT_FLOAT_EQ(scaled->motionState.frame, 48.0f);
  EXPECT_FLOAT_EQ(scaled->nextMotionState.frame, 48.0f);
  EXPECT_FLOAT_EQ(plain->motionState.frame, 16.0f);
  EXPECT_FLOAT_EQ(plain->nextMotionState.frame, 16.0f);
}

TEST_F(InstanceList, BlockRestoresSlotsAndReleasesDroppedOnes) {
  Make(9)->SetPos(1, 0, 0);
  Make(9);
  Make(9)->SetPos(3, 0, 0);
  list_->DeleteInstance(1);
  const std::vector<uint8_t> block = SaveList(*list_);

  teskengine::CInstanceList other(&worker_);
  fileimage::CFileImageAnalyser reader(block);
  ASSERT_TRUE(other.Restore(reader, nullptr));
  EXPECT_TRUE(reader.IsEnd());
  ASSERT_EQ(other.GetCount(), 3);
  EXPECT_EQ(other.Get(1), nullptr);
  EXPECT_EQ(other.Get(2)->GetPos().x, 3.0f);
  EXPECT_EQ(SaveList(other), block);

  // A block of one slot: the instance of slot 2 is released (only the test's hold is left).
  CSceneInstance* dropped = list_->Get(2);
  dropped->AddRef();
  teskengine::CInstanceList single(&worker_);
  single.CreateInstance(nullptr);
  const std::vector<uint8_t> small = SaveList(single);
  CSceneInstance* kept = list_->Get(0);
  fileimage::CFileImageAnalyser again(small);
  ASSERT_TRUE(list_->Restore(again, nullptr));
  EXPECT_EQ(list_->GetCount(), 1);
  EXPECT_EQ(list_->Get(0), kept);  // reused
  EXPECT_EQ(dropped->GetRefCount(), 1);
  dropped->Release();
}

// Counts that lie and blocks cut short fail and leave the running list as it was.
TEST_F(InstanceList, LyingCountsAndCutBlocksLeaveTheListUnchanged) {
  Make(9)->SetPos(5, 0, 0);
  Make(9);
  const std::vector<uint8_t> block = SaveList(*list_);
  CSceneInstance* first = list_->Get(0);

  auto expectRefused = [&](const std::vector<uint8_t>& bytes, const std::string& what) {
    fileimage::CFileImageAnalyser reader(bytes);
    EXPECT_FALSE(list_->Restore(reader, nullptr)) << what;
    EXPECT_EQ(list_->GetCount(), 2) << what;
    EXPECT_EQ(list_->Get(0), first) << what;
    EXPECT_EQ(first->GetPos().x, 5.0f) << what;
  };
  for (size_t cut = 0; cut < block.size(); ++cut) {
    expectRefused(std::vector<uint8_t>(block.begin(), block.begin() + long(cut)),
                  "cut at " + std::to_string(cut));
  }
  // The slot count, then the corner count of slot 0's record (after type, an empty name and
  // four vectors: 4 + 1 + 48 bytes, behind the count and the present byte).
  const size_t cornerCount = 4 + 1 + 4 + 1 + 48;
  struct Case {
    size_t at;
    int32_t value;
    const char* what;
  };
  const Case cases[] = {{0, -1, "negative slot count"},
                        {0, 0x7fffffff, "huge slot count"},
                        {cornerCount, -2, "negative corner count"},
                        {cornerCount, 0x10000000, "corner count beyond the bytes"}};
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = block;
    std::memcpy(bytes.data() + c.at, &c.value, 4);
    expectRefused(bytes, c.what);
  }
}

// The record laid down from its field table, read into a new instance, written again.
TEST_F(InstanceRecord, BytesFromTheFieldTableReadAndWriteBack) {
  testsupport::LeBytes b;
  b.I32(9).Text("").F32(1).F32(2).F32(3);       // type, name, position
  b.F32(1).F32(0).F32(0);                        // stored vector
  b.F32(10).F32(20).F32(30);                     // rotation Y, X, Z
  b.F32(1).F32(2).F32(1);                        // scale
  b.I32(1).F32(0.5f).F32(0.5f).F32(0);           // one corner
  b.I32(0);                                      // no texture coordinates
  for (int i = 0; i < 12; ++i) b.F32(0.125f * float(i));
  b.F32(7).F32(0.5f).F32(9);                     // stored value, alpha, mesh value
  b.U8(1).U8(0).U8(1).U8(0);                     // visible, drawing switches
  b.I32(2).I32(1).I32(0);                        // switch list of two entries
  b.U8(0).F32(4);                                // not time-scaled, stored value
  b.I32(2).F32(1).F32(0).F32(8).F32(0).F32(8);   // motion state
  b.I32(0).F32(0).F32(0).F32(0).F32(0).F32(0);   // next-motion state
  b.Text("").Text("");                           // motion names
  b.U8(1).U8(0).F32(0.25f);                      // blend, stored switch, rate
  b.I32(1).I32(4);                               // one linked instance
  b.F32(60).I32(0);                              // speed, billboard frames
  b.U8(0);                                       // no light parameters
  b.F32(0.2f).F32(0.7f).U8(1).U8(1);             // object parameters, use worker, switch
  const std::vector<uint8_t> bytes = b.bytes;

  CSceneInstance* item = Make(0);
  fileimage::CFileImageAnalyser reader(bytes);
  ASSERT_TRUE(item->Restore(reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_EQ(item->type, 9);
  EXPECT_EQ(item->GetPos().z, 3.0f);
  EXPECT_EQ(item->rotation.y, 20.0f);
  ASSERT_EQ(item->corners.size(), 1u);
  EXPECT_TRUE(item->texCoords.empty());
  EXPECT_EQ(item->addColour[3], 0.125f * 11);
  EXPECT_EQ(item->alpha, 0.5f);
  EXPECT_FALSE(item->timeScaled);
  EXPECT_EQ(item->motionState.mode, 2);
  EXPECT_EQ(item->motionState.end, 8.0f);
  EXPECT_EQ(item->linkedInstances, std::vector<int32_t>{4});
  EXPECT_EQ(item->objectParam[1], 0.7f);
  EXPECT_EQ(item->GetLightParam(), nullptr);
  // A switch list of two entries: entry 2 counts as on; entry 1 is off.
  EXPECT_TRUE(item->SwitchOn(2));
  EXPECT_FALSE(item->SwitchOn(1));
  EXPECT_EQ(SaveOne(*item), bytes);
}

TEST_F(InstanceRecord, SaveRestoreSaveIsIdenticalAndReloadsDataAndMotions) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  ASSERT_TRUE(hero->LoadMotion("walk"));
  ASSERT_TRUE(hero->LoadNextMotion("run"));
  hero->SetUseWorker(true);
  hero->CreateLightParamList();
  hero->GetLightParam()->SetValue(3, 0.75f);
  hero->SetPos(1, 2, 3);
  hero->switches = {0, 1, 0, 7};
  hero->corners.resize(6, {1, 2, 3});
  const std::vector<uint8_t> record = SaveOne(*hero);

  CSceneInstance* copy = Make(0);
  fileimage::CFileImageAnalyser reader(record);
  ASSERT_TRUE(copy->Restore(reader));
  EXPECT_TRUE(reader.IsEnd());
  EXPECT_FALSE(copy->IsLoading());  // loaded at once
  EXPECT_TRUE(copy->GetUseWorker());
  EXPECT_EQ(copy->GetPolyData(), hero->GetPolyData());  // the same cached model
  ASSERT_NE(copy->GetMotion(), nullptr);
  EXPECT_EQ(copy->GetMotion()->GetName(), "walk");
  ASSERT_NE(copy->GetNextMotion(), nullptr);
  EXPECT_EQ(copy->GetNextMotion()->GetName(), "run");
  ASSERT_NE(copy->GetLightParam(), nullptr);
  EXPECT_EQ(copy->GetLightParam()->GetValue(3), 0.75f);
  EXPECT_EQ(SaveOne(*copy), record);

  // Into an instance that already holds the model: its model stays.
  teskengine::CCachedResource* model = copy->GetPolyData();
  fileimage::CFileImageAnalyser again(record);
  ASSERT_TRUE(copy->Restore(again));
  EXPECT_EQ(copy->GetPolyData(), model);

  // Cut anywhere: false, and the instance is untouched.
  for (size_t cut = 0; cut < record.size(); ++cut) {
    CSceneInstance* target = Make(9);
    fileimage::CFileImageAnalyser part(record.data(), cut);
    EXPECT_FALSE(target->Restore(part)) << cut;
    EXPECT_EQ(target->type, 9) << cut;
    EXPECT_EQ(target->GetDataName(), "") << cut;
    list_->DeleteInstance(list_->GetCount() - 1);
  }
}

// A record naming the data an instance holds, but of another type, loads as it would into a new
// instance: the old data does not stay under the new type.
TEST_F(InstanceRecord, ARecordOfAnotherTypeLoadsAfreshUnderTheSameName) {
  CSceneInstance* hero = Make(CSceneInstance::kStaticMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  const std::vector<uint8_t> asModel = SaveOne(*hero);
  std::vector<uint8_t> asEffect = asModel;
  const int32_t effect = CSceneInstance::kParticleEffect;
  std::memcpy(asEffect.data(), &effect, 4);

  CSceneInstance* fresh = Make(0);
  fileimage::CFileImageAnalyser first(asEffect);
  EXPECT_FALSE(fresh->Restore(first));  // there is no effect of that name
  const std::string freshErrors = Errors();
  EXPECT_NE(freshErrors, "");

  fileimage::CFileImageAnalyser second(asEffect);
  EXPECT_FALSE(hero->Restore(second));
  EXPECT_EQ(Errors(), freshErrors);
  EXPECT_EQ(hero->type, effect);
  EXPECT_EQ(hero->GetPolyData(), nullptr);
  EXPECT_EQ(SaveOne(*hero), SaveOne(*fresh));

  // Back to the model: it loads again.
  fileimage::CFileImageAnalyser third(asModel);
  ASSERT_TRUE(hero->Restore(third));
  EXPECT_NE(hero->GetPolyData(), nullptr);
  EXPECT_EQ(SaveOne(*hero), asModel);
}

TEST_F(InstanceRecord, AnEmptyDataNameLoadsNoMotion) {
  CSceneInstance* hero = Make(CSceneInstance::kSkinnedMerged);
  hero->SetUseWorker(false);
  ASSERT_TRUE(hero->Load("hero"));
  ASSERT_TRUE(hero->LoadMotion("walk"));
  std::vector<uint8_t> record = SaveOne(*hero);
  // The same record with the data name emptied ("hero\0" becomes "\0").
  record.erase(record.begin() + 4, record.begin() + 8);
  CSceneInstance* copy = Make(0);
  fileimage::CFileImageAnalyser reader(record);
  ASSERT_TRUE(copy->Restore(reader));
  EXPECT_EQ(copy->GetPolyData(), nullptr);
  EXPECT_EQ(copy->GetMotion(), nullptr);
  EXPECT_EQ(Errors(), "");
}

}  // namespace
