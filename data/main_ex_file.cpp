// The main EX object: forwards every query to the first held reader that knows the name, loads
// its readers from the game folder and the debug folders, and serves the host's string lookups.
#include "data/main_ex_file.h"

#include "data/ex_id_table.h"
#include "data/ex_loader.h"
#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/host_interfaces.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"
#include "foundation/strings.h"
#include "foundation/usernotice.h"

namespace mainex {
namespace {

// A caller's text that records what it is given, for reading a string value out of a reader.
class CText : public IString {
 public:
  // The pointer is good only until the next Set or the end of this object.
  const char* GetText() override { return text_.c_str(); }
  // The text is copied, so it does not depend on the reader's buffer afterwards. Null is stored as
  // the empty text.
  void Set(const char* text) override { text_ = text ? text : ""; }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

}  // namespace

CMainEXFile::~CMainEXFile() {
  // Going through ReleaseReaders empties the member list before the first reader is released, also
  // at destruction.
  ReleaseReaders();
}

void CMainEXFile::ReleaseReaders() {
  // Emptied before the readers go, so that nothing finds a reader being destroyed.
  std::vector<common::Ref<IEXReader>> held;
  // After the swap the member list is empty, and the references are dropped when the local vector
  // goes out of scope. A query arriving during that time finds no reader and gets its default
  // answer.
  held.swap(readers_);
}

// The order of the list is the priority: the first reader that has the name hides the same name in
// later ones. The pointer is borrowed from the list and lasts only while the reader stays held.
IEXReader* CMainEXFile::Find(const char* name) const {
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (reader->Exists(name)) return reader.get();
  }
  return nullptr;
}

IEXReader* CMainEXFile::GetReader(int32_t index) const {
  // The sign is tested before the cast to size_t, which would turn -1 into a huge index.
  if (index < 0 || index >= GetReaderCount()) return nullptr;
  return readers_[size_t(index)].get();
}

void CMainEXFile::AddReaderFirst(IEXReader* reader) {
  if (reader == nullptr) return;
  // The list takes a reference of its own, and the caller keeps the one it had. Placed at the
  // front, the reader overrides names in the readers already held, the first debug folder
  // included.
  readers_.insert(readers_.begin(), common::RetainRef(reader));
}

bool CMainEXFile::Reload() {
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (!reader->Reload()) {
      // A failed reader is reported and stays in the list, and the loop goes on with the rest. The
      // message is the only sign of the failure, as the result is true either way.
      usernotice::ShowError(ENGINE_TEXT("外部定義ファイルの解析に失敗しました。"));
    }
  }
  return true;
}

bool CMainEXFile::Load(bool debug, const std::string& filePath, const std::string& firstFolder,
                       const std::string& lastFolder) {
  // The old readers go first, so a failed load does not bring them back. Readers added through
  // AddReaderFirst are dropped here too. On a later failure, those loaded up to that point stay
  // held: if the last folder fails, the list is first folder, binary.
  ReleaseReaders();
  // The extension is replaced whatever it was, so a path that already ends in ".ex", as
  // LoadMainEXFile passes, comes out unchanged.
  const std::string binaryPath = common::RemoveExtension(filePath) + ".ex";
  auto binary = common::AdoptRef(exfile::CreateEXReaderFromBinaryFile(binaryPath.c_str()));
  if (binary == nullptr) return false;
  readers_.push_back(std::move(binary));
  // Outside debug mode the binary file is the only source, and the two folder paths are not used.
  if (!debug) return true;
  auto first = common::AdoptRef(exfile::CreateEXReaderFromTextFolder(firstFolder.c_str()));
  if (first == nullptr) return false;
  // In front of the binary, so a definition in this folder replaces the binary's one of the same
  // name.
  readers_.insert(readers_.begin(), std::move(first));
  auto last = common::AdoptRef(exfile::CreateEXReaderFromTextFolder(lastFolder.c_str()));
  if (last == nullptr) return false;
  // Behind the binary, so this folder only supplies names the other two lack. With "a" in all
  // three and "b" only here, "a" comes from the first folder and "b" from this one.
  readers_.push_back(std::move(last));
  return true;
}

