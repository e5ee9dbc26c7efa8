// libFuzzer target for DCF difference pictures. A CG manager is started once over a CG archive
// of base pictures (two sizes, colour only, DCF entries that chain, loop or name themselves).
// The first byte picks what the rest is: a whole DCF entry, or a description from which a
// well-formed entry is made here (base name, block flags, one of the archive's pictures as the
// difference picture), so that the fuzzer reaches the block copy past zlib.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "data/kpa_factory.h"
#include "foundation/codec.h"
#include "foundation/filesystem.h"
#include "foundation/format_constants.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "fuzz/fuzz_support.h"
#include "image/canvas_maker.h"
#include "image/cg_manager.h"
#include "image/dcf.h"
#include "image/image_reader.h"
#include "platform/host_path.h"
#include "tests/support/kpa_writer.h"

namespace {

// The least main system the CG code can be started with: it answers for the ini interface and
// gives null for everything else.
class FuzzMain : public IMainSystem {
 public:
  void* QueryInterface(const InterfaceID* id) override {
    // The cast comes before the conversion to void*, so the caller receives the address of the
    // ITarnIni part, wherever it lies in the object.
    if (IsEqualInterfaceID(*id, IID_ITarnIni2)) return static_cast<ITarnIni*>(&ini);
    return nullptr;
  }
  startup::CIniFile ini;
};

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// An uncompressed 32-bit (or 24-bit) TGA with its footer.
std::vector<uint8_t> Tga(int w, int h, uint8_t salt, uint8_t depth = 32) {
  std::vector<uint8_t> out = {0,          0,
                              2,          0,
                              0,          0,
                              0,          0,
                              0,          0,
                              0,          0,
                              uint8_t(w), uint8_t(w >> 8),
                              uint8_t(h), uint8_t(h >> 8),
                              depth,      0};
  // The salt shifts the whole pattern, so pictures of the same size still differ in their pixels.
  for (int i = 0; i < w * h * depth / 8; ++i) out.push_back(uint8_t(i * 31 + salt));
  const char footer[] = "\0\0\0\0\0\0\0\0TRUEVISION-XFILE.";
  // sizeof takes in the closing zero, which belongs to the footer: 8 + 17 + 1 = 26 bytes.
  out.insert(out.end(), footer, footer + sizeof footer);
  return out;
}

// Builds an entry of three chunks, each a four-letter tag, a 32-bit size and a body: the info with
// the base name, the compressed block flags and the difference picture. The count is passed apart
// from the flags so that the two can disagree.
std::vector<uint8_t> Dcf(const std::string& base, const std::vector<uint8_t>& flags,
                         const std::vector<uint8_t>& picture, int32_t count) {
  std::vector<uint8_t> info;
  for (int32_t v : {1, 0, 0, 0, int32_t(base.size())}) Put32(info, uint32_t(v));
  const std::string stored = [&] {
    const unsigned r = formatconst::Get().dcfNameRotation[base.size() % 8] & 7;
    std::string s = base;
    // Rotates each byte right by r bits, with r chosen by the name's length. For r = 3, 0x62 gives
    // 0x0C | 0x40 = 0x4C; for r = 0 the left part falls out of the byte and the character stays as
    // it is.
    for (char& c : s) c = char(uint8_t((uint8_t(c) >> r) | (uint8_t(c) << (8 - r))));
    return s;
  }();
  info.insert(info.end(), stored.begin(), stored.end());
  std::vector<uint8_t> map;
  Put32(map, uint32_t(count));
  map.insert(map.end(), flags.begin(), flags.end());
  sprock::CZlibCompressor compressor(1);
  IMemory* packed = compressor.Compress(map.data(), uint32_t(map.size()));
  std::vector<uint8_t> blocks;
  // The unpacked size, count field included, goes in front of the zlib data. If compression gives
  // null, the chunk holds this size alone.
  Put32(blocks, uint32_t(map.size()));
  if (packed != nullptr) {
    blocks.insert(blocks.end(), packed->GetData(), packed->GetData() + packed->GetSize());
    packed->Release();
  }
  std::vector<uint8_t> out;
  for (const auto& [tag, body] :
       {std::pair{"dcf ", &std::as_const(info)}, std::pair{"dfdl", &std::as_const(blocks)},
        std::pair{"dcgd", &picture}}) {
    out.insert(out.end(), tag, tag + 4);
    Put32(out, uint32_t(body->size()));
    out.insert(out.end(), body->begin(), body->end());
  }
  return out;
}

// Names of entries that LLVMFuzzerInitialize puts in the archive, without the .tga ending; "none"
// matches no entry there.
const char* const kBaseNames[] = {"base", "base16", "b24", "loopa", "self", "chain", "none"};

// Byte 0 picks the base name, byte 1 the difference picture and byte 2 the count; the rest are the
// flags, possibly none. Too short an input gives an empty vector, which the caller skips.
std::vector<uint8_t> FromDescription(const uint8_t* data, size_t size) {
  if (size < 3) return {};
  const std::string base = kBaseNames[data[0] % 7];
  const uint8_t pick = data[1] % 3;
  const std::vector<uint8_t> picture = pick == 0   ? Tga(40, 24, 9)
                                       : pick == 1 ? Tga(16, 16, 9)
                                                   : Tga(40, 24, 9, 24);
  const std::vector<uint8_t> flags(data + 3, data + size);
  // With the top bit set, the low seven bits replace the true count: 0x85 before two flags claims
  // 5. Otherwise the count matches the flags.
  const int32_t count = (data[2] & 0x80) != 0 ? int32_t(data[2] & 0x7F) : int32_t(flags.size());
  return Dcf(base, flags, picture, count);
}

// Reads every pixel byte, four per pixel, so that a sanitizer can report a surface smaller than
// its stated size. The volatile sum keeps the compiler from dropping the reads.
void Touch(ISurface* s) {
  volatile uint32_t sum = 0;
  for (int32_t y = 0; y < s->GetHeight(); ++y) {
    const uint8_t* row = s->GetPixelAddress(0, y);
    for (int32_t i = 0; i < s->GetWidth() * 4; ++i) sum = sum + row[i];
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzsupport::QuietNotices();
  // Static because the registry keeps a pointer to it for the later runs.
  static FuzzMain main;
  main.ini.codeName = "code.plb";
  const std::string folder = fuzzsupport::ScratchFolder();
  filesystem::SetBaseFolderPath(platform::HostToEnginePath(folder));
  testsupport::KPAArchiveDesc archive;
  auto add = [&](const char* name, const std::vector<uint8_t>& bytes) {
    archive.entries.push_back({name, std::string(bytes.begin(), bytes.end())});
  };
  add("base.tga", Tga(40, 24, 1));
  add("base16.tga", Tga(16, 16, 2));
  add("b24.tga", Tga(40, 24, 3, 24));
  // loopa and loopb name each other and self names itself, so following bases ends only if the
  // decoder stops it; chain leads to a plain picture.
  add("loopa", Dcf("loopb", {1, 1}, Tga(40, 24, 4), 2));
  add("loopb", Dcf("loopa", {1, 1}, Tga(40, 24, 5), 2));
  add("self", Dcf("self", {1, 1}, Tga(40, 24, 6), 2));
  add("chain", Dcf("base", {0, 1}, Tga(40, 24, 7), 2));
  const std::string kpa = testsupport::BuildKPA(archive);
  // The archive has to be on disk before InitCGManager is called below.
  if (!fuzzsupport::WriteScratchFile(folder + "/codeCG.kpa", kpa.data(), kpa.size())) std::abort();

  mainsystem::CreateRegistry();
  mainsystem::RegisterEntry() = &main;
  canvasmaker::CreateCanvasMaker();
  imagereader::CreateImageReader();
  kpafactory::CreateKPAFactory();
  cgmanager::CreateCGManager();
  if (!cgmanager::InitCGManager()) std::abort();

  std::vector<std::vector<uint8_t>> seeds;
  // Entries 3 and 6 are loopa and chain, by the order of the add calls above. The leading 0 marks
  // the rest as a whole entry.
  for (size_t index : {3u, 6u}) {
    const std::string& entry = archive.entries[index].data;
    std::vector<uint8_t> seed = {0};
    seed.insert(seed.end(), entry.begin(), entry.end());
    seeds.push_back(seed);
  }
  // These two take the description path: base "base" with flags 1, 0, then base "chain" with flags
  // 0, 1. Their count byte is 0, so the count is 2.
  seeds.push_back({1, 0, 0, 0, 1, 0});
  seeds.push_back({1, 5, 0, 0, 0, 1});
  fuzzsupport::WriteSeeds(seeds);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 20)) return 0;
  // Only the lowest bit of the first byte chooses the path, and that byte is not passed on.
  const std::vector<uint8_t> entry = (data[0] & 1) != 0
                                         ? FromDescription(data + 1, size - 1)
                                         : std::vector<uint8_t>(data + 1, data + size);
  if (entry.empty()) return 0;
  IDecompressor* decompressor = sprock::CreateDecompressor();
  IImageReader* reader = imagereader::GetImageReader();
  cgmanager::CDCFDecoder decoder(decompressor);
  ICGSurface* picture =
      decoder.Decode(cgmanager::GetCGManager(), entry.data(), int32_t(entry.size()), reader);
  // A refused entry gives null, which is a normal outcome here; a picture is read in full before
  // its reference is dropped.
  if (picture != nullptr) {
    Touch(picture);
    picture->Release();
  }
  reader->Release();
  decompressor->Release();
  return 0;
}
