// StageHost: a test-only script library that stands in for ClassicStage's outside host engine
// in a PlayHost run. Its start export finds the loaded ClassicStage by name and calls Init with a
// host object over a 24-bit screen made through the loaded CanvasMaker; its other exports let the
// script add host pictures, move the pointer, and read back screen checksums, shown areas, the
// trace and the loader's counts, the log of its fake wave channels and of the test-only
// LegacyTunes' music channels; others set the host's message text and lay down a timeline of key
// and pointer events that the host's pump applies when the fake clock reaches them.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/common/component_frame.h"
#include "foundation/common.h"
#include "legacy/classicstage/host_string.h"
#include "legacy/classicstage/tests/glyph_painter_stub.h"
#include "legacy/classicstage/tests/legacy_tunes_stub.h"
#include "legacy/classicstage/tests/pictures.h"
#include "legacy/classicstage/tests/sound_host.h"
#include "legacy/classicstage/tests/test_host.h"
#include "platform/shared_library.h"

#define STAGEHOST_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using classicstagetest::HostScreen;
using classicstagetest::SoundHost;
using classicstagetest::TestHost;

// A key or pointer event of the input timeline, due at a time of the host's clock.
struct InputEvent {
  uint32_t at;
  enum class Kind { KeyDown, KeyUp, Pointer } kind;
  int32_t code = 0, x = 0, y = 0;
  bool inside = true;
};

// The host lives as long as this library: ClassicStage, listed after it, is unloaded first and
// releases what it holds of the host in its teardown.
struct World {
  // The sound host answers for its channels and hands everything else to the plain host.
  SoundHost sound;
  TestHost& host = sound.base;
  std::vector<InputEvent> timeline;
  World() {
    host.withMessageText = true;
    sound.keysFromBase = true;
    host.onPump = [this](TestHost& h) { ApplyDue(h); };
  }
  ~World() { delete host.screen; }

  // Every event due by now, in the order laid down; each once.
  void ApplyDue(TestHost& h) {
    for (auto it = timeline.begin(); it != timeline.end();) {
      if (it->at > h.now) {
        ++it;
        continue;
      }
      switch (it->kind) {
        case InputEvent::Kind::KeyDown:
          h.heldKeys.insert(it->code);
          h.pressedKeys.insert(it->code);
          break;
        case InputEvent::Kind::KeyUp:
          h.heldKeys.erase(it->code);
          break;
        case InputEvent::Kind::Pointer:
          h.pointerX = it->x;
          h.pointerY = it->y;
          h.pointerInside = it->inside;
          break;
      }
      it = timeline.erase(it);
    }
  }
};

World& TheWorld() {
  static World world;
  return world;
}

// FNV-1a over bytes, kept positive for the script's int.
struct Checksum {
  uint32_t value = 2166136261u;
  void Add(uint8_t byte) {
    value ^= byte;
    value *= 16777619u;
  }
  int32_t Result() const { return int32_t(value & 0x7fffffffu); }
};

}  // namespace

// Makes the screen, finds ClassicStage among the loaded modules and calls its Init with the host:
// 1, or 0 when CanvasMaker or ClassicStage is not loaded (or a screen was made before).
STAGEHOST_EXPORT int32_t StageHost_Start(int32_t width, int32_t height) {
  World& world = TheWorld();
  if (world.host.screen != nullptr) return 0;
  const componentcommon::BoundComponent canvas =
      componentcommon::BindLoadedComponent("CanvasMaker.dll");
  if (canvas.createInterface == nullptr) return 0;
  auto* maker =
      static_cast<canvasmakerdll::ICanvasMaker*>(canvas.createInterface(&canvasmakerdll::kCanvasMakerId));
  canvasmakerdll::ISurface* surface =
      maker != nullptr ? maker->CreateSurfaceWithoutAlpha(width, height, 24) : nullptr;
  if (surface == nullptr) return 0;
  world.host.screen = new HostScreen(surface);
  void* stage = platform::FindLoadedModule("ClassicStage");
  using InitFunction = void (*)(classicstage::IHostObject*);
  auto* init = stage != nullptr ? reinterpret_cast<InitFunction>(platform::FindExport(stage, "Init"))
                                : nullptr;
  if (init == nullptr) return 0;
  init(&world.sound);
  return 1;
}

