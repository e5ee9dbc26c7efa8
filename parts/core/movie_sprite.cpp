// The movie sprite: playing a movie through the movie player into two alternating surfaces,
// drawing, record and dump.
#include "parts/core/movie_sprite.h"

#include <algorithm>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "foundation/surface.h"
#include "image/graph.h"
#include "media/movie/vidra_player.h"
#include "render/sprites/sprite.h"

namespace partsengine {

namespace {

void ReportMovieFailure(const std::string& text) {
  DebugOutput(text);
}

int32_t MovieClampByte(int32_t v) {
  return std::clamp<int32_t>(v, 0, 255);
}

// The settings of a record or a tree, read before the movie is prepared again.
struct MovieSettings {
  bool created = false;
  std::string fileName;
  int32_t soundId = 0;
  int32_t soundGroup = 0;
  int32_t colour[3] = {0, 0, 0};
  int32_t position = -1;
};

const std::string& MovieKey(int which) {
  static const std::string keys[] = {
      ENGINE_TEXT("作成フラグ"),       ENGINE_TEXT("ファイル名"), ENGINE_TEXT("サウンドＩＤ"),
      ENGINE_TEXT("サウンドグループ"), ENGINE_TEXT("色"),         ENGINE_TEXT("再生時間"),
  };
  return keys[which];
}

enum MovieKeyIndex { kKeyCreated, kKeyFileName, kKeySoundId, kKeySoundGroup, kKeyColour, kKeyTime };

}  // namespace

CMovieSprite::CMovieSprite() = default;

CMovieSprite::~CMovieSprite() {
  Stop();
}

void CMovieSprite::QueuePrepare() {
  holder_.QueuePrepare();
}

void CMovieSprite::Draw(const CPartsProjection& projection) {
  if (holder_.GetSprite() != nullptr) holder_.Draw(projection);
}

void CMovieSprite::SetSpriteFlag(uint8_t flag) {
  if (pirrow::CSprite* sprite = holder_.GetSprite()) sprite->SetMipmaps(flag);
}

bool CMovieSprite::HasSurface() {
  return holder_.GetSprite() != nullptr;
}

// The sprite engine's sprites carry their number in their z value.
int32_t CMovieSprite::GetSurfaceNumber() {
  const pirrow::CSprite* sprite = holder_.GetSprite();
  return sprite != nullptr ? sprite->GetZ() : -1;
}

bool CMovieSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection,
                           bool alphaTest) {
  Draw(projection);
  return holder_.HitTest(x, y, alphaTest);
}

int32_t CMovieSprite::GetWidth() {
  return player_ != nullptr ? player_->GetWidth() : 0;
}

int32_t CMovieSprite::GetHeight() {
  return player_ != nullptr ? player_->GetHeight() : 0;
}

void CMovieSprite::AdvanceTime(int32_t) {
  if (player_ == nullptr) return;
  ISurface* target = holder_.PeekSurface() == surfaceA_ ? surfaceB_.get() : surfaceA_.get();
  // The sprite takes its own reference; the surface it showed keeps the frame it has.
  holder_.SetSurface(target);
  // Two steps in one frame give the sprite back the surface it showed: the renderer must see
  // that its pixels changed.
  if (player_->DrawFrame(target)) {
    target->MarkContentChanged();
  } else {
    FillWithColour(target, colour_[0], colour_[1], colour_[2]);
  }
}

bool CMovieSprite::FillWithColour(ISurface* surface, int32_t red, int32_t green, int32_t blue) {
  // Straight into the surface: the holder's copy-on-write would give the sprite a surface that
  // is neither of the two frame surfaces.
  IGraph* graph = holder_.GetGraph().Get();
  if (surface == nullptr || graph == nullptr || player_ == nullptr) return false;
  const int32_t w = std::min(player_->GetWidth(), surface->GetWidth());
  const int32_t h = std::min(player_->GetHeight(), surface->GetHeight());
  if (w < 1 || h < 1) return false;
  graph->FillColor(surface, 0, 0, w, h, MovieClampByte(red), MovieClampByte(green),
                   MovieClampByte(blue));
  surface->MarkContentChanged();
  return true;
}

bool CMovieSprite::CreateSurfaces() {
  ReleaseSurfaces();
  const CCanvasMaker& maker = holder_.GetCanvasMaker();
  const int32_t w = player_->GetWidth(), h = player_->GetHeight();
  surfaceA_ = common::AdoptRef(maker.CreatePixelSurface(w, h));
  if (surfaceA_ == nullptr) return false;
  surfaceB_ = common::AdoptRef(maker.CreatePixelSurface(w, h));
  if (surfaceB_ == nullptr) return false;
  holder_.SetSurface(surfaceA_.get());
  return true;
}

void CMovieSprite::ReleaseSurfaces() {
  surfaceA_.reset();
  surfaceB_.reset();
}

