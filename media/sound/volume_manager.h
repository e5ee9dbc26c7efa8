// The stored volume settings of the sound groups ("Volume.sav" in the save folder) and the same
// settings as factors, combined along each group's parent chain up to the master group 0.
//
// "Volume.sav" (no magic, no checksum):
//   0      1 byte   0 when written, not tested when read
//   1      1 byte   n, the number of group records (the group count when written)
//   2+3i   1 byte   volume of group i in percent
//   3+3i   1 byte   mute of group i (1 or 0 when written; any non-zero value reads as muted)
//   4+3i   1 byte   0 when written; ignored when read but must be present
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "media/sound/volume_valancer.h"

class IDorvPath;
class ITarnIni;

namespace vosk {

class IGroupTree;

class CSoundVolumeManager : public IVolumeValancer {
 public:
  static constexpr uint32_t kGroups = 64;

  CSoundVolumeManager() = default;
  CSoundVolumeManager(const CSoundVolumeManager&) = delete;
  CSoundVolumeManager& operator=(const CSoundVolumeManager&) = delete;

  // What Load, Save and ResetToDefaults work with; none is owned, any may be null.
  void Bind(IDorvPath* paths, ITarnIni* ini, IGroupTree* tree);

  // Every group's default volume from the group tree (x 100, truncated), and its volume the same
  // clamped to 0..100. Mute flags and names stay. Nothing without a tree.
  void ResetToDefaults();
  // True when there is no file (the defaults stay) or it was read whole; false, with a notice,
  // when it cannot be read or is cut short (the records before the cut stay applied).
  bool Load();
  // Writes every group below the group count (temporary file, flush, rename); false with a notice.
  bool Save();
  // Each group named by an entry of the start ini's VolumeValancer list gets the entry's name;
  // the other groups keep theirs. Nothing without an ini.
  void NameGroupsFromIni();
  // As SetVolume, without telling the listeners.
  void SetVolumeQuietly(uint32_t group, int32_t volume);
  // "<save root><save folder>\Volume.sav"; empty without paths or ini.
  std::string GetPath() const;

  // IVolumeValancer
  void SetGroupCount(uint32_t count) override;
  void SetGroupName(uint32_t group, const char* name) override;
  // Stores the volume clamped to 0..100 and tells the listeners that clamped value, whatever the
  // group, so that what is heard is what is stored and saved.
  void SetVolume(uint32_t group, int32_t volume) override;
  void SetMute(uint32_t group, uint8_t mute) override;
  uint32_t GetGroupCount() override { return groupCount_; }
  const char* GetGroupName(uint32_t group) override;
  int32_t GetVolume(uint32_t group) override;
  int32_t GetDefaultVolume(uint32_t group) override;
  bool GetMute(uint32_t group) override;
  void AddCallback(IChangeVolumeCallback* callback) override;

  // The listeners in the order they were added.
  const std::vector<IChangeVolumeCallback*>& GetCallbacks() const { return callbacks_; }
  // Empties the listener list (the engine's shutdown).
  void ClearCallbacks() { callbacks_.clear(); }

 private:
  struct Group {
    int32_t volume = 100;
    int32_t defaultVolume = 100;
    uint8_t mute = 0;
    std::string name;
  };

  Group groups_[kGroups];
  uint32_t groupCount_ = 0;
  std::vector<IChangeVolumeCallback*> callbacks_;
  IDorvPath* paths_ = nullptr;
  ITarnIni* ini_ = nullptr;
  IGroupTree* tree_ = nullptr;
};

// The group settings as factors: 0..1 per group, 0 while muted, combined with the master group
// and the group's ancestors.
class CGroupVolume {
 public:
  struct State {
    bool muted = false;
    float volume = 1.0f;
  };

  explicit CGroupVolume(IGroupTree* tree = nullptr) : tree_(tree) {}
  void SetTree(IGroupTree* tree) { tree_ = tree; }
  IGroupTree* GetTree() const { return tree_; }

  // The group's state, created as (not muted, 1.0) when missing.
  State& GetState(int32_t group) { return states_[group]; }
  // 1.0 for a group without a state (none is created), 0 while muted, else its volume.
  float GetFactor(int32_t group) const;
  // The master's factor times the factors of the group and its ancestors. Group 0 counts once;
  // a cycle in the parent links ends the chain.
  float GetEffectiveVolume(int32_t group) const;

  const std::map<int32_t, State>& GetStates() const { return states_; }

 private:
  std::map<int32_t, State> states_;
  IGroupTree* tree_ = nullptr;
};

}  // namespace vosk
