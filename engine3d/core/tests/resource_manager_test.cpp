// The resource manager: name forms, the loose-file versus archive choice (through a recording file
// layer), the caches and their idle release, and the loose folder's bounds.
#include "engine3d/core/resources/resource_manager.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine3d/core/error_log.h"
#include "foundation/host_interfaces.h"
#include "render/render_param.h"
#include "tests/support/litp_writer.h"
#include "tests/support/notice_capture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/zrc_writer.h"

namespace {

using teskengine::CCachedResource;
using teskengine::CResourceManager;
using teskengine::FileBytes;

// The tests write loose files and one archive into a temporary folder, open a resource manager
// over them and check which source each load takes and how long its result lives. The fake loaders
// join the bytes they receive into one text, so a test can read back which file gave which part.
// The recording layer passes calls on to the real disk and keeps the paths, and a global count
// follows the living fake resources. The fixture registers the loaders before a manager exists and
// destroys the manager before it checks that count.
class FakeDebugMode : public IDebugMode {
 public:
  bool IsDebugMode() override { return on; }
  bool on = false;
};

// The disk, with every loose-folder access written down (paths relative to the loose folder).
class RecordingFiles : public teskengine::I3DFileLayer {
 public:
  // The path is noted before the disk answers, so lookups that find nothing are recorded too.
  bool IsFile(const std::string& path) override {
    checked.push_back(Relative(path));
    return teskengine::GetDiskFileLayer()->IsFile(path);
  }
  bool ReadFile(const std::string& path, std::vector<uint8_t>& out) override {
    read.push_back(Relative(path));
    return teskengine::GetDiskFileLayer()->ReadFile(path, out);
  }
  // Cuts the loose folder from the front of a path: the folder plus "a\\a.pol" is recorded as
  // "a\\a.pol". The prefix is compared as plain text, so a path spelled with other slashes counts
  // as outside and keeps its full form behind "<other>".
  std::string Relative(const std::string& path) const {
    return path.rfind(looseFolder, 0) == 0 ? path.substr(looseFolder.size()) : "<other>" + path;
  }
  std::string looseFolder;
  // Both lists grow in call order across every manager a test opens. A test that wants the
  // accesses of a second manager alone must clear them itself.
  std::vector<std::string> checked, read;
};

// A missing file (null data) and an empty one both give "", so an absent optional file shows up as
// an empty part in a resource's content.
std::string Text(FileBytes bytes) {
  return bytes.data ? std::string(reinterpret_cast<const char*>(bytes.data), bytes.size) : "";
}

// Counts the fake resources alive now. It outlives each test, so SetUp and the tests without a
// fixture set it to zero first.
int g_liveResources = 0;

class FakeResource : public CCachedResource {
 public:
  FakeResource(const std::string& name, teskengine::IResourceCacheOwner* owner, std::string c)
      : CCachedResource(name, owner), content(std::move(c)) {
    ++g_liveResources;
  }
  ~FakeResource() override { --g_liveResources; }
  std::string content;
};

class FakeEffect : public common::RefCounted<teskengine::IParticleEffect> {
 public:
  void SetSound(IMemory* s) override { sound = common::RetainRef(s); }
  void GetFrameRange(int32_t& start, int32_t& end) override { start = end = 0; }
  bool GetLoopFrames(int32_t& start, int32_t& end) const override {
    start = end = -1;
    return false;
  }
  int32_t GetEditCounter() const override { return 1; }
  std::string name, path, text;
  common::Ref<IMemory> sound;
};

class FakeLoaders : public teskengine::IResourceLoaders {
 public:
  // The content becomes "pol|opr|file name", for example "loose pol||a\\a.pol" when there is no
  // property file. The count rises before the "bad" check, so refused loads are counted as well.
  // The merge flag leaves no trace in the result.
  CCachedResource* LoadPolyData(const std::string& name, teskengine::IResourceCacheOwner* cache,
                                FileBytes pol, FileBytes opr, const std::string& polFileName,
                                bool merge) override {
    ++polyLoads;
    if (Text(pol) == "bad") return nullptr;
    return new FakeResource(name, cache, Text(pol) + "|" + Text(opr) + "|" + polFileName);
  }
  CCachedResource* LoadMotionData(const std::string& key, teskengine::IResourceCacheOwner* cache,
                                  FileBytes mot, FileBytes mpr) override {
    // Main file first, then the property file, so "archive mot|loose mpr" proves that the two came
    // from different sources.
    return new FakeResource(key, cache, Text(mot) + "|" + Text(mpr));
  }
  // Each call makes a new effect, whose one reference belongs to whoever receives it. Path and
  // text are kept apart because the path may name a place the text was not read from.
  teskengine::IParticleEffect* LoadParticleEffect(const std::string& name, const std::string& path,
                                                  FileBytes text, CResourceManager*) override {
    auto* effect = new FakeEffect;
    effect->name = name;
    effect->path = path;
    effect->text = Text(text);
    return effect;
  }
  int polyLoads = 0;
};

class ResourceManager : public testing::Test {
 protected:
  // The loose folder ends in a backslash because Relative cuts off exactly its length and what
  // remains must start with the model's folder.
  void SetUp() override {
    teskengine::RegisterResourceLoaders({&loaders_, &loaders_, &loaders_});
    teskengine::SetErrorLogMainThread();
    looseFolder_ = dir_.engine() + "\\DebugData\\01_First\\3D\\";
    files_.looseFolder = looseFolder_;
    g_liveResources = 0;
  }
  // The manager goes first, since its caches still hold references. After that a count above zero
  // means that a test kept a reference or a cache lost one. The loaders are unregistered here
  // because they are members of the fixture and die with it.
  void TearDown() override {
    manager_.reset();
    teskengine::RegisterResourceLoaders({});
    teskengine::ResetErrorLogMainThread();
    EXPECT_EQ(g_liveResources, 0);
  }
  // Takes names with backslashes, as the manager does, and turns them to slashes for the temporary
  // folder. The fixed prefix must name the same folder as looseFolder_, or the manager will not
  // find the files.
  void Loose(std::string relative, const std::string& bytes) {
    for (char& c : relative) c = c == '\\' ? '/' : c;
    dir_.WriteFile("DebugData/01_First/3D/" + relative, bytes);
  }
  // Writes the one archive of the engine folder, replacing an earlier one. The tests call it
  // before Open.
  void Archive(const testsupport::ZRCArchiveDesc& desc) {
    const std::vector<uint8_t> bytes = testsupport::BuildZRC(desc);
    dir_.WriteFile("Data/3DData.red", std::string(bytes.begin(), bytes.end()));
  }
  // May be called again within a test: the new manager replaces the old one and starts with empty
  // caches, while the files on disk stay.
  bool Open(bool debug) {
    debug_.on = debug;
    manager_ = std::make_unique<CResourceManager>(&debug_, &files_);
    return manager_->Open(dir_.engine(), looseFolder_);
  }
  // Keeps two outcomes apart: "<failed>" when the read itself fails, and "" when the file is empty
  // or found nowhere. The text is copied before the local data goes away.
  std::string Read(const std::string& name) {
    teskengine::CResourceData data;
    if (!manager_->ReadFile(name, data)) return "<failed>";
    return Text(data.Bytes());
  }
  // The cast holds only for models and motions made by the fake loaders, which are FakeResource
  // objects.
  std::string Content(CCachedResource* r) {
    return r ? static_cast<FakeResource*>(r)->content : "<null>";
  }

