// The sound file list and its three sources.
#include "media/sound/sound_file_list.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "data/ex_file_reader.h"
#include "data/ex_loader.h"
#include "data/kpa_factory.h"
#include "foundation/common.h"
#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"
#include "media/sound/sound_data.h"
#include "media/sound/sound_data_ogg.h"
#include "media/sound/wave_format.h"

namespace vosk {

namespace {

// Keys are stored and looked up in lower case, so names match whatever their case. Nothing is
// stripped here: a name passed in with its extension will not match a loose file's key.
std::string SflKeyOf(const std::string& name) {
  return common::ToLower(name);
}

// Reads two bytes, low byte first, so 10 00 in hex gives 16. The position is 64 bits wide so that
// a sum past the 32-bit range of Seek is refused instead of wrapping. The file is left after the
// two bytes, and the caller has to seek again.
bool SflReadU16At(filesystem::CFile& file, uint64_t position, uint32_t& out) {
  uint8_t b[2];
  if (position > UINT32_MAX || !file.Seek(uint32_t(position)) || !file.Read(b, 2)) return false;
  out = uint32_t(b[0]) | uint32_t(b[1]) << 8;
  return true;
}

// A whole Ogg file loops: its length in whole frames.
void SflOggLoopPoints(const std::string& path, int32_t* loopEnd) {
  auto data =
      common::Ref<ISoundData>::Adopt(decodeogg::CreateSoundDataOgg(decodeogg::IID_SoundDataOgg));
  // On failure loopEnd keeps the 0 that ReadLoopPoints put there.
  if (data == nullptr || !data->OpenFile(path.c_str(), 0, 0xFFFFFFFFu)) return;
  CWaveFormat format;
  // The block size is the divisor that turns bytes into frames: with 16-bit stereo, 4 bytes a
  // block, 176400 bytes are 44100 frames.
  data->GetFormat(&format);
  *loopEnd = int32_t(data->GetDataSize() / format.GetBlockSize());
}

// The RIFF chunk walk over a loose WAV file.
void SflWavLoopPoints(filesystem::CFile& file, int32_t* loopStart, int32_t* loopEnd) {
  char id[4];
  uint32_t riffSize = 0;
  if (!file.Seek(0) || !file.Read(id, 4) || std::memcmp(id, "RIFF", 4) != 0) return;
  // The RIFF size is only tested for zero; the walk does not use it as a limit and ends when a
  // seek or read fails.
  if (!file.ReadUInt(riffSize) || riffSize == 0) return;
  if (!file.Read(id, 4) || std::memcmp(id, "WAVE", 4) != 0) return;
  // Reads one id ahead: at the top of each round the id is known and the file stands at its size
  // field. The end of the loop restores this for the next chunk.
  if (!file.Read(id, 4)) return;
  // 0 until a format chunk has been read: a data chunk before it cannot be measured.
  uint32_t channels = 0;
  // Used with channels to measure a data chunk: 176400 bytes at 16 bits and 2 channels are 176400
  // / 2 / 2 = 44100 frames. Fewer than 8 bits would make the divisor zero, so the length is then
  // 0.
  uint32_t bits = 0;
  for (;;) {
    uint32_t size = 0;
    // A chunk of size 0 ends the walk. Since the others have at least one byte, every round moves
    // forward and the loop cannot stay on one spot.
    if (!file.ReadUInt(size) || size == 0) return;
    const uint64_t body = file.GetPosition();
    // A smpl chunk has the last word: it replaces points measured from an earlier data chunk, and
    // the return keeps a later data chunk from replacing its own.
    if (std::memcmp(id, "smpl", 4) == 0) {
      // The first sample loop's start and end follow 36 bytes of header and 8 of the loop.
      uint32_t start = 0;
      uint32_t end = 0;
      if (body + 44 > UINT32_MAX || !file.Seek(uint32_t(body + 44))) return;
      if (!file.ReadUInt(start)) return;
      *loopStart = int32_t(start);
      if (!file.ReadUInt(end)) return;
      *loopEnd = int32_t(end);
      return;
    }
    if (std::memcmp(id, "fmt ", 4) == 0) {
      if (!SflReadU16At(file, body + 2, channels) || !SflReadU16At(file, body + 14, bits)) {
        return;
      }
    } else if (std::memcmp(id, "data", 4) == 0) {
      *loopStart = 0;
      *loopEnd = (channels == 0 || bits < 8) ? 0 : int32_t(size / (bits / 8) / channels);
    }
    // Counted from the chunk's body, so it does not matter how far the branches above have read.
    // The sum is 64 bits wide: a body at 44 with size 4294967295 gives 4294967339, which is
    // refused rather than wrapped to 43.
    const uint64_t next = body + size;
    if (next > UINT32_MAX || !file.Seek(uint32_t(next)) || !file.Read(id, 4)) return;
  }
}

// scanf's "%d": leading blanks, a sign, then at least one digit; the rest is ignored. Digits
// beyond 32 bits wrap, as the value lands in a 32-bit integer.
bool SflLeadingInt(const std::string& text, int32_t* out) {
  // "007 rain" gives 7, "-12" gives -12, and "bgm01" fails because it starts with a letter. The
  // output is written only on success, so callers keep their own default.
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
  // Unsigned, so that long digit runs wrap in a defined way: "4294967297" gives 1. Negation is
  // done in unsigned arithmetic for the same reason.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10u + uint32_t(text[i] - '0');
  }
  *out = int32_t(negative ? 0u - value : value);
  return true;
}

}  // namespace

