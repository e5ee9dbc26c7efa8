// The icon list the frame gives the workspace trees: the numbers it loads, in order, and the
// debugger's own drawings behind them.
#include <gtest/gtest.h>

#include "debugger/app/image_list.h"
#include "debugger/framework/workspace.h"

namespace {

using namespace xvanalysis;

TEST(ImageList, LoadsEachIconNumberInOrder) {
  CImageList list;
  EXPECT_FALSE(list.IsCreated());
  std::vector<int32_t> numbers;
  for (int32_t n = 201; n <= 211; ++n) numbers.push_back(n);
  list.SetIconNumbers(numbers);
  ASSERT_TRUE(list.Create(nullptr));
  EXPECT_TRUE(list.IsCreated());
  ASSERT_EQ(list.Images().size(), 11u);
  // The images the trees put on their items.
  struct Case {
    int32_t image;
    const char* name;
  } cases[] = {
      {CWorkSpace::kStructImage, "struct"},      {CWorkSpace::kConstructorImage, "constructor"},
      {CWorkSpace::kDestructorImage, "destructor"}, {CWorkSpace::kFolderImage, "folder"},
      {CWorkSpace::kFileImage, "source file"},   {CWorkSpace::kFunctionImage, "function"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const CIconImage& image = list.Images()[size_t(c.image)];
    EXPECT_EQ(image.name, c.name);
    EXPECT_EQ(image.width, CImageList::kIconSize);
    EXPECT_EQ(image.height, CImageList::kIconSize);
    EXPECT_EQ(image.argb, IconResource(201 + c.image)->argb);
  }

  // A second Create starts again; a number without an icon keeps the later images in place.
  list.SetIconNumbers({206, 999, 207});
  ASSERT_TRUE(list.Create(nullptr));
  ASSERT_EQ(list.Images().size(), 3u);
  EXPECT_EQ(list.Images()[0].name, "folder");
  EXPECT_EQ(list.Images()[1].width, CImageList::kIconSize);
  for (uint32_t p : list.Images()[1].argb) EXPECT_EQ(p >> 24, 0u);
  EXPECT_EQ(list.Images()[2].name, "source file");
  list.Destroy();
  EXPECT_TRUE(list.Images().empty());
}

}  // namespace
