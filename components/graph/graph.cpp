// Graph's object: its tables, the choice between the table path, its own vector path and
// PixelOpsSimd, and its CreateInterface.
#include "components/graph/graph.h"

namespace graphdll {

CGraph::~CGraph() {
  // The bound PixelOpsSimd belongs to its own module: it is let go, not released.
  simd_.Clear();
}

// The multiply table comes first because FillScreenTable reads it. On a failed allocation the
// remaining steps are skipped, so the flags are set only when all the tables stand.
bool CGraph::Init() {
  if (!mulTable_.Allocate()) return false;
  componentcommon::FillMulTable(mulTable_);
  if (!screenTable_.Allocate()) return false;
  componentcommon::FillScreenTable(screenTable_, mulTable_);
  if (!addTable_.Build()) return false;
  componentcommon::FillEdgeWeights(edgeWeights_);
  useMmx_ = __builtin_cpu_supports("mmx");
  useSimd_ = false;
  return true;
}

// Changing the MMX setting either way also leaves the PixelOpsSimd path, so EnableSimd has to be
// called again after this one.
void CGraph::SetUseMmx(bool on) {
  useSimd_ = false;
  useMmx_ = on && __builtin_cpu_supports("mmx");
}

void CGraph::EnableSimd(IOptionHost* host) noexcept {
  // Cleared first, so that each early return below leaves the operations on Graph's own paths.
  useSimd_ = false;
  if (host == nullptr) return;
  auto* option = static_cast<ISimdOption*>(host->QueryOption(&kSimdOptionId));
  if (option == nullptr || !useMmx_) return;
  if (!option->IsSimdAllowed()) return;
  if (!__builtin_cpu_supports("sse")) return;

  static const char kCaption[] = "Graph.dll";
  const componentcommon::BoundComponent bound =
      componentcommon::BindLoadedComponent("PixelOpsSimd");
  if (bound.module == nullptr) return;
  simd_.module = bound.module;
  simd_.moduleName = "PixelOpsSimd";
  simd_.id = pixelopssimd::kPixelOpsSimdId;
  if (bound.createInterface == nullptr) {
    componentcommon::ShowComponentError(
        kCaption, "%s", componentcommon::Cp932Text("CreateInterfaceの取得に失敗しました").c_str());
    simd_.Clear();
    return;
  }
  auto* ops = static_cast<pixelopssimd::IPixelOpsTable*>(bound.createInterface(&simd_.id));
  if (ops == nullptr) {
    componentcommon::ShowComponentError(
        kCaption, "%s", componentcommon::Cp932Text("CreateInterfaceに失敗しました").c_str());
    simd_.Clear();
    return;
  }
  simd_.ops = ops;
  // The flag goes up only after the component's own Init succeeds, because the operations call
  // simd_.ops on the strength of useSimd_ alone.
  if (!ops->Init()) {
    simd_.Clear();
    return;
  }
  useSimd_ = true;
}

namespace {

CGraph g_graph;

void* TheGraph() {
  // The cast comes before the change to void*, so the caller gets the address of the IPixelOps
  // part, whose slots it will call.
  return static_cast<IPixelOps*>(&g_graph);
}

const componentcommon::InterfaceRow kInterfaces[] = {
    {kGraphId, TheGraph},
    {kGraphId2, TheGraph},
};

}  // namespace
}  // namespace graphdll

COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  return componentcommon::AnswerInterface(id, graphdll::kInterfaces);
}