// -1 stands for a name that does not begin with a number, so it cannot be told from a name that
// starts with "-1".
int32_t NumberOfSoundName(const std::string& name) {
  int32_t number = 0;
  return SflLeadingInt(name, &number) ? number : -1;
}

void ReadLoopPoints(const std::string& path, int32_t* loopStart, int32_t* loopEnd) {
  *loopStart = 0;
  *loopEnd = 0;
  // Both points are already 0 here, so a file that cannot be opened or understood counts as having
  // no loop points.
  filesystem::CFile file;
  if (!file.Open(path)) return;
  // The first bytes decide the format, not the extension.
  char magic[3];
  if (!file.Read(magic, 3)) return;
  if (std::memcmp(magic, "Ogg", 3) == 0) {
    // Closed first because the Ogg reader opens the file again by its path.
    file.Close();
    SflOggLoopPoints(path, loopEnd);
    return;
  }
  SflWavLoopPoints(file, loopStart, loopEnd);
}

// ---- CSoundNumberIndex ----------------------------------------------------------------------

std::optional<std::string> CSoundNumberIndex::Find(const std::map<std::string, SoundFileInfo>& info,
                                                   int32_t number) {
  // The index is built on first use and again when the sizes differ. AddFile and AddSoundInfo add
  // names without removing any, so a new name shows up as a difference in size.
  if (names_.size() != info.size()) {
    names_.clear();
    for (const auto& entry : info) names_.emplace(NumberOfSoundName(entry.first), entry.first);
  }
  const auto it = names_.find(number);
  if (it == names_.end()) return std::nullopt;
  return it->second;
}

// ---- CSoundFileDebug ------------------------------------------------------------------------

void CSoundFileDebug::Scan(const std::string& folder, int32_t group) {
  ScanFolder(folder, group, 0);
}

// The group passes down the tree: a folder whose name starts with a number sets it for its own
// files and subfolders, others inherit it. From "Sound" with -1, files in "Sound\3 Voice\old" get
// group 3. A folder's files are added before its subfolders are entered, so they win over
// duplicates deeper down.
void CSoundFileDebug::ScanFolder(const std::string& folder, int32_t group, int32_t depth) {
  if (depth > kMaxScanDepth) return;
  int32_t number = 0;
  if (SflLeadingInt(common::GetFileName(folder), &number)) group = number;
  std::vector<std::string> names;
  filesystem::GetFileList(folder, names);
  for (const std::string& name : names) AddFile(folder + "\\" + name, group);
  names.clear();
  filesystem::GetFolderList(folder, names);
  for (const std::string& name : names) {
    // Following these two would scan the same folder or its parent again until the depth limit.
    if (name == "." || name == "..") continue;
    ScanFolder(folder + "\\" + name, group, depth + 1);
  }
}

void CSoundFileDebug::AddFile(const std::string& path, int32_t group) {
  // Folder and extension are dropped, so "a\12.wav" and "b\12.ogg" share the key "12". The first
  // one found is kept and the second is only reported.
  const std::string key = common::ToLower(common::RemoveExtension(common::GetFileName(path)));
  if (files_.count(key) != 0) {
    DebugOutput(FormatToString(
        ENGINE_TEXT("デバッグサウンドフォルダ内で重複が発生しています【%s】\n"), key));
    return;
  }
  files_.emplace(key, path);
  SoundFileInfo info;
  info.group = group;
  ReadLoopPoints(path, &info.loopStart, &info.loopEnd);
  info_[key] = info;
}