bool CMovieSprite::Play(const std::string& fileName, int32_t soundId, int32_t soundGroup,
                        int32_t red, int32_t green, int32_t blue) {
  if (player_ != nullptr && fileName == fileName_) {
    // The same movie again: back to its start without reopening (its sound keeps the number and
    // group it was opened with).
    player_->Seek(0);
  } else {
    player_ = std::make_unique<vidra::CVidraPlayer>();
    // The player finds the movie by its own rules; the name is only handed on.
    if (!player_->Open(fileName, soundId, soundGroup)) {
      ReportMovieFailure(ENGINE_TEXT("【ムービーパーツ】プレイヤーの作成に失敗しました。"));
      Stop();
      return false;
    }
    if (!CreateSurfaces()) {
      ReportMovieFailure(ENGINE_TEXT("【ムービーパーツ】スプライトの作成に失敗しました。"));
      Stop();
      return false;
    }
    fileName_ = fileName;
  }
  if (!FillWithColour(holder_.PeekSurface(), red, green, blue)) {
    ReportMovieFailure(ENGINE_TEXT("【ムービーパーツ】スプライトの塗りつぶしに失敗しました。"));
    Stop();
    return false;
  }
  holder_.GetSprite()->SetYuvTexture(1);
  soundId_ = soundId;
  soundGroup_ = soundGroup;
  colour_[0] = red;
  colour_[1] = green;
  colour_[2] = blue;
  return true;
}

bool CMovieSprite::Start() {
  return player_ != nullptr && player_->Play(0);
}

bool CMovieSprite::IsEnd() {
  return player_ == nullptr || player_->IsFinished();
}

bool CMovieSprite::Stop() {
  player_.reset();
  ReleaseSurfaces();
  fileName_.clear();
  holder_.Release();
  soundId_ = 0;
  soundGroup_ = 0;
  colour_[0] = colour_[1] = colour_[2] = 0;
  return true;
}

int32_t CMovieSprite::SavedPosition() {
  if (player_ == nullptr || player_->IsFinished()) return -1;
  return player_->GetPosition();
}

bool CMovieSprite::Save(fileimage::CFileImageMaker& writer) {
  const uint8_t created = holder_.GetSprite() != nullptr ? 1 : 0;
  writer.WriteBytes(&created, 1);
  writer.WriteString(fileName_);
  writer.WriteInt(soundId_);
  writer.WriteInt(soundGroup_);
  for (int32_t c : colour_) writer.WriteInt(c);
  writer.WriteInt(SavedPosition());
  return true;
}

bool CMovieSprite::Restore(bool created, int32_t position) {
  if (created) {
    if (!Play(fileName_, soundId_, soundGroup_, colour_[0], colour_[1], colour_[2])) return false;
    if (position == -1) {
      // A finished movie stays finished: started at 0 and moved to its end.
      if (!player_->Play(0)) return false;
      if (!player_->Seek(player_->GetLength())) {
        // A sound stream refuses a seek to its own end; stopping the sound finishes the movie
        // just the same, so such a save can be loaded again.
        if (!player_->HasSound() || !player_->StopSound()) return false;
      }
    } else if (!player_->Play(position)) {
      return false;
    }
  }
  SetChanged();
  return true;
}

bool CMovieSprite::Load(int32_t, fileimage::CFileImageAnalyser& reader) {
  Stop();
  MovieSettings read;
  uint8_t created = 0;
  if (!reader.ReadU8(created)) return false;
  read.created = created == 1;
  if (!reader.ReadString(read.fileName) || !reader.ReadInt(read.soundId) ||
      !reader.ReadInt(read.soundGroup) || !reader.ReadInt(read.colour[0]) ||
      !reader.ReadInt(read.colour[1]) || !reader.ReadInt(read.colour[2]) ||
      !reader.ReadInt(read.position)) {
    return false;
  }
  fileName_ = read.fileName;
  soundId_ = read.soundId;
  soundGroup_ = read.soundGroup;
  std::copy(std::begin(read.colour), std::end(read.colour), colour_);
  return Restore(read.created, read.position);
}

bool CMovieSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpIntLine(MovieKey(kKeyCreated), HasSurface() ? 1 : 0));
  AppendDumpLine(out, prefix, DumpStringLine(MovieKey(kKeyFileName), fileName_));
  AppendDumpLine(out, prefix, DumpIntLine(MovieKey(kKeySoundId), soundId_));
  AppendDumpLine(out, prefix, DumpIntLine(MovieKey(kKeySoundGroup), soundGroup_));
  AppendDumpLine(
      out, prefix,
      MovieKey(kKeyColour) + FormatToString(" = [%d, %d, %d]", colour_[0], colour_[1], colour_[2]));
  AppendDumpLine(out, prefix, DumpIntLine(MovieKey(kKeyTime), SavedPosition()));
  return true;
}

bool CMovieSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  Stop();
  const bool created = tree.GetInt(MovieKey(kKeyCreated)) == 1;
  fileName_ = tree.GetString(MovieKey(kKeyFileName));
  soundId_ = tree.GetInt(MovieKey(kKeySoundId));
  soundGroup_ = tree.GetInt(MovieKey(kKeySoundGroup));
  for (int i = 0; i < 3; ++i) colour_[i] = tree.GetArrayInt(MovieKey(kKeyColour), i);
  return Restore(created, tree.GetInt(MovieKey(kKeyTime)));
}

void CMovieSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) {
  out.push_back(holder_.GetSprite());
}

}  // namespace partsengine
