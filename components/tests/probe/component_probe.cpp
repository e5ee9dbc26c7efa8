// ComponentProbe: a test-only script library (not built in, so the VM binds its exports by name
// from this loaded shared object) that binds the components exactly as a user does, by their
// Windows module names among the loaded modules, and reports what it got as ints.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "components/canvasmaker/canvasmaker_interfaces.h"
#include "components/common/component_frame.h"
#include "components/diskaccess/diskaccess_interfaces.h"
#include "components/graph/graph_interfaces.h"
#include "components/imagereader/imagereader_interfaces.h"
#include "components/picplugin/picplugin_interfaces.h"
#include "components/pixelfx/pixelfx_interfaces.h"
#include "foundation/common.h"

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using componentcommon::MakeId;

// Every component ID; a component answers its own.
const componentcommon::ComponentId kAllIds[] = {
    MakeId("F9B66380-84D4-11D4-BEB2-00C0F6B0E9BE"), MakeId("0B53D5BC-EAB9-43C9-9487-BE0654D8FAEF"),
    MakeId("4BB94901-8F22-47AD-B543-84880E71FEA7"), MakeId("2C46570E-4695-40BB-9F89-D89048AF7027"),
    MakeId("49DFC85D-8828-4A86-958C-4A6B37DF1FE9"), MakeId("614E22EE-F8C1-4389-B3DA-59CB21E62CEF"),
    MakeId("4C0B1008-FFB0-4F37-8163-101DC2582E8C"), MakeId("58AD7D01-4DAE-11D4-BEB2-00C0F6B0E9BE"),
    MakeId("7A60754C-26BF-4D08-8AA7-F01D12B55B36"), MakeId("D6433341-4DB3-11D4-BEB2-00C0F6B0E9BE"),
    MakeId("D6433348-4DB3-11D4-BEB2-00C0F6B0E9BE"), MakeId("65C9F15F-260C-474E-8712-F6990745B61F"),
    MakeId("F27189F4-9CA4-40A3-BE22-A332E2F192F8"), MakeId("2E45D500-C5E8-11D4-ACBF-00C0F6B0E9BE"),
    MakeId("16BCB8C0-C5E0-11D4-ACBF-00C0F6B0E9BE"), MakeId("6FBEDF60-FD09-11D4-AD65-00C0F6B0E9BE"),
};

template <class T>
T* Bind(const char* windowsName, const componentcommon::ComponentId& id) {
  const componentcommon::BoundComponent bound = componentcommon::BindLoadedComponent(windowsName);
  return bound.createInterface != nullptr ? static_cast<T*>(bound.createInterface(&id)) : nullptr;
}

canvasmakerdll::ICanvasMaker* Maker() {
  return Bind<canvasmakerdll::ICanvasMaker>("CanvasMaker.dll", canvasmakerdll::kCanvasMakerId);
}

}  // namespace

// The first two slots of every component interface.
class ICounted {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;

 protected:
  ~ICounted() = default;
};

// Slot 1 of any component interface: a no-op for a static object, the end of one made per call.
__attribute__((no_sanitize("vptr"))) void ReleaseAnswer(void* object) {
  static_cast<ICounted*>(object)->Release();
}

// How many of all the component IDs the named module answers; -1 when it is not loaded or has no
// CreateInterface. Each answer is released again.
PROBE_EXPORT int32_t ProbeObjects(IString* windowsName) {
  const componentcommon::BoundComponent bound =
      componentcommon::BindLoadedComponent(windowsName->GetText());
  if (bound.createInterface == nullptr) return -1;
  int32_t count = 0;
  for (const componentcommon::ComponentId& id : kAllIds) {
    void* object = bound.createInterface(&id);
    if (object == nullptr) continue;
    ++count;
    ReleaseAnswer(object);
  }
  return count;
}

// 1 when the named module was loaded from a file under the current folder (the game folder).
PROBE_EXPORT int32_t ProbeFromGameFolder(IString* windowsName) {
  const componentcommon::BoundComponent bound =
      componentcommon::BindLoadedComponent(windowsName->GetText());
  link_map* map = nullptr;
  if (bound.module == nullptr || dlinfo(bound.module, RTLD_DI_LINKMAP, &map) != 0) return -1;
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return -1;
  const std::string folder = std::string(cwd) + "/";
  return std::strncmp(map->l_name, folder.c_str(), folder.size()) == 0 ? 1 : 0;
}

