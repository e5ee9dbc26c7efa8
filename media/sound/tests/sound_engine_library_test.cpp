// The VoskSoundEngine library as scripts use it: assembled programs call the functions by name
// with the engine running over the manual device; the neutral answers without an engine; the
// function past the table; the integer arithmetic of MulDivThousand; the debugger's queries.
#include "media/sound/sound_engine_library.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "foundation/common.h"
#include "media/sound/classic_stage_sound.h"
#include "media/sound/sound_engine.h"
#include "media/sound/sound_player.h"
#include "media/sound/tests/sound_harness.h"
#include "media/sound/tests/sound_host.h"
#include "tests/support/kpa_writer.h"
#include "tests/support/sound_engine_run.h"
#include "tests/support/vm_harness.h"
#include "tests/support/wav_writer.h"
#include "vm/hll.h"
#include "vm/tests/saved_builtin_registration.h"

namespace {

using brelvm::kTypeBool;
using brelvm::kTypeFloat;
using brelvm::kTypeInt;
using brelvm::kTypeRefString;
using brelvm::kTypeString;
using brelvm::kTypeVoid;
using brelvm::testing::VMHarness;
using scriptasm::FunctionBuilder;

// Counted from 0, this order gives the function numbers that the test without a running engine
// passes to VoskSoundEngine_Dispatch: GetGroupVolume is 29, MulDivThousand 30 and GetSoundFileName
// 31. A function inserted in the middle would shift the numbers after it.
void DeclareLibrary(scriptasm::Program& p) {
  const std::vector<scriptasm::LibraryParameter> one = {{"n", kTypeInt}};
  const std::vector<scriptasm::LibraryParameter> range = {{"start", kTypeInt}, {"end", kTypeInt}};
  const std::vector<scriptasm::LibraryParameter> name = {{"name", kTypeString}};
  p.Library("VoskSoundEngine")
      .Function("SetPlayInBackground", kTypeVoid, {{"play", kTypeBool}})
      .Function("FindFreeSetNumber", kTypeInt, range)
      .Function("ExistMultiChannelSet", kTypeBool, one)
      .Function("SetMultiChannelSetParams", kTypeBool,
                {{"set", kTypeInt}, {"interval", kTypeInt}, {"overlap", kTypeBool}})
      .Function("PlayFileInSet", kTypeBool, {{"set", kTypeInt}, {"name", kTypeString}})
      .Function("ClearMultiChannelSet", kTypeBool, one)
      .Function("IsAnyMultiChannelSetPlaying", kTypeBool)
      .Function("FindFreeSoundNumber", kTypeInt, range)
      .Function("ExistSound", kTypeBool, one)
      .Function("LoadFile", kTypeBool,
                {{"n", kTypeInt}, {"name", kTypeString}, {"streaming", kTypeBool}})
      .Function("DeleteSound", kTypeBool, one)
      .Function("Play", kTypeBool, one)
      .Function("Stop", kTypeBool, one)
      .Function("IsPlaying", kTypeBool, one)
      .Function("SetLoopCount", kTypeBool, {{"n", kTypeInt}, {"passes", kTypeInt}})
      .Function("GetLoopCount", kTypeInt, one)
      .Function("Pause", kTypeBool, one)
      .Function("Resume", kTypeBool, one)
      .Function("IsPaused", kTypeBool, one)
      .Function("Fade", kTypeBool,
                {{"n", kTypeInt},
                 {"time", kTypeInt},
                 {"volume", kTypeFloat},
                 {"stop", kTypeBool},
                 {"type", kTypeInt}})
      .Function("StopFade", kTypeBool, one)
      .Function("IsFading", kTypeBool, one)
      .Function("Seek", kTypeBool, {{"n", kTypeInt}, {"ms", kTypeInt}})
      .Function("GetPosition", kTypeInt, one)
      .Function("GetLength", kTypeInt, one)
      .Function("GetGroup", kTypeInt, one)
      .Function("ExistSoundFile", kTypeBool, name)
      .Function("GetSoundFileLength", kTypeInt, name)
      .Function("GetSoundFileGroup", kTypeInt, name)
      .Function("GetGroupVolume", kTypeFloat, {{"group", kTypeInt}})
      .Function("MulDivThousand", kTypeInt, {{"a", kTypeInt}, {"b", kTypeInt}})
      .Function("GetSoundFileName", kTypeBool, {{"n", kTypeInt}, {"name", kTypeRefString}});
}

using Arg = std::variant<int32_t, float, std::string>;

// Builds "global = VoskSoundEngine.<function>(arguments)" steps into one main function.
class Script {
 public:
  // The library is declared before a step can be queued, because the steps name its functions when
  // Build() emits them.
  Script() { DeclareLibrary(program_); }

