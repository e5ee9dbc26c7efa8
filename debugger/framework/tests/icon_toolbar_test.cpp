// The debugger's own pictures and what draws them: the toolbar bitmaps and tree icons, the
// toolbar's frame read back pixel for pixel (images, greyed disabled buttons, separators, the hot
// frame, tooltips and the status text drawn from code page 932), the split pane's sizing cursor,
// and the tree's item images.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "debugger/framework/icon_image.h"
#include "debugger/framework/split_pane.h"
#include "debugger/framework/tests/framework_test_support.h"
#include "debugger/framework/tool_bar.h"
#include "debugger/framework/tool_canvas.h"
#include "debugger/framework/tree_view.h"
#include "foundation/engine_text.h"
#include "platform/cursor.h"
#include "platform/tool_window.h"
#include "platform/window.h"

namespace {

using namespace xvanalysis;

using frameworktest::DrainQueue;

bool HasOpaquePixel(const CIconImage& image) {
  for (uint32_t p : image.argb) {
    if ((p >> 24) != 0) return true;
  }
  return false;
}

TEST(Icons, TheBitmapsHoldTheirImagesInTheirSizes) {
  struct Case {
    int32_t resource;
    size_t count;
    int32_t width, height;
  } cases[] = {{213, 10, 16, 15}, {304, 3, 16, 15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.resource);
    const std::vector<CIconImage>& images = ToolBarBitmap(c.resource);
    ASSERT_EQ(images.size(), c.count);
    std::set<std::vector<uint32_t>> different;
    for (size_t i = 0; i < images.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(images[i].width, c.width);
      EXPECT_EQ(images[i].height, c.height);
      EXPECT_EQ(images[i].argb.size(), size_t(c.width * c.height));
      // Image 7 of the debugger's bitmap is not used and stays empty.
      const bool unused = c.resource == 213 && i == 7;
      EXPECT_EQ(HasOpaquePixel(images[i]), !unused);
      different.insert(images[i].argb);
    }
    EXPECT_EQ(different.size(), c.count);  // no two buttons look alike
  }
  EXPECT_TRUE(ToolBarBitmap(212).empty());

  // The trees' icons: 201 + image number; the six images the trees use look different.
  std::set<std::vector<uint32_t>> used;
  for (int32_t resource : {201, 204, 205, 206, 207, 208}) {
    const CIconImage* icon = IconResource(resource);
    ASSERT_NE(icon, nullptr) << resource;
    EXPECT_EQ(icon->width, 16);
    EXPECT_EQ(icon->height, 16);
    EXPECT_TRUE(HasOpaquePixel(*icon));
    used.insert(icon->argb);
  }
  EXPECT_EQ(used.size(), 6u);
  for (int32_t resource : {202, 203, 209, 210, 211}) {
    ASSERT_NE(IconResource(resource), nullptr) << resource;
    EXPECT_EQ(used.count(IconResource(resource)->argb), 0u);
  }
  EXPECT_EQ(IconResource(200), nullptr);
  EXPECT_EQ(IconResource(212), nullptr);
}

TEST(Icons, ArtLettersAndTheGreyedForm) {
  const CIconImage art = CIconImage::FromArt("t", {"kR.", "w", "?Bb"});
  EXPECT_EQ(art.width, 3);
  EXPECT_EQ(art.height, 3);
  EXPECT_EQ(art.At(0, 0), 0xFF000000u);
  EXPECT_EQ(art.At(1, 0), 0xFFFF0000u);
  EXPECT_EQ(art.At(2, 0), 0u);        // '.'
  EXPECT_EQ(art.At(1, 1), 0u);        // past a short row
  EXPECT_EQ(art.At(0, 2), 0u);        // not a palette letter
  EXPECT_EQ(art.At(2, 2), 0xFF000080u);
  EXPECT_EQ(art.At(-1, 0), 0u);
  EXPECT_EQ(art.At(0, 3), 0u);
  // Greyed: the shape grey, its white copy one pixel down and right where the shape is not.
  const CIconImage grey = CIconImage::FromArt("g", {"R..", "...", "..."}).Greyed();
  EXPECT_EQ(grey.At(0, 0), 0xFF808080u);
  EXPECT_EQ(grey.At(1, 1), 0xFFFFFFFFu);
  EXPECT_EQ(grey.At(1, 0), 0u);
  EXPECT_EQ(grey.At(2, 2), 0u);
}

// A window that draws the debugger's toolbar (and a tooltip) into its tool-window frame.
class BarHost : public CSplitWndLR {
 public:
  LRESULT OnPaint(HWND hwnd, WPARAM, LPARAM) override {
    PaintToolWindow(hwnd, [this](ITextCanvas& canvas) {
      canvas.FillRect(0, 0, 400, 80, kWhite);
      bar.Draw(canvas, kLeft, kTop, 320, hot);
      if (tipX >= 0) tipShown = bar.Model().DrawTooltip(canvas, kLeft, kTop, tipX, tipY);
      if (!status.GetText().empty()) status.Draw(canvas, 0, 60, 400);
    });
    platform::ValidateRect(hwnd);
    return 0;
  }
  static constexpr int32_t kLeft = 5, kTop = 3;
  CToolBarWnd bar;
  CStatusWnd status;
  int32_t hot = -1;
  int32_t tipX = -1, tipY = -1;
  bool tipShown = false;
};

class ToolBarFrame : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::SetToolWindowReadBack(true);
    ASSERT_TRUE(host_.Create(nullptr, nullptr));
    hwnd_ = host_.GetHandle();
    platform::SetWindowPos(hwnd_, nullptr, 10, 10, 400, 80, 0);
    ASSERT_TRUE(host_.bar.Create(hwnd_, nullptr));
  }
  void TearDown() override {
    host_.Destroy();
    DrainQueue();
    platform::SetToolWindowReadBack(false);
  }
  // Paints once and reads the picture back as 0xRRGGBB.
  void Paint() {
    platform::InvalidateRect(hwnd_);
    DrainQueue();
    platform::UpdateWindow(hwnd_);
    rgba_ = platform::ReadToolWindowPixels(hwnd_, &width_, &height_);
    ASSERT_EQ(width_, 400);
  }
  uint32_t Pixel(int32_t x, int32_t y) const {
    const uint8_t* p = &rgba_[(size_t(y) * size_t(width_) + size_t(x)) * 4];
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  // Every pixel of the image's box as drawn at (x, y): opaque ones in their colour, the others
  // the bar's face.
  void ExpectImageAt(const CIconImage& image, int32_t x, int32_t y) const {
    int32_t wrong = 0;
    for (int32_t row = 0; row < image.height; ++row) {
      for (int32_t column = 0; column < image.width; ++column) {
        const uint32_t want = image.IsOpaque(column, row) ? image.At(column, row) & 0xFFFFFF
                                                          : 0xF0F0F0u;
        if (Pixel(x + column, y + row) != want) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0) << image.name;
  }

  BarHost host_;
  HWND hwnd_ = nullptr;
  std::vector<uint8_t> rgba_;
  int32_t width_ = 0, height_ = 0;
};

TEST_F(ToolBarFrame, EachButtonShowsItsImageAndADisabledOneItsGreyedImage) {
  CToolBarModel& model = host_.bar.Model();
  model.EnableButton(42004, false);  // resume, as while the VM runs
  model.EnableButton(42012, false);
  model.EnableButton(42012, true);   // enabled again
  EXPECT_FALSE(model.IsButtonEnabled(42004));
  EXPECT_TRUE(model.IsButtonEnabled(42012));
  Paint();
  const std::vector<CIconImage>& images = ToolBarBitmap(CToolBarWnd::kBitmapResource);
  const int32_t top = BarHost::kTop + CToolBarModel::kImageTop;
  std::vector<std::string> names;
  for (size_t i = 0; i < model.Buttons().size(); ++i) {
    const CToolBarButton& button = model.Buttons()[i];
    if (button.separator) continue;
    SCOPED_TRACE(i);
    const CIconImage& image = images[size_t(button.image)];
    const int32_t left = BarHost::kLeft + model.ImageLeft(i);
    if (button.command == 42004) {
      ExpectImageAt(image.Greyed(), left, top);
    } else {
      ExpectImageAt(image, left, top);
    }
    names.push_back(model.IsButtonEnabled(button.command) ? image.name : image.Greyed().name);
  }
  // The frame records one image run per button, in the row's order, where it was drawn.
  const platform::ToolFrame frame = platform::LastToolWindowFrame(hwnd_);
  std::vector<std::string> drawn;
  for (const auto& run : frame.images) drawn.push_back(run.name);
  EXPECT_EQ(drawn, names);
  ASSERT_FALSE(frame.images.empty());
  EXPECT_EQ(frame.images[0].rect,
            (platform::RECT{BarHost::kLeft + model.ImageLeft(1), top,
                            BarHost::kLeft + model.ImageLeft(1) + 16, top + 15}));
  EXPECT_EQ(names[0], "pause");
  EXPECT_EQ(names[1], "resume (disabled)");

  // The separators' etched line: shadow then white in the middle of the gap.
  for (size_t i : {size_t(0), size_t(8)}) {
    const int32_t middle = BarHost::kLeft + model.ButtonLeft(i) + CToolBarModel::kSeparatorWidth / 2 - 1;
    EXPECT_EQ(Pixel(middle, BarHost::kTop + 10), 0xA0A0A0u) << i;
    EXPECT_EQ(Pixel(middle + 1, BarHost::kTop + 10), 0xFFFFFFu) << i;
  }
  // Right of the last button the bar is face; below it the host's white.
  EXPECT_EQ(Pixel(BarHost::kLeft + 300, BarHost::kTop + 10), 0xF0F0F0u);
  EXPECT_EQ(Pixel(BarHost::kLeft + 10, BarHost::kTop + CToolBarModel::kHeight), 0xFFFFFFu);
}

TEST_F(ToolBarFrame, TheHotButtonIsRaisedAndTooltipAndStatusTextAreDrawnFromCodePage932) {
  CToolBarModel& model = host_.bar.Model();
  host_.hot = 3;
  struct Case {
    size_t button;
    const char* utf8;
    int32_t cells;
  } cases[] = {
      {3, "ｽﾃｯﾌﾟ", 5},
      {4, "1行ｽﾃｯﾌﾟ", 8},
      {5, "1行ｽﾃｯﾌﾟ(System無視)", 20},
      {1, "一時停止", 8},
      {9, "ﾌﾞﾚｰｸﾎﾟｲﾝﾄの挿入/削除", 21},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.utf8);
    host_.tipX = model.ButtonLeft(c.button) + 4;
    host_.tipY = 6;
    Paint();
    EXPECT_TRUE(host_.tipShown);
    const platform::ToolFrame frame = platform::LastToolWindowFrame(hwnd_);
    ASSERT_EQ(frame.texts.size(), 1u);
    EXPECT_EQ(frame.texts[0].text, c.utf8);
    const int32_t left = BarHost::kLeft + host_.tipX + 4;
    const int32_t textTop = BarHost::kTop + host_.tipY + 20 + 2;
    EXPECT_EQ(frame.texts[0].rect,
              (platform::RECT{left, textTop, left + c.cells * 8, textTop + 16}));
    // The box is framed in black on the tooltip colour.
    EXPECT_EQ(Pixel(left - 4, textTop - 2), 0x000000u);
    EXPECT_EQ(Pixel(left - 2, textTop - 1), 0xFFFFE1u);
  }
  // The hot button's raised frame: white top and left, shadow bottom and right.
  const int32_t x = BarHost::kLeft + model.ButtonLeft(3), y = BarHost::kTop;
  EXPECT_EQ(Pixel(x + 10, y), 0xFFFFFFu);
  EXPECT_EQ(Pixel(x, y + 10), 0xFFFFFFu);
  EXPECT_EQ(Pixel(x + 10, y + CToolBarModel::kHeight - 1), 0xA0A0A0u);
  EXPECT_EQ(Pixel(x + CToolBarModel::kButtonWidth - 1, y + 10), 0xA0A0A0u);
  // Its neighbour has none.
  EXPECT_EQ(Pixel(x + CToolBarModel::kButtonWidth + 10, y), 0xF0F0F0u);

  // Over a separator no tooltip is drawn.
  host_.tipX = 2;
  Paint();
  EXPECT_FALSE(host_.tipShown);
  EXPECT_TRUE(platform::LastToolWindowFrame(hwnd_).texts.empty());

  // The status bar's line number as the source window sets it.
  host_.status.SetText(common::TextFromUtf8Cp932("12行"));
  Paint();
  const platform::ToolFrame frame = platform::LastToolWindowFrame(hwnd_);
  ASSERT_EQ(frame.texts.size(), 1u);
  EXPECT_EQ(frame.texts[0].text, "12行");
  EXPECT_EQ(frame.texts[0].rect, (platform::RECT{4, 62, 4 + 4 * 8, 78}));
}