// A 10 × 3 24-bit surface of factory A: pitch · 100 + alpha pitch (32 and 16); then factory B's
// surface counts one AddRef (+ 10000 when its AddRef gave 2).
PROBE_EXPORT int32_t ProbeSurface() {
  canvasmakerdll::ICanvasMaker* a = Maker();
  auto* b =
      Bind<canvasmakerdll::ICanvasMaker>("CanvasMaker.dll", canvasmakerdll::kCountingCanvasMakerId);
  if (a == nullptr || b == nullptr) return -1;
  canvasmakerdll::ISurface* s = a->CreateSurface(10, 3, 24);
  if (s == nullptr) return -1;
  int32_t result = s->GetPitch() * 100 + s->GetAlphaPitch();
  s->Release();
  canvasmakerdll::ISurface* counted = b->CreateSurface(2, 2, 8);
  if (counted == nullptr) return -1;
  if (counted->AddRef() == 2) result += 10000;
  counted->Release();
  counted->Release();
  return result;
}

// Graph's Blend of S = 255 over D = 0 at `rate`: the table path's byte · 1000 + the vector path's.
PROBE_EXPORT int32_t ProbeBlend(int32_t rate) {
  canvasmakerdll::ICanvasMaker* maker = Maker();
  auto* graph = Bind<graphdll::IPixelOps>("Graph.dll", graphdll::kGraphId);
  if (maker == nullptr || graph == nullptr || !graph->Init()) return -1;
  canvasmakerdll::ISurface* d = maker->CreateSurface(8, 1, 24);
  canvasmakerdll::ISurface* s = maker->CreateSurface(8, 1, 24);
  graph->Fill(s, 0, 0, 8, 1, 255, 255, 255);
  int32_t result = 0;
  for (bool mmx : {false, true}) {
    graph->SetUseMmx(mmx);
    graph->Fill(d, 0, 0, 8, 1, 0, 0, 0);
    graph->Blend(d, 0, 0, s, 0, 0, 8, 1, rate);
    result = result * 1000 + d->GetPixelAddress(4, 0)[0];
  }
  d->Release();
  s->Release();
  return result;
}

// PixelOpsSimd's Copy of a 17-pixel row: 1 when the copy is exact.
PROBE_EXPORT int32_t ProbeSimdCopy() {
  canvasmakerdll::ICanvasMaker* maker = Maker();
  auto* simd =
      Bind<pixelopssimd::IPixelOpsTable>("PixelOpsSimd.dll", pixelopssimd::kPixelOpsSimdId);
  if (maker == nullptr || simd == nullptr || !simd->Init()) return -1;
  canvasmakerdll::ISurface* d = maker->CreateSurfaceWithoutAlpha(20, 1, 24);
  canvasmakerdll::ISurface* s = maker->CreateSurfaceWithoutAlpha(20, 1, 24);
  for (int i = 0; i < 60; ++i)
    s->GetPixelAddress(0, 0)[i] = uint8_t(i * 7), d->GetPixelAddress(0, 0)[i] = 0;
  simd->Copy(d, 1, 0, s, 2, 0, 17, 1);
  const int32_t same = std::memcmp(d->GetPixelAddress(1, 0), s->GetPixelAddress(2, 0), 51) == 0;
  d->Release();
  s->Release();
  return same;
}

// PixelFx's CrossFade of S1 = 200 and S2 = 100 at `rate`.
PROBE_EXPORT int32_t ProbeCrossFade(int32_t rate) {
  canvasmakerdll::ICanvasMaker* maker = Maker();
  auto* fx = Bind<pixelfx::IPixelFx>("PixelFx.dll", pixelfx::kPixelFxId);
  if (maker == nullptr || fx == nullptr) return -1;
  canvasmakerdll::ISurface* d = maker->CreateSurface(1, 1, 24);
  canvasmakerdll::ISurface* s1 = maker->CreateSurface(1, 1, 24);
  canvasmakerdll::ISurface* s2 = maker->CreateSurface(1, 1, 24);
  std::memset(s1->GetPixelAddress(0, 0), 200, 3);
  std::memset(s2->GetPixelAddress(0, 0), 100, 3);
  fx->CrossFade(d, 0, 0, s1, 0, 0, s2, 0, 0, 1, 1, rate);
  const int32_t result = d->GetPixelAddress(0, 0)[0];
  d->Release();
  s1->Release();
  s2->Release();
  return result;
}

