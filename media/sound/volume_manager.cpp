// The volume manager with its settings file, and the group factors.
#include "media/sound/volume_manager.h"

#include <algorithm>
#include <cmath>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/format.h"
#include "foundation/host_interfaces.h"
#include "foundation/startup_ini.h"
#include "foundation/usernotice.h"
#include "media/sound/group_tree.h"

namespace vosk {

namespace {

// The most a file can say: two bytes and 255 records. Anything after them is never looked at.
constexpr uint32_t kVolumeFileMaxBytes = 2 + 3 * 255;

int32_t ClampVolume(int32_t volume) {
  return std::clamp(volume, 0, 100);
}

// The Japanese literals reach here as UTF-8, so the format is converted to the engine's text
// first; the path then fills its %s unconverted.
void ShowSaveFileNotice(const std::string& utf8Format, const std::string& path) {
  usernotice::ShowError(FormatToString(common::TextFromUtf8(utf8Format), path));
}

}  // namespace

// ---- CSoundVolumeManager --------------------------------------------------------------------

void CSoundVolumeManager::Bind(IDorvPath* paths, ITarnIni* ini, IGroupTree* tree) {
  paths_ = paths;
  ini_ = ini;
  tree_ = tree;
}

void CSoundVolumeManager::ResetToDefaults() {
  if (tree_ == nullptr) return;
  for (uint32_t g = 0; g < kGroups; ++g) {
    const float d = tree_->GetDefaultVolume(int32_t(g)) * 100.0f;
    // Truncated toward zero; a value past the 32-bit range (or not a number) saturates.
    int32_t value = 0;
    // The range is tested before the cast because converting an out-of-range float to int is
    // undefined. As a float the upper bound is 2^31, so any smaller value fits. NaN fails both
    // comparisons and the isnan test, leaving 0.
    if (d >= 2147483647.0f) {
      value = INT32_MAX;
    } else if (d <= -2147483648.0f) {
      value = INT32_MIN;
    } else if (!std::isnan(d)) {
      value = int32_t(d);
    }
    // The default keeps its unclamped value while the volume in use is limited: a tree value of
    // 1.5 gives default 150 and volume 100, and -0.25 gives -25 and 0.
    groups_[g].defaultVolume = value;
    groups_[g].volume = ClampVolume(value);
  }
}

void CSoundVolumeManager::NameGroupsFromIni() {
  // The list is not one of the ini's slots: it is read from the ini object itself.
  const auto* ini = dynamic_cast<const startup::CIniFile*>(ini_);
  // The cast gives null both for an unset ini and for another ITarnIni implementation; names then
  // stay as they are.
  if (ini == nullptr) return;
  // An entry's position in the list is its group number; entries past group 63 are ignored.
  for (size_t g = 0; g < ini->volumeInfo.size() && g < kGroups; ++g) {
    groups_[g].name = ini->volumeInfo[g].name;
  }
}

std::string CSoundVolumeManager::GetPath() const {
  if (paths_ == nullptr || ini_ == nullptr) return {};
  const char* root = paths_->GetSaveRoot();
  const char* folder = ini_->GetSaveFolder();
  return std::string(root != nullptr ? root : "") + (folder != nullptr ? folder : "") +
         "\\Volume.sav";
}

bool CSoundVolumeManager::Load() {
  if (paths_ == nullptr || ini_ == nullptr) return false;
  const std::string path = GetPath();
  if (!filesystem::IsExistFile(path)) return true;
  std::vector<uint8_t> bytes;
  {
    filesystem::CFile file;
    if (file.Open(path) && file.GetSize() != 0) {
      bytes.resize(std::min(file.GetSize(), kVolumeFileMaxBytes));
      // A failed read joins the empty file in the branch below, so both give the same notice and
      // change no setting.
      if (!file.Read(bytes.data(), uint32_t(bytes.size()))) bytes.clear();
    }
  }
  if (bytes.empty()) {
    ShowSaveFileNotice("セーブファイル【 %s 】\nの読み込みに失敗しました", path);
    return false;
  }
  bool parsed = bytes.size() >= 2;
  if (parsed) {
    const uint32_t count = bytes[1];
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = 2 + size_t(3) * i;
      // The whole record must be present, its unused third byte included. With {0, 2, 50, 1, 0,
      // 120}, record 0 ends at 5 of 6 bytes and is applied; record 1 would end at 8, so parsing
      // stops with group 0 already changed.
      if (at + 3 > bytes.size()) {
        parsed = false;
        break;
      }
      // A stored byte can be up to 255, so it goes through the clamp: 200 becomes 100. Records
      // past group 63 must still be present but change nothing.
      SetVolumeQuietly(i, bytes[at]);
      if (i < kGroups) groups_[i].mute = bytes[at + 1] != 0 ? 1 : 0;
    }
  }
  if (!parsed) {
    ShowSaveFileNotice("セーブファイル【 %s 】\nの解析に失敗しました", path);
    return false;
  }
  return true;
}

