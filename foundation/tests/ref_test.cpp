// The shared reference count and the reference holder: counts seen through an interface's own
// slots, destruction exactly once, the holder's adopt/retain/move/copy rules, and the count under
// several threads.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/interface.h"
#include "foundation/ref.h"

namespace {

class IShape : public IInterface {
 public:
  virtual int Sides() const = 0;
};
// INamed does not derive from IInterface and declares its own AddRef and Release, so a class with
// both interfaces has two separate sets of these slots, and both must reach one count. The
// protected destructor lets a holder of an INamed* give up its reference but not delete the
// object.
class INamed {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual const char* Name() const = 0;

 protected:
  virtual ~INamed() = default;
};

// Counts its destructions in a counter the test owns.
class CSquare : public common::RefCounted<IShape, INamed> {
 public:
  explicit CSquare(int* destroyed) : destroyed_(destroyed) {}
  int Sides() const override { return 4; }
  const char* Name() const override { return "square"; }

 private:
  // Private, so a test cannot delete the object or make it a local variable; it ends through
  // Release. The counter is reached through a pointer, so the test's int must outlive the object.
  ~CSquare() override { ++*destroyed_; }
  int* destroyed_;
};

// A plain counted object with no interface of its own.
class CBlob : public common::RefCounted<> {
 public:
  explicit CBlob(int* destroyed) : destroyed_(destroyed) {}

 private:
  ~CBlob() override { ++*destroyed_; }
  int* destroyed_;
};

TEST(RefCounted, EveryInterfaceSlotSharesOneCountAndTheLastReleaseDestroys) {
  int destroyed = 0;
  auto* square = new CSquare(&destroyed);
  IShape* shape = square;
  INamed* named = square;
  EXPECT_EQ(shape->AddRef(), 2);
  EXPECT_EQ(named->AddRef(), 3);
  EXPECT_EQ(square->RefCount(), 3);
  EXPECT_EQ(named->Release(), 2);
  EXPECT_EQ(shape->Release(), 1);
  EXPECT_EQ(destroyed, 0);
  // Three references were taken, one by creation and two by AddRef, and this is the third release.
  // It goes through INamed, the second base, and still has to destroy the whole CSquare.
  EXPECT_EQ(named->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

// An interface counted by hand rather than through RefCounted: its count cannot be read.
class CHandCountedShape final : public IShape {
 public:
  int32_t AddRef() override { return ++count_; }
  // Reaching zero deletes nothing here, which is what allows the test to keep the object as a
  // local variable.
  int32_t Release() override { return --count_; }
  int Sides() const override { return 3; }

 private:
  int32_t count_ = 1;
};

TEST(RefCounted, TheCountReadsThroughEveryInterfaceAndOnlyForCountedObjects) {
  int destroyed = 0;
  // Adopting leaves the count at 1 and the copy below raises it to 2, the number the table expects
  // through each of the three types. The blob has one holder and reads 1.
  const auto square = common::AdoptRef(new CSquare(&destroyed));
  const auto copy = square;
  const auto blob = common::AdoptRef(new CBlob(&destroyed));
  CHandCountedShape triangle;
  struct Case {
    const char* name;
    int32_t count;
    int32_t expected;
  } cases[] = {
      {"square as a shape", common::RefCountOf<IShape>(square.get()), 2},
      {"square as a name", common::RefCountOf<INamed>(square.get()), 2},
      {"square as itself", common::RefCountOf(square.get()), 2},
      {"a plain counted object", common::RefCountOf(blob.get()), 1},
      {"counted by hand", common::RefCountOf<IShape>(&triangle), -1},
      {"null", common::RefCountOf<IShape>(nullptr), -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.count, c.expected) << c.name;
  // The hand count starts at 1, so AddRef gives 2; a reference left behind by the read would make
  // it 3.
  EXPECT_EQ(triangle.AddRef(), 2) << "reading did not touch the hand count";
}

TEST(RefCounted, APlainCountedObjectStartsWithItsCreatorsReference) {
  int destroyed = 0;
  auto* blob = new CBlob(&destroyed);
  EXPECT_EQ(blob->RefCount(), 1);
  EXPECT_EQ(blob->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, AdoptTakesOverRetainAddsAndTheHolderReleasesOnce) {
  int destroyed = 0;
  auto* blob = new CBlob(&destroyed);
  {
    auto adopted = common::Ref<CBlob>::Adopt(blob);
    EXPECT_EQ(blob->RefCount(), 1);
    {
      auto retained = common::Ref<CBlob>::Retain(blob);
      EXPECT_EQ(blob->RefCount(), 2);
      EXPECT_TRUE(retained == adopted);
    }
    EXPECT_EQ(blob->RefCount(), 1);
    EXPECT_EQ(destroyed, 0);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, MovesKeepTheCountCopiesAddAndResetEmpties) {
  int destroyed = 0;
  auto* square = new CSquare(&destroyed);
  auto first = common::Ref<CSquare>::Adopt(square);
  common::Ref<CSquare> moved = std::move(first);
  // The test relies on a moved-from holder being empty: the reference changed hands, so the count
  // stays at 1.
  EXPECT_FALSE(first);
  EXPECT_EQ(square->RefCount(), 1);

  common::Ref<IShape> asShape = moved;  // a copy to a base type adds a reference
  EXPECT_EQ(square->RefCount(), 2);
  EXPECT_EQ(asShape->Sides(), 4);

  common::Ref<IShape> other;
  other = asShape;
  EXPECT_EQ(square->RefCount(), 3);
  other = nullptr;
  EXPECT_EQ(square->RefCount(), 2);

  moved.reset();
  EXPECT_TRUE(moved == nullptr);
  EXPECT_EQ(destroyed, 0);
  // The last holder knows the object as an IShape, yet its release must run the destructor of
  // CSquare.
  asShape.reset();
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, TheDeducingHelpersAdoptAndRetainLikeTheNamedOnes) {
  int destroyed = 0;
  auto* square = new CSquare(&destroyed);
  {
    common::Ref<CSquare> adopted = common::AdoptRef(square);
    EXPECT_EQ(square->RefCount(), 1);
    common::Ref<CSquare> retained = common::RetainRef(square);
    EXPECT_EQ(square->RefCount(), 2);
  }
  EXPECT_EQ(destroyed, 1);
}

TEST(Ref, DetachHandsTheReferenceToTheCaller) {
  int destroyed = 0;
  auto holder = common::Ref<CBlob>::Adopt(new CBlob(&destroyed));
  CBlob* raw = holder.Detach();
  EXPECT_FALSE(holder);
  // The holder is already empty, so this reset must not release the reference that raw now
  // carries.
  holder.reset();
  EXPECT_EQ(destroyed, 0);
  EXPECT_EQ(raw->Release(), 0);
  EXPECT_EQ(destroyed, 1);
}

TEST(RefCounted, ThreadsSharingOneObjectDestroyItOnce) {
  int destroyed = 0;
  auto shared = common::Ref<CBlob>::Adopt(new CBlob(&destroyed));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The captured copy is made on the main thread, so each worker owns a reference before it
    // starts. The four workers then add and drop 10000 references each, and one lost update would
    // leave the final count off 1 or destroy the object early.
    threads.emplace_back([copy = shared]() mutable {
      for (int i = 0; i < 10000; ++i) {
        common::Ref<CBlob> local = copy;
        local.reset();
      }
    });
  }
  for (auto& t : threads) t.join();
  // Read after the joins, since the captured copies must be gone with their threads before shared
  // is the one holder left.
  EXPECT_EQ(shared->RefCount(), 1);
  shared.reset();
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