// Null when the name is unknown. The caller owns the reference returned, as GetLengthMs shows by
// adopting it.
IMemory* CSoundFileDebug::LoadFile(const std::string& name) const {
  const auto it = files_.find(SflKeyOf(name));
  return it == files_.end() ? nullptr : filesystem::LoadFileToMemory(it->second);
}

bool CSoundFileDebug::Exists(const std::string& name) const {
  return files_.count(SflKeyOf(name)) != 0;
}

std::optional<SoundFileInfo> CSoundFileDebug::GetInfo(const std::string& name) const {
  const auto it = info_.find(SflKeyOf(name));
  if (it == info_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> CSoundFileDebug::FindNameByNumber(int32_t number) {
  return numbers_.Find(info_, number);
}

// ---- CSoundFileKPA --------------------------------------------------------------------------

CSoundFileKPA::CSoundFileKPA() = default;
CSoundFileKPA::~CSoundFileKPA() = default;

// With the stem "code" this looks for codeSound.kpa and codeVoice.kpa and opens both into one set.
// An archive that does not exist is skipped and still counts as success; one that exists but
// cannot be opened fails the whole call.
bool CSoundFileKPA::Open(const std::string& stem) {
  auto factory = common::Ref<IKPAFactory>::Adopt(kpafactory::QueryKPAFactory(IID_IKPAFactory));
  if (factory == nullptr) return false;
  for (const char* suffix : {"Sound.kpa", "Voice.kpa"}) {
    const std::string name = stem + suffix;
    const std::string path = kpafactory::ArchivePathOf(name);
    if (path.empty() || !filesystem::IsExistFile(path)) continue;
    if (!factory->Open(kpafactory::kSetSound, name.c_str())) {
      usernotice::ShowError(
          FormatToString(ENGINE_TEXT("KPAファイル【 %s 】の読み込みに失敗しました"), path));
      return false;
    }
  }
  // Takes a reference of its own, because the factory's is given up on return.
  archive_ = common::RetainRef(factory->Get(kpafactory::kSetSound));
  return true;
}

// No set or no time map entries is fine and gives true. Once entries are found, at least one must
// hold the SoundInfo table, otherwise the result is false and CSoundFileList::Init fails with it.
bool CSoundFileKPA::LoadTimeMaps(IKPAFile* set) {
  if (set == nullptr) return true;
  const int32_t count = set->FindEntriesByPrefix("timemap_");
  if (count <= 0) return true;
  // The found list is the set's and the next search replaces it: take the names first.
  std::vector<std::string> names;
  for (int32_t i = 0; i < count; ++i) names.emplace_back(set->GetFoundName(i));
  bool loaded = false;
  for (const std::string& name : names) {
    auto file = common::Ref<IMemory>::Adopt(set->LoadEntry(name.c_str()));
    // An entry that cannot be loaded is passed over, while one that loads but cannot be parsed
    // ends the call with false.
    if (file == nullptr) continue;
    // The form is told from the bytes, as the EX loader does, so that a valid entry is never
    // first misread in the other form and reported as broken.
    auto reader = common::Ref<exfile::CEXReader>::Adopt(new (std::nothrow) exfile::CEXReader);
    if (reader == nullptr) return false;
    const bool loaded_form = exfile::LooksBinaryEX(file->GetData(), file->GetSize())
                                 ? reader->LoadBinaryMemory(file->GetData(), file->GetSize())
                                 : reader->LoadTextMemory(file->GetData(), file->GetSize());
    if (!loaded_form) return false;
    file.reset();
    if (AddSoundInfo(reader.get())) loaded = true;
  }
  return loaded;
}

// The columns are name, group, loop start and loop end, in that order. False means the table is
// absent; a table without rows is still true.
bool CSoundFileKPA::AddSoundInfo(IEXReader* reader) {
  static const char kTable[] = "SoundInfo";
  if (reader == nullptr || !reader->Exists(kTable)) return false;
  const int32_t rows = reader->GetTableRowCount(kTable);
  for (int32_t row = 0; row < rows; ++row) {
    common::CStringWrapper name;
    reader->GetTableString(kTable, row, 0, &name);
    // Finds the name's entry or makes one, then all three fields are overwritten. A later row or
    // time map therefore replaces an earlier one, unlike the loose files, where the first stays.
    SoundFileInfo& info =
        info_.try_emplace(SflKeyOf(name.str()), SoundFileInfo{0, 0, 0}).first->second;
    info.loopStart = reader->GetTableInt(kTable, row, 2);
    info.loopEnd = reader->GetTableInt(kTable, row, 3);
    info.group = reader->GetTableInt(kTable, row, 1);
  }
  return true;
}

std::optional<SoundFileInfo> CSoundFileKPA::GetInfo(const std::string& name) const {
  const auto it = info_.find(SflKeyOf(name));
  if (it == info_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> CSoundFileKPA::FindNameByNumber(int32_t number) {
  return numbers_.Find(info_, number);
}

// ---- CSoundFileList -------------------------------------------------------------------------

bool CSoundFileList::Init() {
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  auto* ini = static_cast<ITarnIni*>(main->QueryInterface(&IID_ITarnIni2));
  if (ini == nullptr) return false;
  const char* codeName = ini->GetCodeName();
  // Without a code name the stem is "code", taken from the fallback name.
  const std::string stem = common::RemoveExtension(codeName != nullptr ? codeName : "code.plb");
  // Refuses a second Init once an archive set is open.
  if (kpa_.GetArchive() != nullptr) return false;
  if (!kpa_.Open(stem)) return false;
  if (!kpa_.LoadTimeMaps(kpa_.GetArchive())) return false;

  auto* mode = static_cast<IDebugMode*>(main->QueryInterface(&IID_IDebugMode));
  const bool debugMode = mode != nullptr && mode->IsDebugMode();
  // Outside debug mode the two loose lists stay empty, so every lookup below is decided by the
  // archives alone.
  if (!debugMode) return true;
  filesystem::CFilePath first;
  first.SetDebugDataFirstFolder();
  first.AddSeparator();
  first.Append("Sound");
  // -1 means no group; it holds until a numbered folder sets one.
  first_.Scan(first.GetPath(), -1);
  filesystem::CFilePath last;
  last.SetDebugDataLastFolder();
  last.AddSeparator();
  last.Append("Sound");
  last_.Scan(last.GetPath(), -1);
  return true;
}

// The order gives loose files of the first folder priority over packed ones, and uses the last
// folder only for what neither has. The caller owns the memory returned.
IMemory* CSoundFileList::LoadFile(const std::string& name) const {
  if (IMemory* loose = first_.LoadFile(name)) return loose;
  if (IKPAFile* set = kpa_.GetArchive()) {
    if (IMemory* packed = set->LoadEntry(name.c_str())) return packed;
  }
  return last_.LoadFile(name);
}

// The order differs from LoadFile, which does no harm: one hit in any source is enough.
bool CSoundFileList::Exists(const std::string& name) const {
  IKPAFile* set = kpa_.GetArchive();
  if (set != nullptr && set->ExistEntry(name.c_str())) return true;
  return first_.Exists(name) || last_.Exists(name);
}

// Same order of sources as LoadFile. Archive details come from the time maps, so a packed sound
// without a row there falls through to the last folder and may end with no details.
std::optional<SoundFileInfo> CSoundFileList::FindInfo(const std::string& name) const {
  if (auto info = first_.GetInfo(name)) return info;
  if (auto info = kpa_.GetInfo(name)) return info;
  return last_.GetInfo(name);
}

// -1 covers both an unknown sound and a known one without a group.
int32_t CSoundFileList::GetGroup(const std::string& name) const {
  const auto info = FindInfo(name);
  return info ? info->group : -1;
}

std::optional<std::string> CSoundFileList::FindNameByNumber(int32_t number) {
  if (auto name = first_.FindNameByNumber(number)) return name;
  if (auto name = kpa_.FindNameByNumber(number)) return name;
  return last_.FindNameByNumber(number);
}

// Loads the whole file and parses it on each call. For 44100 Hz 16-bit stereo, 176400 bytes of PCM
// come to 1000 ms. 0 is also the answer for a missing or unreadable file.
uint32_t CSoundFileList::GetLengthMs(const std::string& name) const {
  auto file = common::Ref<IMemory>::Adopt(LoadFile(name));
  if (file == nullptr) return 0;
  CWaveFormat format;
  // Declared after the file memory, so it is released before the bytes it was created from.
  auto data = common::Ref<ISoundData>::Adopt(
      CreateSoundDataFromMemory(file->GetData(), file->GetSize(), &format));
  if (data == nullptr) return 0;
  return uint32_t(format.BytesToMs(data->GetDataSize()));
}

}  // namespace vosk