// The shapes the split pane asks for, in order.
class CursorLog {
 public:
  CursorLog() {
    platform::SetSystemCursorObserver([this](platform::SystemCursor shape) { shapes.push_back(shape); });
  }
  ~CursorLog() { platform::SetSystemCursorObserver(nullptr); }
  std::vector<platform::SystemCursor> shapes;
};

TEST(SplitPaneCursor, TheSizingCursorShowsOverTheDividerAndWhileDragging) {
  CSplitWndLR split;
  ASSERT_TRUE(split.Create(nullptr, nullptr));
  const HWND hwnd = split.GetHandle();
  platform::SetWindowPos(hwnd, nullptr, 20, 20, 400, 300, 0);
  split.Layout().left.present = true;
  split.Layout().right.present = true;
  split.Layout().left.rect.width = 100;
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(400, 300));
  DrainQueue();
  using platform::SystemCursor;
  const SystemCursor sizing = SystemCursor::SizeWestEast, arrow = SystemCursor::Arrow;
  CursorLog log;
  auto move = [&](int32_t x, WPARAM keys) {
    platform::SendMessage(hwnd, platform::WM_MOUSEMOVE, keys, platform::MAKELPARAM(x, 40));
  };
  // Hovering: the divider is x 100 and 101.
  move(100, 0);
  move(101, 0);
  move(50, 0);   // over the left pane
  move(102, 0);  // over the right pane
  EXPECT_EQ(log.shapes, (std::vector<SystemCursor>{sizing, sizing, arrow, arrow}));
  EXPECT_EQ(platform::GetSystemCursor(), arrow);
  log.shapes.clear();
  // Dragging: the cursor stays the sizing one over the panes, also with Shift held.
  platform::SendMessage(hwnd, platform::WM_LBUTTONDOWN, platform::MK_LBUTTON,
                        platform::MAKELPARAM(100, 40));
  move(250, platform::MK_LBUTTON);
  move(20, platform::MK_LBUTTON | platform::MK_SHIFT);
  platform::SendMessage(hwnd, platform::WM_LBUTTONUP, 0, platform::MAKELPARAM(250, 40));
  EXPECT_EQ(split.Layout().left.rect.width, 250);
  EXPECT_EQ(log.shapes, (std::vector<SystemCursor>{sizing, sizing, sizing}));
  log.shapes.clear();
  // After the drag the divider is at 250.
  move(100, 0);
  move(251, 0);
  EXPECT_EQ(log.shapes, (std::vector<SystemCursor>{arrow, sizing}));
  split.Destroy();
  DrainQueue();
}

