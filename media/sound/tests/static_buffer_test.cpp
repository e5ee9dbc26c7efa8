// The static buffer through the manual device: captures measured for length, level, pitch and
// start position; passes counted with and without a device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/ref.h"
#include "foundation/window_interfaces.h"
#include "media/sound/direct_sound.h"
#include "media/sound/direct_sound_buffer.h"
#include "media/sound/signal_set.h"
#include "media/sound/tests/ogg_encoder.h"
#include "media/sound/tests/sound_harness.h"
#include "platform/audio.h"
#include "tests/support/allocation_watch.h"
#include "tests/support/audio_measure.h"
#include "tests/support/notice_capture.h"
#include "tests/support/scoped_env.h"
#include "tests/support/wav_writer.h"

namespace {

using soundtest::ManualOutput;
using testsupport::AudibleFrames;
using testsupport::StereoChannel;

// The peaks of a GetPosition record: the value before each fall.
std::vector<uint32_t> PositionPeaks(const std::vector<uint32_t>& positions) {
  // Readings are taken block by block, so a pass shows as a climb in milliseconds and its end as a
  // sharp drop. A climb still open at the end of the record yields no peak, so the readings must
  // run on until after the last fall.
  std::vector<uint32_t> peaks;
  for (size_t i = 1; i < positions.size(); ++i) {
    // The margin of 500 ms ignores small steps back: 1990 followed by 10 gives the peak 1990,
    // while 1990 followed by 1985 gives none. Adding on the left side also avoids an unsigned
    // subtraction that could wrap.
    if (positions[i] + 500 < positions[i - 1]) peaks.push_back(positions[i - 1]);
  }
  return peaks;
}

// The sound is 88200 frames at 44100 Hz, so 2000 ms a pass and 6 s for three. Duration, pitch and
// position are each measured separately, since a wrong loop count and a wrong pass clock would
// show in different ones.
TEST(StaticBuffer, LoopCountThreeLastsThreePasses) {
  ManualOutput out;
  const auto wav = testsupport::SineWav16(44100, 2, 88200, 440);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(false));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  EXPECT_EQ(b->GetLength(), 2000u);
  EXPECT_EQ(b->GetLoopCount(), 1);
  b->SetLoopCount(3);
  ASSERT_TRUE(b->Play());
  std::vector<int16_t> capture;
  std::vector<uint32_t> positions;
  // The loop ends when the buffer's thread has left the clock. The cap of 10 s of stereo samples
  // keeps a sound that does not stop from hanging the test.
  while (out.clock.Joined() > 0 && capture.size() < 10u * 44100 * 2) {
    const auto part = out.Render(512);
    capture.insert(capture.end(), part.begin(), part.end());
    // One reading every 512 frames, about 11.6 ms, so the last reading of a pass lies close to
    // 2000. The reading after the sound has ended belongs in the record too: its drop to 0 makes
    // the third peak.
    positions.push_back(b->GetPosition());
  }
  // Leaving the clock comes before the thread's end, so the state after playing is read once the
  // thread is known to be done.
  soundtest::WaitThreadEnd(b.get());
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_EQ(b->GetPosition(), 0u);
  const auto left = StereoChannel(capture, 0);
  EXPECT_NEAR(double(AudibleFrames(left)) / 44100.0, 6.0, 0.05);
  // The measured stretch begins at frame 1000 and stops short of frame 88200, so it stays clear of
  // the first wrap.
  EXPECT_GT(testsupport::ToneShare(StereoChannel(capture, 0, 1000, 80000), 440, 44100), 0.45);
  const auto peaks = PositionPeaks(positions);
  ASSERT_EQ(peaks.size(), 3u);
  for (uint32_t peak : peaks) {
    EXPECT_GE(peak, 1980u);
    EXPECT_LE(peak, 2030u);
  }
  b->Stop();
}

