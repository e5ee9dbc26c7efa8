// The XXI text table reader of PicPlugin, over bytes already descrambled: keyword statements that
// size the rows and fill integers and named values. Every read is bounded by the data, tokens and
// quoted keys longer than 1023 bytes fail the load as an unreadable token, a DefaultDWORD column
// outside a row is ignored for that row, and a table of more than 2^24 cells is refused as an
// allocation failure, so no count in the text sizes memory unchecked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "components/picplugin/pic_table_data.h"

namespace picplugin {

// The most cells (rows times integers and texts a row, a row counting at least one) a table may
// hold.
constexpr int64_t kMaxTableCells = int64_t(1) << 24;

// The longest token or quoted key, as the 1024-byte buffers hold them.
constexpr size_t kMaxTokenLength = 1023;

struct XxiResult {
  bool loaded = false;
  // The message of a refused file, code page 932, as formatted into a 1024-byte buffer; empty
  // for a load that failed without a message (an allocation failure) and for a loaded file.
  std::string message;
};

// Parses the statements into `table` (which the caller has cleared). After a refused file the
// table keeps what was parsed before the error. `fileName` (code page 932) only goes into
// messages.
XxiResult ParseXxi(const uint8_t* data, size_t size, const char* fileName, PicTableData* table);

}  // namespace picplugin
