// The VoskSoundEngine script library: thin calls into the numbered-sound layer and the engine.
// Without a running engine every function that needs the layer answers false, 0 or 0.0.
#include "media/sound/sound_engine_library.h"

#include <optional>
#include <string>

#include "media/sound/classic_stage_sound.h"
#include "media/sound/sound_engine.h"
#include "media/sound/sound_player.h"
#include "vm/hll.h"

namespace vosksoundengine_functions {

namespace t = hll::type;

// The functions of VoskSoundEngine, one row each: number, name, result type, parameter types.
#define VOSKSOUNDENGINE_FUNCTIONS(F)                                    \
  F(0, SetPlayInBackground, t::kVoid, t::kBool)                         \
  F(1, FindFreeSetNumber, t::kInt, t::kInt, t::kInt)                    \
  F(2, ExistMultiChannelSet, t::kBool, t::kInt)                         \
  F(3, SetMultiChannelSetParams, t::kBool, t::kInt, t::kInt, t::kBool)  \
  F(4, PlayFileInSet, t::kBool, t::kInt, t::kString)                    \
  F(5, ClearMultiChannelSet, t::kBool, t::kInt)                         \
  F(6, IsAnyMultiChannelSetPlaying, t::kBool)                           \
  F(7, FindFreeSoundNumber, t::kInt, t::kInt, t::kInt)                  \
  F(8, ExistSound, t::kBool, t::kInt)                                   \
  F(9, LoadFile, t::kBool, t::kInt, t::kString, t::kBool)               \
  F(10, DeleteSound, t::kBool, t::kInt)                                 \
  F(11, Play, t::kBool, t::kInt)                                        \
  F(12, Stop, t::kBool, t::kInt)                                        \
  F(13, IsPlaying, t::kBool, t::kInt)                                   \
  F(14, SetLoopCount, t::kBool, t::kInt, t::kInt)                       \
  F(15, GetLoopCount, t::kInt, t::kInt)                                 \
  F(16, Pause, t::kBool, t::kInt)                                       \
  F(17, Resume, t::kBool, t::kInt)                                      \
  F(18, IsPaused, t::kBool, t::kInt)                                    \
  F(19, Fade, t::kBool, t::kInt, t::kInt, t::kFloat, t::kBool, t::kInt) \
  F(20, StopFade, t::kBool, t::kInt)                                    \
  F(21, IsFading, t::kBool, t::kInt)                                    \
  F(22, Seek, t::kBool, t::kInt, t::kInt)                               \
  F(23, GetPosition, t::kInt, t::kInt)                                  \
  F(24, GetLength, t::kInt, t::kInt)                                    \
  F(25, GetGroup, t::kInt, t::kInt)                                     \
  F(26, ExistSoundFile, t::kBool, t::kString)                           \
  F(27, GetSoundFileLength, t::kInt, t::kString)                        \
  F(28, GetSoundFileGroup, t::kInt, t::kString)                         \
  F(29, GetGroupVolume, t::kFloat, t::kInt)                             \
  F(30, MulDivThousand, t::kInt, t::kInt, t::kInt)                      \
  F(31, GetSoundFileName, t::kBool, t::kInt, t::kRefString)

// The enum and the rows expand from the same list, so a function's number and its signature cannot
// drift apart. A new function needs a row there and a case in VoskSoundEngine_Dispatch or
// CallLayer.
enum Number : int32_t { VOSKSOUNDENGINE_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {VOSKSOUNDENGINE_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef VOSKSOUNDENGINE_FUNCTIONS

}  // namespace vosksoundengine_functions

namespace {

using vosk::CClassicStageSound;

// A missing string object and a null text both become the empty name. The characters are copied,
// so the result does not depend on the script's string staying alive.
std::string SoundNameArg(const uint64_t* args, int i) {
  IString* text = hll::String(args, i);
  const char* chars = text != nullptr ? text->GetText() : nullptr;
  return chars != nullptr ? chars : "";
}

// Null in three situations: no engine was created, it has not started, or it has been terminated.
CClassicStageSound* Layer() {
  vosk::CVoskSoundEngine* engine = vosk::GetSoundEngine();
  return engine != nullptr ? engine->GetClassicStageSound() : nullptr;
}

// a x b / 1000 in 64 bits, truncated toward zero; the low 32 bits.
int32_t MulDivThousand(int32_t a, int32_t b) {
  // The product of two 32-bit values fits in 64 bits, so only the final cast can lose anything.
  // 2000000000 x 500 gives 1000000000; -1 x 1500 gives -1; 2147483647 x 2000 gives 4294967294,
  // which comes back as -2.
  const int64_t product = int64_t(a) * int64_t(b);
  return int32_t(uint32_t(uint64_t(product / 1000)));
}

// The functions that work on sets, numbers or files; `layer` is not null.
void CallLayer(CClassicStageSound& layer, int32_t function, uint64_t* args, uint64_t* result) {
  using namespace vosksoundengine_functions;
  // Meaningful where the first parameter is an int. The file functions ignore it and read the same
  // slot as a string.
  const int32_t n = hll::Int(args, 0);
  switch (Number(function)) {
    case kFindFreeSetNumber:
      hll::SetInt(result, layer.sets().FindFreeNumber(n, hll::Int(args, 1)));
      break;
    case kExistMultiChannelSet: {
      // Asks for a free number with n and n + 1 as the bounds. For n = 5 the call is (5, 6):
      // getting 5 back means no set uses it, and another answer means the set exists. The addition
      // is unsigned because n + 1 would overflow a signed int at 2147483647.
      const int32_t free = layer.sets().FindFreeNumber(n, int32_t(uint32_t(n) + 1u));
      hll::SetBool(result, free != n);
      break;
    }
    case kSetMultiChannelSetParams: {
      // Held from the lookup to the last setter, so other code that takes this lock cannot come
      // between finding the set and changing it.
      thread::CCriticalLock lock(layer.sets().lock());
      vosk::CMultiChannelSet* set = layer.sets().GetOrCreateSet(n);
      // A negative interval turns into a huge one: -1 becomes 4294967295 ms.
      set->set_min_interval_ms(uint32_t(hll::Int(args, 1)));
      set->set_overlap(hll::Bool(args, 2));
      hll::SetBool(result, true);
      break;
    }
    case kPlayFileInSet:
      hll::SetBool(result, layer.PlayFileInSet(n, SoundNameArg(args, 1)));
      break;
    case kClearMultiChannelSet:
      hll::SetBool(result, layer.sets().ClearSet(n));
      break;
    case kIsAnyMultiChannelSetPlaying:
      hll::SetBool(result, layer.sets().IsAnyPlaying());
      break;
    case kFindFreeSoundNumber:
      hll::SetInt(result, layer.numbers().FindFreeNumber(n, hll::Int(args, 1)));
      break;
    case kExistSound:
      hll::SetBool(result, layer.ExistSound(n));
      break;
    case kLoadFile:
      hll::SetBool(result, layer.LoadFile(n, SoundNameArg(args, 1), hll::Bool(args, 2)));
      break;
    case kDeleteSound:
      hll::SetBool(result, layer.numbers().DeleteChannel(n));
      break;
    case kPlay:
      hll::SetBool(result, layer.Play(n));
      break;
    case kStop:
      hll::SetBool(result, layer.Stop(n));
      break;
    case kIsPlaying:
      hll::SetBool(result, layer.IsPlaying(n));
      break;
    case kSetLoopCount: {
      // Goes through GetOrCreateChannel rather than a plain lookup, so the count can be given
      // before a sound is loaded under the number. A null channel is reported as false.
      vosk::CSoundChannel* channel = layer.numbers().GetOrCreateChannel(n, true);
      if (channel != nullptr) channel->player()->SetLoopCount(hll::Int(args, 1));
      hll::SetBool(result, channel != nullptr);
      break;
    }
    case kGetLoopCount:
      hll::SetInt(result, layer.GetLoopCount(n));
      break;
    case kPause:
      hll::SetBool(result, layer.Pause(n));
      break;
    case kResume:
      hll::SetBool(result, layer.Resume(n));
      break;
    case kIsPaused:
      hll::SetBool(result, layer.IsPaused(n));
      break;
    case kFade:
      hll::SetBool(result, layer.Fade(n, hll::Int(args, 1), hll::Float(args, 2), hll::Bool(args, 3),
                                      hll::Int(args, 4)));
      break;
    case kStopFade:
      hll::SetBool(result, layer.StopFade(n));
      break;
    case kIsFading:
      hll::SetBool(result, layer.IsFading(n));
      break;
    case kSeek:
      // The position is unsigned from here on, so a script's -1 arrives in the layer as
      // 4294967295.
      hll::SetBool(result, layer.Seek(n, uint32_t(hll::Int(args, 1))));
      break;
    case kGetPosition:
      hll::SetInt(result, int32_t(layer.GetPosition(n)));
      break;
    case kGetLength:
      hll::SetInt(result, int32_t(layer.GetLength(n)));
      break;
    case kGetGroup:
      hll::SetInt(result, layer.GetGroup(n));
      break;
    case kExistSoundFile:
      hll::SetBool(result, layer.file_list().Exists(SoundNameArg(args, 0)));
      break;
    case kGetSoundFileLength:
      hll::SetInt(result, int32_t(layer.file_list().GetLengthMs(SoundNameArg(args, 0))));
      break;
    case kGetSoundFileGroup: {
      // The list answers -1 for an unknown file and for a loose file whose folders carry no
      // number; the script sees group 2 for both. kGetGroup above passes the layer's value on
      // unchanged.
      const int32_t group = layer.file_list().GetGroup(SoundNameArg(args, 0));
      hll::SetInt(result, group == -1 ? 2 : group);
      break;
    }
    // Reached by none of the present functions: unknown numbers and the four that need no layer
    // are dealt with in VoskSoundEngine_Dispatch. A new row without a case would end here with its
    // result unset.
    default:
      break;
  }
}

// The record at the index, or null when the index is out of range.
const vosk::SoundChannelInfo* Record(int32_t index) {
  // The negative test has to precede the cast to size_t, which would turn -1 into a huge index.
  // The pointer returned leads into the snapshot and is stale once that is cleared or taken again.
  const auto& records = vosk::SoundInformation();
  if (index < 0 || size_t(index) >= records.size()) return nullptr;
  return &records[size_t(index)];
}

}  // namespace

// False means only that the number is not in the table. A call that fails for lack of an engine or
// a layer still returns true, with the failure in the result. Functions that can answer without a
// layer come first, the rest go to CallLayer.
bool VoskSoundEngine_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace vosksoundengine_functions;
  if (!hll::IsFunction(kTable, function)) return false;
  vosk::CVoskSoundEngine* engine = vosk::GetSoundEngine();
  switch (Number(function)) {
    case kSetPlayInBackground:
      // Needs an engine but not a started one: the flag is kept and takes effect when the volume
      // changer is made.
      if (engine != nullptr) engine->SetPlayInBackground(hll::Bool(args, 0));
      return true;
    case kGetGroupVolume:
      hll::SetFloat(result, engine != nullptr ? engine->GetGroupVolume(hll::Int(args, 0)) : 1.0f);
      return true;
    case kMulDivThousand:
      hll::SetInt(result, MulDivThousand(hll::Int(args, 0), hll::Int(args, 1)));
      return true;
    case kGetSoundFileName: {
      CClassicStageSound* layer = Layer();
      std::optional<std::string> name;
      if (layer != nullptr) name = layer->file_list().FindNameByNumber(hll::Int(args, 0));
      // The script's string is written on failure too, so text from an earlier call cannot pass
      // for a found name. The bool result tells an absent name from an empty one.
      if (IString* out = hll::String(args, 1)) out->Set(name ? name->c_str() : "");
      hll::SetBool(result, name.has_value());
      return true;
    }
    default:
      break;
  }
  CClassicStageSound* layer = Layer();
  if (layer == nullptr) {
    // The one function with a float result was answered above, so an integer 0 covers the int and
    // bool results that remain.
    hll::SetInt(result, 0);
    return true;
  }
  CallLayer(*layer, function, args, result);
  return true;
}

namespace vosk {

bool RegisterVoskSoundEngineLibrary() {
  return hllbinder::RegisterBuiltinDispatch("VoskSoundEngine", VoskSoundEngine_Dispatch,
                                            vosksoundengine_functions::kTable);
}

// Leaves the previous snapshot in place when no layer runs, whereas calling UpdateSoundInformation
// directly would empty it.
void Sound_UpdateList() {
  CVoskSoundEngine* engine = GetSoundEngine();
  if (engine == nullptr || engine->GetClassicStageSound() == nullptr) return;
  UpdateSoundInformation();
}

// Counts the records of the last snapshot, not the live channels. The indexed queries below read
// the same snapshot, so a debugger calls Sound_UpdateList first and then walks from 0 to this
// count.
int32_t Sound_GetNumofSound() {
  return int32_t(SoundInformation().size());
}
bool Sound_IsLowLevel(int32_t index) {
  const SoundChannelInfo* r = Record(index);
  return r != nullptr && r->low_level;
}
int32_t Sound_GetID(int32_t index) {
  const SoundChannelInfo* r = Record(index);
  return r != nullptr ? r->id : -1;
}
// The text belongs to the record. It must be copied if it is needed after the next update or clear
// of the sound information.
const char* Sound_GetSoundName(int32_t index) {
  const SoundChannelInfo* r = Record(index);
  return r != nullptr ? r->name.c_str() : "";
}
int32_t Sound_GetGroup(int32_t index) {
  const SoundChannelInfo* r = Record(index);
  return r != nullptr ? r->group : -1;
}
bool Sound_IsPlay(int32_t index) {
  const SoundChannelInfo* r = Record(index);
  return r != nullptr && r->playing;
}
float Sound_GetVolume(int32_t index) {
  const SoundChannelInfo* r = Record(index);
  return r != nullptr ? r->volume : -1.0f;
}
// -1 marks a bad index, which keeps it apart from 0, a sound at its very start.
int32_t Sound_GetPlayPos(int32_t index) {
  const SoundChannelInfo* r = Record(index);
  return r != nullptr ? int32_t(r->position_ms) : -1;
}
int32_t Sound_GetLength(int32_t index) {
  const SoundChannelInfo* r = Record(index);
  return r != nullptr ? int32_t(r->length_ms) : -1;
}
// Takes a group number, not a record index, and asks the live engine instead of the snapshot.
int32_t Sound_GetParentGroup(int32_t group) {
  CVoskSoundEngine* engine = GetSoundEngine();
  return engine != nullptr ? engine->GetParentGroup(group) : -1;
}

}  // namespace vosk