TEST(StaticBuffer, VolumeBecomesAttenuation) {
  ManualOutput out;
  const auto wav = testsupport::SineWav16(44100, 2, 44100, 440);
  // The expected value is 2000 * log10(volume): 0.5 gives -602 and 0.1 gives -2000. Zero has no
  // logarithm and maps to the floor of -10000; volumes above 1 or below 0 are held to the ends of
  // the range.
  struct Case {
    float volume;
    int32_t hundredths_db;
  } cases[] = {{0.5f, -602}, {0.1f, -2000}, {0.0f, -10000}, {1.5f, 0}, {-1.0f, -10000}};
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(false));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  // The voice is reached through the concrete class, which is what the factory makes when asked
  // for a buffer that does not stream.
  auto* concrete = static_cast<vosk::CDirectSoundBuffer*>(b.get());
  for (const Case& c : cases) {
    EXPECT_TRUE(b->SetVolume(c.volume));
    EXPECT_EQ(concrete->voice()->GetVolume(), c.hundredths_db) << c.volume;
    // The buffer reports the volume as it was given, not as limited for the voice: after 1.5 it
    // returns 1.5 although the attenuation is 0.
    EXPECT_EQ(b->GetVolume(), c.volume);
  }
}

TEST(StaticBuffer, HalfVolumeMeasuresMinusSixDecibels) {
  // The RMS of a sine is its peak divided by the square root of 2, so a peak of 16000 gives about
  // 11314, the 0 dB reference here.
  const double full_rms = 16000.0 / std::sqrt(2.0);
  for (float volume : {1.0f, 0.5f}) {
    ManualOutput out;
    const auto wav = testsupport::SineWav16(44100, 2, 44100, 441);
    common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(false));
    ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
    b->SetVolume(volume);
    ASSERT_TRUE(b->Play());
    const auto capture = out.Render(22050);
    // Whole periods of 441 Hz from the start of the sound.
    const auto left = StereoChannel(capture, 0, 0, 22000);
    // Halving the amplitude gives 20 * log10(0.5), about -6.02 dB. The 22000 frames measured are
    // 220 periods of 100 frames, so no partial period skews the RMS.
    const double db = testsupport::Decibels(testsupport::Rms(left) / full_rms);
    EXPECT_NEAR(db, volume == 1.0f ? 0.0 : -6.02, 0.1) << volume;
    b->Stop();
  }
}

// The source is one second at half the output rate, so it must come out as about 44100 frames.
// Reading it as 44100 Hz would halve the duration and raise the tone to 2000 Hz.
TEST(StaticBuffer, EightBitMonoAt22050PlaysAtItsPitch) {
  ManualOutput out;
  const auto wav = testsupport::WavWriter()
                       .Fmt(1, 22050, 8)
                       .Data(testsupport::SinePcm8(22050, 1, 22050, 1000))
                       .Bytes();
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(false));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  EXPECT_EQ(b->GetLength(), 1000u);
  ASSERT_TRUE(b->Play());
  // Half a second more than the sound lasts, so that its end falls inside the capture and its
  // length can be counted.
  const auto capture = out.Render(66150);
  const auto left = StereoChannel(capture, 0);
  const auto right = StereoChannel(capture, 1);
  EXPECT_NEAR(double(AudibleFrames(left)), 44100.0, 600.0);
  const auto steady = StereoChannel(capture, 0, 1000, 40000);
  EXPECT_GT(testsupport::ToneShare(steady, 1000, 44100), 0.45);
  // The octave above is where the tone would land if the samples were played without rate
  // conversion.
  EXPECT_LT(testsupport::ToneShare(steady, 2000, 44100), 0.01);
  EXPECT_EQ(left, right);  // mono reaches both sides
}

