// The ADV scene history: records of past scenes that the script hands over as structs and reads
// back into structs, kept in the script's saves as a "TDS" image in an int array. The engine
// never interprets the values; it copies them.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

class IVMArray;
class IVMStruct;

namespace brusk {

// One element of a message: three values, a text and sixteen more values.
class CADVMessageElement {
 public:
  static constexpr int32_t kMemberCount = 20;

  virtual ~CADVMessageElement() = default;

  // From and into an element struct (members 0-2 int, 3 string, 4-19 int).
  bool ReadStruct(IVMStruct* element);
  bool WriteStruct(IVMStruct* element) const;

  std::array<int32_t, 3> head{};
  std::string text;
  std::array<int32_t, 16> tail{};

  bool operator==(const CADVMessageElement&) const = default;
};

class CADVMessage {
 public:
  virtual ~CADVMessage() = default;

  // From and into a message struct, whose member 0 is the struct array of its elements.
  bool ReadStruct(IVMStruct* message);
  bool WriteStruct(IVMStruct* message) const;

  std::vector<CADVMessageElement> elements;

  bool operator==(const CADVMessage&) const = default;
};

class CADVScene {
 public:
  static constexpr int32_t kMemberCount = 10;

  virtual ~CADVScene() = default;

  // From and into a scene struct: 0 number, 1 name, 2 messages, 3-7 values, 8 and 9 the lists.
  // A struct of another layout is refused before anything is read or written; a write that
  // fails part-way leaves what it set so far.
  bool ReadStruct(IVMStruct* scene);
  bool WriteStruct(IVMStruct* scene) const;

  int32_t number = 0;
  std::string name;
  std::vector<CADVMessage> messages;
  std::array<int32_t, 5> values{};
  std::vector<int32_t> firstList;
  std::vector<int32_t> secondList;

  bool operator==(const CADVScene&) const = default;
};

class CADVSceneKeeper {
 public:
  static constexpr int32_t kMaximum = 500;

  virtual ~CADVSceneKeeper() = default;

  // Reads a scene from the struct and appends it; then the oldest go while 500 or more are
  // held, so at most 499 stay.
  bool Add(IVMStruct* scene);
  void Clear() { scenes_.clear(); }
  int32_t Count() const { return int32_t(scenes_.size()); }
  // Writes scene `index` into the struct; false for an index outside the held scenes.
  bool GetScene(int32_t index, IVMStruct* scene) const;
  const std::deque<CADVScene>& Scenes() const { return scenes_; }

  // The TDS image into the array (re-allocated); false when the array refuses.
  bool Save(IVMArray* array) const;
  // Replaces the history from a TDS image, read and checked whole first: on failure the history
  // is exactly as it was.
  bool Load(IVMArray* array);

 private:
  std::deque<CADVScene> scenes_;
};

}  // namespace brusk
