// The scene history, its struct copies and its TDS image.
//
// TDS image, one value per int element:
//   84 68 83 0 ("TDS") | version 3 | scene count | scenes, oldest first.
//   scene:   number | name as text ints | message count | messages | five values |
//            first list length and values | second list length and values
//   message: element count | elements
//   element: three values | text as text ints | sixteen values
//   text ints: one int per byte, the byte taken as signed, then a 0.
//
// Departures from the plain reading of the format, on purpose:
// - A load is parsed into a history of its own and swapped in only when the whole image reads:
//   a damaged save neither empties the history nor keeps half of the image.
// - Counts and lengths are checked against the elements left (a scene takes at least 10, a
//   message 1, an element 20, a list value 1); a negative one fails, and nothing is reserved by
//   a count from the image.
#include "adv/scene_history.h"

#include "adv/brusk_adv_engine_array.h"
#include "vm/script_types.h"
#include "vm/vm_interfaces.h"

namespace brusk {

namespace {

using brelvm::kTypeArrayInt;
using brelvm::kTypeArrayStruct;
using brelvm::kTypeInt;
using brelvm::kTypeString;
using brelvm::kTypeStruct;

// Load accepts this one number and nothing else. A change to what PutScene writes therefore needs
// a new version here and the same change in ReadScene.
constexpr int32_t kSceneVersion = 3;
constexpr int32_t kMagic[4] = {84, 68, 83, 0};
// The shortest scene is one with an empty name, no messages and empty lists: number 1, the name's
// closing 0 1, message count 1, five values 5, two list lengths 2, together 10. A new field in the
// image raises this sum.
constexpr size_t kMinimumSceneInts = 10;
constexpr size_t kMinimumMessageInts = 1;
// Three head values, the closing 0 of an empty text and sixteen tail values: 3 + 1 + 16 = 20.
constexpr size_t kMinimumElementInts = 20;

bool IsStructList(IVMArray* array) {
  return IsOneDimensional(array, kTypeStruct, kTypeArrayStruct);
}

// The struct's first member types are `types` (members beyond them are not looked at).
template <size_t N>
bool HasLayout(IVMStruct* s, const std::array<int32_t, N>& types) {
  // Null is refused here, so callers can hand in what GetStruct returned without a check of their
  // own.
  if (s == nullptr || s->GetNumof() < N) return false;
  for (size_t i = 0; i < N; ++i) {
    if (s->GetType(int32_t(i)) != types[i]) return false;
  }
  return true;
}

// Fills all twenty places with int, then sets place 3 to string. This must agree with the member
// indices used by CADVMessageElement's ReadStruct and WriteStruct.
constexpr std::array<int32_t, CADVMessageElement::kMemberCount> ElementLayout() {
  std::array<int32_t, CADVMessageElement::kMemberCount> types{};
  for (int32_t& type : types) type = kTypeInt;
  types[3] = kTypeString;
  return types;
}

// The position in this table is the member index: the GetArray(2), GetArray(8) and GetArray(9)
// calls below rely on the array types standing at exactly these places.
constexpr std::array<int32_t, CADVScene::kMemberCount> kSceneLayout = {
    kTypeInt, kTypeString, kTypeArrayStruct, kTypeInt,      kTypeInt,
    kTypeInt, kTypeInt,    kTypeInt,         kTypeArrayInt, kTypeArrayInt};
constexpr std::array<int32_t, CADVMessageElement::kMemberCount> kElementLayout = ElementLayout();
constexpr std::array<int32_t, 1> kMessageLayout = {kTypeArrayStruct};

// On a null member `value` keeps what it had; the false result is what stops the caller.
bool ReadInt(IVMStruct* s, int32_t index, int32_t& value) {
  const int32_t* member = s->GetIntPtr(index);
  if (member == nullptr) return false;
  value = *member;
  return true;
}

bool ReadString(IVMStruct* s, int32_t index, std::string& text) {
  IString* member = s->GetString(index);
  if (member == nullptr) return false;
  const char* bytes = member->GetText();
  // A member without a text buffer reads as an empty text. The copy stops at the first zero byte,
  // so a text taken from a struct holds none inside.
  text = bytes != nullptr ? bytes : "";
  return true;
}

bool ReadIntList(IVMArray* array, std::vector<int32_t>& values) {
  if (!IsIntList(array)) return false;
  // Collected apart and moved over at the end, so a failure half-way leaves `values` untouched.
  std::vector<int32_t> read;
  const uint32_t count = array->GetNumof();
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    const int32_t* element = array->GetIntPtr(int32_t(i));
    if (element == nullptr) return false;
    read.push_back(*element);
  }
  values = std::move(read);
  return true;
}

bool WriteIntList(IVMArray* array, const std::vector<int32_t>& values) {
  if (!IsIntList(array)) return false;
  // An empty list never reaches Alloc with a length of 0; the outcome of Free is then the outcome
  // of the write.
  if (values.empty()) return array->Free();
  const int32_t sizes[1] = {int32_t(values.size())};
  if (!array->Alloc(sizes, 1)) return false;
  for (size_t i = 0; i < values.size(); ++i) {
    if (!array->SetInt(int32_t(i), values[i])) return false;
  }
  return true;
}

// Reads each struct element of a struct list into a new T.
template <class T>
bool ReadStructList(IVMArray* array, std::vector<T>& items) {
  if (!IsStructList(array)) return false;
  std::vector<T> read;
  const uint32_t count = array->GetNumof();
  read.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    T item;
    if (!item.ReadStruct(array->GetStruct(int32_t(i)))) return false;
    read.push_back(std::move(item));
  }
  items = std::move(read);
  return true;
}