// Each source frame carries its own index, so the capture tells exactly which frame was heard at
// each moment.
TEST(StaticBuffer, SeekBeforePlayStartsTheFirstPassThere) {
  ManualOutput out;
  const auto wav =
      testsupport::WavWriter().Fmt(2, 44100, 16).Data(soundtest::IdentityPcm(88200)).Bytes();
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(false));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  ASSERT_TRUE(b->Seek(1000));
  b->SetLoopCount(2);
  ASSERT_TRUE(b->Play());
  auto capture = out.Render(512);
  // Seek takes milliseconds: 1000 ms at 44100 Hz is frame 44100, half way through the 88200
  // frames.
  EXPECT_EQ(soundtest::IdentityFrame(capture, 0), 44100);
  EXPECT_EQ(soundtest::IdentityFrame(capture, 511), 44100 + 511);
  // The position counts time since the pass began, not the place in the source: after 512 frames
  // it reads about 11, not 1011.
  EXPECT_LT(b->GetPosition(), 20u);
  // The second pass starts at 0 and plays whole: the first pass's start does not cut it short.
  const auto rest = out.RenderUntilIdle(6 * 44100);
  capture.insert(capture.end(), rest.begin(), rest.end());
  // The second pass is found by its frame 0, searched for after the block already checked. If it
  // is missing, the search stops at the end of the capture and the assertion below fails before
  // the comparison can read past it.
  size_t second = 512;
  while (second < capture.size() / 2 && soundtest::IdentityFrame(capture, second) != 0) ++second;
  ASSERT_LE(second + 88200, capture.size() / 2);
  // Mismatches are counted and checked once, so a shifted pass gives one failure instead of up to
  // 88200.
  size_t mismatches = 0;
  for (size_t k = 0; k < 88200; ++k) {
    if (soundtest::IdentityFrame(capture, second + k) != int64_t(k)) ++mismatches;
  }
  EXPECT_EQ(mismatches, 0u);
  soundtest::WaitThreadEnd(b.get());
}

TEST(StaticBuffer, EndlessPlaysPastItsLengthAndPlayDoesNotRestart) {
  ManualOutput out;
  const auto wav = testsupport::SineWav16(44100, 2, 44100, 440);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(false));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  // A loop count of 0 means endless.
  b->SetLoopCount(0);
  ASSERT_TRUE(b->Play());
  const auto capture = out.Render(3 * 44100);
  // The source lasts 1000 ms, yet after 3 s the position stands near 3000: in endless play it
  // keeps counting instead of falling back at each wrap.
  EXPECT_GE(b->GetPosition(), 2980u);
  // Play on a buffer already playing succeeds and leaves it running. A restart would put the next
  // reading near 11 instead of 3011.
  EXPECT_TRUE(b->Play());
  out.Render(512);
  EXPECT_GE(b->GetPosition(), 2990u);
  // The voice wraps by itself: no gap anywhere.
  const auto left = StereoChannel(capture, 0);
  // At 440 Hz the sine moves by about 1000 per frame near zero, so a crossing leaves at most one
  // sample below 64. The 440 periods fill the second exactly, so the wrap itself adds no step; a
  // longer quiet run means a gap.
  size_t quiet = 0, longest_quiet = 0;
  for (double v : left) {
    quiet = std::fabs(v) < 64 ? quiet + 1 : 0;
    longest_quiet = std::max(longest_quiet, quiet);
  }
  EXPECT_LT(longest_quiet, 3u);
  EXPECT_TRUE(b->Stop());
  EXPECT_FALSE(b->IsPlaying());
  EXPECT_EQ(b->GetPosition(), 0u);
}

TEST(SoundOutput, UnsupportedFormatsFailCreate) {
  ManualOutput out;
  // Each case departs from formats that other tests play: a rate of 48000 or 11025, three
  // channels, or 24 bits.
  struct Case {
    uint16_t channels;
    uint32_t rate;
    uint16_t bits;
  } cases[] = {{2, 48000, 16}, {3, 44100, 16}, {2, 44100, 24}, {1, 11025, 8}};
  for (const Case& c : cases) {
    // Bytes per frame, 4 for 16-bit stereo and 6 for 24-bit stereo. The data holds 100 whole
    // frames, which leaves the format as the reason for refusal.
    const uint32_t block = c.channels * c.bits / 8;
    const auto wav = testsupport::WavWriter()
                         .Fmt(c.channels, c.rate, c.bits)
                         .Data(std::vector<uint8_t>(block * 100, 0x40))
                         .Bytes();
    for (bool streaming : {false, true}) {
      common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(streaming));
      EXPECT_FALSE(b->Create(wav.data(), uint32_t(wav.size())))
          << c.channels << "/" << c.rate << "/" << c.bits << " streaming " << streaming;
    }
  }
}