  // An int, bool or float result into a global of that type (starting at -99).
  Script& Store(const std::string& global, const char* function, std::vector<Arg> args,
                int32_t type = kTypeInt) {
    // A float global needs a float start value here and F_ASSIGN below. The start value -99 is an
    // answer none of these tests expects, so a store that never ran shows up as a mismatch.
    if (type == kTypeFloat) {
      program_.Global(global, kTypeFloat).Init(-99.0f);
    } else {
      program_.Global(global, type).Init(-99);
    }
    // The step runs later, in Build(), so the name and arguments are captured by copy. `function`
    // is copied only as a pointer, so it has to outlive the script, as a string literal does.
    steps_.push_back([=](FunctionBuilder& f) {
      // The destination goes on the stack first, beneath the arguments. Once the call has replaced
      // the arguments with its result, the destination and the value lie in the order the
      // assignment takes them, and the final POP drops the value that the assignment leaves.
      f.PushGlobal(global);
      Push(f, args);
      f.Emit("CALLHLL", "VoskSoundEngine", function);
      f.Emit(type == kTypeFloat ? "F_ASSIGN" : "ASSIGN").Emit("POP");
    });
    return *this;
  }
  // A call whose result is not kept.
  Script& Call(const char* function, std::vector<Arg> args, bool has_result = true) {
    // With has_result false no POP follows the call. SetPlayInBackground is declared void and
    // leaves nothing on the stack, so a POP there would take something that is not its own.
    steps_.push_back([=](FunctionBuilder& f) {
      Push(f, args);
      f.Emit("CALLHLL", "VoskSoundEngine", function);
      if (has_result) f.Emit("POP");
    });
    return *this;
  }
  // GetSoundFileName(number, ref name) into `result`, the name into `name` (starting as "old").
  Script& FileName(const std::string& result, const std::string& name, int32_t number) {
    // The text starts as "old" so that a failed lookup can be told apart from an untouched
    // argument: number 13 has no file, and its text is expected to be empty afterwards.
    program_.Global(result, kTypeBool).Init(-99);
    program_.Global(name, kTypeString).Init("old");
    steps_.push_back([=](FunctionBuilder& f) {
      // The number is passed as a plain value, but the name goes as a reference to the global
      // string, so the callee can write the text back into it. The bool result is then assigned
      // like in Store().
      f.PushGlobal(result).Emit("PUSH", number).PushGlobal(name).Emit("REF");
      f.Emit("CALLHLL", "VoskSoundEngine", "GetSoundFileName");
      f.Emit("ASSIGN").Emit("POP");
    });
    return *this;
  }

  // Emits the queued steps in the order they were added, as one main that returns 0, so later
  // calls see the sounds and sets left by earlier ones. Call it once per script: a second call
  // would add another main. The returned program belongs to this object, which must outlive the
  // run.
  scriptasm::Program& Build() {
    auto& f = program_.Function("main", kTypeInt);
    for (const auto& step : steps_) step(f);
    f.Emit("PUSH", 0).Emit("RETURN");
    return program_;
  }

 private:
  // The type held by the argument picks the opcode, not the declared parameter type. Bools are
  // therefore written as 0 or 1, and the volume of Fade has to be written 0.5f, since a plain
  // integer would be pushed as an int.
  static void Push(FunctionBuilder& f, const std::vector<Arg>& args) {
    for (const Arg& arg : args) {
      if (const int32_t* number = std::get_if<int32_t>(&arg)) {
        f.Emit("PUSH", *number);
      } else if (const float* value = std::get_if<float>(&arg)) {
        f.Emit("F_PUSH", *value);
      } else {
        f.Emit("S_PUSH", std::get<std::string>(arg));
      }
    }
  }