// A host picture for CG n: a QNT of one colour, with an alpha plane of that value unless it is
// negative.
STAGEHOST_EXPORT int32_t StageHost_AddPicture(int32_t n, int32_t width, int32_t height, int32_t r,
                                              int32_t g, int32_t b, int32_t alpha) {
  if (width <= 0 || height <= 0 || width > 1024 || height > 1024) return 0;
  const classicstagetest::Bgr colour{uint8_t(b), uint8_t(g), uint8_t(r)};
  std::function<uint8_t(int32_t, int32_t)> alphaOf;
  if (alpha >= 0) alphaOf = [alpha](int32_t, int32_t) { return uint8_t(alpha); };
  TheWorld().host.AddPicture(
      n, classicstagetest::QntPicture(
             width, height, [colour](int32_t, int32_t) { return colour; }, alphaOf));
  return 1;
}

// The checksum of the screen's pixels (blue, green, red, row by row) in a rectangle; -1 when
// there is no screen or the rectangle is not inside it.
STAGEHOST_EXPORT int32_t StageHost_Checksum(int32_t x, int32_t y, int32_t w, int32_t h) {
  HostScreen* screen = TheWorld().host.screen;
  if (screen == nullptr || x < 0 || y < 0 || w <= 0 || h <= 0 ||
      int64_t(x) + w > screen->GetWidth() || int64_t(y) + h > screen->GetHeight()) {
    return -1;
  }
  Checksum sum;
  for (int32_t row = y; row < y + h; ++row) {
    const uint8_t* p = screen->GetPixelAddress(x, row);
    for (int32_t i = 0; i < w * 3; ++i) sum.Add(p[i]);
  }
  return sum.Result();
}

// How many areas were shown, and area i.
STAGEHOST_EXPORT int32_t StageHost_ShownCount() {
  HostScreen* screen = TheWorld().host.screen;
  return screen != nullptr ? int32_t(screen->shown.size()) : 0;
}

STAGEHOST_EXPORT int32_t StageHost_ShownArea(int32_t i, int32_t* x, int32_t* y, int32_t* w,
                                             int32_t* h) {
  HostScreen* screen = TheWorld().host.screen;
  if (screen == nullptr || i < 0 || size_t(i) >= screen->shown.size()) return 0;
  const HostScreen::Area& a = screen->shown[size_t(i)];
  *x = a.x;
  *y = a.y;
  *w = a.w;
  *h = a.h;
  return 1;
}

// The texts the trace was shown, how many, and how many contain a text.
STAGEHOST_EXPORT int32_t StageHost_TraceCount() {
  return int32_t(TheWorld().host.traceTexts.size());
}

STAGEHOST_EXPORT int32_t StageHost_TraceContains(IString* text) {
  const std::string needle = text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
  int32_t count = 0;
  for (const std::string& t : TheWorld().host.traceTexts) count += t.find(needle) != std::string::npos;
  return count;
}

// The loader: how often CG n was asked for, and how many of its pictures are alive.
STAGEHOST_EXPORT int32_t StageHost_LoadCount(int32_t n) {
  const auto& loads = TheWorld().host.loads;
  const auto it = loads.find(n);
  return it != loads.end() ? it->second : 0;
}

STAGEHOST_EXPORT int32_t StageHost_LivePictures() {
  return TheWorld().host.livePictures;
}

// Input: where the pointer is, and whether it is inside the screen.
STAGEHOST_EXPORT int32_t StageHost_SetPointer(int32_t x, int32_t y, int32_t inside) {
  TestHost& host = TheWorld().host;
  host.pointerX = x;
  host.pointerY = y;
  host.pointerInside = inside != 0;
  return 1;
}

// The input timeline: key `code` (0 to 255) goes down, or up, `delay` milliseconds of the host's
// clock from now; the pointer moves there (inside the screen or not). 1, or 0 for a key code or
// delay out of range.
STAGEHOST_EXPORT int32_t StageHost_KeyAt(int32_t delay, int32_t code, int32_t down) {
  if (delay < 0 || code < 0 || code > 255) return 0;
  World& world = TheWorld();
  world.timeline.push_back({world.host.now + uint32_t(delay),
                            down != 0 ? InputEvent::Kind::KeyDown : InputEvent::Kind::KeyUp, code});
  return 1;
}

STAGEHOST_EXPORT int32_t StageHost_PointerAt(int32_t delay, int32_t x, int32_t y, int32_t inside) {
  if (delay < 0) return 0;
  World& world = TheWorld();
  world.timeline.push_back(
      {world.host.now + uint32_t(delay), InputEvent::Kind::Pointer, 0, x, y, inside != 0});
  return 1;
}

