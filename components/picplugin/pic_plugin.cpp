// PicPlugin: the text (XXI) and binary (XI2) table loaders behind IPicTable, their file reading
// and messages, the XXI byte map, and the CreateInterface that makes a new loader per call.
//
// A file is read whole (a size of 0, more than 2^31 - 1 bytes or a short read fails the read).
// The readers themselves bound every field (pic_table_data.h, xxi_parser.h).
#include <array>
#include <climits>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "components/common/component_frame.h"
#include "components/picplugin/pic_table_data.h"
#include "components/picplugin/picplugin_interfaces.h"
#include "components/picplugin/xxi_parser.h"
#include "foundation/format_constants.h"
#include "platform/host_path.h"

namespace picplugin {
namespace {

constexpr char kCaption[] = "PicPlugin.dll";

// The stored form of each XXI byte and its inverse; the defaults until a host hands others in.
struct ByteMaps {
  std::array<uint8_t, 256> inverse{};
  void Set(const std::array<uint8_t, 256>& map) {
    for (int b = 0; b < 256; ++b) inverse[map[size_t(b)]] = uint8_t(b);
  }
  ByteMaps() { Set(formatconst::DefaultXxiByteMap()); }
};
ByteMaps g_maps;

// A whole file in memory (not cleared first: every byte is read into it).
struct FileBytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
};

// The whole file, or false. Names come in code page 932, in the Windows form.
bool ReadWholeFile(const char* fileName, FileBytes* bytes) {
  if (fileName == nullptr || *fileName == '\0') return false;
  std::string path;
  try {
    path = platform::ResolveHostPath(fileName, platform::CodePage::ShiftJis);
  } catch (...) {
    return false;
  }
  if (path.empty()) return false;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  bool ok = false;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    const long size = std::ftell(file);
    if (size > 0 && size <= INT32_MAX && std::fseek(file, 0, SEEK_SET) == 0) {
      bytes->data.reset(new (std::nothrow) uint8_t[size_t(size)]);
      bytes->size = size_t(size);
      ok = bytes->data != nullptr &&
           std::fread(bytes->data.get(), 1, bytes->size, file) == bytes->size;
    }
  }
  std::fclose(file);
  if (!ok) *bytes = FileBytes{};
  return ok;
}

template <class Derived>
class CPicTable : public IPicTable {
 public:
  int32_t AddRef() override { return ++refCount_; }
  int32_t Release() override {
    if (--refCount_ > 0) return refCount_;
    delete static_cast<Derived*>(this);
    return 0;
  }
  int32_t GetVersion() override { return table_.version; }
  int32_t GetRowCount() override { return table_.rowCount; }
  int32_t GetIntsPerRow() override { return table_.intsPerRow; }
  int32_t GetStringsPerRow() override { return table_.stringsPerRow; }
  int32_t GetInt(int32_t row, int32_t column) override { return table_.GetInt(row, column); }
  const char* GetString(int32_t row, int32_t column) override {
    return table_.GetString(row, column);
  }
  int32_t GetNamedValue(const char* name) override { return table_.GetNamedValue(name); }
  int32_t Unused10(int32_t) override { return 0; }

 protected:
  ~CPicTable() = default;
  PicTableData table_;

 private:
  int32_t refCount_ = 1;
};

class CXxiTable final : public CPicTable<CXxiTable> {
 public:
  bool Load(const char* fileName) override {
    table_.Clear();
    FileBytes bytes;
    if (!ReadWholeFile(fileName, &bytes)) {
      componentcommon::ShowComponentError(
          kCaption, "%s%s%s", componentcommon::Cp932Text("XXIファイル【 ").c_str(),
          fileName != nullptr ? fileName : "",
          componentcommon::Cp932Text(" 】\n読み込みに失敗しました").c_str());
      return false;
    }
    for (size_t i = 0; i < bytes.size; ++i) bytes.data[i] = g_maps.inverse[bytes.data[i]];
    XxiResult result;
    try {
      result = ParseXxi(bytes.data.get(), bytes.size, fileName, &table_);
    } catch (...) {
      return false;  // an allocation that failed while sizing rows: no message
    }
    if (!result.loaded && !result.message.empty()) {
      componentcommon::ShowComponentError(kCaption, "%s", result.message.c_str());
    }
    return result.loaded;
  }

 private:
  friend class CPicTable<CXxiTable>;
  ~CXxiTable() = default;
};

class CXi2Table final : public CPicTable<CXi2Table> {
 public:
  bool Load(const char* fileName) override {
    const char* name = fileName != nullptr ? fileName : "";
    FileBytes bytes;
    if (!ReadWholeFile(fileName, &bytes)) {
      componentcommon::ShowComponentError(
          kCaption, "%s\n%s", name,
          componentcommon::Cp932Text("ファイルの読み込みに失敗しました").c_str());
      return false;
    }
    Xi2Status status;
    try {
      status = LoadXi2(bytes.data.get(), bytes.size, &table_);
    } catch (...) {
      return false;
    }
    if (status == Xi2Status::kHeaderError) {
      componentcommon::ShowComponentError(kCaption, "%s\n%s", name,
                                          componentcommon::Cp932Text("ヘッダエラー").c_str());
    }
    return status == Xi2Status::kLoaded;
  }

 private:
  friend class CPicTable<CXi2Table>;
  ~CXi2Table() = default;
};

void* NewXxiTable() {
  return static_cast<IPicTable*>(new (std::nothrow) CXxiTable);
}
void* NewXi2Table() {
  return static_cast<IPicTable*>(new (std::nothrow) CXi2Table);
}

const componentcommon::InterfaceRow kInterfaces[] = {
    {kXxiTableId, NewXxiTable},
    {kXi2TableId, NewXi2Table},
};

}  // namespace
}  // namespace picplugin

COMPONENT_EXPORT void* CreateInterface(const componentcommon::ComponentId* id) noexcept {
  return componentcommon::AnswerInterface(id, picplugin::kInterfaces);
}

COMPONENT_EXPORT bool PicPluginSetFormatConstants(const void* constants, size_t size) noexcept {
  if (constants == nullptr || size != sizeof(formatconst::FormatConstants)) return false;
  const auto* given = static_cast<const formatconst::FormatConstants*>(constants);
  if (!formatconst::IsByteMapInvertible(given->xxiByteMap)) return false;
  picplugin::g_maps.Set(given->xxiByteMap);
  return true;
}
