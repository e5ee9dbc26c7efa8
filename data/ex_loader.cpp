// The creators of EX readers (see ex_loader.h).
#include "data/ex_loader.h"

#include <cstring>
#include <new>

#include "data/ex_file_reader.h"
#include "foundation/engine_text.h"
#include "foundation/ref.h"
#include "foundation/usernotice.h"

namespace exfile {

namespace {

// Makes a reader, runs one load on it, and on failure shows the log and destroys it.
template <class Load>
IEXReader* Create(Load load) {
  // The smart pointer takes over the creation reference, so each return path below either hands it
  // on or releases it.
  auto reader = common::AdoptRef(new (std::nothrow) CEXReader);
  if (!reader) return nullptr;
  // Detach passes that one reference to the caller without releasing it.
  if (load(*reader)) return reader.Detach();
  // The log lives inside the reader, so it must be shown before the return destroys it.
  ReportLoadFailure(reader.get());
  return nullptr;
}

std::string PathOf(const char* path) {
  // A std::string must not be built from null, so a null path is loaded as an empty one.
  return path ? std::string(path) : std::string();
}

}  // namespace

IEXReader* CreateEXReaderFromBinaryFile(const char* path) {
  return Create([&](CEXReader& r) { return r.LoadBinaryFile(PathOf(path)); });
}

IEXReader* CreateEXReaderFromBinary(const void* data, size_t size) {
  return Create([&](CEXReader& r) { return r.LoadBinaryMemory(data, size); });
}

IEXReader* CreateEXReaderFromTextFolder(const char* folder) {
  return Create([&](CEXReader& r) { return r.LoadTextFolder(PathOf(folder)); });
}

IEXReader* CreateEXReaderFromTextFile(const char* path) {
  return Create([&](CEXReader& r) { return r.LoadTextFile(PathOf(path)); });
}

IEXReader* CreateEXReaderFromText(const void* data, size_t size) {
  return Create([&](CEXReader& r) { return r.LoadTextMemory(data, size); });
}

IEXReader* CreateEXReaderFromMemory(const void* data, size_t size) {
  // Twelve bytes are what the test for "EXTF" at offset 8 needs; shorter text is refused here too.
  if (!data || size < 12) {
    usernotice::ShowError(ENGINE_TEXT("外部定義ファイルが不正です\n"));
    return nullptr;
  }
  // The format is chosen once: a failed binary load is not retried as text.
  return LooksBinaryEX(data, size) ? CreateEXReaderFromBinary(data, size)
                                   : CreateEXReaderFromText(data, size);
}

bool LooksBinaryEX(const void* data, size_t size) {
  const auto* bytes = static_cast<const char*>(data);
  // The size test must precede the comparisons, which read bytes 0 to 3 and 8 to 11.
  return bytes != nullptr && size >= 12 && std::memcmp(bytes, "HEAD", 4) == 0 &&
         std::memcmp(bytes + 8, "EXTF", 4) == 0;
}

}  // namespace exfile