// Nothing is rendered here; time moves by advancing the clock. Both kinds of buffer must still run
// three passes of 2 s and end by themselves, so callers that wait for a sound's end are not left
// hanging.
TEST(SoundOutput, WithoutADeviceBuffersKeepTimeByTheClock) {
  for (bool streaming : {false, true}) {
    ManualOutput out(false);
    const auto wav = testsupport::SineWav16(44100, 2, 88200, 440);
    common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(streaming));
    ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size()))) << streaming;
    b->SetLoopCount(3);
    ASSERT_TRUE(b->Play());
    std::vector<uint32_t> positions;
    // The limit of 10000 ms stops the loop should the thread stay on the clock beyond the expected
    // 6000.
    while (out.clock.Joined() > 0 && out.clock.GetTime() < 10000) {
      out.clock.Advance(10);
      positions.push_back(b->GetPosition());
    }
    EXPECT_NEAR(double(out.clock.GetTime()), 6000.0, 50.0) << streaming;
    const auto peaks = PositionPeaks(positions);
    EXPECT_EQ(peaks.size(), 3u) << streaming;
    for (uint32_t peak : peaks) EXPECT_NEAR(double(peak), 2000.0, 30.0) << streaming;
    soundtest::WaitThreadEnd(b.get());
    EXPECT_FALSE(b->IsPlaying());
  }
}

TEST(SoundOutput, NoneMeansNoDeviceAndNoNotice) {
  testsupport::ScopedEnv none("PLAYHOST_AUDIO", "none");
  testsupport::NoticeCapture notices;
  vosk::CStepClock clock;
  common::Ref<vosk::ISoundBufferFactory> factory =
      common::AdoptRef(vosk::CreateDirectSound(&clock));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(static_cast<vosk::CDirectSound*>(factory.get())->device(), nullptr);
  EXPECT_TRUE(notices.Notices().empty());
  // Lacking a device is tolerated, but lacking a clock is not: no factory is made.
  EXPECT_EQ(vosk::CreateDirectSound(nullptr), nullptr);
}

TEST(SoundOutput, ADeviceThatWillNotOpenShowsItsNoticeOnceAndRunsWithout) {
  testsupport::ScopedEnv driver("SDL_AUDIODRIVER", "no-such-driver");
  // A value of none left in the environment would skip opening the device, and with it the notice,
  // so the test sets this variable itself.
  testsupport::ScopedEnv choice("PLAYHOST_AUDIO", nullptr);
  testsupport::NoticeCapture notices;
  vosk::CStepClock clock;
  auto factory =
      common::AdoptRef(static_cast<vosk::CDirectSound*>(vosk::CreateDirectSound(&clock)));
  ASSERT_NE(factory, nullptr);
  EXPECT_EQ(factory->device(), nullptr);
  const auto wav = testsupport::SineWav16(44100, 2, 4410, 440);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(factory->CreateBuffer(false));
  EXPECT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  EXPECT_EQ(b->GetLength(), 100u);
  // Buffer and factory are released before the notices are counted, so one raised during creation
  // of the buffer or teardown would be counted as well.
  b.reset();
  factory.reset();
  const auto& texts = notices.Notices();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(testsupport::DecodeNoticeText(texts[0]),
            "DirectSoundの初期化に失敗しました\nDirectXがインストールされていないか、\n"
            "サウンドカードが正しく動作していない可能性があります\n");
}

TEST(SoundOutput, ALostDeviceShowsItsNoticeOncePerFactory) {
  ManualOutput out;
  out.device->MarkLostForTest();
  testsupport::NoticeCapture notices;
  const auto wav = testsupport::SineWav16(44100, 2, 4410, 440);
  // Unlike a factory without a device, one whose device is lost refuses to create buffers. Three
  // refusals across both kinds share one notice.
  for (bool streaming : {false, true, false}) {
    common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(streaming));
    EXPECT_FALSE(b->Create(wav.data(), uint32_t(wav.size())));
  }
  const auto& texts = notices.Notices();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(testsupport::DecodeNoticeText(texts[0]),
            "DirectSoundのデバイスが消失しました\nサウンドカードが正しく動作していない可能性があり"
            "ます\n");
}

