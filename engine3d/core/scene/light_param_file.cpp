// The LITP block (light_param_file.h), written and read through the one description below.
#include "engine3d/core/scene/light_param_file.h"

#include "foundation/fileimage.h"

namespace teskengine {
namespace {

constexpr char kLitpMagic[] = "LITP";
constexpr int32_t kLitpVersion = 0;

// The block's fields in order. `io` writes or reads each one and answers whether it may go on.
template <class IO>
bool DescribeLightParam(IO& io) {
  if (!io.Magic(kLitpMagic) || !io.Version(kLitpVersion) || !io.Count()) return false;
  for (int32_t i = 0; i < CLightParamList::kCount; ++i) {
    if (!io.Value(i)) return false;
  }
  return true;
}

struct LitpWriter {
  CLightParamList& list;
  fileimage::CFileImageMaker& out;
  std::vector<float> values = list.GetValues();

  bool Magic(const char* magic) {
    out.WriteFixedString(magic);
    return true;
  }
  bool Version(int32_t version) {
    out.WriteInt(version);
    return true;
  }
  bool Count() { return values.size() == size_t(CLightParamList::kCount); }
  bool Value(int32_t i) {
    out.WriteFloat(values[size_t(i)]);
    return true;
  }
};

struct LitpReader {
  CLightParamList& list;
  fileimage::CFileImageAnalyser& in;

  bool Magic(const char* magic) {
    std::string read;
    return in.ReadFixedString(read, 4) && read == magic;
  }
  bool Version(int32_t version) {
    int32_t read = 0;
    return in.ReadInt(read) && read == version;
  }
  bool Count() { return true; }  // SetDefault made the list 41 long
  bool Value(int32_t i) {
    float value = 0.0f;
    return in.ReadFloat(value) && list.SetValue(i, value);
  }
};

}  // namespace

bool SaveLightParam(CLightParamList& list, fileimage::CFileImageMaker& writer) {
  LitpWriter io{list, writer};
  return DescribeLightParam(io);
}

bool RestoreLightParam(CLightParamList& list, fileimage::CFileImageAnalyser& reader) {
  list.SetDefault();
  LitpReader io{list, reader};
  return DescribeLightParam(io);
}

}  // namespace teskengine