// ---- forwarded queries ------------------------------------------------------------------------

int32_t CMainEXFile::GetTableRowCount(const char* name) {
  // The pattern of most queries below: choose the first reader that has the name, then pass the
  // arguments on to it alone. When no reader has the name, the answer is a neutral value, here 0,
  // which can equal a real count; Exists tells the two apart.
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableRowCount(name) : 0;
}

int32_t CMainEXFile::GetElementCount(const char* name) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetElementCount(name) : 0;
}

int32_t CMainEXFile::GetType(const char* name) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetType(name) : 0;
}

int32_t CMainEXFile::GetArrayElementType(const char* name, int32_t index) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetArrayElementType(name, index) : 0;
}

int32_t CMainEXFile::GetTableCellType(const char* name, int32_t row, int32_t column) {
  IEXReader* reader = Find(name);
  // The row and column are judged by the chosen reader. A cell it lacks is not looked for in the
  // readers after it.
  return reader ? reader->GetTableCellType(name, row, column) : 0;
}

int32_t CMainEXFile::GetTableCellTypeByStringKey(const char* name, const char* key,
                                                 const char* column) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableCellTypeByStringKey(name, key, column) : 0;
}

int32_t CMainEXFile::GetTableCellTypeByIntKey(const char* name, int32_t key, const char* column) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableCellTypeByIntKey(name, key, column) : 0;
}

int32_t CMainEXFile::GetTableCellTypeByRow(const char* name, int32_t row, const char* column) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableCellTypeByRow(name, row, column) : 0;
}

bool CMainEXFile::Exists(const char* name) {
  return Find(name) != nullptr;
}

bool CMainEXFile::ArrayElementExists(const char* name, int32_t index) {
  // The readers are asked in turn, not just the first one with the name. If the first holds 3
  // elements and the second 5, index 4 can be found in the second. The getters work differently:
  // they ask only the first reader that has the name.
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (reader->ArrayElementExists(name, index)) return true;
  }
  return false;
}

bool CMainEXFile::TableCellExists(const char* name, int32_t row, int32_t column) {
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (reader->TableCellExists(name, row, column)) return true;
  }
  return false;
}

bool CMainEXFile::TableCellExistsByStringKey(const char* name, const char* key,
                                             const char* column) {
  // As with array elements, a key absent from the first reader's table may still be found in a
  // later reader's table of the same name.
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (reader->TableCellExistsByStringKey(name, key, column)) return true;
  }
  return false;
}

bool CMainEXFile::TableCellExistsByIntKey(const char* name, int32_t key, const char* column) {
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (reader->TableCellExistsByIntKey(name, key, column)) return true;
  }
  return false;
}

bool CMainEXFile::TableCellExistsByRow(const char* name, int32_t row, const char* column) {
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (reader->TableCellExistsByRow(name, row, column)) return true;
  }
  return false;
}

int32_t CMainEXFile::GetInt(const char* name) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetInt(name) : 0;
}

float CMainEXFile::GetFloat(const char* name) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetFloat(name) : 0.0f;
}

void CMainEXFile::GetString(const char* name, IString* out) {
  if (out == nullptr) return;
  // When no reader has the name, the caller's text is not touched. It keeps its earlier content,
  // so a caller that needs a default can set it beforehand.
  if (IEXReader* reader = Find(name)) reader->GetString(name, out);
}

int32_t CMainEXFile::GetArrayInt(const char* name, int32_t index) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetArrayInt(name, index) : 0;
}

float CMainEXFile::GetArrayFloat(const char* name, int32_t index) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetArrayFloat(name, index) : 0.0f;
}

void CMainEXFile::GetArrayString(const char* name, int32_t index, IString* out) {
  if (out == nullptr) return;
  if (IEXReader* reader = Find(name)) reader->GetArrayString(name, index, out);
}

