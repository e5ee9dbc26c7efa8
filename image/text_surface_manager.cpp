// The text-surface manager and its cache, the process-wide text objects and their start-up.
#include "image/text_surface_manager.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <tuple>
#include <vector>

#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "image/canvas_maker.h"
#include "image/graph.h"

namespace textsurface {

namespace {

// All three stay null until CreateTextSurfaceManager runs, and since it allocates with nothrow
// new, one of them can still be null afterwards. Code that uses them checks for null first.
CTextSurfaceManager* g_textManager = nullptr;
CTextSurfaceProperty* g_textProperty = nullptr;
CDashTextSurfaceCreater* g_dashCreater = nullptr;

// The float's bits turned into an int that orders like the float (and orders NaNs too).
int32_t TextFloatOrder(float value) {
  // A negative float has its lower 31 bits flipped, because a larger magnitude must give a smaller
  // integer. -1.0f (0xBF800000) becomes 0xC07FFFFF and -2.0f (0xC0000000) becomes 0xBFFFFFFF,
  // which is lower. -0.0f becomes -1 and +0.0f stays 0, so the two zeros make different keys.
  int32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits < 0 ? int32_t(uint32_t(bits) ^ 0x7FFFFFFFu) : bits;
}

// The tuple holds references into k, so it must not outlive the key it was made from.
auto TextKeyHead(const CTextSurfaceCacheProperty& k) {
  return std::tie(k.FontType, k.FontSize, k.FontColor.r, k.FontColor.g, k.FontColor.b,
                  k.FontColor.a);
}

// The two weights are computed here and are temporaries, so this half is built by value where the
// head could use references.
auto TextKeyTail(const CTextSurfaceCacheProperty& k) {
  return std::make_tuple(TextFloatOrder(k.FontWeight), TextFloatOrder(k.EdgeWeight), k.EdgeColor.r,
                         k.EdgeColor.g, k.EdgeColor.b, k.EdgeColor.a);
}

// Four bytes are counted for each pixel, so a 128 x 128 character counts as 65536. The same
// formula is used when an entry is added and when it is trimmed, and a change on one side alone
// would make cacheBytes_ drift.
int64_t CachedSurfaceBytes(ISurface* surface) {
  return int64_t(surface->GetWidth()) * surface->GetHeight() * 4;
}

}  // namespace

// ---- the key and the entry ------------------------------------------------------------------

CTextSurfaceCacheProperty::CTextSurfaceCacheProperty(const CTextSurfaceProperty& p,
                                                     std::string_view text)
    : FontType(p.FontType),
      FontSize(p.FontSize),
      FontColor(p.FontColor),
      FontWeight(p.FontWeight),
      EdgeWeight(p.EdgeWeight),
      EdgeColor(p.EdgeColor),
      Text(text) {}

// The text is compared last, only when all twelve property values are equal. A property added to
// the key must also join the head or the tail, or characters that differ only in it would share
// one surface.
bool CTextSurfaceCacheProperty::operator<(const CTextSurfaceCacheProperty& other) const {
  if (TextKeyHead(*this) != TextKeyHead(other)) return TextKeyHead(*this) < TextKeyHead(other);
  if (TextKeyTail(*this) != TextKeyTail(other)) return TextKeyTail(*this) < TextKeyTail(other);
  return Text < other.Text;
}

CTextSurfaceCache::~CTextSurfaceCache() = default;

ISurface* CTextSurfaceCache::GetSurface(std::string_view text) {
  if (g_textManager == nullptr || g_textProperty == nullptr) return nullptr;
  return g_textManager->GetSurface(*g_textProperty, text);
}

// ---- the manager ----------------------------------------------------------------------------

CTextSurfaceManager::~CTextSurfaceManager() {
  ClearCache();
  creater_.Reset();
  useCounter_ = 0;
}

// The manager keeps a plain pointer and takes no reference of its own. It relies on the one the
// creator holds, so both must be given the same maker; SetGraph follows the same pattern.
void CTextSurfaceManager::SetCanvasMaker(ICanvasMaker* maker) {
  creater_.SetCanvasMaker(maker);
  canvasMaker_ = maker;
}

void CTextSurfaceManager::SetGraph(IGraph* graph) {
  creater_.SetGraph(graph);
  graph_ = graph;
}

ISurface* CTextSurfaceManager::GetSurface(const CTextSurfaceProperty& property,
                                          std::string_view text) {
  // Trimming comes before the lookup, so it also runs on a hit. The entry added at the end of a
  // call can carry the cache past its capacity until the next call trims it.
  TrimCache();
  // Sizes past the limit are refused before any lookup (the pack's sizes could otherwise be
  // stretched to them).
  if (property.FontSize > kMaxFontSize) return nullptr;
  CTextSurfaceCacheProperty key(property, text);
  auto found = cache_.find(key);
  if (found != cache_.end()) {
    // LastUse is no part of the key, so it can change while the entry stays where it is in the
    // map.
    found->second->LastUse = useCounter_++;
    return common::Ref(found->second->Surface).Detach();  // the caller's reference
  }

  // Rendered at the size the font has (the pack's nearest for its fonts), then stretched to the
  // wanted size.
  CTextSurfaceProperty rendered = property;
  // Only the copy gets the font's own size. The key was built from the requested size, so the next
  // call with the same property finds the stretched result directly.
  rendered.FontSize = creater_.GetScaledSize(property.FontType, property.FontSize);
  auto surface = common::AdoptRef(creater_.Create(rendered, text));
  if (surface == nullptr) return nullptr;
  const float scale = creater_.GetScale(property.FontType, property.FontSize);
  const int32_t w = surface->GetWidth(), h = surface->GetHeight();
  const float scaledW = float(w) * scale, scaledH = float(h) * scale;
  // The truncation below is defined only for values an int holds.
  const bool representable = scaledW > -2147483648.0f && scaledW < 2147483648.0f &&
                             scaledH > -2147483648.0f && scaledH < 2147483648.0f;
  // A product that is out of range or NaN becomes 0, which then fails the size test below and ends
  // in null. Otherwise the fraction is cut off: 25 pixels at a scale of 1.5 give 37.
  const int32_t W = representable ? int32_t(scaledW) : 0;
  const int32_t H = representable ? int32_t(scaledH) : 0;
  // Without a size change the rendered surface is used as it is. With one, an unsuitable size, a
  // missing maker or graph, or a failed allocation returns null, and nothing is cached, so the
  // next call tries again.
  if (W != w || H != h) {
    common::Ref<ISurface> stretched;
    // A pack glyph may be far wider than its cell; its stretch stays within the buffer limit.
    const bool sized = W >= 1 && H >= 1 && int64_t(W) * H * 4 <= kMaxBufferBytes;
    if (sized && canvasMaker_ != nullptr && graph_ != nullptr) {
      stretched = common::AdoptRef(canvasMaker_->CreateSurface(W, H, 32));
    }
    if (stretched != nullptr) {
      graph_->StretchBilinear(stretched.get(), 0.0f, 0.0f, float(W), float(H), surface.get(), 0.0f,
                              0.0f, float(w), float(h));
    }
    surface = std::move(stretched);
    if (surface == nullptr) return nullptr;
  }

  auto entry = std::make_unique<CTextSurfaceCache>(common::Ref(surface).Detach(), useCounter_++);
  cache_.emplace(std::move(key), std::move(entry));
  cacheBytes_ += CachedSurfaceBytes(surface.get());
  return surface.Detach();  // the caller's reference
}

void CTextSurfaceManager::TrimCache() {
  if (cacheBytes_ < capacity_) return;
  // The map is ordered by key, not by use, so the iterators are sorted separately. Erasing one map
  // element leaves the iterators to the others valid.
  std::vector<decltype(cache_)::iterator> entries;
  entries.reserve(cache_.size());
  for (auto it = cache_.begin(); it != cache_.end(); ++it) entries.push_back(it);
  // Most recent first, so the least recently used entries are taken from the end.
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a->second->LastUse > b->second->LastUse; });
  // Stopping at the low mark instead of just under the capacity keeps the sort from running on
  // each call. With the default limits and entries of 64 KiB, trimming starts at 256 entries and
  // leaves 127.
  while (!entries.empty() && cacheBytes_ >= lowMark_) {
    auto it = entries.back();
    entries.pop_back();
    // The size is read before the erase, which gives up the cache's reference to the surface.
    cacheBytes_ -= CachedSurfaceBytes(it->second->Surface.get());
    cache_.erase(it);
  }
}

