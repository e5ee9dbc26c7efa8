// The light parameter list and its LITP block: defaults, copies, and write -> read -> write.
#include "engine3d/core/scene/light_param_file.h"

#include <gtest/gtest.h>

#include "foundation/fileimage.h"
#include "tests/support/litp_writer.h"

namespace {

using teskengine::CLightParamList;

// What SetDefault writes to entries 0 to 32. Entries 33 to 40 of the 41 have no default, so the
// table stops short of them.
constexpr float kDefaults[33] = {1.0f,  1.0f, 0.22f, 0.3f,  0.1f,  0.2f,   0.01f, 0.3f,  -1.0f,
                                 -1.0f, 1.0f, 1.2f,  1.2f,  1.2f,  0.5f,   0.5f,  0.5f,  0.3f,
                                 0.3f,  0.3f, 0.25f, 1.25f, 0.05f, 140.0f, -1.0f, -1.0f, 1.0f,
                                 1.0f,  1.0f, 1.0f,  0.5f,  0.5f,  0.5f};

common::Ref<CLightParamList> NewList() {
  return common::AdoptRef(new CLightParamList);
}

// The 41 values of a new list: the 33 defaults, then eight zeros that the resize adds for entries
// 33 to 40.
std::vector<float> DefaultBlock() {
  std::vector<float> values(kDefaults, kDefaults + 33);
  values.resize(41, 0.0f);
  return values;
}

TEST(LightParamList, NewBlockAndSetDefault) {
  auto list = NewList();
  EXPECT_EQ(list->GetValues(), DefaultBlock());
  // Entry 35 lies past the defaults and has to survive SetDefault; entry 2 lies inside them and
  // has to go back to 0.22.
  list->SetValue(35, 2.0f);
  list->SetValue(2, 9.0f);
  list->SetDefault();
  EXPECT_EQ(list->GetValue(35), 2.0f);
  EXPECT_EQ(list->GetValue(2), 0.22f);
  // Any length becomes 41 again.
  list->SetValues(std::vector<float>(50, 7.0f));
  // The 50 values are cut to 41. Entry 40 has no default, so it keeps its 7.
  list->SetDefault();
  EXPECT_EQ(list->GetCount(), 41);
  EXPECT_EQ(list->GetValue(40), 7.0f);
  // An empty list grows back to 41 with zeros past the defaults, which makes it equal to a new
  // one.
  list->SetValues({});
  list->SetDefault();
  EXPECT_EQ(list->GetValues(), DefaultBlock());
}

TEST(LightParamList, CopyFrom) {
  auto a = NewList(), b = NewList();
  a->SetValue(40, 3.0f);
  EXPECT_TRUE(b->CopyFrom(a.get()));
  EXPECT_EQ(b->GetValues(), a->GetValues());
  EXPECT_FALSE(b->CopyFrom(nullptr));
  auto shorter = NewList();
  shorter->SetValues({1.0f});
  // The 5 marks b's own content. A copy that wrote before comparing the lengths, 1 against 41,
  // would leave a 1 here.
  b->SetValue(0, 5.0f);
  EXPECT_FALSE(b->CopyFrom(shorter.get()));
  EXPECT_EQ(b->GetValue(0), 5.0f);
}

TEST(LitpBlock, NewBlockIsTheDefaultsByHand) {
  auto list = NewList();
  fileimage::CFileImageMaker writer;
  ASSERT_TRUE(teskengine::SaveLightParam(*list, writer));
  EXPECT_EQ(writer.GetBytes(), testsupport::BuildLITP(DefaultBlock()));
  EXPECT_EQ(writer.GetSize(), size_t(teskengine::kLightParamBlockBytes));
}

TEST(LitpBlock, WriteReadWriteIsByteIdentical) {
  std::vector<float> values(41);
  // The values run from -3 to 27 in steps of 0.75. They are distinct and exact as floats, so a
  // swapped or rounded entry shows up.
  for (int i = 0; i < 41; ++i) values[size_t(i)] = float(i) * 0.75f - 3.0f;
  const std::vector<uint8_t> file = testsupport::BuildLITP(values);
  auto list = NewList();
  fileimage::CFileImageAnalyser reader(file);
  ASSERT_TRUE(teskengine::RestoreLightParam(*list, reader));
  EXPECT_EQ(list->GetValues(), values);
  fileimage::CFileImageMaker writer;
  ASSERT_TRUE(teskengine::SaveLightParam(*list, writer));
  EXPECT_EQ(writer.GetBytes(), file);
}

TEST(LitpBlock, RefusedBlocks) {
  std::vector<float> values(41, 4.0f);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    size_t valuesRead;  // values taken from the file before the refusal
  } cases[] = {
      {"version 1", testsupport::BuildLITP(values, 1), 0},
      {"magic", testsupport::BuildLITP(values, 0, "LITQ"), 0},
      {"cut after 20 values", testsupport::BuildLITP(std::vector<float>(20, 4.0f)), 20},
      {"cut inside a value",
       [&] {
         auto b = testsupport::BuildLITP(values);
         // Losing two bytes splits the last float: entries 0 to 39 are read and entry 40 is not.
         b.resize(b.size() - 2);
         return b;
       }(),
       40},
      {"magic alone", {'L', 'I', 'T', 'P'}, 0},
  };
  for (const Case& c : cases) {
    auto list = NewList();
    list->SetValue(36, 8.0f);  // no default: kept through the refusal
    fileimage::CFileImageAnalyser reader(c.bytes);
    EXPECT_FALSE(teskengine::RestoreLightParam(*list, reader)) << c.what;
    // Restoring stores values as it reads them and does not undo them on failure. With 20 values
    // read, entries 0 to 19 are 4 and entries 20 to 32 still hold their defaults.
    for (size_t i = 0; i < 33; ++i) {
      EXPECT_EQ(list->GetValue(int32_t(i)), i < c.valuesRead ? 4.0f : kDefaults[i])
          << c.what << " entry " << i;
    }
    EXPECT_EQ(list->GetValue(36), c.valuesRead > 36 ? 4.0f : 8.0f) << c.what;
  }
}

TEST(LitpBlock, SaveRefusesAWrongLength) {
  auto list = NewList();
  list->SetValues(std::vector<float>(40, 1.0f));
  fileimage::CFileImageMaker writer;
  EXPECT_FALSE(teskengine::SaveLightParam(*list, writer));
  // The length is refused after the magic and version have gone out, so the writer is left with
  // those eight bytes and no values.
  EXPECT_EQ(writer.GetBytes(), (std::vector<uint8_t>{'L', 'I', 'T', 'P', 0, 0, 0, 0}));
}

}  // namespace
