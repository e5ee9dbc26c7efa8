// The save records of the GUI: the scene record, the message vector, the controller stack and the
// engine's save and load operations.
#include "parts/gui/gui_save.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/gui/gui_component.h"
#include "parts/gui/gui_controller.h"
#include "parts/gui/gui_engine.h"
#include "parts/gui/gui_scene.h"

namespace partsengine {

namespace {

// The smallest records, for checking a count against the bytes left before anything is made.
constexpr int64_t kMinSavedMessageBytes = 16;
// The kind alone: a variable of an unlisted kind is written with no value after it.
constexpr int64_t kMinSavedVariableBytes = 4;
// Two numbers and the input state (two bytes and two i32).
constexpr int64_t kMinSavedControllerBytes = 18;

// Checks a lower bound only, so the reads that follow can still fail. The product is taken in 64
// bits, where even the largest u32 count cannot overflow. For example, 100 messages at 16 bytes
// need 1600 bytes left.
bool SavedCountFits(const fileimage::CFileImageAnalyser& analyser, int64_t count,
                    int64_t minBytes) {
  return count >= 0 && count * minBytes <= int64_t(analyser.GetRemaining());
}

// A text below version 3 was saved as a number.
bool ReadSavedText(fileimage::CFileImageAnalyser& analyser, int32_t version, std::string& out) {
  if (version >= 3) return analyser.ReadString(out);
  int32_t number = 0;
  if (!analyser.ReadInt(number)) return false;
  // The number is padded to five digits, so a saved 42 becomes "00042".
  out = FormatToString("%05d", number);
  return true;
}

// A component that is absent is written as 0, a number ReadControllerNumbers does not accept. The
// field order here must match that reader, with the input state last.
void SaveController(fileimage::CFileImageMaker& maker, CGUIController& controller) {
  maker.WriteInt(controller.background() ? controller.background()->GetPartsNumber() : 0);
  maker.WriteInt(controller.owner() ? controller.owner()->GetPartsNumber() : 0);
  controller.input().SaveState(maker);
}

// The two numbers of a controller record. A controller needs both of its components; a number
// that is already a controller's component, or one number for both, would give one component two
// owners.
bool ReadControllerNumbers(fileimage::CFileImageAnalyser& analyser, CGUIComponentList& list,
                           int32_t& background, int32_t& owner) {
  if (!analyser.ReadInt(background) || !analyser.ReadInt(owner)) return false;
  if (background < 1 || owner < 1 || background == owner) return false;
  // Callers make each controller before reading the next record, so numbers taken by earlier
  // controllers are caught here. A number that has no component yet passes.
  for (int32_t number : {background, owner}) {
    const CGUIComponent* existing = list.Get(number);
    if (existing != nullptr && existing->IsOwnedByController()) return false;
  }
  return true;
}

// Detaches the stack as the list's component maker for the load and attaches it again at the end,
// whatever the outcome.
class DetachedMaker {
 public:
  DetachedMaker(CGUIComponentList& list, IMakeGUIComponent* maker) : list_(list), maker_(maker) {
    list_.SetMaker(nullptr);
  }
  // Attaches the maker given to the constructor, not one read back from the list. Being a
  // destructor, it also covers each early return of the load.
  ~DetachedMaker() { list_.SetMaker(maker_); }
  DetachedMaker(const DetachedMaker&) = delete;
  DetachedMaker& operator=(const DetachedMaker&) = delete;