  scriptasm::Program program_;
  std::vector<std::function<void(FunctionBuilder&)>> steps_;
};

// At 44100 frames a second the length in milliseconds is frames / 44.1: 44100 frames last 1000 ms
// and 4410 last 100 ms, the lengths the tests expect.
std::vector<uint8_t> ToneWav(uint32_t frames) {
  return testsupport::SineWav16(44100, 2, frames, 440);
}

class SoundEngineLibrary : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(vosk::RegisterVoskSoundEngineLibrary()); }
  // The archive: "bgm" (1 s, group 5 in the table), "se" (0.1 s, no table row) and
  // "0012_voice".
  static void WriteArchive(VMHarness& h) {
    // The tests write the archive before they create the SoundEngineRun, so it is already on disk
    // when the engine starts.
    testsupport::KPAArchiveDesc desc;
    desc.entries.push_back({"bgm", soundtest::AsText(ToneWav(44100))});
    desc.entries.push_back({"se", soundtest::AsText(ToneWav(4410))});
    desc.entries.push_back({"0012_voice", soundtest::AsText(ToneWav(4410))});
    // The rows of this table give sounds their groups. "se" is left out on purpose: its group is
    // then expected to be 2, the same answer as for a file that does not exist.
    desc.entries.push_back({"timemap_a",
                            "SoundInfo(string name, int group, int start, int end) {\n"
                            "  \"bgm\", 5, 0, 0;\n  \"0012_voice\", 3, 0, 0;\n}\n"});
    h.dir().WriteFile("codeSound.kpa", testsupport::BuildKPA(desc));
  }

  // A member is constructed before SetUp() runs, so this object sees the registration as it was
  // before the library is registered, and it is destroyed after the test body.
  brelvm::testing::SavedBuiltinRegistration saved_{"VoskSoundEngine"};
};

TEST_F(SoundEngineLibrary, NumberedSoundsFromAScript) {
  VMHarness h;
  WriteArchive(h);
  testsupport::SoundEngineRun sound;
  ASSERT_TRUE(sound.started);
  Script s;
  // The steps share one engine, so their order matters. The first free number is 1; loading into 1
  // succeeds and into 2 fails, yet the next free number is 3, because 2 stays occupied. Pausing
  // fails, so the later Resume and IsPaused answer 0 as well. The fade takes 0 ms and is over at
  // once, so IsFading is 0. Number 99 is never created, and its queries answer 0.
  s.Store("free", "FindFreeSoundNumber", {1, 100})
      .Store("load", "LoadFile", {1, std::string("bgm"), 0}, kTypeBool)
      .Store("loadMissing", "LoadFile", {2, std::string("nothing"), 0}, kTypeBool)
      .Store("exist", "ExistSound", {1}, kTypeBool)
      .Store("existNone", "ExistSound", {3}, kTypeBool)
      .Store("freeAfter", "FindFreeSoundNumber", {1, 100})
      .Store("group", "GetGroup", {1})
      .Store("length", "GetLength", {1})
      .Store("loopCount", "GetLoopCount", {1})
      .Store("play", "Play", {1}, kTypeBool)
      .Store("playing", "IsPlaying", {1}, kTypeBool)
      .Store("pause", "Pause", {1}, kTypeBool)  // a static channel cannot pause
      .Store("fade", "Fade", {1, 0, 0.5f, 0, 0}, kTypeBool)
      .Store("fading", "IsFading", {1}, kTypeBool)
      .Store("stopFade", "StopFade", {1}, kTypeBool)
      .Store("resume", "Resume", {1}, kTypeBool)
      .Store("paused", "IsPaused", {1}, kTypeBool)
      .Store("seek", "Seek", {1, 100}, kTypeBool)
      .Store("seekNone", "Seek", {99, 100}, kTypeBool)
      .Store("loopNew", "SetLoopCount", {7, 3}, kTypeBool)
      .Store("exist7", "ExistSound", {7}, kTypeBool)
      .Store("loop7", "GetLoopCount", {7})
      .Store("stopNone", "Stop", {99}, kTypeBool)
      .Store("positionNone", "GetPosition", {99})
      .Store("groupNone", "GetGroup", {99})
      .Store("groupVolume", "GetGroupVolume", {5}, kTypeFloat)
      .Store("stop", "Stop", {1}, kTypeBool)
      .Store("delete", "DeleteSound", {1}, kTypeBool)
      .Store("existDeleted", "ExistSound", {1}, kTypeBool)
      .Call("SetPlayInBackground", {0}, false);
  ASSERT_TRUE(h.Run(s.Build()));
  // The message that main has ended is the only one expected, so an error reported during the run
  // would make the list differ even if the globals came out right.
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  struct Expect {
    const char* global;
    int32_t value;
  } expected[] = {
      {"free", 1},      {"load", 1},   {"loadMissing", 0},  {"exist", 1},        {"existNone", 0},
      {"freeAfter", 3}, {"group", 5},  {"length", 1000},    {"loopCount", 1},    {"play", 1},
      {"playing", 1},   {"pause", 0},  {"fade", 1},         {"fading", 0},       {"loopNew", 1},
      {"exist7", 1},    {"loop7", 3},  {"stopNone", 0},     {"positionNone", 0}, {"groupNone", 0},
      {"stop", 1},      {"delete", 1}, {"existDeleted", 0}, {"stopFade", 1},     {"resume", 0},
      {"paused", 0},    {"seek", 1},   {"seekNone", 0},
  };
  for (const Expect& e : expected) EXPECT_EQ(h.Int(e.global), e.value) << e.global;
  EXPECT_FLOAT_EQ(h.Float("groupVolume"), 1.0f);
  // The call returns nothing to the script, so its effect is read from the engine itself.
  EXPECT_FALSE(sound.engine()->IsPlayInBackground());
  // The number whose load failed still holds its channel.
  EXPECT_TRUE(sound.layer()->ExistSound(2));
  // SetLoopCount on a new number made a streaming channel.
  EXPECT_TRUE(sound.layer()->numbers().Find(7)->streaming());
}