TEST(StaticBuffer, OversizedOrLyingSizesAreRefusedBeforeAllocating) {
  ManualOutput out;
  const std::vector<uint8_t> pcm(64, 0);
  // The first size, 1.25 GiB, is refused for its magnitude. The second lies under 1 GiB, so it has
  // to be refused by comparing it with the 64 bytes present.
  struct Case {
    const char* what;
    uint32_t declared;
  } cases[] = {{"above 1 GiB", 0x50000000u}, {"768 MiB claimed, 64 bytes there", 0x30000000u}};
  for (const Case& c : cases) {
    const auto wav = testsupport::WavWriter().Fmt(2, 44100, 16).Data(pcm, c.declared).Bytes();
    common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(false));
    EXPECT_FALSE(b->Create(wav.data(), uint32_t(wav.size()))) << c.what;
    EXPECT_EQ(b->GetLength(), 0u);
  }
}

// The Ogg page CRC: polynomial 0x04C11DB7, no reflection, start 0, over the page with its CRC
// field zero.
uint32_t OggPageCrc(const uint8_t* page, size_t size) {
  uint32_t crc = 0;
  for (size_t i = 0; i < size; ++i) {
    // The byte enters at the top because the register shifts left. For the single byte 0x01 the
    // first seven steps only shift, and the eighth pushes the bit out and leaves 0x04C11DB7.
    crc ^= uint32_t(page[i]) << 24;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
  }
  return crc;
}

// The file with the granule position of its last page (the stated length in samples) replaced.
std::vector<uint8_t> WithLastGranule(std::vector<uint8_t> file, uint64_t granule) {
  size_t last = 0;
  // A page header has 27 fixed bytes, and the bound keeps all of them inside the file at each
  // match. The input must hold at least one page, since without a match the code below would still
  // treat the start as one.
  for (size_t i = 0; i + 27 <= file.size(); ++i) {
    if (file[i] == 'O' && file[i + 1] == 'g' && file[i + 2] == 'g' && file[i + 3] == 'S') last = i;
  }
  uint8_t* page = file.data() + last;
  // Byte 26 holds the number of segments, and a table with one length per segment follows. Two
  // segments of 255 and 10 bytes give 27 + 2 + 265 = 294.
  size_t size = 27 + page[26];
  for (int k = 0; k < page[26]; ++k) size += page[27 + k];
  // The granule position occupies bytes 6 to 13, lowest byte first: 22050 is 0x5622, stored as
  // 0x22, 0x56 and six zeros.
  for (int k = 0; k < 8; ++k) page[6 + k] = uint8_t(granule >> (8 * k));
  // The checksum covers its own field as zeros, so the old value must go before it is computed.
  // Ogg decoders drop a page with a wrong checksum, and the altered length would then go unseen.
  for (int k = 0; k < 4; ++k) page[22 + k] = 0;
  const uint32_t crc = OggPageCrc(page, size);
  for (int k = 0; k < 4; ++k) page[22 + k] = uint8_t(crc >> (8 * k));
  return file;
}

// An Ogg file whose last page states more samples than its packets hold plays what the packets
// hold (the encoder's last block pads a few milliseconds past the true end), never the claim, and
// its PCM buffer follows the data rather than the claim; one that states fewer decodes to the
// stated length. The true length decodes whole.
TEST(StaticBuffer, OggWhoseStatedLengthLiesDecodesOnlyWhatIsThere) {
  constexpr long kFrames = 22050;  // half a second at 44100 Hz, stereo
  const std::vector<uint8_t> tone = oggtest::EncodeTone(2, 44100, kFrames, 440);
  // Confirms that the encoder states the true length, 22050 * 4 = 88200 bytes, before the cases
  // alter it.
  ASSERT_EQ(oggtest::AnnouncedBytes(tone), uint64_t(kFrames) * 4);
  const struct {
    const char* what;
    // Counted in frames, not in bytes or single samples, which is why the 700 MiB claim is divided
    // by 4.
    uint64_t granule;
    uint32_t fromMs, toMs;  // the length played
  } cases[] = {
      {"the true length", kFrames, 500, 500},           {"a quarter second", kFrames / 2, 250, 250},
      {"one sample more", kFrames + 1, 500, 500},       {"twice as long", kFrames * 2, 500, 520},
      {"700 MiB of PCM", (700ull << 20) / 4, 500, 520},
  };
  // With a device the PCM is kept for the voice; without one it is decoded and dropped.
  vosk::CStepClock clock;
  for (const auto& c : cases) {
    for (bool device : {true, false}) {
      SCOPED_TRACE(::testing::Message() << c.what << (device ? "" : ", no device"));
      const std::vector<uint8_t> file = WithLastGranule(tone, c.granule);
      ManualOutput out;
      common::Ref<vosk::ISoundBufferFactory> factory =
          device ? out.factory
                 : common::AdoptRef(vosk::CreateDirectSoundOn(nullptr, &clock, nullptr));
      common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(factory->CreateBuffer(false));
      bool created = false;
      // Wrapped in a lambda so that the same call can run under the allocation watch or, where
      // that is unavailable, directly; the length checks apply either way.
      const auto create = [&] { created = b->Create(file.data(), uint32_t(file.size())); };
      if (testsupport::AllocationWatch::Available()) {
        // At most the PCM that is there twice over, or the least start size of 1 MiB.
        const size_t largest = testsupport::AllocationWatch::LargestDuring(create);
        // For this tone twice the PCM is 176400 bytes, so the 1 MiB start size sets the bound. A
        // buffer sized from the 700 MiB claim would exceed it by far.
        EXPECT_LE(largest, std::max<size_t>(size_t(kFrames) * 4 * 2, size_t(1) << 20));
      } else {
        create();
      }
      EXPECT_TRUE(created);
      EXPECT_GE(b->GetLength(), c.fromMs);
      EXPECT_LE(b->GetLength(), c.toMs);
    }
  }
}

}  // namespace

