// The interface of PicPlugin's two table loaders as their users call it. The slot order is the
// contract; there is no destructor slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "components/common/component_id.h"

namespace picplugin {

class IPicTable {
 public:
  virtual int32_t AddRef() = 0;
  virtual int32_t Release() = 0;
  virtual bool Load(const char* fileName) = 0;
  virtual int32_t GetVersion() = 0;
  virtual int32_t GetRowCount() = 0;
  virtual int32_t GetIntsPerRow() = 0;
  virtual int32_t GetStringsPerRow() = 0;
  // 0 outside the rows held, outside 0 to intsPerRow - 1, or past the row's own integers.
  virtual int32_t GetInt(int32_t row, int32_t column) = 0;
  // Owned by the table; null outside, as GetInt with stringsPerRow.
  virtual const char* GetString(int32_t row, int32_t column) = 0;
  // 0 for a name not given.
  virtual int32_t GetNamedValue(const char* name) = 0;
  // Slot 10: takes one value and answers 0.
  virtual int32_t Unused10(int32_t value) = 0;

 protected:
  ~IPicTable() = default;
};

// A new text (XXI) loader per call, and a new binary (XI2) loader per call.
inline constexpr componentcommon::ComponentId kXxiTableId =
    componentcommon::MakeId("614E22EE-F8C1-4389-B3DA-59CB21E62CEF");
inline constexpr componentcommon::ComponentId kXi2TableId =
    componentcommon::MakeId("4C0B1008-FFB0-4F37-8163-101DC2582E8C");

// PicPlugin's second export: hands it the host's format constants
// (formatconst::FormatConstants, foundation/format_constants.h; `size` its sizeof), of which it
// keeps the XXI byte map. False, changing nothing, for null, another size or a map that is not
// invertible.
using SetFormatConstantsFunction = bool (*)(const void* constants, size_t size);
inline constexpr char kSetFormatConstantsExport[] = "PicPluginSetFormatConstants";

}  // namespace picplugin