TEST_F(SoundEngineLibrary, SetsAndFilesFromAScript) {
  VMHarness h;
  WriteArchive(h);
  testsupport::SoundEngineRun sound;
  ASSERT_TRUE(sound.started);
  Script s;
  // SetMultiChannelSetParams creates set 7, while ClearMultiChannelSet on the unknown set 8
  // answers 0. Clearing set 7 leaves the set in place. The end of a range is excluded: 5 to 5
  // holds no number and gives 0, and 7 to 9 gives 8 because 7 exists. The failed play in set 3
  // does not stop "se", so a set is still playing afterwards.
  s.Store("set7Before", "ExistMultiChannelSet", {7}, kTypeBool)
      .Store("params", "SetMultiChannelSetParams", {7, 50, 1}, kTypeBool)
      .Store("set7", "ExistMultiChannelSet", {7}, kTypeBool)
      .Store("clear", "ClearMultiChannelSet", {7}, kTypeBool)
      .Store("set7Cleared", "ExistMultiChannelSet", {7}, kTypeBool)
      .Store("clearNone", "ClearMultiChannelSet", {8}, kTypeBool)
      .Store("set0", "ExistMultiChannelSet", {0}, kTypeBool)
      .Store("freeSetEmpty", "FindFreeSetNumber", {5, 5})
      .Store("freeSet", "FindFreeSetNumber", {7, 9})
      .Store("anyBefore", "IsAnyMultiChannelSetPlaying", {}, kTypeBool)
      .Store("playSet", "PlayFileInSet", {3, std::string("se")}, kTypeBool)
      .Store("playSetMissing", "PlayFileInSet", {3, std::string("nothing")}, kTypeBool)
      .Store("any", "IsAnyMultiChannelSetPlaying", {}, kTypeBool)
      .Store("fileExists", "ExistSoundFile", {std::string("se")}, kTypeBool)
      .Store("fileMissing", "ExistSoundFile", {std::string("nothing")}, kTypeBool)
      .Store("fileLength", "GetSoundFileLength", {std::string("bgm")})
      .Store("fileLengthMissing", "GetSoundFileLength", {std::string("nothing")})
      .Store("fileGroup", "GetSoundFileGroup", {std::string("bgm")})
      .Store("fileGroupNoRow", "GetSoundFileGroup", {std::string("se")})
      .Store("fileGroupMissing", "GetSoundFileGroup", {std::string("nothing")})
      .FileName("name12", "text12", 12)
      .FileName("name13", "text13", 13);
  ASSERT_TRUE(h.Run(s.Build()));
  EXPECT_EQ(h.Errors(), std::vector<std::string>{"main関数の処理が終わりました"});
  struct Expect {
    const char* global;
    int32_t value;
  } expected[] = {
      {"set7Before", 0},
      {"params", 1},
      {"set7", 1},
      {"clear", 1},
      {"set7Cleared", 1},
      {"clearNone", 0},
      {"set0", 0},
      {"freeSetEmpty", 0},
      {"freeSet", 8},
      {"anyBefore", 0},
      {"playSet", 1},
      {"playSetMissing", 0},
      {"any", 1},
      {"fileExists", 1},
      {"fileMissing", 0},
      {"fileLength", 1000},
      {"fileLengthMissing", 0},
      {"fileGroup", 5},
      {"fileGroupNoRow", 2},
      {"fileGroupMissing", 2},
      {"name12", 1},
      {"name13", 0},
  };
  for (const Expect& e : expected) EXPECT_EQ(h.Int(e.global), e.value) << e.global;
  EXPECT_EQ(h.String("text12"), "0012_voice");
  EXPECT_EQ(h.String("text13"), "");
  // The lock is held to the end of the test because the set found below is used through a raw
  // pointer that belongs to the shared collection.
  thread::CCriticalLock lock(sound.layer()->sets().lock());
  vosk::CMultiChannelSet* set7 = sound.layer()->sets().FindSet(7);
  ASSERT_NE(set7, nullptr);
  // The interval and overlap given before ClearMultiChannelSet are still there, so clearing does
  // not reset a set's parameters.
  EXPECT_EQ(set7->min_interval_ms(), 50u);
  EXPECT_TRUE(set7->overlap());
}

