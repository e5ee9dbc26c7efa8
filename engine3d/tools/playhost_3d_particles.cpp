// playhost-3d particles: a particle effect played frame by frame (playhost_3d_particles.h).
#include "engine3d/tools/playhost_3d_particles.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine3d/core/error_log.h"
#include "engine3d/core/resources/resource_manager.h"
#include "engine3d/particles/particle_effect_view.h"
#include "foundation/common.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/strings.h"
#include "platform/host_path.h"

namespace playhost3d {
namespace {

// Plays a particle effect at the frames asked for and prints the state of each particle. The
// arguments are parsed first, then the effect and its optional sound are loaded and a view is
// built without graphics. That one view is updated for each frame in the order given, with sound
// starts printed as the view reports them. Bad arguments exit with 2, an unreadable or refused
// effect with 1.
class Debug : public IDebugMode {
 public:
  bool IsDebugMode() override { return true; }
};

// The sound starts, written as they come.
class PrintedSound final : public teskengine::IParticleSoundOutput {
 public:
  // Only the offset is printed. A start raised by a frame's update lands between that frame's line
  // and its particle lines.
  void PlayEffectSound(const void*, int32_t, uint32_t offsetMs) override {
    std::printf("sound %u\n", offsetMs);
  }
};

// The whole text must be a number: "12.5" passes, "12f" and an empty text fail. `out` is written
// even on failure.
bool ParseFloat(const std::string& text, float& out) {
  char* end = nullptr;
  out = std::strtof(text.c_str(), &end);
  return end != nullptr && end != text.c_str() && *end == '\0';
}

}  // namespace

int ParticlesVerb(const std::vector<std::string>& args) {
  if (args.size() < 3) {
    std::fprintf(stderr, "usage: playhost-3d particles FILE SEED FRAME...\n");
    return 2;
  }
  // All frames are parsed before the file is touched, so a mistyped one ends the run with nothing
  // played.
  std::vector<float> frames;
  for (size_t i = 2; i < args.size(); ++i) {
    float f;
    if (!ParseFloat(args[i], f)) {
      std::fprintf(stderr, "playhost-3d: not a frame: %s\n", args[i].c_str());
      return 2;
    }
    frames.push_back(f);
  }
  const std::string file = platform::HostToEnginePath(args[0]);
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(file, bytes)) {
    std::fprintf(stderr, "playhost-3d: cannot read %s\n", args[0].c_str());
    return 1;
  }
  // The effect is named after its folder, not its file. A file in sets\fire gives the name "fire",
  // the resource folder "sets" and the sound "fire.wav" beside the file.
  const std::string folder = common::GetFolderWithoutSeparator(file);
  const std::string name = common::GetFileName(folder);
  Debug debug;
  teskengine::CResourceManager manager(&debug);
  manager.Open(platform::HostToEnginePath("/nonexistent-playhost-3d-base"),
               common::AddSeparator(common::GetFolderWithoutSeparator(folder)));
  teskengine::ResetErrorLogMainThread();
  auto effect = common::AdoptRef(new teskengine::CParticleEffect(name, file));
  bool ok = effect->Load(bytes.data(), bytes.size(), &manager);
  std::vector<uint8_t> wav;
  // The sound is optional: a missing or empty file, or a failed Alloc, leaves the effect silent
  // without changing `ok`.
  if (ok && filesystem::LoadFile(common::AddSeparator(folder) + name + ".wav", wav) &&
      !wav.empty()) {
    auto sound = common::AdoptRef(new common::CIMemory);
    if (sound->Alloc(int32_t(wav.size()))) {
      std::copy(wav.begin(), wav.end(), sound->GetData());
      effect->SetSound(sound.get());
    }
  }
  // "-" keeps the seeds the effect was loaded with; otherwise all emitters get the same number.
  if (ok && args[1] != "-") {
    const int32_t seed = std::atoi(args[1].c_str());
    for (teskengine::CEmitter& e : effect->emitters) e.randomSeed = seed;
  }
  // Declared before the view, which is given its address, so that it is destroyed after it.
  PrintedSound printed;
  // No pictures or models are loaded: the particles' states are what is asked for.
  teskengine::CParticleEffectView view(nullptr, nullptr);
  view.SetSoundOutput(&printed);
  // Each step runs only if the one before succeeded. The queued errors are printed either way,
  // ahead of "refused".
  ok = ok && view.Build(effect.get(), nullptr) && view.Create(nullptr);
  for (const std::string& message : teskengine::TakeQueuedErrors()) {
    std::printf("error %s\n", common::TextToUtf8(message).c_str());
  }
  if (!ok) {
    std::printf("refused\n");
    return 1;
  }
  teskengine::ParticleInstance instance;
  instance.effect = effect.get();
  instance.motionMode = 1;
  for (float f : frames) {
    // Nine significant digits are enough to restore a float exactly, so small differences between
    // runs show up.
    std::printf("frame %.9g\n", f);
    instance.frame = f;
    // Without a graph engine the frame stops at its vertex buffer, after the particles are
    // computed and before the sound step, which runs here then.
    if (!view.Update(instance, {}, nullptr)) view.UpdateSound(instance.motionMode, f);
    for (size_t i = 0; i < view.particleCount(); ++i) {
      const teskengine::CParticleObjectView& p = *view.particle(i);
      if (!p.alive()) {
        // A particle that is not alive shows nothing: only where it would be.
        std::printf("particle %zu %d dead %.9g %.9g %.9g\n", i, p.emitterIndex(),
                    p.worldPosition().x, p.worldPosition().y, p.worldPosition().z);
        continue;
      }
      const auto& look = p.look();
      static const teskengine::EmitterFrameValues kNoValues;
      // An emitter without values for this frame falls back to the default-constructed ones. Both
      // choices are const lvalues, so nothing is copied and `mul` points into storage that
      // outlives the expression.
      const teskengine::EmitterFrameValues* values = view.frameValues(size_t(p.emitterIndex()));
      const float* mul = (values != nullptr ? *values : kNoValues).mulColour;
      // Thirteen numbers: position (3), size (2), angles (3), colour factors (4) and alpha. A dead
      // particle's line has only the position.
      std::printf(
          "particle %zu %d alive %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g %.9g\n",
          i, p.emitterIndex(), p.worldPosition().x,
          p.worldPosition().y, p.worldPosition().z, look.width, look.height, look.angleX,
          look.angleY, look.angleZ, mul[0], mul[1], mul[2], mul[3], look.alpha);
    }
  }
  return 0;
}

}  // namespace playhost3d
