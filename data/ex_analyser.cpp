// The loads behind the EX loading front end (see ex_analyser.h).
#include "data/ex_analyser.h"

#include "data/ex_binary.h"
#include "data/ex_text_analyser.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/strings.h"

namespace exfile {

namespace {

// The text after the last '.' that follows the last '\' (double-byte aware), as written.
std::string ExtensionOf(const std::string& path) {
  const std::string stem = common::RemoveExtension(path);
  return stem.size() < path.size() ? path.substr(stem.size() + 1) : std::string();
}

// A text from a file keeps its name so that its includes are found beside it.
bool AnalyseText(CDefineDataFactory& store, CDebugOutputWrapper& log, const std::string& fileName,
                 const uint8_t* data, size_t size) {
  CEXTextAnalyser text(log);
  return text.AnalyseBytes(fileName, data, size, store);
}

}  // namespace

void CEXAnalyser::ForgetSources() {
  binaryFile_.clear();
  textFolder_.clear();
  textFile_.clear();
  memoryKind_ = MemoryKind::None;
  memoryImage_.clear();
}

bool CEXAnalyser::LoadBinaryFile(CDefineDataFactory& store, const std::string& path) {
  ForgetSources();
  if (!filesystem::IsExistFile(path)) {
    binaryFile_ = path;
    return true;
  }
  std::vector<uint8_t> image;
  if (!filesystem::LoadFile(path, image)) {
    // "外部定義ファイル【%s】の読み込みに失敗しました。" with the path.
    log_.AppendError(ENGINE_TEXT("外部定義ファイル【") + path +
                     ENGINE_TEXT("】の読み込みに失敗しました。"));
    return false;
  }
  CEXBinaryAnalyser binary(store, log_);
  if (!binary.Analyse(image)) {
    log_.AppendError(ENGINE_TEXT("外部定義バイナリファイルの解析に失敗しました。"));
    return false;
  }
  binaryFile_ = path;
  return true;
}

bool CEXAnalyser::LoadBinaryMemory(CDefineDataFactory& store, std::vector<uint8_t> bytes) {
  ForgetSources();
  // Kept so that a reload parses the same image again.
  memoryKind_ = MemoryKind::Binary;
  memoryImage_ = std::move(bytes);
  CEXBinaryAnalyser binary(store, log_);
  if (!binary.Analyse(memoryImage_)) {
    log_.AppendError(ENGINE_TEXT("外部定義バイナリファイルの解析に失敗しました。"));
    return false;
  }
  return true;
}

bool CEXAnalyser::LoadTextFolder(CDefineDataFactory& store, const std::string& folder) {
  ForgetSources();
  std::vector<std::string> paths;
  filesystem::GetFileListRecursive(folder, paths);
  for (const std::string& path : paths) {
    if (!LoadTextFileKeepingFolder(store, path)) return false;
  }
  textFolder_ = folder;
  return true;
}

bool CEXAnalyser::LoadTextFile(CDefineDataFactory& store, const std::string& path) {
  ForgetSources();
  return LoadTextFileKeepingFolder(store, path);
}

bool CEXAnalyser::LoadTextFileKeepingFolder(CDefineDataFactory& store, const std::string& path) {
  textFile_.clear();
  const std::string extension = ExtensionOf(path);
  if (extension != "txtex" && extension != "txt") return true;
  // A file that cannot be read is an empty text, as for an include: the load succeeds with
  // nothing in it and remembers the path, so that a reload reads the file once it exists.
  CEXTextAnalyser text(log_);
  if (!text.AnalyseFile(path, store)) {
    // "外部定義ファイル【%s】の解析に失敗しました。" with the path.
    log_.AppendError(ENGINE_TEXT("外部定義ファイル【") + path +
                     ENGINE_TEXT("】の解析に失敗しました。"));
    return false;
  }
  textFile_ = path;
  return true;
}

bool CEXAnalyser::LoadTextMemory(CDefineDataFactory& store, std::vector<uint8_t> bytes) {
  ForgetSources();
  memoryKind_ = MemoryKind::Text;
  memoryImage_ = std::move(bytes);
  if (!AnalyseText(store, log_, std::string(), memoryImage_.data(), memoryImage_.size())) {
    log_.AppendError(ENGINE_TEXT("外部定義ファイル【バイナリ】の解析に失敗しました。"));
    return false;
  }
  return true;
}

bool CEXAnalyser::Reload(CDefineDataFactory& store) {
  // Each load forgets the sources first; a failed reload puts them back so that the next reload
  // tries the same source instead of succeeding with nothing.
  std::string binaryFile = binaryFile_;
  std::string textFolder = textFolder_;
  std::string textFile = textFile_;
  const MemoryKind memoryKind = memoryKind_;
  std::vector<uint8_t> memoryImage = memoryImage_;

  bool ok = true;
  if (!binaryFile.empty()) {
    ok = LoadBinaryFile(store, binaryFile);
  } else if (!textFolder.empty()) {
    ok = LoadTextFolder(store, textFolder);
  } else if (!textFile.empty()) {
    ok = LoadTextFile(store, textFile);
  } else if (memoryKind == MemoryKind::Binary) {
    ok = LoadBinaryMemory(store, memoryImage);
  } else if (memoryKind == MemoryKind::Text) {
    ok = LoadTextMemory(store, memoryImage);
  }
  if (!ok) {
    binaryFile_ = std::move(binaryFile);
    textFolder_ = std::move(textFolder);
    textFile_ = std::move(textFile);
    memoryKind_ = memoryKind;
    memoryImage_ = std::move(memoryImage);
  }
  return ok;
}

}  // namespace exfile
