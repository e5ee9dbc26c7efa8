// The flat sprite: sprite kind 20 of a part state. It plays a flat animation in place of a still
// picture: it owns a flat view (which turns elapsed time into frames) and the proxy data whose
// replacement pictures, sounds and speed factor the view plays with. Flats come from the flat
// engine handed over at construction.
//
// Record: flat name (bytes + NUL), u32 x, y, width, height of the surface area, the proxy record.
// A record naming a flat that is no longer found still loads: the name and area are kept, the
// sprite shows nothing, and a debug line names the flat (a save must not become unreadable
// because one animation left the archive).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/ref.h"
#include "parts/core/sprite.h"
#include "parts/flat/flat_proxy_data.h"

namespace partsengine {

class CFlatEngine;
class CFlatView;

class CFlatSprite final : public CSpriteBase {
 public:
  CFlatSprite(void* context, CFlatEngine* engine);
  CFlatSprite(const CFlatSprite&) = delete;
  CFlatSprite& operator=(const CFlatSprite&) = delete;

  uint32_t GetType() override { return kSpriteFlat; }
  void ClearChanged() override;
  void QueuePrepare() override;
  void Draw(const CPartsProjection& projection) override;
  void SetSpriteFlag(uint8_t) override {}
  bool HasSurface() override;
  int32_t GetSurfaceNumber() override { return -1; }
  bool HitTest(int32_t x, int32_t y, const CPartsProjection& projection, bool alphaTest) override;
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  void AdvanceTime(int32_t milliseconds) override;
  void ResetTime() override;
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader) override;
  bool DumpText(const std::string& prefix, std::string& out) override;
  bool LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree) override;
  void CollectSurfaces(std::vector<pirrow::CSprite*>& out) override;

  // False without a flat engine or when the engine has no such flat (the old flat stays). True at
  // once for the stored name; "" detaches the flat.
  bool SetFlatName(const std::string& name);
  const std::string& GetFlatName() const { return name_; }
  // Ignored when any value is negative.
  void SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height);
  const common::CRect& GetSurfaceArea() const { return area_; }
  // False without a flat: forwards skip at the next update, backwards set the frame at once.
  bool SetCurrentFrame(int32_t frame);

  void AddCGPair(const std::string& name, const std::string& replacement);
  void RemoveCGPair(const std::string& name);
  void ClearCGPairs();
  void AddSoundPair(const std::string& name, const std::string& replacement);
  void RemoveSoundPair(const std::string& name);
  std::string GetSoundPair(const std::string& name) const;
  void ClearSoundPairs();
  // The flat's info text ("" without a flat).
  std::string GetDataName();

  CFlatView& View() { return *view_; }
  CFlatProxyData& Proxy() { return proxy_; }
  // The root layer view's frame plus a pending skip; 0 without a flat.
  int32_t GetCurrentFrame() const;

 protected:
  ~CFlatSprite() override;

 private:
  std::string name_;
  common::CRect area_;
  CFlatProxyData proxy_;
  CFlatEngine* engine_ = nullptr;
  common::Ref<CFlatView> view_;
  void* context_ = nullptr;
};

// Fills the parts core's row for kind 20 with the flat sprite (made with the part's flat
// engine and its parts number as the context). Called once at start-up; safe to call again.
void RegisterFlatSpriteKind();

}  // namespace partsengine