 private:
  CGUIComponentList& list_;
  IMakeGUIComponent* maker_;
};

void SaveCounted(fileimage::CFileImageMaker& maker, const std::vector<uint32_t>& values) {
  maker.WriteUInt(uint32_t(values.size()));
  for (uint32_t v : values) maker.WriteUInt(v);
}

void SaveCounted(fileimage::CFileImageMaker& maker, const std::vector<int32_t>& values) {
  maker.WriteUInt(uint32_t(values.size()));
  for (int32_t v : values) maker.WriteInt(v);
}

// Serves both SaveCounted overloads, since both write four bytes per element. Signed values
// survive the trip through u32: -1 is stored as 0xFFFFFFFF and converts back to -1. The target is
// replaced only after the last element was read, so a failure leaves it as it was.
template <class T>
bool LoadCounted(fileimage::CFileImageAnalyser& analyser, std::vector<T>& values) {
  uint32_t count = 0;
  if (!analyser.ReadUInt(count) || !SavedCountFits(analyser, count, 4)) return false;
  // The count was checked against the bytes left, so a damaged record cannot ask for a huge
  // allocation here.
  std::vector<T> read(count);
  for (T& v : read) {
    uint32_t bits = 0;
    if (!analyser.ReadUInt(bits)) return false;
    v = T(bits);
  }
  values = std::move(read);
  return true;
}

// The order of the writes is the file format, and CGUIScene::Load reads in the same order. A field
// added or moved here needs the same change there, tied to a new version number. The visible
// filter affects only the component list; motion, messages and activities are written in full
// either way.
bool SaveSceneRecord(CGUIScene& scene, fileimage::CFileImageMaker& maker, bool visibleOnly) {
  CGUISceneMotion& motion = scene.motion();
  maker.WriteBool(motion.playing);
  maker.WriteInt(motion.clock);
  maker.WriteInt(motion.length);
  motion.offsetX.Save(maker);
  motion.offsetY.Save(maker);
  motion.sounds.Save(maker);
  SaveCounted(maker, motion.savedPlaying);
  SaveCounted(maker, motion.savedClocks);
  SaveCounted(maker, motion.savedLengths);
  if (!SaveControllerStack(maker, scene.controllers(), visibleOnly)) return false;
  SaveMessageVector(maker, scene.messages().queue());
  SaveMessageVector(maker, scene.messages().incoming());
  return scene.activities().Save(maker);
}

// An unpacked image and its first u32, the version; versions above the one written are refused.
struct UnpackedImage {
  // Owns the unpacked bytes. The callers' analysers are built over this buffer, so the image has
  // to stay alive while they read.
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  int32_t version = 0;
};

bool ReadImage(IVMArray* array, UnpackedImage& image) {
  if (!CGUIEngine::DecompressFromArray(image.bytes, image.size, array)) return false;
  fileimage::CFileImageAnalyser analyser(image.bytes.get(), image.size);
  uint32_t read = 0;
  // Compared as unsigned, so a value such as 0xFFFFFFFF is refused instead of turning into a
  // negative version. This analyser is local; callers start their own and skip these four bytes.
  if (!analyser.ReadUInt(read) || read > uint32_t(kGUISaveVersion)) return false;
  image.version = int32_t(read);
  return true;
}

// Builds the whole image in memory and hands it to the array only when the record callback
// succeeds. A failed save therefore never reaches CompressToArray.
template <class F>
bool SaveImage(IVMArray* array, F&& record) {
  fileimage::CFileImageMaker maker;
  maker.WriteUInt(uint32_t(kGUISaveVersion));
  if (!record(maker)) return false;
  return CGUIEngine::CompressToArray(maker.GetBytes(), array);
}

}  // namespace

// ---- messages ----

void SaveMessageVector(fileimage::CFileImageMaker& maker, const MessageQueue& messages) {
  maker.WriteUInt(uint32_t(messages.size()));
  for (const std::unique_ptr<CGUIMessage>& message : messages) {
    maker.WriteUInt(uint32_t(message->senderNumber));
    maker.WriteUInt(uint32_t(message->senderValue));
    maker.WriteInt(message->type);
    maker.WriteInt(int32_t(message->variables.size()));
    for (const CGUIMessageVariable& v : message->variables) {
      maker.WriteUInt(uint32_t(v.kind));
      switch (v.kind) {
        case CGUIMessageVariable::kInt:
          maker.WriteInt(v.intValue);
          break;
        case CGUIMessageVariable::kFloat:
          maker.WriteFloat(v.floatValue);
          break;
        case CGUIMessageVariable::kBool:
          maker.WriteBool(v.boolValue);
          break;
        case CGUIMessageVariable::kString:
          maker.WriteString(v.stringValue);
          break;
        // Only the kind has been written. The loader's default branch likewise reads nothing more,
        // which keeps the two in step.
        default:
          break;
      }
    }
  }
}

bool LoadMessageVector(fileimage::CFileImageAnalyser& analyser, MessageQueue& messages) {
  DeleteAllAndClear(messages);
  int32_t count = 0;
  if (!analyser.ReadInt(count)) return false;
  // The count is written unsigned but read signed, so one above the i32 range arrives negative
  // and, like 0, gives an empty vector and success.
  if (count < 1) return true;
  // The 16 bytes are the four fixed fields of a message at 4 bytes each; 3 messages need at least
  // 48 bytes left.
  if (!SavedCountFits(analyser, count, kMinSavedMessageBytes)) return false;
  for (int32_t i = 0; i < count; ++i) {
    auto message = std::make_unique<CGUIMessage>();
    uint32_t number = 0, value = 0;
    int32_t variables = 0;
    if (!analyser.ReadUInt(number) || !analyser.ReadUInt(value) ||
        !analyser.ReadInt(message->type) || !analyser.ReadInt(variables)) {
      return false;
    }
    message->senderNumber = int32_t(number);
    message->senderValue = int32_t(value);
    if (variables > 0) {
      // Checked before the resize, so the variables are allocated only when their kinds at least
      // could be present. A count of 0 or below leaves the message without variables.
      if (!SavedCountFits(analyser, variables, kMinSavedVariableBytes)) return false;
      message->variables.resize(size_t(variables));
    }
    for (CGUIMessageVariable& v : message->variables) {
      uint32_t kind = 0;
      if (!analyser.ReadUInt(kind)) return false;
      v.kind = int32_t(kind);
      bool read = true;
      switch (v.kind) {
        case CGUIMessageVariable::kInt:
          read = analyser.ReadInt(v.intValue);
          break;
        case CGUIMessageVariable::kFloat:
          read = analyser.ReadFloat(v.floatValue);
          break;
        case CGUIMessageVariable::kBool:
          read = analyser.ReadBool(v.boolValue);
          break;
        case CGUIMessageVariable::kString:
          read = analyser.ReadString(v.stringValue);
          break;
        default:
          break;
      }
      if (!read) return false;
    }
    // Only a finished message joins the vector; one cut short is freed with its unique_ptr when
    // the function returns.
    messages.push_back(std::move(message));
  }
  return true;
}

// ---- controller stack ----

bool SaveControllerStack(fileimage::CFileImageMaker& maker, CGUIControllerStack& stack,
                         bool visibleOnly) {
  if (stack.base() == nullptr) return false;
  maker.WriteInt(stack.inputDepth());
  maker.WriteString(stack.backgroundClickSound());
  const bool listSaved =
      visibleOnly ? stack.list().SaveFiltered(maker) : stack.list().SaveAll(maker);
  if (!listSaved) return false;
  // Only the ID is stored, and it goes before the controllers. The loader has to hold it until
  // they have been made.
  maker.WriteInt(stack.current() != nullptr ? stack.current()->GetID() : 0);
  SaveController(maker, *stack.base());
  // The base was written just above and is not part of this count.
  maker.WriteInt(int32_t(stack.size()));
  for (size_t i = 0; i < stack.size(); ++i) SaveController(maker, *stack.at(i));
  return true;
}

bool LoadControllerStack(int32_t version, fileimage::CFileImageAnalyser& analyser,
                         CGUIControllerStack& stack) {
  // Works in place and in a fixed order: the component list is loaded before the controllers,
  // because their numbers are looked up in it. An early return leaves the stack partly filled.
  // LoadSceneInto copes with that by loading into a new scene and dropping it on failure.
  stack.Clear();
  CGUIComponentList& list = stack.list();
  // Components made while loading belong where their records put them, not below an owner.
  const DetachedMaker detached(list, &stack);

  int32_t depth = 0;
  // Records below version 10 have no depth field; nothing is read for them and the depth is 0.
  if (version >= 10 && (!analyser.ReadInt(depth) || depth < 0)) return false;
  stack.SetInputDepth(depth);
  std::string clickSound;
  if (!ReadSavedText(analyser, version, clickSound)) return false;
  stack.backgroundClickSound() = std::move(clickSound);
  if (!list.Load(version, analyser)) return false;

  int32_t currentID = 0;
  if (!analyser.ReadInt(currentID)) return false;
  int32_t background = 0, owner = 0;
  if (!ReadControllerNumbers(analyser, list, background, owner)) return false;
  stack.SetBase(stack.MakeController(background, owner));
  if (!stack.base()->LoadInputState(analyser)) return false;

  int32_t count = 0;
  // The limit covers the stacked controllers without the base. Each takes at least 18 bytes, so a
  // count of 5 needs 90 bytes left.
  if (!analyser.ReadInt(count) || count < 0 ||
      size_t(count) > CGUIControllerStack::kMaxControllers ||
      !SavedCountFits(analyser, count, kMinSavedControllerBytes)) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    if (!ReadControllerNumbers(analyser, list, background, owner)) return false;
    // The current size as the position puts each controller on top of the earlier ones, which
    // rebuilds the saved bottom-first order. The new controller is then the last one, whose input
    // state follows in the record.
    stack.PushController(background, owner, int32_t(stack.size()));
    if (!stack.at(stack.size() - 1)->input().LoadState(analyser)) return false;
  }
  // The ID can be resolved only now that the base and the stacked controllers exist. With 0 the
  // current controller stays as the pushes left it.
  if (currentID != 0) {
    // An ID that names no controller would save as 0 and load again as the top controller.
    CGUIController* current = stack.FindController(currentID);
    if (current == nullptr) return false;
    stack.SetCurrent(current);
  }
  return true;
}

