// The wave-information table and the sound-channel manager.
#include "legacy/classicstage/sound_channels.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>

#include "components/picplugin/picplugin_interfaces.h"
#include "foundation/format_constants.h"
#include "legacy/classicstage/key_input.h"
#include "platform/host_path.h"
#include "platform/shared_library.h"

namespace classicstage {
namespace {

// Gives out numbered sound channels and judges a wave's end by a stopwatch set against a stored
// duration. New picks a number, loads the wave and copies its table row into an entry; Play, Stop
// and Fade then adjust that entry's clock or duration, and Collect unloads finished entries marked
// for release. LoadAll has to run before New for the table's values to count, since New copies the
// row it finds. Entries stay sorted by channel number, which both the search and the choice of a
// free number rely on.
constexpr int32_t kSupportedVersion = 1;
constexpr int32_t kColumns = 3;

// PicPlugin reads its XXI tables with the host's byte map: it gets the format constants once it
// is found among the loaded modules.
void HandFormatConstants() {
  void* module = platform::HoldLoadedModule("PicPlugin");
  if (module == nullptr) return;
  auto set = reinterpret_cast<picplugin::SetFormatConstantsFunction>(
      platform::FindExport(module, picplugin::kSetFormatConstantsExport));
  // The constants the host engine handed the library, which its replace strings read too.
  const formatconst::FormatConstants& constants = LibraryFormatConstants();
  if (set != nullptr) set(&constants, sizeof constants);
  platform::CloseModule(module);
}

// Whether a file of the host's name (code page 932, Windows form) is there to be read.
bool FileExists(const std::string& name) {
  std::string path;
  try {
    path = platform::ResolveHostPath(name, platform::CodePage::ShiftJis);
  } catch (...) {
    // A name that cannot be resolved counts as a missing file, so LoadAll carries on without a
    // table.
    return false;
  }
  struct stat info {};
  // A directory of that name fails the regular-file test.
  return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Elapsed times are summed in 64 bits and cut here: 3,000,000,000 becomes 2,147,483,647, where a
// wrapped negative duration would make a fading channel count as finished at once.
int32_t ClampToInt32(int64_t value) {
  return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

// ---- Wave-information table ------------------------------------------------------------------

void CClassicStageWAI::LoadAll() {
  CComponentBinding binding;
  auto* table =
      binding.Bind<picplugin::IPicTable>("PicPlugin.dll", "CreateInterface", picplugin::kXi2TableId);
  if (table == nullptr) {
    ShowErrorDialog("CClassicStageWAI::LoadAll()\nPicPlugin.dll\nCreateInterface(&IID_IPicPlugin)\n");
    return;
  }
  // The loader is released on every way out.
  struct ReleaseAtEnd {
    CComponentBinding& binding;
    ~ReleaseAtEnd() { binding.Release(); }
  } release{binding};
  // This comes after Bind, which brings the module in, and before Load, which reads the table with
  // these constants.
  HandFormatConstants();
  std::string name = "AWAVE.WAI";
  IHostFileAccess* files = Host().fileAccess;
  if (files != nullptr) {
    const char* prefix = files->GetDataFolderPrefix();
    // The prefix is joined as it stands, with no separator added: "data/" gives "data/WA.WAI".
    if (prefix != nullptr && *prefix != '\0') name = std::string(prefix) + "WA.WAI";
  }
  // A missing table is no error: every wave then takes its channel's length. The loader would
  // report a file it cannot read, so it is asked only for one that is there.
  if (!FileExists(name) || !table->Load(name.c_str())) return;
  const int32_t version = table->GetVersion();
  if (version > kSupportedVersion) {
    ShowErrorDialog("CClassicStageWAI::LoadAll()\n" + name + Text932("(ファイルバージョン未対応)\n") +
                    Text932("ファイルのバージョン:") + std::to_string(version) + "\n" +
                    Text932("対応バージョン:") + std::to_string(kSupportedVersion) + "\n");
    return;
  }
  // Exactly three columns are required because the loop below reads columns 0, 1 and 2 as setup,
  // duration and group.
  const int32_t columns = table->GetIntsPerRow();
  if (columns != kColumns) {
    ShowErrorDialog("CClassicStageWAI::LoadAll()\n" + name + "\n" +
                    Text932("NumofDWORDは 3 でなければいけません\n") + std::to_string(columns) +
                    "\n");
    return;
  }
  const int32_t rows = table->GetRowCount();
  for (int32_t r = 0; r < rows; ++r) {
    // The row's index is its wave number.
    rows_[r] = {table->GetInt(r, 0), table->GetInt(r, 1), table->GetInt(r, 2)};
  }
}

// A lookup can add a default row, so the map may grow beyond the loaded table. The reference
// survives later insertions, as std::map does not move its elements.
const CClassicStageWAI::Row& CClassicStageWAI::Get(int32_t wave) {
  return rows_.try_emplace(wave).first->second;
}

CClassicStageWAI& GetWaveInfo() {
  return ModuleObject<CClassicStageWAI>();
}

// ---- Channel manager -------------------------------------------------------------------------

CClassicStageDSBuf::CClassicStageDSBuf() {
  if (Host().soundChannels != nullptr) Host().soundChannels->RegisterListener(this);
}

CClassicStageDSBuf::Entry* CClassicStageDSBuf::Find(int32_t channel) {
  return const_cast<Entry*>(std::as_const(*this).Find(channel));
}

// Binary search, valid only while entries_ is sorted. The pointer leads into the vector, so an
// insertion by New or an erasure by Collect can invalidate it.
const CClassicStageDSBuf::Entry* CClassicStageDSBuf::Find(int32_t channel) const {
  const auto it = std::lower_bound(entries_.begin(), entries_.end(), channel,
                                   [](const auto& e, int32_t n) { return e.first < n; });
  return it != entries_.end() && it->first == channel ? &it->second : nullptr;
}

IHostSoundChannel* CClassicStageDSBuf::Channel(int32_t channel) {
  IHostWaveLoader* loader = Host().waveLoader;
  if (loader == nullptr || channel < 0 || channel >= kChannelCount) return nullptr;
  return loader->GetChannel(channel);
}

// Goes by the clock alone, without asking the channel; a duration of 0 is finished at once.
bool CClassicStageDSBuf::Finished(Entry& entry) {
  return int64_t(entry.clock.Elapsed()) >= int64_t(entry.durationMs);
}

int32_t CClassicStageDSBuf::GroupVolume(int32_t group) {
  IHostSoundChannels* groups = Host().soundChannels;
  // A group the host does not have (the table may name any) plays at full volume.
  if (groups == nullptr || group < 0 || group >= groups->GetGroupCount()) return 100;
  // Mute is tested first, so a muted group gives 0 whatever volume it has set.
  if (groups->IsGroupMuted(group)) return 0;
  return groups->GetGroupVolume(group);
}

int32_t CClassicStageDSBuf::New(int32_t wave, bool lr) {
  // Finished channels are freed first so that their numbers can be reused in this call.
  Collect();
  // The lowest number not in use: the first place where the ascending numbers skip one.
  size_t at = 0;
  while (at < entries_.size() && entries_[at].first == int32_t(at)) ++at;
  // With 0, 1 and 3 in use the loop ends at 2, which is both the new number and its place in the
  // vector.
  const int32_t n = int32_t(at);
  IHostSoundChannel* channel = n < kChannelCount ? Channel(n) : nullptr;
  if (channel == nullptr) {
    ShowFormattedError(
        "%s", (Text932("使用サウンドチャンネル数オーバー\n(最大チャンネル数:") +
               std::to_string(kChannelCount) + ")\nCClassicStageDSBuf::New(" +
               std::to_string(wave) +
               Text932(")\n関連する可能性のあるコマンド:SOUND_PLAY～,SP_SOUND～など\n"))
                  .c_str());
    return -1;
  }
  // Up to the emplace below a failure returns without an entry, so the number still counts as
  // unused.
  if (!channel->Load(wave)) {
    ShowFormattedError("%s", (Text932("【ClassicStage】実行時エラー\n ") + std::to_string(wave) +
                              Text932(" 番のサウンドデータのロードに失敗しました\n"))
                                 .c_str());
    return -1;
  }
  if (lr) {
    auto* stereo = ChannelPart<IChannelStereo>(channel, kChannelStereoId);
    if (stereo == nullptr || !stereo->CanPlayLR()) return -1;
  }
  const CClassicStageWAI::Row row = GetWaveInfo().Get(wave);
  int32_t duration = row.durationMs;
  // The table's duration wins over the channel's own length. With neither, the duration is 0 and
  // the entry counts as finished from the start.
  if (duration <= 0) {
    auto* position = ChannelPart<IChannelPosition>(channel, kChannelPositionId);
    duration = position != nullptr ? position->GetLength() : 0;
  }
  // A length the channel reports below 0 counts as 0.
  duration = std::max(duration, 0);
  auto* volume = ChannelPart<IChannelVolume>(channel, kChannelVolumeId);
  if (Host().soundChannels != nullptr && volume != nullptr) {
    volume->Fade(0, GroupVolume(row.group), false);
  }
  // Every number below n is in use and the entry at n's place holds a higher one.
  Entry& entry = entries_.emplace(entries_.begin() + std::ptrdiff_t(at), n, Entry{})->second;
  entry.wave = wave;
  entry.durationMs = duration;
  entry.fullDurationMs = duration;
  entry.lr = lr;
  entry.autoRelease = false;
  entry.group = row.group;
  // The clock runs from here, so a channel that is never played also becomes finished once its
  // duration has passed.
  entry.clock.Restart();
  if (auto* setup = ChannelPart<IChannelSetup>(channel, kChannelSetupId)) setup->Setup(row.setup);
  return n;
}

bool CClassicStageDSBuf::Play(int32_t channel) {
  Entry* entry = Find(channel);
  bool played = false;
  if (entry != nullptr) {
    // Clock and duration are reset before Collect runs, so a replayed channel is not judged by its
    // earlier run.
    entry->clock.Restart();
    entry->durationMs = entry->fullDurationMs;
    IHostSoundChannel* object = Channel(channel);
    played = object != nullptr && object->Play();
  }
  Collect();
  return played;
}

bool CClassicStageDSBuf::Stop(int32_t channel) {
  Entry* entry = Find(channel);
  if (entry == nullptr) {
    Collect();
    return false;
  }
  // Cutting the duration to the time already run makes the entry finished from now on: a 5000 ms
  // wave stopped at 1200 ms gets 1200. fullDurationMs stays 5000 for the next Play.
  entry->durationMs = ClampToInt32(entry->clock.Elapsed());
  if (IHostSoundChannel* object = Channel(channel)) object->Stop();
  Collect();
  return true;
}

bool CClassicStageDSBuf::Fade(int32_t channel, int32_t ms, int32_t volume, bool stopAfter) {
  Entry* entry = Find(channel);
  if (entry == nullptr) return false;
  auto* fader = ChannelPart<IChannelVolume>(Channel(channel), kChannelVolumeId);
  if (fader == nullptr || !fader->Fade(ms, volume, stopAfter)) return false;
  // Only a fade that ends in a stop changes the duration, and only once the channel has accepted
  // it: 500 ms begun at 1200 ms gives 1700. A negative ms counts as 0.
  if (stopAfter) {
    entry->durationMs =
        ClampToInt32(int64_t(entry->clock.Elapsed()) + std::max<int64_t>(ms, 0));
  }
  return true;
}

bool CClassicStageDSBuf::MarkAutoRelease(int32_t channel) {
  Entry* entry = Find(channel);
  if (entry == nullptr) return false;
  entry->autoRelease = true;
  return true;
}

bool CClassicStageDSBuf::IsFinished(int32_t channel) {
  Entry* entry = Find(channel);
  // A channel without an entry counts as finished, so WaitFinished also ends when the channel is
  // freed while it pumps.
  return entry == nullptr || Finished(*entry);
}

bool CClassicStageDSBuf::WaitFinished(int32_t channel) {
  // Pumps once even if the channel has already finished.
  if (!Pump()) return false;
  while (!IsFinished(channel)) {
    if (!Pump()) return false;
  }
  return true;
}

// Asks the host channel itself, so the answer can differ from IsFinished, which goes by the clock.
bool CClassicStageDSBuf::IsPlaying(int32_t channel) {
  IHostSoundChannel* object = Channel(channel);
  return object != nullptr && object->IsPlaying();
}

int32_t CClassicStageDSBuf::GetWave(int32_t channel) const {
  const Entry* entry = Find(channel);
  // 0 stands for no entry and is also what a channel holding wave 0 gives; HasEntry tells them
  // apart.
  return entry != nullptr ? entry->wave : 0;
}

bool CClassicStageDSBuf::IsLR(int32_t channel) const {
  const Entry* entry = Find(channel);
  return entry != nullptr && entry->lr;
}

void CClassicStageDSBuf::Collect() {
  // The kept entries move down in order over the freed ones.
  freed_.clear();
  size_t kept = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    auto& [number, entry] = entries_[i];
    // An unmarked entry gets null here and is kept without its channel being asked.
    IHostSoundChannel* object = entry.autoRelease ? Channel(number) : nullptr;
    if (object == nullptr || object->IsPlaying() || !Finished(entry)) {
      // With 0, 1 and 2 in use and 1 freed, entry 2 moves to place 1 and kept ends at 2, so the
      // erase below drops the last place. The test avoids moving an entry onto itself.
      if (kept != i) entries_[kept] = std::move(entries_[i]);
      ++kept;
      continue;
    }
    object->Unload();
    freed_.push_back(number);
  }
  if (freed_.empty()) return;
  entries_.erase(entries_.begin() + std::ptrdiff_t(kept), entries_.end());
  // The hook runs after the erase, so HasEntry is already false for the numbers it is told.
  if (freedHook_ != nullptr) {
    for (const int32_t n : freed_) freedHook_(n);
  }
}

void CClassicStageDSBuf::ApplyGroupVolume(int32_t group) {
  const int32_t volume = GroupVolume(group);
  for (auto& [number, entry] : entries_) {
    if (entry.group != group) continue;
    if (auto* fader = ChannelPart<IChannelVolume>(Channel(number), kChannelVolumeId)) {
      // A fade of 0 ms without a stop sets the level at once and lets the wave play on.
      fader->Fade(0, volume, false);
    }
  }
}

void CClassicStageDSBuf::VolumeChanged(int32_t group, int32_t) {
  // The reported value is not used: GroupVolume reads the host again, so a volume change in a
  // muted group leaves its channels at 0.
  ApplyGroupVolume(group);
}

void CClassicStageDSBuf::MuteChanged(int32_t group, bool muted) {
  if (!muted) {
    ApplyGroupVolume(group);
    return;
  }
  // Muting sets 0 directly, while unmuting above has to fetch the group's volume from the host.
  for (auto& [number, entry] : entries_) {
    if (entry.group != group) continue;
    if (auto* fader = ChannelPart<IChannelVolume>(Channel(number), kChannelVolumeId)) {
      fader->Fade(0, 0, false);
    }
  }
}

CClassicStageDSBuf& GetSoundChannels() {
  return ModuleObject<CClassicStageDSBuf>();
}

}  // namespace classicstage