namespace {

// A main system that answers the engine clock and, when asked to, the main window.
class SoundMainSystem : public IMainSystem {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    // The cast to ITimer comes before the conversion to void*, because the caller will read the
    // pointer back as exactly that type.
    if (IsEqualInterfaceID(*id, IID_ITimer)) return static_cast<ITimer*>(&clock);
    if (IsEqualInterfaceID(*id, IID_IWindow) && has_window) return this;
    return nullptr;
  }
  vosk::CStepClock clock;
  // Cleared by the test to leave the clock available while the window is missing.
  bool has_window = true;
};

TEST(SoundOutput, TheStartUpFactoryNeedsTheClockAndTheWindow) {
  testsupport::ScopedEnv none("PLAYHOST_AUDIO", "none");
  EXPECT_EQ(vosk::CreateDirectSound(), nullptr);  // no registry
  ASSERT_TRUE(mainsystem::CreateRegistry());
  SoundMainSystem main;
  // The registry holds the address of a local object, so it has to be destroyed before this
  // function returns.
  mainsystem::RegisterEntry() = &main;
  common::Ref<vosk::ISoundBufferFactory> factory = common::AdoptRef(vosk::CreateDirectSound());
  ASSERT_NE(factory, nullptr);
  factory.reset();
  // The clock still answers, so the refusal that follows is due to the window alone.
  main.has_window = false;
  EXPECT_EQ(vosk::CreateDirectSound(), nullptr);
  // The registry is global; removing it restores the state that the first check of this test
  // starts from.
  mainsystem::DestroyRegistry();
}

}  // namespace

namespace {

TEST(StaticBuffer, WhileTheDeviceIsLostThePassClockStandsStill) {
  ManualOutput out;
  const auto wav = testsupport::SineWav16(44100, 2, 88200, 440);
  common::Ref<vosk::ISoundBuffer> b = common::AdoptRef(out.factory->CreateBuffer(false));
  ASSERT_TRUE(b->Create(wav.data(), uint32_t(wav.size())));
  ASSERT_TRUE(b->Play());
  out.Render(22050);
  const uint32_t before = b->GetPosition();
  out.device->MarkLostForTest();
  // The sound has 1.5 s left, so a pass clock that ran on during these 2 s would have finished it
  // and cleared the playing state.
  out.Render(2 * 44100);
  // Neither the sound nor its pass moved on, and the buffer still counts as playing.
  EXPECT_TRUE(b->IsPlaying());
  EXPECT_NEAR(double(b->GetPosition()), double(before), 15.0);
  // Stop still works on a lost device, so a sound frozen this way can be ended by its owner.
  EXPECT_TRUE(b->Stop());
  EXPECT_FALSE(b->IsPlaying());
}

}  // namespace
