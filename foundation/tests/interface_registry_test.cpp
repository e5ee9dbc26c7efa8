// The interface registry: its life cycle and the GUID field order of its keys.

#include "foundation/interface_registry.h"

#include <gtest/gtest.h>

namespace {

class FakeMainSystem : public IMainSystem {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    return IsEqualInterfaceID(*id, IID_IMainSystem) ? this : nullptr;
  }
};

class InterfaceRegistryTest : public testing::Test {
 protected:
  void SetUp() override { mainsystem::DestroyRegistry(); }
  void TearDown() override { mainsystem::DestroyRegistry(); }
};

}  // namespace

TEST_F(InterfaceRegistryTest, MainSystemIsNullOutsideTheRegistryLifetime) {
  EXPECT_EQ(mainsystem::GetMainSystem(), nullptr);  // before creation

  FakeMainSystem main;
  ASSERT_TRUE(mainsystem::CreateRegistry());
  EXPECT_EQ(mainsystem::GetMainSystem(), nullptr);  // created but empty
  mainsystem::RegisterEntry() = &main;
  EXPECT_EQ(mainsystem::GetMainSystem(), &main);
  EXPECT_EQ(mainsystem::QueryMain<FakeMainSystem>(IID_IMainSystem), &main);

  mainsystem::DestroyRegistry();  // a reset: teardown, then creation again
  EXPECT_EQ(mainsystem::GetMainSystem(), nullptr);
  EXPECT_EQ(mainsystem::QueryMain<FakeMainSystem>(IID_IMainSystem), nullptr);

  // Without a registry the slot accepts the store but nothing is registered.
  mainsystem::RegisterEntry() = &main;
  EXPECT_EQ(mainsystem::GetMainSystem(), nullptr);
}

TEST_F(InterfaceRegistryTest, SecondCreationDiscardsTheEntry) {
  FakeMainSystem main;
  ASSERT_TRUE(mainsystem::CreateRegistry());
  mainsystem::RegisterEntry() = &main;
  ASSERT_TRUE(mainsystem::CreateRegistry());
  EXPECT_EQ(mainsystem::GetMainSystem(), nullptr);
  // RegisterEntry finds the slot it inserted rather than adding another.
  IMainSystem*& slot = mainsystem::RegisterEntry();
  EXPECT_EQ(slot, nullptr);
  slot = &main;
  EXPECT_EQ(&mainsystem::RegisterEntry(), &slot);
  EXPECT_EQ(mainsystem::GetMainSystem(), &main);
}

TEST(LessInterfaceID, OrdersByGuidFieldsNotByMemoryBytes) {
  struct Case {
    InterfaceID a, b;
    bool a_less, b_less;
  };
  const Case cases[] = {
      // data1 as a number: 0x00000100 > 0x000000FF although its first byte in memory is lower.
      {MakeInterfaceID("000000FF-0000-0000-0000-000000000000"),
       MakeInterfaceID("00000100-0000-0000-0000-000000000000"), true, false},
      // data1 decides before data2.
      {MakeInterfaceID("00000001-FFFF-0000-0000-000000000000"),
       MakeInterfaceID("00000002-0000-0000-0000-000000000000"), true, false},
      // data2 and data3 as numbers (0x0100 > 0x00FF).
      {MakeInterfaceID("00000000-0100-0000-0000-000000000000"),
       MakeInterfaceID("00000000-00FF-0000-0000-000000000000"), false, true},
      {MakeInterfaceID("00000000-0000-00FF-FF00-000000000000"),
       MakeInterfaceID("00000000-0000-0100-0000-000000000000"), true, false},
      // The last eight bytes one by one, unsigned.
      {MakeInterfaceID("00000000-0000-0000-7F00-000000000000"),
       MakeInterfaceID("00000000-0000-0000-8000-000000000000"), true, false},
      {MakeInterfaceID("B995A758-BFB0-4F7A-9F17-D23A0FB48A08"),
       MakeInterfaceID("B995A758-BFB0-4F7A-9F17-D23A0FB48A09"), true, false},
      // Equal: neither is less.
      {IID_IMainSystem, IID_IMainSystem, false, false},
  };
  const mainsystem::LessInterfaceID less;
  for (const Case& c : cases) {
    EXPECT_EQ(less(c.a, c.b), c.a_less) << std::hex << c.a.data1 << " vs " << c.b.data1;
    EXPECT_EQ(less(c.b, c.a), c.b_less) << std::hex << c.a.data1 << " vs " << c.b.data1;
  }
}

TEST(LessInterfaceID, IdsDifferingInTheLastByteAreDistinctKeys) {
  mainsystem::CApp app;
  InterfaceID other = IID_IMainSystem;
  other.data4[7] ^= 0x01;
  FakeMainSystem a, b;
  app.entries[IID_IMainSystem] = &a;
  app.entries[other] = &b;
  ASSERT_EQ(app.entries.size(), 2u);
  EXPECT_EQ(app.entries.at(IID_IMainSystem), &a);
  EXPECT_EQ(app.entries.at(other), &b);
}
