// Making EX readers: from a binary EX file, binary EX data in memory, every EX text file below a
// folder, one EX text file, or EX text in memory. Each creator returns a loaded reader with one
// reference (the caller releases it), or null after showing the load's collected log in the
// notice "外部定義の解析に失敗しました。\n===== ログ =====\n<log>".
//
// A binary file that does not exist (or is a folder) gives an empty reader; reloading it reads the
// file once it is there. Text sources are read with their includes and defines (ex_text_*.h).
#pragma once

#include <cstddef>

#include "foundation/ex_reader.h"

namespace exfile {

IEXReader* CreateEXReaderFromBinaryFile(const char* path);
IEXReader* CreateEXReaderFromBinary(const void* data, size_t size);
IEXReader* CreateEXReaderFromTextFolder(const char* folder);
IEXReader* CreateEXReaderFromTextFile(const char* path);
IEXReader* CreateEXReaderFromText(const void* data, size_t size);
// Binary when the data begins "HEAD" and carries "EXTF" at offset 8, text otherwise; data shorter
// than 12 bytes shows "外部定義ファイルが不正です\n" and gives null.
IEXReader* CreateEXReaderFromMemory(const void* data, size_t size);
// Whether the data is a binary EX image by that test (false for null or fewer than 12 bytes).
bool LooksBinaryEX(const void* data, size_t size);

}  // namespace exfile
