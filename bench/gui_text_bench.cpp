// The multi-line text box, each against a peer in the same run:
// - the frame of a focused box holding 2,000 characters with the caret at the end, its character
//   widths taken from a per-font advance cache, against the same frame measuring every character
//   before the caret with the text service from scratch;
// - typing 1,000 characters one per frame into the focused box, with and without the cache.
// Surfaces and glyphs are real (the test font pack); nothing is drawn on a screen.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "parts/core/projection.h"
#include "parts/core/tests/text_fixture.h"
#include "parts/gui/gui_button.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_multiline_text_box_view.h"
#include "parts/gui/gui_scene.h"
#include "parts/gui/gui_text_chars.h"
#include "tests/support/parts_world.h"

namespace {

using partsengine::CGUIMultiTextBoxView;

constexpr int32_t kChars = 2000;
constexpr int32_t kTyped = 1000;

struct TextBoxWorld {
  TextBoxWorld() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    const std::vector<uint8_t> pack = texttest::TextTestPack();
    world.dir().WriteFile("codeFont.fnl", std::string(pack.begin(), pack.end()));
    ok = world.StartSurfaces() && world.StartText() && world.StartSprites() &&
         partsengine::CreatePartsEngine();
  }
  testsupport::PartsWorld world;
  bool ok = false;
};

TextBoxWorld& TheTextBoxWorld() {
  static TextBoxWorld world;
  return world;
}

// 50 lines of 39 characters and a line feed: 2,000 characters, one in ten double-byte.
std::string TwoThousandChars() {
  std::string text;
  for (int32_t line = 0; line < 50; ++line) {
    for (int32_t i = 0; i < 39; ++i) {
      if (i % 10 == 9) {
        text += "\x81\x40";
      } else {
        text += "abcdex"[i % 6];
      }
    }
    text += '\n';
  }
  return text;
}

// Advances kept per font (type, size, weight) and character, measured once by the text service.
class AdvanceCache {
 public:
  int32_t operator()(const partsengine::CCharSpriteProperty& font, const std::string& c) {
    auto key = std::make_tuple(font.type, font.size, font.weight, c);
    auto it = widths_.find(key);
    if (it != widths_.end()) return it->second;
    const int32_t width = partsengine::MeasureCharWithTextService(font, c);
    widths_.emplace(std::move(key), width);
    return width;
  }

 private:
  std::map<std::tuple<int32_t, int32_t, int32_t, std::string>, int32_t> widths_;
};

// A focused box of the main scene's top controller, caret at the end of its text.
struct BoxFixture {
  explicit BoxFixture(bool cached) {
    partsengine::CGUIScene& scene = partsengine::CGUIEngine::Get()->GetMainScene();
    scene.controllers().PushController(-1, -1, -1);
    component = scene.components().GetOrCreate(number);
    view = dynamic_cast<CGUIMultiTextBoxView*>(component->GetMultiTextBoxView());
    view->model().SetCharSpriteProperty(texttest::PackFont(0, 0, 0));
    view->model().SetSize(400, 300);
    if (cached) {
      auto cache = std::make_shared<AdvanceCache>();
      view->edit().SetCharWidthFunction(
          [cache](const partsengine::CCharSpriteProperty& font, const std::string& c) {
            return (*cache)(font, c);
          });
    }
    view->SetFocus(true);
    view->OnFocusGained();
  }
  ~BoxFixture() {
    partsengine::CGUIScene& scene = partsengine::CGUIEngine::Get()->GetMainScene();
    scene.components().RemovePartsList({number});
    std::vector<int32_t> values;
    scene.controllers().PopController(values, -1);
  }
  void Fill(const std::string& text) {
    view->model().SetText(text);
    Frame();
    view->edit().SetState(text, partsengine::CountChars(text), -1);
  }
  void Frame() { component->UpdateTree(16, false, root); }

  static constexpr int32_t number = 1;
  partsengine::CGUIComponent* component = nullptr;
  CGUIMultiTextBoxView* view = nullptr;
  const partsengine::CPartsProjection root{testsupport::kPartsScreenWidth,
                                           testsupport::kPartsScreenHeight};
};

// Arg 1: the advance cache; arg 0: every character measured by the text service each frame.
void BM_FocusedBoxFrame2000Chars(benchmark::State& state) {
  if (!TheTextBoxWorld().ok) return state.SkipWithError("world");
  BoxFixture f(state.range(0) != 0);
  f.Fill(TwoThousandChars());
  for (auto _ : state) f.Frame();
  if (f.view->edit().GetCaretIndex() != kChars) state.SkipWithError("caret");
}
BENCHMARK(BM_FocusedBoxFrame2000Chars)->Arg(1)->Arg(0);

// One iteration types 1,000 characters, one per frame, into an emptied box.
void BM_Type1000CharsOnePerFrame(benchmark::State& state) {
  if (!TheTextBoxWorld().ok) return state.SkipWithError("world");
  BoxFixture f(state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    f.Fill("");
    state.ResumeTiming();
    for (int32_t i = 0; i < kTyped; ++i) {
      f.view->edit().InsertText(i % 40 == 39 ? "\n" : "a");
      f.Frame();
    }
  }
  if (f.view->edit().GetCaretIndex() != kTyped) state.SkipWithError("typed");
  state.SetItemsProcessed(state.iterations() * kTyped);
}
BENCHMARK(BM_Type1000CharsOnePerFrame)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