TEST_F(SoundEngineLibrary, MulDivThousandWrapsLikeThirtyTwoBitsFromAScript) {
  // The pairs cover rounding of small negative products, products beyond 32 bits and quotients
  // beyond 32 bits. INT_MIN times INT_MIN is 2 to the power 62, which still fits in 64 bits.
  const std::pair<int32_t, int32_t> cases[] = {
      {1500, 44100},      {-1, 1},       {-1500, 44100},     {999, -1},        {123456789, 1000},
      {INT_MAX, INT_MAX}, {INT_MIN, -1}, {INT_MIN, INT_MIN}, {INT_MAX, -3000}, {0, INT_MIN},
  };
  Script s;
  for (size_t i = 0; i < std::size(cases); ++i) {
    s.Store("r" + std::to_string(i), "MulDivThousand", {cases[i].first, cases[i].second});
  }
  VMHarness h;  // no engine: the arithmetic needs none
  ASSERT_TRUE(h.Run(s.Build()));
  for (size_t i = 0; i < std::size(cases); ++i) {
    // The product is taken in 64 bits, divided with truncation towards zero, and then cut to its
    // low 32 bits. So -1 x 1 gives 0, not -1, and INT_MAX x -3000 gives the quotient -6442450941,
    // which wraps to -2147483645.
    const int64_t quotient = int64_t(cases[i].first) * int64_t(cases[i].second) / 1000;
    const int32_t expected = int32_t(uint32_t(uint64_t(quotient) & 0xFFFFFFFFu));
    EXPECT_EQ(h.Int("r" + std::to_string(i)), expected) << cases[i].first << " " << cases[i].second;
  }
  // Two literal answers keep the check from resting on the formula above alone: 1500 x 44100 =
  // 66150000, and a thousandth of that is 66150.
  EXPECT_EQ(h.Int("r0"), 66150);
  EXPECT_EQ(h.Int("r1"), 0);
}

TEST_F(SoundEngineLibrary, WithoutARunningEngineEveryFunctionAnswersNeutrally) {
  for (bool created : {false, true}) {
    // Each pass starts with no engine, so the second one tests an engine that was created but
    // never started, not one left by an earlier test.
    vosk::DestroySoundEngine();
    if (created) vosk::CreateSoundEngine();  // created, never started
    // The numbers 0 to 31 are the declared functions, and 32 is the first one past the table.
    for (int32_t function = 0; function <= 32; ++function) {
      common::CStringWrapper name("kept");
      // Functions 4, 9, 26, 27 and 28 take a name, yet get 7 or 9 in that slot. Without a running
      // engine they must answer before they use it as a pointer. Function 31 gets a real string
      // because it clears the name even then.
      uint64_t args[6] = {hll::FromInt(7), hll::FromInt(9), 0, 0, 0, 0};
      if (function == 31) args[1] = hll::FromPointer(&name);
      // A recognisable pattern instead of zero shows whether the result slot was written at all,
      // since zero is also the usual neutral answer.
      const uint64_t preset = 0x5A5A5A5A5A5A5A5Aull;
      uint64_t result = preset;
      const bool known = VoskSoundEngine_Dispatch(function, args, &result);
      EXPECT_EQ(known, function <= 31) << function;
      // SetPlayInBackground has no result and 32 is unknown, so both must leave all 64 bits of the
      // slot as they were.
      if (function == 0 || function == 32) {
        EXPECT_EQ(result, preset) << function;
      } else if (function == 29) {
        // The neutral volume is full, not zero.
        EXPECT_EQ(hll::Float(&result, 0), 1.0f);
      } else if (function == 30) {
        // This is the real answer, not a neutral one: 7 x 9 = 63, and 63 / 1000 truncates to 0.
        EXPECT_EQ(int32_t(result), 0);
      } else if (function == 31) {
        EXPECT_EQ(uint32_t(result), 0u);
        EXPECT_STREQ(name.GetText(), "");
      } else {
        // Only the low 32 bits are compared, which is where an int or bool result lies.
        EXPECT_EQ(uint32_t(result), 0u) << function;
      }
    }
  }
  // Removes the engine that the second pass created, so that it does not reach the next test.
  vosk::DestroySoundEngine();
}

