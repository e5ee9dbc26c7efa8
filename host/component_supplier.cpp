// The component supplier and its answer table.
#include "host/component_supplier.h"

#include "host/glimber_model_library.h"

#include <iterator>

#include "foundation/codec.h"
#include "foundation/surface.h"
#include "image/canvas_maker.h"
#include "image/graph.h"
#include "image/image_reader.h"
#include "parts/api/parts_api.h"

namespace tarn {

namespace {

// Answers an interface ID by searching a fixed table and calling the matching row's function.
// Those functions share one signature, so the table can hold getters of process-wide objects
// beside makers of new codecs. The reference flag in a row only describes the answer;
// QueryComponent does not act on it, so a changed function needs its flag checked too.
void* CanvasMaker() {
  // The cast to the interface comes before the loss of type: a caller turns the void pointer
  // straight back into that interface, whose address may differ from the object's.
  return static_cast<ICanvasMaker*>(canvasmaker::GetCanvasMaker());
}
void* ImageReader() {
  return imagereader::GetImageReader();
}
void* DrawPluginManager() {
  return partsapi::QueryDrawD3DPluginManager(&IID_IDrawD3DPluginManager);
}
void* Graph() {
  return graph::GetGraph();
}
void* ModelEngine() {
  return static_cast<IGlimberModelEngine*>(glimber::GetGlimberModelEngine());
}
void* Decompressor() {
  return static_cast<IDecompressor*>(new sprock::CZlibDecompressor());
}
// The level is a template argument because an answer function takes no parameters; each level
// becomes a function of its own.
template <int32_t kLevel>
void* Compressor() {
  return static_cast<ICompressor*>(new sprock::CZlibCompressor(kLevel));
}

// Compared top to bottom. The parts engine's draw-plug-in manager is null until the GUI engine
// exists. A codec is made new for each request and belongs to the caller.
const SupplierAnswer kAnswers[] = {
    {"image reader", {IID_IImageReader, IID_IImageReader2}, 2, true, ImageReader},
    {"graph", {IID_IGraph}, 1, false, Graph},
    {"canvas maker", {IID_ICanvasMaker}, 1, true, CanvasMaker},
    {"draw plug-in manager", {IID_IDrawD3DPluginManager}, 1, true, DrawPluginManager},
    {"model engine", {IID_IGlimberModelEngine}, 1, false, ModelEngine},
    {"decompressor", {IID_IDecompressor}, 1, true, Decompressor},
    {"compressor, default level", {IID_ICompressor}, 1, true, Compressor<-1>},
    {"compressor, level 1", {IID_ICompressorFastest}, 1, true, Compressor<1>},
    {"compressor, level 9", {IID_ICompressorBest}, 1, true, Compressor<9>},
    {"compressor, level 0", {IID_ICompressorStored}, 1, true, Compressor<0>},
};

}  // namespace

const SupplierAnswer* SupplierAnswers(int& count) {
  count = int(std::size(kAnswers));
  return kAnswers;
}

IMainSystem* CComponentSupplier::GetMainSystem() {
  return mainsystem::GetMainSystem();
}

void* CComponentSupplier::QueryComponent(const InterfaceID* id) {
  if (id == nullptr) return nullptr;
  for (const SupplierAnswer& row : kAnswers) {
    // Stops at id_count because a row with one ID leaves its second slot zero-filled, which must
    // not be compared.
    for (int i = 0; i < row.id_count; ++i) {
      // The first match ends the search even when its answer is null.
      if (IsEqualInterfaceID(*id, row.ids[i])) return row.answer ? row.answer() : nullptr;
    }
  }
  return nullptr;
}

}  // namespace tarn