// How many timeline events are still to come.
STAGEHOST_EXPORT int32_t StageHost_PendingInput() {
  return int32_t(TheWorld().timeline.size());
}

// The host's message text: set it (code page 932, as the script's strings are), read what is
// left of it into text (its length the result), and how often the library emptied it.
STAGEHOST_EXPORT int32_t StageHost_SetMessageText(IString* text) {
  if (text == nullptr || text->GetText() == nullptr) return 0;
  TheWorld().host.messageText = text->GetText();
  return 1;
}

STAGEHOST_EXPORT int32_t StageHost_MessageText(IString* text) {
  const std::string& message = TheWorld().host.messageText;
  if (text != nullptr) text->Set(message.c_str());
  return int32_t(message.size());
}

STAGEHOST_EXPORT int32_t StageHost_MessageEmpties() {
  return TheWorld().host.messageEmpties;
}

// The clock: milliseconds it steps at each pump, and the time now.
STAGEHOST_EXPORT int32_t StageHost_SetPumpStep(int32_t milliseconds) {
  TheWorld().host.pumpStep = uint32_t(milliseconds);
  return 1;
}

// How many more pumps say go on (then every pump says leave).
STAGEHOST_EXPORT int32_t StageHost_SetPumpsLeft(int32_t pumps) {
  TheWorld().host.pumpsLeft = pumps;
  return 1;
}

STAGEHOST_EXPORT int32_t StageHost_Now() {
  return int32_t(TheWorld().host.now);
}

STAGEHOST_EXPORT int32_t StageHost_Pumps() {
  return TheWorld().host.pumps;
}

namespace {

int32_t CountLines(const std::vector<std::string>& log, IString* text) {
  const std::string needle = text != nullptr && text->GetText() != nullptr ? text->GetText() : "";
  int32_t count = 0;
  for (const std::string& line : log) count += line == needle;
  return count;
}

}  // namespace

// How many calls of the fake wave channels read exactly text ("0: play").
STAGEHOST_EXPORT int32_t StageHost_SoundCalls(IString* text) {
  return CountLines(TheWorld().sound.log, text);
}

// The host's channel ends as a played-out wave does.
STAGEHOST_EXPORT int32_t StageHost_EndChannel(int32_t channel) {
  if (channel < 0 || channel >= TheWorld().sound.channelLimit) return 0;
  TheWorld().sound.Channel(channel).playing = false;
  return 1;
}

// The test-only LegacyTunes' state, when it is loaded.
legacytunesstub::StubState* Tunes() {
  void* module = platform::FindLoadedModule("LegacyTunes");
  auto state = module != nullptr ? reinterpret_cast<legacytunesstub::StateFunction>(
                                       platform::FindExport(module, legacytunesstub::kStateExport))
                                 : nullptr;
  return state != nullptr ? state() : nullptr;
}

// Music number n of `length` milliseconds is there to be played: 1, or 0 without LegacyTunes.
STAGEHOST_EXPORT int32_t StageHost_AddMusic(int32_t n, int32_t length) {
  legacytunesstub::StubState* tunes = Tunes();
  if (tunes == nullptr) return 0;
  tunes->musics[n] = length;
  return 1;
}

// How many calls of the music channels read exactly text ("0: volume 1000 80").
STAGEHOST_EXPORT int32_t StageHost_MusicCalls(IString* text) {
  legacytunesstub::StubState* tunes = Tunes();
  return tunes != nullptr ? CountLines(tunes->log, text) : 0;
}

// The host's mixer mutes or unmutes a volume group (0 to 3): the library's listener hears of it.
STAGEHOST_EXPORT int32_t StageHost_MuteGroup(int32_t group, int32_t muted) {
  SoundHost& sound = TheWorld().sound;
  if (group < 0 || group >= int32_t(sound.volumes.size())) return 0;
  sound.Mute(group, muted != 0);
  return 1;
}

// How many strings the test-only GlyphPainter was asked to draw that read exactly text; -1
// without it.
STAGEHOST_EXPORT int32_t StageHost_PaintedCount(IString* text) {
  void* module = platform::FindLoadedModule("GlyphPainter");
  auto state = module != nullptr ? reinterpret_cast<glyphpainterstub::StateFunction>(platform::FindExport(
                                       module, glyphpainterstub::kStateExport))
                                 : nullptr;
  if (state == nullptr) return -1;
  return CountLines(
      [&] {
        std::vector<std::string> texts;
        for (const glyphpainterstub::PaintRecord& p : state()->paints) texts.push_back(p.text);
        return texts;
      }(),
      text);
}