TEST(TreeImages, EachItemShowsItsImageBeforeItsText) {
  platform::SetToolWindowReadBack(true);
  std::vector<CIconImage> images;
  for (int32_t resource = 201; resource <= 211; ++resource) images.push_back(*IconResource(resource));
  CTreeViewWnd tree;
  ASSERT_TRUE(tree.Create(nullptr, nullptr, 42022));
  const HWND hwnd = tree.GetHandle();
  platform::ShowWindow(hwnd, platform::SW_SHOW);
  platform::SendMessage(hwnd, platform::WM_SIZE, 0, platform::MAKELPARAM(200, 100));
  auto& items = tree.Tree().Items();
  const int32_t folder = items.Add(-1, "src", 5);
  items.Add(folder, "main.jaf", 6);
  items.Add(-1, "plain");  // no image
  items.Expand(folder, true);
  const int32_t textBefore = items.items[1].textRect.x;
  tree.SetImageList(&images);
  EXPECT_EQ(items.items[1].textRect.x, textBefore + CTreeViewWnd::kImageSize + 2);
  platform::InvalidateRect(hwnd);
  DrainQueue();
  const platform::ToolFrame frame = platform::LastToolWindowFrame(hwnd);
  ASSERT_EQ(frame.images.size(), 2u);
  EXPECT_EQ(frame.images[0].name, "folder");
  EXPECT_EQ(frame.images[1].name, "source file");
  const int32_t left = items.items[1].textRect.x - (CTreeViewWnd::kImageSize + 2);
  const int32_t top = CTreeItems::kRowHeight + 1;
  EXPECT_EQ(frame.images[1].rect, (platform::RECT{left, top, left + 16, top + 16}));
  // The text follows the image.
  ASSERT_EQ(frame.texts.size(), 4u);  // "-", "src", "main.jaf", "plain"
  EXPECT_EQ(frame.texts[2].rect.left, items.items[1].textRect.x + 2);
  // The picture read back: the source file's icon pixel for pixel over the white tree.
  int32_t width = 0, height = 0;
  const std::vector<uint8_t> rgba = platform::ReadToolWindowPixels(hwnd, &width, &height);
  ASSERT_GE(width, 200);
  ASSERT_GE(height, 100);
  const CIconImage& file = images[6];
  int32_t wrong = 0;
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      const uint8_t* p = &rgba[(size_t(top + y) * size_t(width) + size_t(left + x)) * 4];
      const uint32_t got = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
      const uint32_t want = file.IsOpaque(x, y) ? file.At(x, y) & 0xFFFFFF : 0xFFFFFFu;
      if (got != want) ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  tree.Destroy();
  DrainQueue();
  platform::SetToolWindowReadBack(false);
}

}  // namespace