template <class T>
bool WriteStructList(IVMArray* array, const std::vector<T>& items) {
  if (!IsStructList(array)) return false;
  if (items.empty()) return array->Free();
  const int32_t sizes[1] = {int32_t(items.size())};
  // Alloc comes first because the items are written into the structs the array then holds. The
  // layout of those structs is checked by each item's WriteStruct, so a mismatch shows up only
  // after the array was re-allocated.
  if (!array->Alloc(sizes, 1)) return false;
  for (size_t i = 0; i < items.size(); ++i) {
    if (!items[i].WriteStruct(array->GetStruct(int32_t(i)))) return false;
  }
  return true;
}

// ---- The image ---------------------------------------------------------------------------

void PutText(std::vector<int32_t>& image, const std::string& text) {
  // The cast through int8_t makes the stored value the same whether char is signed on the platform
  // or not: byte 0x82 is stored as -126, never as 130.
  for (char byte : text) image.push_back(int32_t(int8_t(byte)));
  image.push_back(0);
}

void PutList(std::vector<int32_t>& image, const std::vector<int32_t>& values) {
  image.push_back(int32_t(values.size()));
  image.insert(image.end(), values.begin(), values.end());
}

// ReadScene, ReadMessage and ReadElement take the ints in exactly this order. Nothing in the image
// marks a field, so a step moved on one side alone would shift everything after it.
void PutScene(std::vector<int32_t>& image, const CADVScene& scene) {
  image.push_back(scene.number);
  PutText(image, scene.name);
  image.push_back(int32_t(scene.messages.size()));
  for (const CADVMessage& message : scene.messages) {
    image.push_back(int32_t(message.elements.size()));
    for (const CADVMessageElement& element : message.elements) {
      image.insert(image.end(), element.head.begin(), element.head.end());
      PutText(image, element.text);
      image.insert(image.end(), element.tail.begin(), element.tail.end());
    }
  }
  image.insert(image.end(), scene.values.begin(), scene.values.end());
  PutList(image, scene.firstList);
  PutList(image, scene.secondList);
}

