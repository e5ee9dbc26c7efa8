// playhost-demo-sounds: synthesises the demo game's sounds and packs them into its sound archive.
//
//   playhost-demo-sounds OUTPUT.kpa
//
// Everything is computed here: "demo_music" is a four-second phrase at 120 beats a minute (a
// plucked melody over a soft bass, 44100 Hz stereo) encoded as Ogg Vorbis; "demo_effect" is a
// 0.2-second 880 Hz tone as a 16-bit stereo WAV. The entry "timemap_demo" holds the SoundInfo
// table: the music is in group 1 and loops over all of its frames, the effect is in group 2.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "media/sound/tests/ogg_encoder.h"
#include "tests/support/demo_sounds/demo_sounds.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/wav_writer.h"

namespace {

using namespace demosounds;

// A note's loudness over its life: a 5 ms attack, then an exponential decay.
double Envelope(double t, double decay) {
  if (t < 0) return 0;
  const double attack = t < 0.005 ? t / 0.005 : 1.0;
  return attack * std::exp(-t / decay);
}

double NoteHz(int semitonesFromA4) {
  return 440.0 * std::pow(2.0, semitonesFromA4 / 12.0);
}

// Sample (frame, channel) of the music, in -1..1.
double MusicSample(long frame, int channel) {
  constexpr double kBeat = 0.5;  // seconds
  // Melody in eighth notes (semitones from A4), C major: C E G E  A G E D  C E G C'  B G D G.
  static const int kMelody[] = {-9, -5, -2, -5, 0, -2, -5, -7, -9, -5, -2, 3, 2, -2, -7, -2};
  // One bass note per beat, two octaves down: C C A A F F G G.
  static const int kBass[] = {-33, -33, -36, -36, -40, -40, -38, -38};
  const double t = double(frame) / kMusicRate;
  const int eighth = int(t / (kBeat / 2)) % 16;
  const double tm = t - eighth * (kBeat / 2);
  const int beat = int(t / kBeat) % 8;
  const double tb = t - beat * kBeat;
  const double mHz = NoteHz(kMelody[eighth]);
  const double bHz = NoteHz(kBass[beat]);
  const double melody =
      Envelope(tm, 0.12) * (std::sin(2 * M_PI * mHz * tm) + 0.3 * std::sin(4 * M_PI * mHz * tm));
  const double bass = Envelope(tb, 0.35) * std::sin(2 * M_PI * bHz * tb);
  // The melody a little to the right, the bass a little to the left.
  const double m = channel == 0 ? 0.8 : 1.0;
  const double b = channel == 0 ? 1.0 : 0.8;
  return 0.3 * m * melody + 0.35 * b * bass;
}

std::vector<uint8_t> EffectWav() {
  std::vector<uint8_t> pcm;
  for (uint32_t i = 0; i < kEffectFrames; ++i) {
    const double t = double(i) / kEffectRate;
    const double edge =
        std::min({1.0, t / 0.005, (double(kEffectFrames - i) / kEffectRate) / 0.005});
    const auto v = int16_t(std::lround(12000.0 * edge * std::sin(2 * M_PI * kEffectHz * t)));
    for (int c = 0; c < 2; ++c) {
      pcm.push_back(uint8_t(uint16_t(v)));
      pcm.push_back(uint8_t(uint16_t(v) >> 8));
    }
  }
  return testsupport::WavWriter().Fmt(2, kEffectRate, 16).Data(pcm).Bytes();
}

std::string AsString(const std::vector<uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: playhost-demo-sounds OUTPUT.kpa\n");
    return 2;
  }
  const std::vector<uint8_t> music =
      oggtest::EncodeFrames(2, kMusicRate, long(kMusicFrames), MusicSample);
  if (music.empty()) {
    std::fprintf(stderr, "playhost-demo-sounds: the Vorbis encoder refused the music\n");
    return 1;
  }
  const std::string timemap =
      "SoundInfo(string name, int group, int start, int end) {\n"
      "  \"" +
      std::string(kMusicName) + "\", " + std::to_string(kMusicGroup) + ", 0, " +
      std::to_string(kMusicFrames) +
      ";\n"
      "  \"" +
      std::string(kEffectName) + "\", " + std::to_string(kEffectGroup) + ", 0, " +
      std::to_string(kEffectFrames) +
      ";\n"
      "}\n";
  testsupport::KPAArchiveDesc archive;
  archive.entries.push_back({std::string(kMusicName) + ".ogg", AsString(music)});
  archive.entries.push_back({std::string(kEffectName) + ".wav", AsString(EffectWav())});
  archive.entries.push_back({"timemap_demo", timemap});
  std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
  const std::string bytes = testsupport::BuildKPA(archive);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.close();
  if (!out) {
    std::fprintf(stderr, "playhost-demo-sounds: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