// ---- scene ----

bool CGUIScene::Save(fileimage::CFileImageMaker& maker) {
  return SaveSceneRecord(*this, maker, false);
}

bool CGUIScene::SaveVisible(fileimage::CFileImageMaker& maker) {
  return SaveSceneRecord(*this, maker, true);
}

bool CGUIScene::Load(int32_t version, fileimage::CFileImageAnalyser& analyser) {
  controllers_.Clear();
  messages_.Clear();
  motion_.savedPlaying.clear();
  motion_.savedClocks.clear();
  motion_.savedLengths.clear();
  // Stopped before anything is read, so a record that breaks off in the first three fields does
  // not leave the motion playing.
  motion_.playing = false;

  bool playing = false;
  if (!analyser.ReadBool(playing) || !analyser.ReadInt(motion_.clock) ||
      !analyser.ReadInt(motion_.length)) {
    return false;
  }
  motion_.playing = playing;
  if (!motion_.offsetX.Load(version, analyser) || !motion_.offsetY.Load(version, analyser) ||
      !motion_.sounds.Load(version, analyser)) {
    return false;
  }
  // For older records the playing flags stay empty from the clear above, while the clocks and
  // lengths are read for each version.
  if (version >= 7 && !LoadCounted(analyser, motion_.savedPlaying)) return false;
  if (!LoadCounted(analyser, motion_.savedClocks) || !LoadCounted(analyser, motion_.savedLengths)) {
    return false;
  }
  // The pending sounds are not in the record; they are rebuilt from the sound list and the clock,
  // so both must be loaded by this point. A stopped motion skips this.
  if (motion_.playing) {
    // The sounds still to come from the loaded clock on.
    std::vector<CMotionSoundEntry> entries;
    entries.reserve(motion_.sounds.records.size());
    for (const auto& record : motion_.sounds.records) {
      entries.push_back(CMotionSoundEntry{record.from, record.entry.beginTime});
    }
    motion_.motionSounds.BuildFrom(entries, motion_.clock);
  }
  if (!LoadControllerStack(version, analyser, controllers_)) return false;
  // Drops whatever may have been queued while the components were loaded. Below version 6 the
  // incoming messages are not read, so nothing later would empty them.
  messages_.Clear();
  if (!LoadMessageVector(analyser, messages_.queue())) return false;
  if (version >= 6 && !LoadMessageVector(analyser, messages_.incoming())) return false;
  return activities_.Load(version, analyser, &activityParts_);
}