// DiskAccess: `value` written as an int32 after the text "probe", saved to "probe.bin" in the
// current folder and read back by a reader: the value read, or -1 when any step fails.
PROBE_EXPORT int32_t ProbeFile(int32_t value) {
  auto* writer = Bind<diskaccessdll::IWriteFile>("DiskAccess.dll", diskaccessdll::kWriteFileId);
  if (writer == nullptr) return -1;
  const bool saved =
      writer->WriteString("probe") && writer->WriteInt32(value) && writer->Save("probe.bin");
  writer->Release();
  auto* reader = Bind<diskaccessdll::IReadFile>("DiskAccess.dll", diskaccessdll::kReadFileId);
  if (reader == nullptr) return -1;
  int32_t read = -1;
  const bool ok = saved && reader->Load("probe.bin") && reader->GetSize() == 10 &&
                  reader->ReadInt32At(6, &read);
  reader->Release();
  return ok ? read : -1;
}

// ImageReader: an 8-bit PMS picture of 2 x 1 values {9, 250} with origin (3, 4), decoded into a
// CanvasMaker surface: originX · 10^7 + originY · 10^6 + value 0 · 1000 + value 1; -2 when the
// decode gives null (CanvasMaker not loaded), -1 when ImageReader is missing.
PROBE_EXPORT int32_t ProbeDecode() {
  auto* reader =
      Bind<imagereaderdll::IImageReader>("ImageReader.dll", imagereaderdll::kImageReaderId);
  if (reader == nullptr) return -1;
  uint8_t file[43] = {'P', 'M', 1, 0, 40, 0, 8};
  const auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
  };
  put32(16, 3);
  put32(20, 4);
  put32(24, 2);
  put32(28, 1);
  put32(32, 40);
  file[40] = 9;
  file[41] = 0xF8;
  file[42] = 250;
  imagereaderdll::ICGSurface* picture = reader->Decode(file, int32_t(sizeof file));
  if (picture == nullptr) return -2;
  const int32_t result = picture->GetOriginX() * 10000000 + picture->GetOriginY() * 1000000 +
                         picture->GetAlphaAddress(0, 0)[0] * 1000 +
                         picture->GetAlphaAddress(1, 0)[0];
  picture->Release();
  return result;
}

// PicPlugin: an XI2 table of one row (version `version`, one integer 70000 and the text "t") and
// one named value ("n", 5), written to "probe.xi2" in the current folder and loaded by a binary
// loader: version · 1000 + named value · 100 + 1 when the row reads back, else -1.
PROBE_EXPORT int32_t ProbeTable(int32_t version) {
  auto* table = Bind<picplugin::IPicTable>("PicPlugin.dll", picplugin::kXi2TableId);
  if (table == nullptr) return -1;
  uint8_t file[24 + 4 + 2 + 6] = {'X', 'I', '2', 0};
  const auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) file[at + i] = uint8_t(v >> (8 * i));
  };
  put32(4, uint32_t(version));
  put32(8, 1);
  put32(12, 1);
  put32(16, 1);
  put32(20, 1);
  put32(24, 70000);
  file[28] = 't';
  file[30] = 'n';
  put32(32, 5);
  std::FILE* out = std::fopen("probe.xi2", "wb");
  if (out == nullptr || std::fwrite(file, 1, sizeof file, out) != sizeof file) {
    if (out != nullptr) std::fclose(out);
    table->Release();
    return -1;
  }
  std::fclose(out);
  int32_t result = -1;
  if (table->Load("probe.xi2") && table->GetInt(0, 0) == 70000 && table->GetString(0, 0) != nullptr &&
      std::strcmp(table->GetString(0, 0), "t") == 0) {
    result = table->GetVersion() * 1000 + table->GetNamedValue("n") * 100 + 1;
  }
  table->Release();
  return result;
}
