// The read-message flags: one bit per message of the script, set once the player has seen the
// message, kept in "MsgSkip.msk" in the save folder across runs, and the MsgSkip script library
// that sets and asks them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Functions 0 and 1 return true; any other number returns false and touches nothing.
//   0 SetRead(message)   (the result slot is not written)
//   1 IsRead(message) -> bool
bool MsgSkip_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace msgskip {

class CMsgSkip {
 public:
  virtual ~CMsgSkip() = default;

  // Once only: stores the count and path, clears the flags and loads the file (a missing file
  // leaves every message unread). Always true.
  bool Init(int32_t count, const std::string& path);
  void SetRead(int32_t message);
  bool IsRead(int32_t message) const;
  // Writes the file; nothing (and true) while there are no flags or no path. A failure shows
  // the save notice.
  bool Save();
  // Reads the file into the flags; true (nothing read) while there are no flags, no path or no
  // file. An unreadable or empty file shows the read notice; a malformed one fails silently.
  bool Load();
  // The file's bytes read into the flags (what Load does once it has them); false for a
  // malformed file and while there are no flags.
  bool ReadImage(const std::vector<uint8_t>& bytes);

  bool IsInitialised() const { return initialised_; }
  const std::string& GetFilePath() const { return filePath_; }
  int32_t GetMessageCount() const { return messageCount_; }
  const std::vector<uint8_t>& GetFlags() const { return flags_; }
  const std::string& GetFileText() const { return fileText_; }

 private:
  bool initialised_ = false;
  std::string filePath_;
  int32_t messageCount_ = 0;
  std::vector<uint8_t> flags_;
  std::string fileText_;
};

// The global store. Create replaces any existing one with a new, uninitialised object (the old
// one is dropped without saving); Destroy drops it. Always true.
bool CreateMsgSkip();
bool DestroyMsgSkip();
// Null outside Create ... Destroy.
CMsgSkip* GetMsgSkip();

// The host's entry points: Init with the script's message count and the flags file's path in the
// save folder (prefix + "MsgSkip.msk") during subsystem initialisation, Save when the game is
// reset or ends. Both false only when there is no global store.
bool InitMsgSkip(int32_t messageCount, const std::string& path);
bool SaveMsgSkip();

// The flags file's name in the save folder, after the game's save-file prefix.
constexpr const char* kFileName = "MsgSkip.msk";

// The flags file's path: the save-data folder (a separator is added when it has none), the
// game's save-file prefix (may be empty), then kFileName.
std::string MsgSkipFilePath(const std::string& saveFolder, const std::string& prefix);

}  // namespace msgskip

namespace tarn {

// Installs MsgSkip_Dispatch as the built-in library "MsgSkip".
bool RegisterMsgSkipLibrary();

}  // namespace tarn
