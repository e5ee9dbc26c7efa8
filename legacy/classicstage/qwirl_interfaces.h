// The outside Qwirl as the alpha-map effect calls it: an archive of pictures opened by file name,
// and its entries' bytes. The slot order of each class is the contract; no class has a destructor
// slot. Only the slots named here are called.
#pragma once

#include <cstdint>

#include "components/common/component_id.h"

namespace classicstage {

class IQwirlEntry {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual void Placeholder2() = 0;
  virtual void Placeholder3() = 0;
  virtual void Placeholder4() = 0;
  virtual int32_t GetByteCount() = 0;
  virtual const void* GetBytes() = 0;

 protected:
  ~IQwirlEntry() = default;
};

class IQwirlArchive {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual bool Open(const char* fileName) = 0;
  // Entry `number`, one reference for the caller; null when there is none.
  virtual IQwirlEntry* GetEntry(int32_t number) = 0;

 protected:
  ~IQwirlArchive() = default;
};

inline constexpr componentcommon::ComponentId kQwirlId =
    componentcommon::MakeId("1B91CBA0-A323-438E-BCF1-07C7B912398C");

// The effect file the alpha-map masks are read from.
inline constexpr const char* kEffectMaskFile = "ClassicStageEFAM.RLD";

}  // namespace classicstage