// A count that the elements left can hold at `minimum` ints per item.
bool ReadCount(CArrayImageReader& reader, size_t minimum, int32_t& count) {
  if (!reader.ReadInt(count) || count < 0) return false;
  // The elements left are those after the count itself. Dividing avoids a product that could
  // overflow: with 45 left and a minimum of 20, 45 / 20 = 2, so a count of 2 passes and 3 fails.
  return size_t(count) <= reader.RemainingInts() / minimum;
}

template <size_t N>
bool ReadInts(CArrayImageReader& reader, std::array<int32_t, N>& values) {
  for (int32_t& value : values) {
    if (!reader.ReadInt(value)) return false;
  }
  return true;
}

// Appends to `values`, so it must be handed an empty list; ReadScene passes those of a newly made
// scene.
bool ReadList(CArrayImageReader& reader, std::vector<int32_t>& values) {
  int32_t count = 0;
  if (!ReadCount(reader, 1, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    int32_t value = 0;
    if (!reader.ReadInt(value)) return false;
    values.push_back(value);
  }
  return true;
}

bool ReadElement(CArrayImageReader& reader, CADVMessageElement& element) {
  // The && chain reads left to right and stops at the first failure, which keeps the reads in
  // image order.
  return ReadInts(reader, element.head) && reader.ReadTextInts(element.text) &&
         ReadInts(reader, element.tail);
}

bool ReadMessage(CArrayImageReader& reader, CADVMessage& message) {
  int32_t count = 0;
  // Passing this check does not promise that the elements fit, since each text may take more than
  // its closing 0; every later read is therefore still checked.
  if (!ReadCount(reader, kMinimumElementInts, count)) return false;
  for (int32_t i = 0; i < count; ++i) {
    CADVMessageElement element;
    if (!ReadElement(reader, element)) return false;
    message.elements.push_back(std::move(element));
  }
  return true;
}

bool ReadScene(CArrayImageReader& reader, CADVScene& scene) {
  int32_t count = 0;
  if (!reader.ReadInt(scene.number) || !reader.ReadTextInts(scene.name) ||
      !ReadCount(reader, kMinimumMessageInts, count)) {
    return false;
  }
  for (int32_t i = 0; i < count; ++i) {
    CADVMessage message;
    if (!ReadMessage(reader, message)) return false;
    scene.messages.push_back(std::move(message));
  }
  return ReadInts(reader, scene.values) && ReadList(reader, scene.firstList) &&
         ReadList(reader, scene.secondList);
}

}  // namespace

bool CADVMessageElement::ReadStruct(IVMStruct* element) {
  if (!HasLayout(element, kElementLayout)) return false;
  // Filled in full before it replaces this element, so a failed read changes nothing here.
  CADVMessageElement read;
  for (int32_t i = 0; i < 3; ++i) {
    if (!ReadInt(element, i, read.head[size_t(i)])) return false;
  }
  if (!ReadString(element, 3, read.text)) return false;
  for (int32_t i = 0; i < 16; ++i) {
    // The tail starts after the text at member 3: tail[0] is member 4 and tail[15] is member 19.
    if (!ReadInt(element, 4 + i, read.tail[size_t(i)])) return false;
  }
  *this = std::move(read);
  return true;
}

bool CADVMessageElement::WriteStruct(IVMStruct* element) const {
  if (!HasLayout(element, kElementLayout)) return false;
  for (int32_t i = 0; i < 3; ++i) {
    if (!element->SetInt(i, head[size_t(i)])) return false;
  }
  if (!element->SetString(3, text.c_str())) return false;
  for (int32_t i = 0; i < 16; ++i) {
    if (!element->SetInt(4 + i, tail[size_t(i)])) return false;
  }
  return true;
}

bool CADVMessage::ReadStruct(IVMStruct* message) {
  if (!HasLayout(message, kMessageLayout)) return false;
  // No temporary is needed here, as ReadStructList changes `elements` only once every one of them
  // has been read.
  return ReadStructList(message->GetArray(0), elements);
}