TEST_F(SoundEngineLibrary, TheDebuggersSoundList) {
  testsupport::SoundEngineRun sound;
  ASSERT_TRUE(sound.started);
  // The queries read a list that this call fills, so it has to be repeated after sounds are added
  // or started.
  vosk::Sound_UpdateList();
  EXPECT_EQ(vosk::Sound_GetNumofSound(), 0);
  const auto tone = ToneWav(4410);
  vosk::CClassicStageSound* layer = sound.layer();
  // The numbers are loaded as 9 and then 3, so the ascending order checked below cannot come from
  // the order of loading.
  ASSERT_TRUE(layer->LoadMemory(9, tone.data(), int32_t(tone.size()), 4));
  // The group -1 stands for no group given; the list then reports group 1 for this sound.
  ASSERT_TRUE(layer->LoadMemory(3, tone.data(), int32_t(tone.size()), -1));
  ASSERT_TRUE(layer->PlayInSet(2, tone.data(), int32_t(tone.size()), 0));
  ASSERT_TRUE(layer->Play(9));
  vosk::Sound_UpdateList();
  ASSERT_EQ(vosk::Sound_GetNumofSound(), 3);
  // Numbers in ascending order, then the sets.
  EXPECT_EQ(vosk::Sound_GetID(0), 3);
  EXPECT_EQ(vosk::Sound_GetID(1), 9);
  // For an entry that comes from a set, the ID is the number of the set, here 2.
  EXPECT_EQ(vosk::Sound_GetID(2), 2);
  // True marks a numbered sound and false a set, which is how the two kinds of ID are told apart.
  EXPECT_TRUE(vosk::Sound_IsLowLevel(1));
  EXPECT_FALSE(vosk::Sound_IsLowLevel(2));
  EXPECT_EQ(vosk::Sound_GetGroup(0), 1);
  EXPECT_EQ(vosk::Sound_GetGroup(1), 4);
  EXPECT_TRUE(vosk::Sound_IsPlay(1));
  EXPECT_FALSE(vosk::Sound_IsPlay(0));
  EXPECT_EQ(vosk::Sound_GetLength(2), 100);
  // The sound was loaded from memory, not from a named file, so its name is empty rather than
  // null.
  EXPECT_STREQ(vosk::Sound_GetSoundName(0), "");
  EXPECT_EQ(vosk::Sound_GetParentGroup(4), -1);
  // With three entries the valid indexes are 0 to 2, so these are the nearest ones outside. They
  // answer false, -1 or an empty string.
  for (int32_t index : {-1, 3}) {
    EXPECT_FALSE(vosk::Sound_IsLowLevel(index));
    EXPECT_EQ(vosk::Sound_GetID(index), -1);
    EXPECT_STREQ(vosk::Sound_GetSoundName(index), "");
    EXPECT_EQ(vosk::Sound_GetGroup(index), -1);
    EXPECT_FALSE(vosk::Sound_IsPlay(index));
    EXPECT_EQ(vosk::Sound_GetVolume(index), -1.0f);
    EXPECT_EQ(vosk::Sound_GetPlayPos(index), -1);
    EXPECT_EQ(vosk::Sound_GetLength(index), -1);
  }
  // A new engine empties the list.
  ASSERT_TRUE(sound.Start());
  // No update is made in between: starting the new engine is enough to drop the old entries.
  EXPECT_EQ(vosk::Sound_GetNumofSound(), 0);
  sound.ReleaseFinalizers();
  // The answer stays -1 once the finalizers have been released, so the query does not depend on a
  // running engine.
  EXPECT_EQ(vosk::Sound_GetParentGroup(4), -1);
}

}  // namespace
