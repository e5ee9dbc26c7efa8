// The flat sprite: its flat view and proxy data, playback time, drawing, hit test, record and dump.
#include "parts/flat/flat_sprite.h"

#include <algorithm>
#include <cmath>

#include "foundation/debug_output.h"
#include "foundation/engine_text.h"
#include "foundation/ex_reader_wrapper.h"
#include "foundation/fileimage.h"
#include "foundation/format.h"
#include "parts/core/projection.h"
#include "parts/core/sprite_area.h"
#include "parts/flat/flat_data.h"
#include "parts/flat/flat_engine.h"
#include "parts/flat/flat_layer_view.h"
#include "parts/flat/flat_records.h"
#include "parts/flat/flat_view.h"

namespace partsengine {

namespace {

// Plays a flat animation as the picture of a part. SetFlatName fetches the flat from the engine
// and hands it to the view, AdvanceTime only adds up elapsed milliseconds there, and ClearChanged
// lets the view act on them. Draw passes the placement to the view's root projection, and
// QueuePrepare then queues the layers. The view holds a pointer to the sprite's proxy data, so a
// change to the replacement pairs goes into the proxy first and is then pushed to the layers by
// rebinding.
const std::string& FlatNameKey() {
  return ENGINE_TEXT("フラット名");
}
// DumpText writes this key and LoadFromTree reads it back, so both must keep using the same text.
const std::string& CurrentFrameKey() {
  return ENGINE_TEXT("カレントフレーム");
}

CSprite* MakeFlatSpriteKind(const SpriteMakeContext& context) {
  // The sprite itself stands for the part as the context when none is handed down: a sprite of
  // a part always plays its sounds.
  return new CFlatSprite(nullptr, context.flatEngine);
}

}  // namespace

// The view is given the address of proxy_, which is declared before view_. It is therefore built
// first and destroyed after the sprite has let go of the view.
CFlatSprite::CFlatSprite(void* context, CFlatEngine* engine)
    : engine_(engine), context_(context != nullptr ? context : this) {
  proxy_.SetContext(context_);
  view_ = common::AdoptRef(new CFlatView(context_, &proxy_));
}

CFlatSprite::~CFlatSprite() = default;

// Time gathered by AdvanceTime and a skip left by SetCurrentFrame take effect here, not at the
// call that asked for them.
void CFlatSprite::ClearChanged() {
  view_->Update();
  CSpriteBase::ClearChanged();
}

void CFlatSprite::QueuePrepare() {
  if (CFlatLayerView* root = view_->GetRootLayerView()) root->QueueDraw();
}

// Nothing is painted here. The surface area goes into a local projection, so the caller's stays as
// it was, and the result replaces the view's root projection before the camera is synchronised
// with it.
void CFlatSprite::Draw(const CPartsProjection& projection) {
  CPartsProjection child(projection);
  SetSourceRect(child, area_);
  CPartsProjection& root = view_->RootProjection();
  root.Assign(child);
  root.SyncCamera(view_->GetCamera());
}

bool CFlatSprite::HasSurface() {
  const CFlatLayerView* root = view_->GetRootLayerView();
  return root != nullptr && root->HasDrawable();
}

// Placing the view first makes the test use the projection passed in rather than the last one
// drawn. The root projection keeps that placement afterwards.
bool CFlatSprite::HitTest(int32_t x, int32_t y, const CPartsProjection& projection,
                          bool alphaTest) {
  Draw(projection);
  return view_->HitTest(x, y, alphaTest);
}

// The size comes from the flat, not from the surface area. The stored value is unsigned, so
// 3000000000 is capped at 2147483647 instead of turning negative.
int32_t CFlatSprite::GetWidth() {
  const CFlatData* data = view_->GetData();
  return data != nullptr ? int32_t(std::min<uint32_t>(data->PartsWidth, INT32_MAX)) : 0;
}

int32_t CFlatSprite::GetHeight() {
  const CFlatData* data = view_->GetData();
  return data != nullptr ? int32_t(std::min<uint32_t>(data->PartsHeight, INT32_MAX)) : 0;
}

void CFlatSprite::AdvanceTime(int32_t milliseconds) {
  // Time that arrives while a rewind is waiting is dropped, so the restarted animation does not
  // begin part of the way in.
  if (view_->RewindPending) return;
  // A hostile speed factor saturates instead of overflowing.
  const double added = double(milliseconds) * double(proxy_.GetSpeedFactor());
  // Each step is cut to whole milliseconds: 33 ms at factor 0.5 adds 16, and the lost half is not
  // carried over. The self-comparison is false only for NaN, which then adds 0.
  const double sum = double(view_->ElapsedMs) + (added == added ? std::trunc(added) : 0.0);
  view_->ElapsedMs = sum >= double(INT32_MAX)   ? INT32_MAX
                     : sum <= double(INT32_MIN) ? INT32_MIN
                                                : int32_t(sum);
}

// The flag is set before the checks, so the rewind is noted even when there is no root layer view
// to rebuild.
void CFlatSprite::ResetTime() {
  view_->RewindPending = true;
  CFlatLayerView* root = view_->GetRootLayerView();
  if (root == nullptr) return;
  CFlatData* data = root->GetData();
  CFlatTimeLineData* timeLine = root->GetTimeLine();
  if (data == nullptr || timeLine == nullptr) return;
  // Attaching the same data and time line again releases the child views and builds them anew
  // (the layer view holds both across its own reset).
  root->SetData(data, timeLine);
}

// The name changes only after the flat has been found, so a failure leaves both the old name and
// the old view in place. AdoptRef takes over the reference that GetFlatData returns and gives it
// back on leaving the block.
bool CFlatSprite::SetFlatName(const std::string& name) {
  if (engine_ == nullptr) return false;
  if (name == name_) return true;
  if (!name.empty()) {
    auto data = common::AdoptRef(engine_->GetFlatData(name));
    if (data == nullptr) return false;
    view_->SetData(data.get());
  } else {
    view_->Reset();
  }
  name_ = name;
  SetChanged();
  return true;
}

// Load relies on this check: a stored u32 above INT32_MAX arrives here as a negative number and
// leaves the area unchanged.
void CFlatSprite::SetSurfaceArea(int32_t x, int32_t y, int32_t width, int32_t height) {
  if (x < 0 || y < 0 || width < 0 || height < 0) return;
  area_ = common::CRect(x, y, width, height);
  SetChanged();
}

bool CFlatSprite::SetCurrentFrame(int32_t frame) {
  return view_->Seek(frame);
}

int32_t CFlatSprite::GetCurrentFrame() const {
  const CFlatLayerView* root = view_->GetRootLayerView();
  if (root == nullptr) return 0;
  // A skip that has not been played yet counts as done: frame 10 with 5 to skip reports 15. The
  // 64-bit sum cannot overflow before it is capped.
  return int32_t(std::min<int64_t>(int64_t(root->GetCurrentFrame()) + view_->SkipCount, INT32_MAX));
}

// The proxy must change first, because rebinding asks it for the replacement.
void CFlatSprite::AddCGPair(const std::string& name, const std::string& replacement) {
  proxy_.AddCGPair(name, replacement);
  if (CFlatLayerView* root = view_->GetRootLayerView()) root->RebindPicture(name);
}

void CFlatSprite::RemoveCGPair(const std::string& name) {
  proxy_.RemoveCGPair(name);
  if (CFlatLayerView* root = view_->GetRootLayerView()) root->RebindPicture(name);
}

// Once cleared, the proxy can no longer tell which names were replaced, so every image name of the
// flat is bound again.
void CFlatSprite::ClearCGPairs() {
  proxy_.ClearCGPairs();
  CFlatLayerView* root = view_->GetRootLayerView();
  const CFlatData* data = view_->GetData();
  if (root == nullptr || data == nullptr) return;
  std::vector<std::string> names;
  data->GetImageNames(names);
  for (const std::string& name : names) root->RebindPicture(name);
}

void CFlatSprite::AddSoundPair(const std::string& name, const std::string& replacement) {
  proxy_.AddSoundPair(name, replacement);
  if (CFlatLayerView* root = view_->GetRootLayerView()) root->RebindSound(name);
}

void CFlatSprite::RemoveSoundPair(const std::string& name) {
  proxy_.RemoveSoundPair(name);
  if (CFlatLayerView* root = view_->GetRootLayerView()) root->RebindSound(name);
}

std::string CFlatSprite::GetSoundPair(const std::string& name) const {
  return proxy_.GetSoundPair(name);
}

// As with the pictures, all sound names of the flat are rebound because the replaced ones are no
// longer known.
void CFlatSprite::ClearSoundPairs() {
  proxy_.ClearSoundPairs();
  CFlatLayerView* root = view_->GetRootLayerView();
  const CFlatData* data = view_->GetData();
  if (root == nullptr || data == nullptr) return;
  std::vector<std::string> names;
  data->GetSoundNames(names);
  for (const std::string& name : names) root->RebindSound(name);
}

std::string CFlatSprite::GetDataName() {
  return view_->GetInfoText();
}

// The field order must match Load. The current frame is not part of the record.
bool CFlatSprite::Save(fileimage::CFileImageMaker& writer) {
  writer.WriteString(name_);
  writer.WriteUInt(uint32_t(area_.x));
  writer.WriteUInt(uint32_t(area_.y));
  writer.WriteUInt(uint32_t(area_.width));
  writer.WriteUInt(uint32_t(area_.height));
  return proxy_.Save(writer);
}

bool CFlatSprite::Load(int32_t version, fileimage::CFileImageAnalyser& reader) {
  std::string name;
  uint32_t x = 0, y = 0, width = 0, height = 0;
  if (!reader.ReadString(name) || !reader.ReadUInt(x) || !reader.ReadUInt(y) ||
      !reader.ReadUInt(width) || !reader.ReadUInt(height)) {
    return false;
  }
  // The proxy is read before the flat is attached, so the replacements are already there when the
  // view takes the data. The name and area are still in locals, so a failure here leaves the
  // sprite's own untouched.
  if (!proxy_.Load(version, reader)) return false;
  if (!SetFlatName(name)) {
    // The flat has gone (or there is no engine): keep the name so that a later save still names
    // it, and show nothing.
    if (!name.empty()) {
      DebugOutput(
          FormatToString(ENGINE_TEXT("フラットファイルが存在しませんでした。\n【%s】\n\n"), name));
    }
    // SetFlatName leaves the old flat attached when it fails, so it has to be detached here.
    view_->Reset();
    name_ = name;
  }
  SetSurfaceArea(int32_t(x), int32_t(y), int32_t(width), int32_t(height));
  // The record holds no frame, so a loaded sprite is sent to the end of its animation instead of
  // replaying it.
  view_->SkipToEnd();
  SetChanged();
  return true;
}

bool CFlatSprite::DumpText(const std::string& prefix, std::string& out) {
  AppendDumpLine(out, prefix, DumpStringLine(FlatNameKey(), name_));
  AppendDumpLine(out, prefix, DumpSurfaceAreaLine(area_));
  AppendDumpLine(out, prefix, DumpIntLine(CurrentFrameKey(), GetCurrentFrame()));
  return proxy_.DumpText(out, prefix);
}

// Unlike Load, a flat that cannot be found fails the whole read. The frame is set last because
// seeking needs the flat attached. A negative area value keeps the previous area.
bool CFlatSprite::LoadFromTree(int32_t, const common::CEXTreeReader& tree) {
  if (!proxy_.LoadFromTree(tree)) return false;
  if (!SetFlatName(tree.GetString(FlatNameKey()))) return false;
  const common::CRect area = SurfaceAreaOfTree(tree);
  if (area.x >= 0 && area.y >= 0 && area.width >= 0 && area.height >= 0) {
    area_ = area;
  }
  SetCurrentFrame(tree.GetInt(CurrentFrameKey()));
  SetChanged();
  return true;
}

void CFlatSprite::CollectSurfaces(std::vector<pirrow::CSprite*>& out) {
  if (CFlatLayerView* root = view_->GetRootLayerView()) root->CollectSprites(out);
}

void RegisterFlatSpriteKind() {
  RegisterSpriteKind(kSpriteFlat, &MakeFlatSpriteKind);
}

}  // namespace partsengine
