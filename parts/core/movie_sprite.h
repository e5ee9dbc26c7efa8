// The movie sprite (type 22): a movie of the engine's own format inside a part. The movie player
// decodes and times it (and plays its sound under a sound number); the sprite owns two surfaces
// of the movie's size and shows them in turn, so each time step writes the current frame into the
// surface that is not on screen. The sprite-engine sprite carries the movie flag, so the renderer
// turns the player's luminance and chrominance samples into colours.
//
// Record (little-endian): u8 created (1 when a movie was prepared), file name (bytes + NUL), i32
// sound ID, i32 sound group, 3 x i32 colour (red, green, blue), i32 position in milliseconds (-1
// when there is no player or the movie has finished).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/ref.h"
#include "parts/core/sprite.h"
#include "parts/core/sprite_surface.h"

class ISurface;

namespace vidra {
class CVidraPlayer;
}

namespace partsengine {

class CMovieSprite final : public CSpriteBase {
 public:
  static constexpr uint32_t kType = kSpriteMovie;

  CMovieSprite();

  uint32_t GetType() override { return kType; }
  void QueuePrepare() override;
  void Draw(const CPartsProjection& projection) override;
  void SetSpriteFlag(uint8_t flag) override;
  bool HasSurface() override;
  int32_t GetSurfaceNumber() override;
  bool HitTest(int32_t x, int32_t y, const CPartsProjection& projection, bool alphaTest) override;
  int32_t GetWidth() override;
  int32_t GetHeight() override;
  // The milliseconds are not used: the player keeps its own clock.
  void AdvanceTime(int32_t milliseconds) override;
  void ResetTime() override {}
  bool Save(fileimage::CFileImageMaker& writer) override;
  bool Load(int32_t version, fileimage::CFileImageAnalyser& reader) override;
  bool DumpText(const std::string& prefix, std::string& out) override;
  bool LoadFromTree(int32_t passOn, const common::CEXTreeReader& tree) override;
  void CollectSurfaces(std::vector<pirrow::CSprite*>& out) override;

  // Prepares the movie: opens it (or, for the name already open, seeks back to 0 without
  // reopening), makes the two frame surfaces, fills the shown one with the colour and sets the
  // movie flag. Playback starts with Start. On failure a report goes to the debug output and the
  // sprite is left empty.
  bool Play(const std::string& fileName, int32_t soundId, int32_t soundGroup, int32_t red,
            int32_t green, int32_t blue);
  // The player's Play from 0; false when no movie is prepared.
  bool Start();
  // The player's IsFinished; true when no movie is prepared.
  bool IsEnd();
  // Back to empty: no player, no surfaces, no sprite, every setting 0 or empty. Always true.
  bool Stop();

  const std::string& GetFileName() const { return fileName_; }
  int32_t GetSoundId() const { return soundId_; }
  int32_t GetSoundGroup() const { return soundGroup_; }
  // The player (borrowed); null while empty.
  vidra::CVidraPlayer* GetPlayer() const { return player_.get(); }
  // The two frame surfaces (borrowed); null while empty.
  ISurface* GetFrameSurfaceA() const { return surfaceA_.get(); }
  ISurface* GetFrameSurfaceB() const { return surfaceB_.get(); }
  CSpriteSurface& holder() { return holder_; }

 private:
  ~CMovieSprite() override;

  bool CreateSurfaces();
  void ReleaseSurfaces();
  // Fills the whole of the surface with the colour; false without surface or pixel service.
  bool FillWithColour(ISurface* surface, int32_t red, int32_t green, int32_t blue);
  // The position a record keeps: -1 without player or once the movie has finished.
  int32_t SavedPosition();
  // The steps after reading a record: prepare and start the movie at the saved position.
  bool Restore(bool created, int32_t position);

  common::Ref<ISurface> surfaceA_;
  common::Ref<ISurface> surfaceB_;
  CSpriteSurface holder_;
  std::string fileName_;
  std::unique_ptr<vidra::CVidraPlayer> player_;
  int32_t soundId_ = 0;
  int32_t soundGroup_ = 0;
  int32_t colour_[3] = {0, 0, 0};
};

}  // namespace partsengine