int32_t CMainEXFile::FindTableRowByStringKey(const char* name, const char* key) {
  IEXReader* reader = Find(name);
  // The miss value is -1 because 0 is a valid row number.
  return reader ? reader->FindTableRowByStringKey(name, key) : -1;
}

int32_t CMainEXFile::FindTableRowByIntKey(const char* name, int32_t key) {
  IEXReader* reader = Find(name);
  return reader ? reader->FindTableRowByIntKey(name, key) : -1;
}

int32_t CMainEXFile::GetTableInt(const char* name, int32_t row, int32_t column) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableInt(name, row, column) : 0;
}

float CMainEXFile::GetTableFloat(const char* name, int32_t row, int32_t column) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableFloat(name, row, column) : 0.0f;
}

void CMainEXFile::GetTableString(const char* name, int32_t row, int32_t column, IString* out) {
  if (out == nullptr) return;
  if (IEXReader* reader = Find(name)) reader->GetTableString(name, row, column, out);
}

int32_t CMainEXFile::GetTableIntByStringKey(const char* name, const char* key, const char* column) {
  IEXReader* reader = Find(name);
  // Key and column name are resolved inside the one chosen reader; rows of same-named tables in
  // different readers are not merged.
  return reader ? reader->GetTableIntByStringKey(name, key, column) : 0;
}

int32_t CMainEXFile::GetTableIntByIntKey(const char* name, int32_t key, const char* column) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableIntByIntKey(name, key, column) : 0;
}

float CMainEXFile::GetTableFloatByStringKey(const char* name, const char* key, const char* column) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableFloatByStringKey(name, key, column) : 0.0f;
}

float CMainEXFile::GetTableFloatByIntKey(const char* name, int32_t key, const char* column) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableFloatByIntKey(name, key, column) : 0.0f;
}

void CMainEXFile::GetTableStringByStringKey(const char* name, const char* key, const char* column,
                                            IString* out) {
  if (out == nullptr) return;
  if (IEXReader* reader = Find(name)) reader->GetTableStringByStringKey(name, key, column, out);
}

void CMainEXFile::GetTableStringByIntKey(const char* name, int32_t key, const char* column,
                                         IString* out) {
  if (out == nullptr) return;
  if (IEXReader* reader = Find(name)) reader->GetTableStringByIntKey(name, key, column, out);
}

int32_t CMainEXFile::GetTableIntByRow(const char* name, int32_t row, const char* column) {
  IEXReader* reader = Find(name);
  // Here the row is a number and the column a name. A row found by FindTableRowByStringKey fits,
  // since both calls choose their reader by the same table name.
  return reader ? reader->GetTableIntByRow(name, row, column) : 0;
}

float CMainEXFile::GetTableFloatByRow(const char* name, int32_t row, const char* column) {
  IEXReader* reader = Find(name);
  return reader ? reader->GetTableFloatByRow(name, row, column) : 0.0f;
}

void CMainEXFile::GetTableStringByRow(const char* name, int32_t row, const char* column,
                                      IString* out) {
  if (out == nullptr) return;
  if (IEXReader* reader = Find(name)) reader->GetTableStringByRow(name, row, column, out);
}

int32_t CMainEXFile::GetTreeGroupCount(const char* name) {
  if (name == nullptr) return 0;
  for (const common::Ref<IEXReader>& reader : readers_) {
    // A count of 0 counts as "not here" and the search goes on. With counts 0 and 4 in two readers
    // the answer is 4, so a node without groups in an earlier reader does not hide a later one.
    if (const int32_t count = reader->GetTreeGroupCount(name)) return count;
  }
  return 0;
}

int32_t CMainEXFile::GetTreeEntryCount(const char* name) {
  if (name == nullptr) return 0;
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (const int32_t count = reader->GetTreeEntryCount(name)) return count;
  }
  return 0;
}