bool CSoundVolumeManager::Save() {
  if (paths_ == nullptr || ini_ == nullptr) return false;
  std::vector<uint8_t> bytes = {0, uint8_t(groupCount_)};
  for (uint32_t g = 0; g < groupCount_ && g < kGroups; ++g) {
    // The cast loses nothing, since every path that stores a volume clamps it to 0..100.
    bytes.push_back(uint8_t(groups_[g].volume));
    bytes.push_back(groups_[g].mute != 0 ? 1 : 0);
    bytes.push_back(0);
  }
  const std::string path = GetPath();
  // Cuts off exactly the suffix that GetPath appends, so the two literals must stay the same. The
  // check at the top rules out an empty path, which would make the subtraction wrap.
  const std::string folder = path.substr(0, path.size() - std::string("\\Volume.sav").size());
  if (!filesystem::CreateFolderRecursive(folder) || !filesystem::SaveVectorToFileIfChanged(path, bytes)) {
    ShowSaveFileNotice("セーブファイル【 %s 】\nの保存に失敗しました", path);
    return false;
  }
  return true;
}

void CSoundVolumeManager::SetVolumeQuietly(uint32_t group, int32_t volume) {
  if (group < kGroups) groups_[group].volume = ClampVolume(volume);
}

void CSoundVolumeManager::SetGroupCount(uint32_t count) {
  // A count above 64 is ignored, not clamped; this also keeps it within the single byte Save
  // writes.
  if (count <= kGroups) groupCount_ = count;
}

void CSoundVolumeManager::SetGroupName(uint32_t group, const char* name) {
  if (group < kGroups) groups_[group].name = name != nullptr ? name : "";
}

void CSoundVolumeManager::SetVolume(uint32_t group, int32_t volume) {
  SetVolumeQuietly(group, volume);
  const int32_t told = ClampVolume(volume);
  // Listeners must not add or clear callbacks from inside the call, because the loop walks
  // callbacks_ itself.
  for (IChangeVolumeCallback* callback : callbacks_)
    callback->OnVolumeChanged(int32_t(group), told);
}

void CSoundVolumeManager::SetMute(uint32_t group, uint8_t mute) {
  // The flag is stored and passed on as given, for example 5; only Save reduces it to 1.
  if (group < kGroups) groups_[group].mute = mute;
  for (IChangeVolumeCallback* callback : callbacks_) callback->OnMuteChanged(int32_t(group), mute);
}

const char* CSoundVolumeManager::GetGroupName(uint32_t group) {
  // The pointer refers to the stored string, so it holds only until the group is renamed.
  return group < kGroups ? groups_[group].name.c_str() : nullptr;
}

int32_t CSoundVolumeManager::GetVolume(uint32_t group) {
  return group < kGroups ? groups_[group].volume : 0;
}

int32_t CSoundVolumeManager::GetDefaultVolume(uint32_t group) {
  return group < kGroups ? groups_[group].defaultVolume : 0;
}

bool CSoundVolumeManager::GetMute(uint32_t group) {
  return group < kGroups && groups_[group].mute != 0;
}

void CSoundVolumeManager::AddCallback(IChangeVolumeCallback* callback) {
  callbacks_.push_back(callback);
}

// ---- CGroupVolume ---------------------------------------------------------------------------

float CGroupVolume::GetFactor(int32_t group) const {
  const auto it = states_.find(group);
  if (it == states_.end()) return 1.0f;
  return it->second.muted ? 0.0f : it->second.volume;
}

float CGroupVolume::GetEffectiveVolume(int32_t group) const {
  std::vector<int32_t> chain;
  // Collects the group and its ancestors without group 0: parents 7 to 5 to 0 give {7, 5}. A group
  // already in the chain ends the walk, so a cycle cannot loop forever.
  for (int32_t x = group; x != 0 && std::find(chain.begin(), chain.end(), x) == chain.end();) {
    chain.push_back(x);
    if (tree_ == nullptr) break;
    x = tree_->GetParentGroup(x);
    if (x == -1 || x == 0) break;
  }
  float v = GetFactor(0);
  // Multiplies from the master downwards: factors 0.5, 0.8 and 0.5 for groups 0, 5 and 7 give 0.2.
  // One muted group in the chain makes the result 0.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) v *= GetFactor(*it);
  return v;
}

}  // namespace vosk