void CTextSurfaceManager::ClearCache() {
  cache_.clear();
  cacheBytes_ = 0;
}

// ---- the process-wide objects ---------------------------------------------------------------

CTextSurfaceManager* GetTextSurfaceManager() {
  return g_textManager;
}

CTextSurfaceProperty* GetCurrentProperty() {
  return g_textProperty;
}

CDashTextSurfaceCreater* GetDashCreater() {
  return g_dashCreater;
}

bool CreateTextSurfaceManager() {
  // The new manager has an empty cache and no canvas maker or graph. InitExternalFonts has to
  // follow, since it only fills in objects that already exist.
  DestroyTextSurfaceGlobals();
  g_textManager = new (std::nothrow) CTextSurfaceManager;
  g_textProperty = new (std::nothrow) CTextSurfaceProperty;
  g_dashCreater = new (std::nothrow) CDashTextSurfaceCreater;
  return true;
}

void DestroyTextSurfaceGlobals() {
  delete g_dashCreater;
  g_dashCreater = nullptr;
  delete g_textProperty;
  g_textProperty = nullptr;
  delete g_textManager;
  g_textManager = nullptr;
}

bool InitExternalFonts() {
  IMainSystem* main = mainsystem::GetMainSystem();
  if (main == nullptr) return false;
  auto* ini = static_cast<ITarnIni*>(main->QueryInterface(&IID_ITarnIni2));
  const auto maker = common::AdoptRef(canvasmaker::GetCanvasMaker());
  IGraph* graph = graph::GetGraph();
  auto* paths = static_cast<IDorvPath*>(main->QueryInterface(&IID_IDorvPath));
  // Everything is checked before the first setter runs, so a false result leaves the manager and
  // the dash creator as they were.
  if (ini == nullptr || maker == nullptr || graph == nullptr || paths == nullptr) return false;
  const char* folder = paths->GetGameFolder();
  const char* codeName = ini->GetCodeName();
  // The pack is named after the script file: "code.plb" leads to "codeFont.fnl".
  const std::string packPath = std::string(folder != nullptr ? folder : "") +
                               common::RemoveExtension(codeName != nullptr ? codeName : "") +
                               "Font.fnl";
  if (g_textManager != nullptr) {
    g_textManager->Creater().SetPackPath(packPath);
    g_textManager->SetCanvasMaker(maker.get());
    g_textManager->SetGraph(graph);
  }
  if (g_dashCreater != nullptr) {
    g_dashCreater->SetCanvasMaker(maker.get());
    g_dashCreater->SetGraph(graph);
  }
  return true;
}

// Dash bars go straight to the dash creator and do not pass through the manager's cache.
ISurface* CreateDashTextSurface(int32_t width, int32_t height) {
  if (g_dashCreater == nullptr || g_textProperty == nullptr) return nullptr;
  return g_dashCreater->Create(*g_textProperty, width, height);
}

}  // namespace textsurface
