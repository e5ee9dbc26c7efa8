// Sound groups: how many there are, their default volumes, which group hangs under which, and the
// fixed internal volumes of music, effects, voices and movie sound. The game defines them in its
// main EX file; without a group table there, the start ini's VolumeValancer list gives the groups
// and their default volumes. Every question reads the definitions again; nothing is cached.
#pragma once

#include <cstdint>

#include "foundation/ref.h"

class IEXReader;

namespace vosk {

// Not reference-counted.
class IGroupTree {
 public:
  virtual int32_t GetGroupCount() = 0;
  // -1 or 0 end a chain.
  virtual int32_t GetParentGroup(int32_t group) = 0;
  virtual float GetInternalVolume(int32_t group) = 0;
  // 0..1 as defined.
  virtual float GetDefaultVolume(int32_t group) = 0;
  virtual float GetMovieInternalVolume() = 0;
  virtual ~IGroupTree() = default;
};

class CGroupTree : public IGroupTree {
 public:
  CGroupTree() = default;
  CGroupTree(const CGroupTree&) = delete;
  CGroupTree& operator=(const CGroupTree&) = delete;
  ~CGroupTree() override;

  // Holds one reference to the main EX file (null unbinds), releasing one held before.
  void Bind(IEXReader* mainEx);
  IEXReader* GetMainEX() const { return mainEx_.get(); }

  int32_t GetGroupCount() override;
  int32_t GetParentGroup(int32_t group) override;
  float GetInternalVolume(int32_t group) override;
  float GetDefaultVolume(int32_t group) override;
  float GetMovieInternalVolume() override;

  // Cells of a table by row key (the group number) and column name.
  bool HasCell(const char* table, int32_t key, const char* column) const;
  int32_t GetIntCell(const char* table, int32_t key, const char* column, int32_t fallback) const;
  float GetFloatCell(const char* table, int32_t key, const char* column, float fallback) const;

 private:
  bool HasGroupTable() const;

  common::Ref<IEXReader> mainEx_;
};

}  // namespace vosk