bool CGUIScene::SaveParts(int32_t number, fileimage::CFileImageMaker& maker) {
  CGUIComponent* component = GetComponent(number);
  // A number without a component fails the save, and SaveImage then leaves the array alone.
  return component != nullptr && component->Save(maker);
}

bool CGUIScene::LoadParts(int32_t number, int32_t version,
                          fileimage::CFileImageAnalyser& analyser) {
  CGUIComponent* component = GetComponent(number);
  return component != nullptr && component->Load(version, analyser, false);
}

// ---- engine ----

bool CGUIEngine::SaveScene(IVMArray* array) {
  return SaveImage(array, [this](fileimage::CFileImageMaker& m) { return mainScene_->Save(m); });
}

// Takes the main scene like SaveScene, but with the visible filter on its components.
bool CGUIEngine::SaveSceneB(IVMArray* array) {
  return SaveImage(array,
                   [this](fileimage::CFileImageMaker& m) { return mainScene_->SaveVisible(m); });
}

bool CGUIEngine::SaveParts(int32_t number, IVMArray* array) {
  return SaveImage(array, [this, number](fileimage::CFileImageMaker& m) {
    return mainScene_->SaveParts(number, m);
  });
}

namespace {

// Reads a scene image into a new scene that takes the running scene's motion step; the running
// scene is replaced only when the whole record was read.
bool LoadSceneInto(std::unique_ptr<CGUIScene>& running, IVMArray* array, CLLPartsFactory* factory,
                   CActivityEngine* activityEngine) {
  UnpackedImage image;
  if (!ReadImage(array, image)) return false;
  auto loaded = std::make_unique<CGUIScene>(factory, activityEngine);
  CGUISceneMotion& motion = loaded->motion();
  // The step and the fast-forward settings are not part of the scene record. Without these copies,
  // a load would put the new scene's own initial values in place of the running ones.
  motion.step = running->motion().step;
  motion.fastForward = running->motion().fastForward;
  motion.fastForwardMultiplier = running->motion().fastForwardMultiplier;
  fileimage::CFileImageAnalyser analyser(image.bytes.get(), image.size);
  // Steps over the u32 version that ReadImage has already read and checked.
  analyser.Skip(4);
  if (!loaded->Load(image.version, analyser)) return false;
  // After the swap the local pointer holds the old scene, which is destroyed on return. On each
  // failure above it is the new scene that goes, and the running one stays untouched.
  running.swap(loaded);
  return true;
}

}  // namespace

bool CGUIEngine::LoadScene(IVMArray* array) {
  return LoadSceneInto(mainScene_, array, &partsFactory_, &activityEngine_);
}

// Replaces the sub scene, although SaveSceneB writes from the main one. The motion settings are
// carried over from the previous sub scene, so that scene must exist before the call.
bool CGUIEngine::LoadSceneB(IVMArray* array) {
  return LoadSceneInto(subScene_, array, &partsFactory_, &activityEngine_);
}

// Reads straight into the main scene's existing component, without the spare copy a scene load
// has. A number that names no component makes the load fail.
bool CGUIEngine::LoadParts(int32_t number, IVMArray* array) {
  UnpackedImage image;
  if (!ReadImage(array, image)) return false;
  fileimage::CFileImageAnalyser analyser(image.bytes.get(), image.size);
  analyser.Skip(4);
  return mainScene_->LoadParts(number, image.version, analyser);
}

}  // namespace partsengine