bool CMainEXFile::GetTreeGroupName(const char* name, int32_t index, IString* out) {
  if (name == nullptr) return false;
  for (const common::Ref<IEXReader>& reader : readers_) {
    // The index is passed unchanged to each reader, and the groups of several readers are not
    // numbered through. Index 3 means the fourth group of whichever reader answers.
    if (reader->GetTreeGroupName(name, index, out)) return true;
  }
  return false;
}

bool CMainEXFile::GetTreeEntryName(const char* name, int32_t index, IString* out) {
  if (name == nullptr) return false;
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (reader->GetTreeEntryName(name, index, out)) return true;
  }
  return false;
}

bool CMainEXFile::GetTreeGroupNames(const char* name, IVMArray* out) {
  if (name == nullptr) return false;
  for (const common::Ref<IEXReader>& reader : readers_) {
    // The first reader that reports success supplies the names, and later ones are not asked, so
    // the lists are not joined.
    if (reader->GetTreeGroupNames(name, out)) return true;
  }
  return false;
}

bool CMainEXFile::GetTreeEntryNames(const char* name, IVMArray* out) {
  if (name == nullptr) return false;
  for (const common::Ref<IEXReader>& reader : readers_) {
    if (reader->GetTreeEntryNames(name, out)) return true;
  }
  return false;
}

IEXTreeReader* CMainEXFile::GetTreeReader(const char* name) {
  for (const common::Ref<IEXReader>& reader : readers_) {
    // The first tree found wins, as it comes from the reader. No reference is added here.
    if (IEXTreeReader* tree = reader->GetTreeReader(name)) return tree;
  }
  return nullptr;
}

// ---- loading and the host's lookups -----------------------------------------------------------

bool LoadMainEXFile(IMainSystem* mainSystem) {
  if (mainSystem == nullptr) return false;
  auto* ini = static_cast<ITarnIni*>(mainSystem->QueryInterface(&IID_ITarnIni2));
  // The ini is required because the file name comes from it. Debug mode is optional: without that
  // interface the load runs as a normal one.
  if (ini == nullptr) return false;
  auto* debugMode = static_cast<IDebugMode*>(mainSystem->QueryInterface(&IID_IDebugMode));
  const bool debug = debugMode != nullptr && debugMode->IsDebugMode();

  const char* codeName = ini->GetCodeName();
  filesystem::CFilePath file;
  file.SetBaseFolder();
  file.Normalize();
  file.AddSeparator();
  // A code name "game.ain" gives "game.ex" in the base folder.
  file.Append(common::RemoveExtension(codeName ? codeName : "") + ".ex");

  filesystem::CFilePath first;
  // Both folder paths are built in either mode; Load decides by the debug flag whether to read
  // them.
  first.SetDebugDataFirstFolder();
  first.AddSeparator();
  first.Append("EX");
  filesystem::CFilePath last;
  last.SetDebugDataLastFolder();
  last.AddSeparator();
  last.Append("EX");

  CMainEXFile* mainEX = GetMainEXFile();
  // The main object has to exist already, since this function only fills it.
  if (mainEX == nullptr) return false;
  if (!mainEX->Load(debug, file.GetPath(), first.GetPath(), last.GetPath())) return false;
  // Registered only after a full load, so a failed one leaves number 0 as it was. GetEXString
  // reads through this number.
  RegisterEXReader(0, mainEX);
  return true;
}

std::string GetEXString(const std::string& key, const std::string& defaultValue) {
  IEXReader* reader = FindEXReader(0);
  // The type is checked before reading, so a key that holds a number gives the default, not the
  // number as text. The default also covers calls made before a reader is registered.
  if (reader == nullptr || reader->GetType(key.c_str()) != exfile::kEXString) return defaultValue;
  CText text;
  reader->GetString(key.c_str(), &text);
  // A string that exists but is empty comes back empty; the default does not replace it.
  return text.text();
}

}  // namespace mainex