bool CADVMessage::WriteStruct(IVMStruct* message) const {
  if (!HasLayout(message, kMessageLayout)) return false;
  return WriteStructList(message->GetArray(0), elements);
}

bool CADVScene::ReadStruct(IVMStruct* scene) {
  if (!HasLayout(scene, kSceneLayout)) return false;
  CADVScene read;
  if (!ReadInt(scene, 0, read.number) || !ReadString(scene, 1, read.name) ||
      !ReadStructList(scene->GetArray(2), read.messages)) {
    return false;
  }
  for (int32_t i = 0; i < 5; ++i) {
    // values[0] to values[4] are members 3 to 7, between the messages and the two lists.
    if (!ReadInt(scene, 3 + i, read.values[size_t(i)])) return false;
  }
  if (!ReadIntList(scene->GetArray(8), read.firstList) ||
      !ReadIntList(scene->GetArray(9), read.secondList)) {
    return false;
  }
  *this = std::move(read);
  return true;
}

bool CADVScene::WriteStruct(IVMStruct* scene) const {
  if (!HasLayout(scene, kSceneLayout)) return false;
  if (!scene->SetInt(0, number) || !scene->SetString(1, name.c_str()) ||
      !WriteStructList(scene->GetArray(2), messages)) {
    return false;
  }
  for (int32_t i = 0; i < 5; ++i) {
    if (!scene->SetInt(3 + i, values[size_t(i)])) return false;
  }
  return WriteIntList(scene->GetArray(8), firstList) &&
         WriteIntList(scene->GetArray(9), secondList);
}

bool CADVSceneKeeper::Add(IVMStruct* scene) {
  CADVScene read;
  if (!read.ReadStruct(scene)) return false;
  // Appending at the back and dropping from the front keeps index 0 the oldest scene. Once the
  // limit is reached, each Add moves the remaining scenes down by one index.
  scenes_.push_back(std::move(read));
  while (scenes_.size() >= size_t(kMaximum)) scenes_.pop_front();
  return true;
}

bool CADVSceneKeeper::GetScene(int32_t index, IVMStruct* scene) const {
  // The sign is tested before the cast, so the comparison with the size sees only non-negative
  // indices.
  if (index < 0 || size_t(index) >= scenes_.size()) return false;
  return scenes_[size_t(index)].WriteStruct(scene);
}

bool CADVSceneKeeper::Save(IVMArray* array) const {
  // The image is finished before the array is touched. An empty history still gives a valid one of
  // six ints: 84 68 83 0 3 0.
  std::vector<int32_t> image(std::begin(kMagic), std::end(kMagic));
  image.push_back(kSceneVersion);
  image.push_back(int32_t(scenes_.size()));
  for (const CADVScene& scene : scenes_) PutScene(image, scene);
  return WriteIntsToArray(array, image);
}

bool CADVSceneKeeper::Load(IVMArray* array) {
  if (!IsIntList(array) || array->GetNumof() == 0) return false;
  CArrayImageReader reader(array);
  for (int32_t expected : kMagic) {
    int32_t value = 0;
    if (!reader.ReadInt(value) || value != expected) return false;
  }
  int32_t version = 0;
  int32_t count = 0;
  if (!reader.ReadInt(version) || version != kSceneVersion) return false;
  // A count of 0 passes even with nothing left (0 / 10 = 0), so loading the image of an empty
  // history empties this one. The count is not held against kMaximum; a longer history stays whole
  // until the next Add trims it, which is why Add loops instead of dropping a single scene.
  if (!ReadCount(reader, kMinimumSceneInts, count)) return false;
  std::deque<CADVScene> scenes;
  for (int32_t i = 0; i < count; ++i) {
    CADVScene scene;
    if (!ReadScene(reader, scene)) return false;
    scenes.push_back(std::move(scene));
  }
  // The first change to the keeper in this method; each return above leaves the held scenes alone.
  scenes_ = std::move(scenes);
  return true;
}

}  // namespace brusk
