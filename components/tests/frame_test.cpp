// The shared frame: every built component answers exactly its IDs through CreateInterface
// (loaded with dlopen), static objects count nothing, and a loaded component is found by its
// Windows module name.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "components/common/component_frame.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/notice_capture.h"

namespace {

using componentcommon::ComponentId;
using componentcommon::MakeId;

// The IDs of all nine components, in the order they are tried, with the object each answers.
struct IdRow {
  const char* component;
  ComponentId id;
  // Rows of one component with the same `object` give the same pointer; a static object gives it
  // at every call.
  int object;
  bool isStatic;
};

const IdRow kIdTable[] = {
    {"PixelBlender", MakeId("F9B66380-84D4-11D4-BEB2-00C0F6B0E9BE"), 1, true},
    {"PixelBlender", MakeId("0B53D5BC-EAB9-43C9-9487-BE0654D8FAEF"), 1, true},
    {"PixelBlender", MakeId("4BB94901-8F22-47AD-B543-84880E71FEA7"), 2, true},
    {"BgmFeeder", MakeId("2C46570E-4695-40BB-9F89-D89048AF7027"), 1, true},
    {"ImageReader", MakeId("49DFC85D-8828-4A86-958C-4A6B37DF1FE9"), 1, true},
    {"PicPlugin", MakeId("614E22EE-F8C1-4389-B3DA-59CB21E62CEF"), 1, false},
    {"PicPlugin", MakeId("4C0B1008-FFB0-4F37-8163-101DC2582E8C"), 2, false},
    {"Graph", MakeId("58AD7D01-4DAE-11D4-BEB2-00C0F6B0E9BE"), 1, true},
    {"Graph", MakeId("7A60754C-26BF-4D08-8AA7-F01D12B55B36"), 1, true},
    {"PixelFx", MakeId("D6433341-4DB3-11D4-BEB2-00C0F6B0E9BE"), 1, true},
    {"CanvasMaker", MakeId("D6433348-4DB3-11D4-BEB2-00C0F6B0E9BE"), 1, true},
    {"CanvasMaker", MakeId("65C9F15F-260C-474E-8712-F6990745B61F"), 2, true},
    {"CanvasMaker", MakeId("F27189F4-9CA4-40A3-BE22-A332E2F192F8"), 2, true},
    {"DiskAccess", MakeId("2E45D500-C5E8-11D4-ACBF-00C0F6B0E9BE"), 1, false},
    {"DiskAccess", MakeId("16BCB8C0-C5E0-11D4-ACBF-00C0F6B0E9BE"), 2, false},
    {"PixelOpsSimd", MakeId("6FBEDF60-FD09-11D4-AD65-00C0F6B0E9BE"), 1, true},
};

// The components this build makes so far.
std::vector<std::string> BuiltComponents() {
  std::vector<std::string> out;
  std::set<std::string> seen;
  for (const IdRow& row : kIdTable) {
    if (!seen.insert(row.component).second) continue;
    testsupport::LoadedComponent probe(row.component);
    if (probe.loaded()) out.push_back(row.component);
  }
  return out;
}

TEST(ComponentId, IsTheWindowsGuidLayoutComparedAsFourWords) {
  const ComponentId id = MakeId("D6433348-4DB3-11D4-BEB2-00C0F6B0E9BE");
  const uint8_t bytes[16] = {0x48, 0x33, 0x43, 0xD6, 0xB3, 0x4D, 0xD4, 0x11,
                             0xBE, 0xB2, 0x00, 0xC0, 0xF6, 0xB0, 0xE9, 0xBE};
  EXPECT_EQ(std::memcmp(&id, bytes, 16), 0);
  // A change in any one word makes another ID.
  for (int word = 0; word < 4; ++word) {
    ComponentId other = id;
    reinterpret_cast<uint8_t*>(&other)[word * 4 + 3] ^= 0x01;
    EXPECT_FALSE(componentcommon::SameId(id, other)) << "word " << word;
  }
  EXPECT_TRUE(componentcommon::SameId(id, MakeId("d6433348-4db3-11d4-beb2-00c0f6b0e9be")));
}

int32_t CallRelease(void* object);

TEST(CreateInterface, EachBuiltComponentAnswersItsIdsAndNoOthers) {
  const std::vector<std::string> built = BuiltComponents();
  for (const char* name : {"CanvasMaker", "Graph", "PixelFx", "PixelOpsSimd"}) {
    EXPECT_NE(std::find(built.begin(), built.end(), name), built.end()) << name << " is not built";
  }
  for (const std::string& name : built) {
    SCOPED_TRACE(name);
    testsupport::LoadedComponent component(name);
    std::map<int, void*> objects;
    std::vector<void*> made;
    for (const IdRow& row : kIdTable) {
      void* first = component.Create(row.id);
      if (name != row.component) {
        EXPECT_EQ(first, nullptr) << "answers an ID of " << row.component;
        continue;
      }
      ASSERT_NE(first, nullptr);
      if (row.isStatic) {
        EXPECT_EQ(component.Create(row.id), first);
      } else {
        made.push_back(first);  // a new object per call, with one owner
      }
      auto [it, added] = objects.emplace(row.object, first);
      if (!added) {
        EXPECT_EQ(it->second, first) << "rows of one object give one pointer";
      }
    }
    // Different objects of one component are different pointers.
    std::set<void*> distinct;
    for (auto& [object, pointer] : objects) distinct.insert(pointer);
    EXPECT_EQ(distinct.size(), objects.size());
    // A null ID pointer and IDs one bit away from its own give null.
    EXPECT_EQ(component.CreateFrom(nullptr), nullptr);
    for (const IdRow& row : kIdTable) {
      if (name != row.component) continue;
      for (int bit : {0, 31, 32, 127}) {
        ComponentId near = row.id;
        reinterpret_cast<uint8_t*>(&near)[bit / 8] ^= uint8_t(1u << (bit % 8));
        EXPECT_EQ(component.Create(near), nullptr) << "bit " << bit;
      }
    }
    for (void* object : made) CallRelease(object);
  }
}

// The first two slots of every component interface.
class ICounted {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  ~ICounted() = default;
};

// Slots 0 and 1 of whatever interface the pointer gives, called by position as a user calls them
// (the checker of dynamic types would name the real class instead).
__attribute__((no_sanitize("vptr"))) int32_t CallAddRef(void* object) {
  return static_cast<ICounted*>(object)->AddRef();
}
__attribute__((no_sanitize("vptr"))) int32_t CallRelease(void* object) {
  return static_cast<ICounted*>(object)->Release();
}

TEST(CreateInterface, StaticObjectsAnswerOneAndZeroInAnyBalance) {
  for (const std::string& name : BuiltComponents()) {
    testsupport::LoadedComponent component(name);
    for (const IdRow& row : kIdTable) {
      if (name != row.component || !row.isStatic) continue;
      SCOPED_TRACE(name);
      void* object = component.Create(row.id);
      ASSERT_NE(object, nullptr);
      EXPECT_EQ(CallRelease(object), 0);
      EXPECT_EQ(CallRelease(object), 0);
      EXPECT_EQ(CallAddRef(object), 1);
      EXPECT_EQ(CallAddRef(object), 1);
      EXPECT_EQ(component.Create(row.id), object);
    }
  }
}

TEST(BindLoadedComponent, FindsALoadedModuleByItsWindowsNameAndLoadsNothing) {
  // Not loaded yet: nothing is found, and looking does not load it.
  EXPECT_EQ(componentcommon::BindLoadedComponent("CanvasMaker.dll").module, nullptr);
  EXPECT_EQ(platform::FindLoadedModule("CanvasMaker"), nullptr);
  testsupport::LoadedComponent canvas("CanvasMaker");
  ASSERT_TRUE(canvas.loaded());
  for (const char* name : {"CanvasMaker.dll", "CanvasMaker"}) {
    SCOPED_TRACE(name);
    const componentcommon::BoundComponent bound = componentcommon::BindLoadedComponent(name);
    EXPECT_NE(bound.module, nullptr);
    ASSERT_NE(bound.createInterface, nullptr);
    EXPECT_EQ(bound.createInterface(&canvasmakerdll::kCanvasMakerId),
              canvas.Create(canvasmakerdll::kCanvasMakerId));
  }
  for (const char* name : std::initializer_list<const char*>{"..\\CanvasMaker.dll",
                                                             "Graph/CanvasMaker", "", nullptr}) {
    SCOPED_TRACE(name == nullptr ? "null" : name);
    const componentcommon::BoundComponent bound = componentcommon::BindLoadedComponent(name);
    EXPECT_EQ(bound.createInterface, nullptr);
  }
}

TEST(BindLoadedComponent, TakesNoReferenceSoFreeingTheModuleUnloadsIt) {
  {
    testsupport::LoadedComponent canvas("CanvasMaker");
    ASSERT_TRUE(canvas.loaded());
    for (int i = 0; i < 3; ++i)
      EXPECT_NE(componentcommon::BindLoadedComponent("CanvasMaker.dll").module, nullptr);
  }
  EXPECT_EQ(platform::FindLoadedModule("CanvasMaker"), nullptr);
}

TEST(ShowComponentError, FormatsCodePage932TextIntoItsBufferAndCutsWhatIsLonger) {
  testsupport::NoticeCapture notices;
  const std::string failed = componentcommon::Cp932Text("CreateInterfaceに失敗しました");
  // The caption and the text are code page 932 bytes, shown as UTF-8.
  componentcommon::ShowComponentError("Graph.dll", "%s (%d)", failed.c_str(), 7);
  // A text longer than the buffer is cut at its last byte, never written past it.
  const std::string longName(3000, 'x');
  componentcommon::ShowComponentError("Graph.dll", "%s", longName.c_str());
  const std::vector<std::string>& shown = notices.Notices();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0], "CreateInterfaceに失敗しました (7)");
  EXPECT_EQ(shown[1], std::string(componentcommon::kMessageBufferSize - 1, 'x'));
}

}  // namespace
