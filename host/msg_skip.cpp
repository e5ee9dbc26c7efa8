// The read-message flags and the MsgSkip script library.
#include "host/msg_skip.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "foundation/fileimage.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"
#include "vm/hll.h"

namespace msgskip_functions {

namespace t = hll::type;

// The functions of MsgSkip, one row each: number, name, result type, parameter types.
#define MSGSKIP_FUNCTIONS(F)       \
  F(0, SetRead, t::kVoid, t::kInt) \
  F(1, IsRead, t::kBool, t::kInt)

// Remembers which script messages have been read, one bit each, and carries those bits between
// runs in a small file. One global store holds the state: CreateMsgSkip makes it, InitMsgSkip
// sizes the flags and loads the file, and SaveMsgSkip writes them back. Script calls arrive at
// MsgSkip_Dispatch, which looks the store up on each call and forwards to SetRead or IsRead. Until
// Init has run, or when no store exists, marking a message does nothing and asking about one
// answers false.
enum Number : int32_t { MSGSKIP_FUNCTIONS(HLL_FUNCTION_NUMBER) };
constexpr hll::FunctionRow kRows[] = {MSGSKIP_FUNCTIONS(HLL_FUNCTION_ROW)};
constexpr auto kTable = hll::NumberedTable<hll::TableSize(kRows)>(kRows);

#undef MSGSKIP_FUNCTIONS

}  // namespace msgskip_functions

namespace msgskip {

namespace {

constexpr const char* kMagic = "MSK";
constexpr int32_t kVersion = 0;

// A function-local static is built on first use, so callers do not depend on the order in which
// globals are constructed. The pointer is null until CreateMsgSkip fills it.
std::unique_ptr<CMsgSkip>& Global() {
  static std::unique_ptr<CMsgSkip> store;
  return store;
}

}  // namespace

bool CMsgSkip::Init(int32_t count, const std::string& path) {
  if (initialised_) return true;
  filePath_ = path;
  messageCount_ = count;
  // Rounded up to whole bytes: 9 messages need (9 + 7) / 8 = 2 bytes. A count of 0 or less leaves
  // the vector empty, which the other methods take to mean that there are no flags.
  flags_.assign(count > 0 ? (size_t(count) + 7) / 8 : 0, 0);
  // Must follow the sizing above, because ReadImage fits the file to flags_ and messageCount_. The
  // result is ignored: after a failed load the flags are still all zero, so every message counts
  // as unread.
  Load();
  initialised_ = true;
  return true;
}

void CMsgSkip::SetRead(int32_t message) {
  if (!initialised_ || flags_.empty() || message < 0 || message >= messageCount_) return;
  // The highest bit comes first: message 10 is bit 0x80 >> 2 = 0x20 of byte 1. IsRead and the
  // saved file rely on the same order.
  flags_[size_t(message) / 8] |= uint8_t(0x80u >> (message % 8));
}

bool CMsgSkip::IsRead(int32_t message) const {
  if (!initialised_ || flags_.empty() || message < 0 || message >= messageCount_) return false;
  return (flags_[size_t(message) / 8] & (0x80u >> (message % 8))) != 0;
}

bool CMsgSkip::Save() {
  if (flags_.empty() || filePath_.empty()) return true;
  fileimage::CFileImageMaker image;
  image.WriteString(kMagic);
  image.WriteInt(kVersion);
  // The text found by ReadImage goes back unchanged, so loading and saving preserves it. The order
  // of these writes must match the reads there.
  image.WriteString(fileText_);
  image.WriteInt(messageCount_);
  image.WriteInt(int32_t(flags_.size()));
  image.WriteBytes(flags_.data(), int32_t(flags_.size()));
  if (!filesystem::SaveVectorToFileIfChanged(filePath_, image.GetBytes())) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの保存に失敗しました"), filePath_));
    return false;
  }
  return true;
}

bool CMsgSkip::Load() {
  if (flags_.empty() || filePath_.empty() || !filesystem::IsExistFile(filePath_)) return true;
  std::vector<uint8_t> bytes;
  if (!filesystem::LoadFile(filePath_, bytes) || bytes.empty()) {
    usernotice::ShowError(
        FormatToString(ENGINE_TEXT("セーブファイル【 %s 】\nの読み込みに失敗しました"), filePath_));
    return false;
  }
  return ReadImage(bytes);
}

bool CMsgSkip::ReadImage(const std::vector<uint8_t>& bytes) {
  if (flags_.empty()) return false;
  fileimage::CFileImageAnalyser reader(bytes);
  std::string magic;
  int32_t version = -1;
  if (!reader.ReadString(magic) || magic != kMagic) return false;
  if (!reader.ReadInt(version) || version != kVersion) return false;
  if (!reader.ReadString(fileText_)) return false;
  int32_t storedCount = 0;
  int32_t length = 0;
  if (!reader.ReadInt(storedCount) || !reader.ReadInt(length) || length == 0) return false;
  // Checked before the vector is allocated, since a negative length would turn into a huge size
  // and an oversized one would ask for memory the file cannot fill.
  if (length < 0 || size_t(length) > reader.GetRemaining()) return false;
  std::vector<uint8_t> stored(static_cast<size_t>(length));
  if (!reader.ReadBytes(stored.data(), uint32_t(length))) return false;

  // Cleared only once the whole block has been read, so the earlier failures leave the current
  // flags alone.
  std::fill(flags_.begin(), flags_.end(), 0);
  // Only messages known to both the file and the script are taken. If the file holds 10 messages
  // and the script now has 20, n is 10 and b is 2; those two bytes are copied and the third stays
  // zero.
  const int64_t n = std::max<int64_t>(0, std::min<int64_t>(storedCount, messageCount_));
  const int64_t b = (n + 7) / 8;
  if (b > int64_t(flags_.size()) || b != length) return false;
  std::copy_n(stored.begin(), size_t(b), flags_.begin());
  return true;
}

bool CreateMsgSkip() {
  Global() = std::make_unique<CMsgSkip>();
  return true;
}

bool DestroyMsgSkip() {
  Global().reset();
  return true;
}

CMsgSkip* GetMsgSkip() {
  return Global().get();
}

bool InitMsgSkip(int32_t messageCount, const std::string& path) {
  CMsgSkip* store = GetMsgSkip();
  return store != nullptr && store->Init(messageCount, path);
}

std::string MsgSkipFilePath(const std::string& saveFolder, const std::string& prefix) {
  return common::AddSeparator(saveFolder) + prefix + kFileName;
}

bool SaveMsgSkip() {
  CMsgSkip* store = GetMsgSkip();
  return store != nullptr && store->Save();
}

}  // namespace msgskip

bool MsgSkip_Dispatch(int32_t function, uint64_t* args, uint64_t* result) {
  using namespace msgskip_functions;
  msgskip::CMsgSkip* store = msgskip::GetMsgSkip();
  // The enum has int32_t as its underlying type, so converting an unknown number is well defined;
  // it matches no case and falls through to false.
  switch (Number(function)) {
    case kSetRead:
      if (store != nullptr) store->SetRead(hll::Int(args, 0));
      return true;
    case kIsRead:
      hll::SetBool(result, store != nullptr && store->IsRead(hll::Int(args, 0)));
      return true;
  }
  return false;
}

namespace tarn {

bool RegisterMsgSkipLibrary() {
  return hllbinder::RegisterBuiltinDispatch("MsgSkip", MsgSkip_Dispatch, msgskip_functions::kTable);
}

}  // namespace tarn
