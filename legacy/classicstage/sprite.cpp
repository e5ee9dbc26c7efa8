// The sprite record: its CG set, the marks every change leaves, moves by time or speed, drawing
// through the clipped pixel operations, and the hit test.
#include "legacy/classicstage/sprite.h"

#include <algorithm>

#include "legacy/classicstage/frame.h"
#include "legacy/classicstage/pixel_ops.h"
#include "legacy/classicstage/sound_player.h"

namespace classicstage {
namespace {

// Holds a sprite's pictures, place and move, and records which screen areas its changes spoil.
// Setters and move steps leave rectangles in oldRects and dirtyRect; CollectDirty hands them over
// and empties both, and DrawClipped paints the current picture within a clip rectangle. StartMove
// fixes a move's duration from the time or speed chosen before it, and StepMove then places the
// sprite by the clock. Surfaces in the CG set are held by reference until they are replaced or the
// set is destroyed.
constexpr int32_t kSqrtTableSize = 46340;

// A surface reference released when it goes.
struct HeldSurface {
  ISurface* s;
  ~HeldSurface() {
    if (s != nullptr) s->Release();
  }
};

}  // namespace

Rect UnionOf(const Rect& a, const Rect& b) {
  // An empty rectangle must not take part, as its 0, 0 corner would stretch the result to the
  // screen's origin. For two real ones, {10, 10, 5, 5} and {20, 12, 5, 5} give {10, 10, 15, 7}.
  if (a.Empty()) return b;
  if (b.Empty()) return a;
  const int64_t left = std::min(a.x, b.x), top = std::min(a.y, b.y);
  const int64_t right = std::max(int64_t(a.x) + a.width, int64_t(b.x) + b.width);
  const int64_t bottom = std::max(int64_t(a.y) + a.height, int64_t(b.y) + b.height);
  return {int32_t(left), int32_t(top), int32_t(right - left), int32_t(bottom - top)};
}

namespace {
struct SqrtTable {
  SqrtTable() : squares(kSqrtTableSize) {
    // The last entry is 46339 * 46339 = 2147302921, so no product leaves int32.
    for (int32_t i = 0; i < kSqrtTableSize; ++i) squares[i] = i * i;
  }
  std::vector<int32_t> squares;
};
}  // namespace

const std::vector<int32_t>& GetSqrtTable() {
  return ModuleObject<SqrtTable>().squares;
}

int32_t IntSqrt(int64_t n) {
  if (n <= 0) return 0;
  const std::vector<int32_t>& table = GetSqrtTable();
  // The largest i in [0, start] with table[i] <= n, start = min(max(n / 2, 1), 46339).
  const int64_t start = std::min<int64_t>(std::max<int64_t>(n / 2, 1), kSqrtTableSize - 1);
  const auto end = table.begin() + start + 1;
  // The comparison is made in 64 bits, so an n past int32 finds nothing above it and gives 46339.
  const auto above = std::upper_bound(table.begin(), end, n,
                                      [](int64_t v, int32_t entry) { return v < entry; });
  return int32_t(above - table.begin()) - 1;
}

// ---- CG set -----------------------------------------------------------------------------------

CSpriteCGSet::~CSpriteCGSet() {
  for (Slot& slot : slots) {
    if (slot.surface != nullptr) slot.surface->Release();
  }
  if (ownSurface != nullptr) ownSurface->Release();
  if (ownNumber != -1) GetSpriteSurfaceTable().Free(ownNumber);
}

void CSpriteCGSet::SetCGs(int32_t cg1, int32_t cg2, int32_t cg3) {
  current = 0;
  const int32_t numbers[3] = {cg1, cg2, cg3};
  for (int32_t i = 0; i < 3; ++i) {
    // A 0 skips the slot, which keeps whatever it held before.
    if (numbers[i] == 0) continue;
    Slot& slot = slots[i];
    if (slot.surface != nullptr) slot.surface->Release();
    slot.cgNumber = numbers[i];
    slot.surface = QueryCG(numbers[i], &slot.opaque);
  }
}

void CSpriteCGSet::MakeOwnSurface(int32_t width, int32_t height) {
  current = kOwnSurface;
  CSpriteSurfaceTable& table = GetSpriteSurfaceTable();
  // The earlier surface and its table number are both given up first, so a repeated call does not
  // pile up surfaces.
  if (ownSurface != nullptr) ownSurface->Release();
  if (ownNumber != -1) table.Free(ownNumber);
  ownNumber = table.Allocate(width, height, 24, true, true);
  // When the table gives no number the surface is null, and the set then shows nothing.
  ownSurface = ownNumber != -1 ? table.Get(ownNumber) : nullptr;
  ownRect = {0, 0, width, height};
}

ISurface* CSpriteCGSet::CurrentSurface(OpaqueRect* rect) const {
  // Cleared first, so a caller that gets null also gets an empty rectangle.
  if (rect != nullptr) *rect = {};
  ISurface* s = nullptr;
  OpaqueRect r;
  // An index that is neither 0 to 2 nor kOwnSurface selects nothing and yields null.
  if (current >= 0 && current <= 2) {
    s = slots[current].surface;
    r = slots[current].opaque;
  } else if (current == kOwnSurface) {
    s = ownSurface;
    r = ownRect;
  }
  if (s != nullptr && rect != nullptr) *rect = r;
  return s;
}

ISurface* CSpriteCGSet::GetCurrent(OpaqueRect* rect) const {
  ISurface* s = CurrentSurface(rect);
  if (s != nullptr) s->AddRef();
  return s;
}

int32_t CSpriteCGSet::GetCurrentWidth() const {
  ISurface* s = CurrentSurface(nullptr);
  return s != nullptr ? s->GetWidth() : 0;
}

int32_t CSpriteCGSet::GetCurrentHeight() const {
  ISurface* s = CurrentSurface(nullptr);
  return s != nullptr ? s->GetHeight() : 0;
}

int32_t CSpriteCGSet::CountCGs() const {
  int32_t count = 0;
  for (const Slot& slot : slots) count += slot.cgNumber > 0 ? 1 : 0;
  return count;
}

// ---- Sprite -----------------------------------------------------------------------------------

CSprite::~CSprite() {
  HandBackSpriteSounds(this);
}

bool CSprite::InitPicture(int32_t n, int32_t p, int32_t cg1) {
  number = n;
  priority = p;
  type = 0;
  cgSet.SetCGs(cg1, 0, 0);
  // Must follow SetCGs, because the area comes from the current CG's opaque rectangle.
  Mark(Area());
  const HeldSurface s{cgSet.GetCurrent(nullptr)};
  return s.s != nullptr;
}

bool CSprite::InitButton(int32_t n, int32_t p, int32_t cg1, int32_t cg2, int32_t cg3,
                         int32_t t) {
  number = n;
  priority = p;
  type = t;
  cgSet.SetCGs(cg1, cg2, cg3);
  Mark(Area());
  return true;
}

void CSprite::InitOwn(int32_t n, int32_t p, int32_t t, int32_t px, int32_t py, int32_t width,
                      int32_t height) {
  number = n;
  priority = p;
  type = t;
  cgSet.MakeOwnSurface(width, height);
  shown = true;
  blendRate = 255;
  // The move target is set along with the place; otherwise StepMove would see an unfinished move
  // towards 0, 0.
  x = moveToX = px;
  y = moveToY = py;
}

bool CSprite::InitText(int32_t n, int32_t p, int32_t px, int32_t py, int32_t width,
                       int32_t height) {
  InitOwn(n, p, 100, px, py, width, height);
  text.baseColour = text.textColour;
  ISurface* own = cgSet.ownSurface;
  // The pixels take the text colour while alpha 0 keeps the whole surface invisible.
  ClippedFill(own, 0, 0, width, height, text.textColour.red, text.textColour.green,
              text.textColour.blue);
  ClippedFillAlpha(own, 0, 0, width, height, 0);
  Mark(Area());
  return true;
}

bool CSprite::InitFrame(int32_t n, int32_t p, int32_t px, int32_t py, int32_t width,
                        int32_t height) {
  InitOwn(n, p, 101, px, py, width, height);
  ISurface* own = cgSet.ownSurface;
  // The whole surface is filled white and opaque, then all but a one-pixel border is overwritten
  // with black at alpha 128. A 100 by 40 frame gets a 98 by 38 inside.
  ClippedFill(own, 0, 0, width, height, 255, 255, 255);
  ClippedFillAlpha(own, 0, 0, width, height, 255);
  ClippedFill(own, 1, 1, width - 2, height - 2, 0, 0, 0);
  ClippedFillAlpha(own, 1, 1, width - 2, height - 2, 128);
  Mark(Area());
  return true;
}

Rect CSprite::AreaAt(int32_t px, int32_t py) const {
  OpaqueRect r;
  if (cgSet.CurrentSurface(&r) == nullptr) return {};
  return {px + r.x, py + r.y, r.width, r.height};
}

void CSprite::SetCurrentCG(int32_t index) {
  if (index == cgSet.current) return;
  // Marked before and after the switch, since the two CGs may have opaque rectangles of different
  // size or place.
  if (shown) Mark(Area());
  cgSet.current = index;
  if (shown) Mark(Area());
}

void CSprite::SetPosition(int32_t nx, int32_t ny) {
  if (shown && (nx != x || ny != y)) {
    // The place left behind is kept as a rectangle of its own and only the new one joins
    // dirtyRect, so a long jump does not spoil everything between the two.
    Push(Area());
    Mark(AreaAt(nx, ny));
  }
  // Setting the target too cancels a move under way, even when the sprite is hidden.
  x = moveToX = nx;
  y = moveToY = ny;
}

void CSprite::SetShown(bool value) {
  if (value == shown) return;
  shown = value;
  Mark(Area());
}

void CSprite::SetRate(int32_t rate) {
  // A hidden sprite ignores the new rate altogether; it is not stored for later.
  if (!shown || rate == blendRate) return;
  blendRate = rate;
  Mark(Area());
}

void CSprite::UseMoveTime(int32_t milliseconds) {
  // Each of the two setters clears the other's field, because StartMove looks at the time first
  // and would pass over a speed set later.
  moveTime = milliseconds;
  moveSpeed = 0;
}

void CSprite::UseMoveSpeed(int32_t speed) {
  moveSpeed = speed;
  moveTime = 0;
}

void CSprite::StartMove(int32_t tx, int32_t ty) {
  // Starts from the present place, so a new target given halfway continues from there.
  moveFromX = x;
  moveFromY = y;
  moveToX = tx;
  moveToY = ty;
  moveStart = int32_t(CStopwatch::Now());
  if (moveTime != 0) {
    moveDuration = moveTime;
  } else if (moveSpeed != 0) {
    // A long move squares past int32: the distance is taken in 64 bits.
    const int64_t dx = int64_t(moveFromX) - tx, dy = int64_t(moveFromY) - ty;
    // Speed 100 is one pixel per millisecond: offsets 30 and 40 make a distance of 50, taking 50
    // ms at speed 100 and 100 ms at speed 50.
    moveDuration = int32_t(int64_t(IntSqrt(dx * dx + dy * dy)) * 100 / moveSpeed);
  } else {
    moveDuration = 0;
  }
  moveEnd = int32_t(uint32_t(moveStart) + uint32_t(moveDuration));
}

bool CSprite::StepMove() {
  if (x == moveToX && y == moveToY) return false;
  int32_t nx = moveToX, ny = moveToY;
  // The unsigned difference stays right when the clock wraps past zero during a move.
  const uint32_t e = CStopwatch::Now() - uint32_t(moveStart);
  // Once the time is up, or with no duration, the target itself is used, so rounding cannot leave
  // the sprite short. From 100 to 200 in 500 ms, 125 ms gives 125.
  if (moveDuration > 0 && e < uint32_t(moveDuration)) {
    // (to - from) * e passes int32 on long or slow moves.
    nx = int32_t(moveFromX + (int64_t(moveToX) - moveFromX) * e / moveDuration);
    ny = int32_t(moveFromY + (int64_t(moveToY) - moveFromY) * e / moveDuration);
  }
  // Less than a pixel of progress: still under way, but nothing to repaint.
  if (nx == x && ny == y) return true;
  Push(Area());
  Mark(AreaAt(nx, ny));
  x = nx;
  y = ny;
  return true;
}

bool CSprite::CollectDirty(std::vector<Rect>* out) {
  // Replaces what the caller's vector held; it does not append.
  out->assign(oldRects.begin(), oldRects.end());
  oldRects.clear();
  if (!dirtyRect.Empty()) {
    out->push_back(dirtyRect);
    dirtyRect = {};
  }
  return !out->empty();
}

bool CSprite::DrawClipped(ISurface* d, int32_t cx, int32_t cy, int32_t cw, int32_t ch) {
  if (type == -1 || !shown || blendRate == 0) return false;
  // The set holds the surface for as long as this draws.
  ISurface* s = cgSet.CurrentSurface(nullptr);
  if (s == nullptr) return false;
  const int64_t width = s->GetWidth(), height = s->GetHeight();
  // Intersects the sprite with the clip in 64 bits. A sprite 50 wide at x -10, clipped to 0 to
  // 640, draws 40 columns starting at source column 10.
  const int64_t left = std::max<int64_t>(cx, x), top = std::max<int64_t>(cy, y);
  const int64_t right = std::min(int64_t(cx) + cw, x + width);
  const int64_t bottom = std::min(int64_t(cy) + ch, y + height);
  if (right <= left || bottom <= top) return false;
  ResolveDraw(d, s).Draw(int32_t(left), int32_t(top), int32_t(left - x), int32_t(top - y),
                        int32_t(right - left), int32_t(bottom - top));
  return true;
}

CResolvedBlock CSprite::ResolveDraw(ISurface* d, ISurface* s) const {
  if (s == nullptr || type == -1 || !shown || blendRate == 0) return {};
  const bool pixels = s->HasPixelPlane(), alpha = s->HasAlphaPlane();
  // Rate 255 picks the operations without a rate; the planes of the surface decide the rest.
  const bool opaque = blendRate == 255;
  if (pixels && alpha) {
    return {d, s, opaque ? BlockOp::kAlphaBlend : BlockOp::kAlphaBlendRate, blendRate};
  }
  if (pixels) return {d, s, opaque ? BlockOp::kCopy : BlockOp::kBlend, blendRate};
  // An alpha-only CG draws white through its alpha.
  if (alpha) {
    return {d, s, opaque ? BlockOp::kColourThroughAlpha : BlockOp::kBlendColourThroughAlpha,
            blendRate, 255, 255, 255};
  }
  return {};
}

bool CSprite::IsButton() const {
  // A frozenCG other than -1 or a hidden sprite takes a button out of play; type 5 is left to
  // IsAnimated.
  return frozenCG == -1 && shown &&
         (type == 1 || type == 2 || type == 3 || type == 4 || type == 6);
}

bool CSprite::IsAnimated() const {
  return frozenCG == -1 && type == 5;
}

bool CSprite::ContainsPoint(int32_t px, int32_t py) const {
  // Tests the whole surface, right and bottom edges excluded, whereas HitTest narrows to the
  // opaque rectangle and looks at alpha.
  return x <= px && int64_t(px) < int64_t(x) + GetCurrentWidth() && y <= py &&
         int64_t(py) < int64_t(y) + GetCurrentHeight();
}

bool CSprite::HitTest(int32_t px, int32_t py) const {
  OpaqueRect r;
  ISurface* s = cgSet.CurrentSurface(&r);
  if (s == nullptr) return false;
  const int64_t left = int64_t(x) + r.x, top = int64_t(y) + r.y;
  if (px < left || px >= left + r.width || py < top || py >= top + r.height) return false;
  if (!s->HasAlphaPlane()) return true;
  const int64_t ax = int64_t(px) - x, ay = int64_t(py) - y;
  // The opaque rectangle is not assumed to lie within the surface, so the bounds are checked
  // before the alpha byte is read.
  if (ax < 0 || ay < 0 || ax >= s->GetWidth() || ay >= s->GetHeight()) return false;
  // Alpha of 1 already counts as a hit; only fully transparent pixels let the point through.
  return *s->GetAlphaAddress(int32_t(ax), int32_t(ay)) != 0;
}

}  // namespace classicstage