  testsupport::TempDir dir_;
  std::string looseFolder_;
  FakeDebugMode debug_;
  RecordingFiles files_;
  FakeLoaders loaders_;
  // Declared last and so destroyed first: it keeps working with the debug switch and the file
  // layer above, which must outlive it.
  std::unique_ptr<CResourceManager> manager_;
};

// A model's files repeat the last part of its folder: "chara\\hero" gives "hero" and so "hero.pol"
// inside it. A name ending in a backslash has an empty last part, which leaves "box\\.pol". The
// motion key is no file name: it joins the parts with "/" and has no extension.
TEST_F(ResourceManager, NameForms) {
  struct Case {
    std::string got, expected;
  } cases[] = {
      {CResourceManager::GetPolyFileName("chara\\hero"), "chara\\hero\\hero.pol"},
      {CResourceManager::GetPropertyFileName("chara\\hero"), "chara\\hero\\hero.opr"},
      {CResourceManager::GetMotionFileName("chara\\hero", "walk"), "chara\\hero\\walk.mot"},
      {CResourceManager::GetMotionPropertyFileName("chara\\hero", "walk"), "chara\\hero\\walk.mpr"},
      {CResourceManager::GetMotionKey("chara\\hero", "walk"), "chara\\hero/walk"},
      {CResourceManager::GetEffectFileName("effect\\fire"), "effect\\fire\\fire.3de"},
      {CResourceManager::GetEffectSoundFileName("effect\\fire"), "effect\\fire\\fire.wav"},
      {CResourceManager::GetPolyFileName("box\\"), "box\\.pol"},
      {CResourceManager::GetPolyFileName("box"), "box\\box.pol"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST_F(ResourceManager, WithoutArchiveOutsideDebugModeNothingLoads) {
  Loose("chara\\hero\\hero.pol", "loose pol");
  // A missing archive does not fail the open; one that is there but unreadable does, as
  // FailedArchiveReadsAreReported shows.
  ASSERT_TRUE(Open(false));
  EXPECT_EQ(manager_->LoadPolyData("chara\\hero", true), nullptr);
  EXPECT_FALSE(manager_->Exists("chara\\hero\\hero.pol"));
  EXPECT_EQ(Read("chara\\hero\\hero.pol"), "");  // found nowhere: true with empty data
  // No loose file was even looked at.
  for (const std::string& path : files_.checked) EXPECT_EQ(path.rfind("<other>", 0), 0u) << path;
  // Not even a path outside the loose folder was read, whereas the check above still allows
  // lookups there.
  EXPECT_TRUE(files_.read.empty());
}

// The files are spread so that each source rule shows: the ".pol" lies in both places, the ".opr"
// and ".mpr" only in the loose folder, and the ".mot" and both effect files only in the archive.
TEST_F(ResourceManager, ModelMotionAndEffectFilesAndTheirSources) {
  testsupport::ZRCArchiveDesc desc;
  desc.entries.push_back({"chara\\hero\\hero.pol", "archive pol"});
  desc.entries.push_back({"chara\\hero\\walk.mot", "archive mot"});
  desc.entries.push_back({"effect\\fire\\fire.3de", "archive 3de"});
  desc.entries.push_back({"effect\\fire\\fire.wav", "archive wav"});
  Archive(desc);
  Loose("chara\\hero\\hero.pol", "loose pol");
  Loose("chara\\hero\\hero.opr", "loose opr");
  Loose("chara\\hero\\walk.mpr", "loose mpr");

  // In debug mode the loose file wins; what is missing there comes from the archive.
  ASSERT_TRUE(Open(true));
  CCachedResource* poly = manager_->LoadPolyData("chara\\hero", true);
  EXPECT_EQ(Content(poly), "loose pol|loose opr|chara\\hero\\hero.pol");
  CCachedResource* motion = manager_->LoadMotionData("chara\\hero", "walk");
  EXPECT_EQ(Content(motion), "archive mot|loose mpr");
  EXPECT_EQ(motion->GetName(), "chara\\hero/walk");
  auto* effect = static_cast<FakeEffect*>(manager_->LoadParticleEffect("effect\\fire"));
  ASSERT_NE(effect, nullptr);
  EXPECT_EQ(effect->text, "archive 3de");
  // The effect gets the full loose path even though its text came from the archive.
  EXPECT_EQ(effect->path, looseFolder_ + "effect\\fire\\fire.3de");
  ASSERT_NE(effect->sound, nullptr);
  // The length is given because the sound is raw memory without a closing zero; "archive wav" has
  // 11 characters.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(effect->sound->GetData()), 11), "archive wav");
  // Just the three loose files that exist were read, in the order of the loads. The motion and the
  // effect files are missing there and must not appear as read attempts.
  EXPECT_EQ(files_.read, (std::vector<std::string>{"chara\\hero\\hero.pol", "chara\\hero\\hero.opr",
                                                   "chara\\hero\\walk.mpr"}));
  EXPECT_TRUE(manager_->ExistsMotion("chara\\hero", "walk"));
  EXPECT_FALSE(manager_->ExistsMotion("chara\\hero", "run"));
  poly->Release();
  motion->Release();
  effect->Release();

  // Outside debug mode only the archive is read, even where a loose file exists.
  files_.read.clear();
  ASSERT_TRUE(Open(false));
  // The name loaded before gives the archive's content now, since the second manager shares no
  // cache with the first.
  poly = manager_->LoadPolyData("chara\\hero", true);
  EXPECT_EQ(Content(poly), "archive pol||chara\\hero\\hero.pol");  // no ".opr": allowed
  EXPECT_TRUE(files_.read.empty());
  poly->Release();
}

// A property file alone is not enough to make a resource. For "m" the loader is not even called,
// which is why the two tries of "bad" alone bring the count to 2.
TEST_F(ResourceManager, MissingMainFilesCacheNothing) {
  Loose("m\\m.opr", "opr only");
  Loose("bad\\bad.pol", "bad");
  ASSERT_TRUE(Open(true));
  EXPECT_EQ(manager_->LoadPolyData("m", true), nullptr);
  EXPECT_EQ(manager_->LoadPolyData("bad", true), nullptr);
  EXPECT_EQ(manager_->GetPolyCache().GetCount(), 0u);
  EXPECT_EQ(manager_->LoadPolyData("bad", true), nullptr);
  EXPECT_EQ(loaders_.polyLoads, 2);  // a failed load is tried again
  EXPECT_EQ(manager_->LoadMotionData("m", "none"), nullptr);
  EXPECT_EQ(manager_->LoadParticleEffect("none"), nullptr);
}

TEST_F(ResourceManager, SharedModelsAndIdleRelease) {
  Loose("a\\a.pol", "pol");
  ASSERT_TRUE(Open(true));
  CCachedResource* first = manager_->LoadPolyData("a", true);
  // Asks with the other merge flag on purpose: the cache goes by name alone, so the first object
  // is returned as it is.
  CCachedResource* second = manager_->LoadPolyData("a", false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first, second);
  EXPECT_EQ(loaders_.polyLoads, 1);
  // One reference for each of the two loads and one for the cache.
  EXPECT_EQ(first->RefCount(), 3);
  first->Release();
  second->Release();
  EXPECT_EQ(g_liveResources, 1);  // idle, but kept until the frame ends
  // Taken again before the frame's end: it stays.
  CCachedResource* again = manager_->LoadPolyData("a", true);
  // The release above left the resource idle, yet the same object is handed out again without a
  // second load.
  EXPECT_EQ(again, first);
  // The resource became idle earlier but is held again, so the idle release must go by the present
  // count of two and leave it alone.
  manager_->ReleaseIdle();
  EXPECT_EQ(g_liveResources, 1);
  again->Release();
  // Now the cache's reference is the last one, and dropping it destroys the object.
  manager_->ReleaseIdle();
  EXPECT_EQ(g_liveResources, 0);
  EXPECT_EQ(manager_->GetPolyCache().GetCount(), 0u);
}

// Clear drops the cache's reference and also cuts the link from the resource back to the cache, so
// a later release by the holder does not call into a cache that no longer knows it.
TEST_F(ResourceManager, ClearLeavesHoldersTheirResources) {
  Loose("a\\a.pol", "pol");
  ASSERT_TRUE(Open(true));
  CCachedResource* held = manager_->LoadPolyData("a", true);
  manager_->Clear();
  // The holder's reference alone keeps the object alive, with its content intact.
  EXPECT_EQ(g_liveResources, 1);
  EXPECT_EQ(held->GetOwnerCache(), nullptr);
  EXPECT_EQ(Content(held), "pol||a\\a.pol");
  held->Release();
  EXPECT_EQ(g_liveResources, 0);
}

// Effects are made anew for each load, while their sound is loaded once and shared.
TEST_F(ResourceManager, EffectsShareOneSoundAndKeysAreCaseSensitive) {
  testsupport::ZRCArchiveDesc desc;
  desc.entries.push_back({"fx\\fx.3de", "text"});
  desc.entries.push_back({"fx\\fx.wav", "wave"});
  desc.entries.push_back({"hero\\hero.pol", "pol"});
  Archive(desc);
  ASSERT_TRUE(Open(false));
  auto* a = static_cast<FakeEffect*>(manager_->LoadParticleEffect("fx"));
  auto* b = static_cast<FakeEffect*>(manager_->LoadParticleEffect("fx"));
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->sound.get(), b->sound.get());
  a->Release();
  b->Release();

  CCachedResource* lower = manager_->LoadPolyData("hero", true);
  // The archive finds "HERO\\HERO.pol" under its lower-case entry, but the cache compares names
  // exactly. One entry therefore yields two resources, each with the file name as it was asked
  // for.
  CCachedResource* upper = manager_->LoadPolyData("HERO", true);
  ASSERT_TRUE(lower && upper);
  EXPECT_NE(lower, upper);
  EXPECT_EQ(Content(upper), "pol||HERO\\HERO.pol");
  EXPECT_EQ(manager_->GetPolyCache().GetCount(), 2u);
  lower->Release();
  upper->Release();
}

TEST_F(ResourceManager, FailedArchiveReadsAreReported) {
  testsupport::ZRCArchiveDesc desc;
  testsupport::ZRCEntryDesc broken{"x\\x.pol", "pol"};
  // The entry can still be found, but reading its data fails. That is a different outcome from a
  // name that is found nowhere.
  broken.kind = 7;
  desc.entries.push_back(broken);
  Archive(desc);
  ASSERT_TRUE(Open(false));
  // Starts after the open, so it holds just the notices of the two reads below.
  testsupport::NoticeCapture capture;
  EXPECT_EQ(Read("x\\x.pol"), "<failed>");
  EXPECT_EQ(manager_->LoadPolyData("x", true), nullptr);
  // One notice from the direct read and one from the model load: each failed attempt reports on
  // its own, and nothing remembers the first.
  ASSERT_EQ(capture.Notices().size(), 2u);
  EXPECT_EQ(testsupport::DecodeNoticeText(capture.Notices()[0]),
            "ZRCデータ【 x\\x.pol 】の取得に失敗しました");

  // An archive that cannot be read fails the whole open.
  dir_.WriteFile("Data/3DData.red", "ZRC");
  EXPECT_FALSE(Open(false));
}

// Two loads of one name give two separate objects, each owned by its caller, so a change to one
// cannot reach the other and both need a release.
TEST_F(ResourceManager, LightParametersAreNotCached) {
  std::vector<float> values(41, 0.5f);
  const auto good = testsupport::BuildLITP(values);
  // Built from the same values but in a form the loader refuses, so the null for "b.litp" is due
  // to the file's form and not to its numbers.
  const auto refused = testsupport::BuildLITP(values, 1);
  testsupport::ZRCArchiveDesc desc;
  desc.entries.push_back({"light\\a.litp", std::string(good.begin(), good.end())});
  desc.entries.push_back({"light\\b.litp", std::string(refused.begin(), refused.end())});
  Archive(desc);
  ASSERT_TRUE(Open(false));
  teskengine::CLightParamList* a = manager_->LoadLightParam("light\\a.litp");
  teskengine::CLightParamList* again = manager_->LoadLightParam("light\\a.litp");
  ASSERT_TRUE(a && again);
  EXPECT_NE(a, again);
  EXPECT_EQ(a->GetValues(), values);
  EXPECT_EQ(manager_->LoadLightParam("light\\b.litp"), nullptr);
  EXPECT_EQ(manager_->LoadLightParam("light\\none.litp"), nullptr);
  a->Release();
  again->Release();
}

// Names are folded as text before the disk is touched. Each ".." takes back one part, and a name
// that climbs above its start is refused. The two "secret.pol" files are real, so a name that
// escaped would return "outside".
TEST_F(ResourceManager, LooseNamesStayInsideTheLooseFolder) {
  dir_.WriteFile("DebugData/01_First/secret.pol", "outside");
  dir_.WriteFile("secret.pol", "outside");
  Loose("b\\b.pol", "inside");
  // Creates a folder called "b.pol", which must not pass for a file.
  Loose("dir\\b.pol\\keep", "a folder, not a file");
  ASSERT_TRUE(Open(true));
  // "a\\..\\b\\b.pol" works although there is no folder "a", because ".." cancels it in the text.
  // "b\\..\\..\\secret.pol" goes one level down and two up, so it ends above the loose folder.
  // Names with a leading backslash or a drive are refused outright.
  struct Case {
    std::string name, content;
  } cases[] = {
      {"b\\b.pol", "inside"},         {"b/b.pol", "inside"},
      {"a\\..\\b\\b.pol", "inside"},  {".\\b\\.\\b.pol", "inside"},
      {"..\\secret.pol", ""},         {"b\\..\\..\\secret.pol", ""},
      {"..\\..\\..\\secret.pol", ""}, {"\\b\\b.pol", ""},
      {"Z:\\tmp\\b.pol", ""},         {"dir\\b.pol", ""},
  };
  for (const Case& c : cases) {
    // A refused name reads as found nowhere, with empty data, and not as a failed read.
    EXPECT_EQ(Read(c.name), c.content) << c.name;
    EXPECT_EQ(manager_->ExistsLooseFile(c.name), !c.content.empty()) << c.name;
  }
  std::string folded;
  // The parts run a, a\\b, a, a\\c: "." adds nothing, ".." drops "b", and slashes come out as
  // backslashes.
  EXPECT_TRUE(teskengine::FoldResourceName("a/./b/../c", folded));
  EXPECT_EQ(folded, "a\\c");
  // The second ".." has nothing left to take back, so the whole name is refused.
  EXPECT_FALSE(teskengine::FoldResourceName("a\\..\\..\\c", folded));
}

}  // namespace

namespace {

// The main thread and a loading job ask for one model at once: one load, one shared object, and
// idle release after both let go.
TEST_F(ResourceManager, ThreadedLoadsOfOneNameShareOneObject) {
  Loose("a\\a.pol", "pol");
  ASSERT_TRUE(Open(true));
  CCachedResource* fromWorker = nullptr;
  // Writes fromWorker on the other thread; the main thread must not read it before the join.
  std::thread worker([&] { fromWorker = manager_->LoadPolyData("a", true); });
  CCachedResource* fromMain = manager_->LoadPolyData("a", true);
  worker.join();
  ASSERT_NE(fromMain, nullptr);
  EXPECT_EQ(fromMain, fromWorker);
  // Whichever thread comes second must wait for the first load or find its result, and must not
  // start one of its own.
  EXPECT_EQ(loaders_.polyLoads, 1);
  // The two references are dropped at the same time from two threads, and either may turn out to
  // be the last outside one.
  std::thread release([&] { fromWorker->Release(); });
  fromMain->Release();
  release.join();
  // Runs after the join, so both references are surely gone and just the cache's is left to drop.
  manager_->ReleaseIdle();
  EXPECT_EQ(g_liveResources, 0);
}

}  // namespace

namespace {

// The owner hears of each release that leaves one reference, with the name, and of no other;
// a resource without an owner tells nobody.
TEST(CachedResource, OwnerHearsOfEachFallToOne) {
  // Stands in for a cache and keeps each name it is told. It never takes a reference, so the
  // counts below are the test's own.
  struct Recorder : teskengine::IResourceCacheOwner {
    void OnLastReference(const std::string& name) override { heard.push_back(name); }
    std::vector<std::string> heard;
  } owner;
  g_liveResources = 0;
  auto* resource = new FakeResource("chara\\hero", &owner, "");
  resource->AddRef();
  resource->AddRef();
  // A new resource starts with one reference, so two more make three. This release leaves two and
  // must stay silent.
  EXPECT_EQ(resource->Release(), 2);
  EXPECT_TRUE(owner.heard.empty());
  EXPECT_EQ(resource->Release(), 1);
  EXPECT_EQ(owner.heard, std::vector<std::string>{"chara\\hero"});
  // Up to two and down to one again: the notice belongs to each fall and is not sent just once per
  // resource.
  resource->AddRef();
  EXPECT_EQ(resource->Release(), 1);
  EXPECT_EQ(owner.heard.size(), 2u);
  // Without an owner the fall to one is silent, and so is the last release, which destroys the
  // object.
  resource->SetOwnerCache(nullptr);
  resource->AddRef();
  EXPECT_EQ(resource->Release(), 1);
  EXPECT_EQ(resource->Release(), 0);
  EXPECT_EQ(owner.heard.size(), 2u);
  EXPECT_EQ(g_liveResources, 0);
}

// Holders taking and dropping a cached resource on two threads while the frame's idle release runs
// on another: the last outside release tells the cache outside the resource's own bookkeeping, so
// the two never wait on each other, and the resource is destroyed exactly once. The holders race
// each other for the release that leaves one reference (which alone reads the name before the
// count drops, and must not read it after).
TEST(ResourceCache, ThreadedReleaseAgainstIdleDrop) {
  g_liveResources = 0;
  {
    // The inner block ends the cache's life before the final count, so that count covers its
    // destructor too.
    teskengine::CResourceCacheManager<CCachedResource> cache;
    // Each round needs an empty cache, since the insert of "a" must succeed. The checks at the end
    // of the round make sure of that.
    for (int round = 0; round < 50; ++round) {
      auto* resource = new FakeResource("a", &cache, "");
      ASSERT_TRUE(cache.Insert("a", resource));
      resource->Release();  // only the cache holds it now
      const auto hold = [&] {
        for (int i = 0; i < 200; ++i) {
          // Find returns null once an idle release has dropped the resource, and from then on the
          // loop does nothing. A pointer it does return carries a reference of its own, which must
          // be given back.
          if (CCachedResource* r = cache.Find("a")) r->Release();
        }
      };
      std::thread holders(hold), others(hold);
      // Races the holders: it may drop the resource in any gap where neither of them holds it.
      for (int i = 0; i < 200; ++i) cache.ReleaseIdle();
      holders.join();
      others.join();
      // Reports the name once more by hand, so the last idle release has it to consider however
      // the race went. The name may already be gone from the cache, which must do no harm.
      cache.OnLastReference("a");
      cache.ReleaseIdle();
      EXPECT_EQ(cache.GetCount(), 0u);
      EXPECT_EQ(g_liveResources, 0);
    }
  }
  EXPECT_EQ(g_liveResources, 0);
}

}  // namespace
