// What the parts engine core asks of the GUI component that shows a part, and how the core makes
// one. The GUI layer implements IPartsComponent and registers its maker; the core (the parts
// list, the part's Draw) reaches components only through this.
#pragma once

#include <cstdint>

#include "parts/core/projection.h"

class IEventObserver;

namespace partsengine {

class CGUIComponentList;

class IPartsComponent : public IClipperComponent {
 public:
  // Null and duplicates are ignored.
  virtual void AddObserver(IEventObserver* observer) = 0;
  virtual void RemoveObserver(IEventObserver* observer) = 0;
  // The script's per-part integer; -1 until set.
  virtual int32_t GetPartsValue() = 0;
  virtual bool OwnsController() = 0;
  virtual void BeginMotion() = 0;
  virtual void EndMotion() = 0;
  virtual void UpdateMotion() = 0;
  // The component's model operation of the same name.
  virtual void SetTextureFilterFlags(bool flag) = 0;
  // The component's mipmap setting, handed to the part's Draw.
  virtual uint8_t GetMipmapFlag() = 0;
};

// Makes a component holding one reference: (parts number, component list, context value, owning
// component or null).
using PartsComponentMaker = IPartsComponent* (*)(int32_t number, CGUIComponentList* owner,
                                                 uint32_t context, IPartsComponent* parent);
void SetPartsComponentMaker(PartsComponentMaker maker);
// Null without a registered maker.
IPartsComponent* MakePartsComponent(int32_t number, CGUIComponentList* owner, uint32_t context,
                                    IPartsComponent* parent);

}  // namespace partsengine
