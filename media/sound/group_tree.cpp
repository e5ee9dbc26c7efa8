// The group tree over the main EX file, with the start ini as its fallback.
#include "media/sound/group_tree.h"

#include <string>

#include "foundation/engine_text.h"
#include "foundation/ex_reader.h"
#include "foundation/interface_registry.h"
#include "foundation/startup_ini.h"

namespace vosk {

namespace {

// Definition names, compared byte for byte with the game's EX data (code page 936).
const std::string& GroupTableName() {
  return ENGINE_TEXT("Ｅ＿サウンドグループ設定");
}
const std::string& DefaultVolumeColumn() {
  return ENGINE_TEXT("デフォルトボリューム");
}
const std::string& VoiceGroupColumn() {
  return ENGINE_TEXT("対応音声グループ番号");
}
const std::string& ParentTableName() {
  return ENGINE_TEXT("Ｅ＿ＳＥボリューム計算");
}
const std::string& ParentColumn() {
  return ENGINE_TEXT("親サウンドグループ番号");
}

// The start ini as the main system holds it; null without a registry, main system or ini.
startup::CIniFile* GroupTreeIni() {
  // The downcast is unchecked, so it holds only while the object registered under IID_ITarnIni is
  // a startup::CIniFile.
  auto* ini = mainsystem::QueryMain<ITarnIni>(IID_ITarnIni);
  return ini == nullptr ? nullptr : static_cast<startup::CIniFile*>(ini);
}

}  // namespace

CGroupTree::~CGroupTree() {
  Bind(nullptr);
}

void CGroupTree::Bind(IEXReader* mainEx) {
  // Binding the reader already held returns early and leaves its reference count alone.
  if (mainEx == mainEx_) return;
  mainEx_ = common::RetainRef(mainEx);
}

// Picks the source for the count, parents and default volumes. Once the table exists, the start
// ini is not consulted, even for a row or cell the table lacks.
bool CGroupTree::HasGroupTable() const {
  return mainEx_ != nullptr && mainEx_->Exists(GroupTableName().c_str());
}

// The null test comes first, so a true result also tells GetIntCell and GetFloatCell that mainEx_
// can be dereferenced.
bool CGroupTree::HasCell(const char* table, int32_t key, const char* column) const {
  return mainEx_ != nullptr && mainEx_->Exists(table) &&
         mainEx_->TableCellExistsByIntKey(table, key, column);
}

int32_t CGroupTree::GetIntCell(const char* table, int32_t key, const char* column,
                               int32_t fallback) const {
  return HasCell(table, key, column) ? mainEx_->GetTableIntByIntKey(table, key, column) : fallback;
}

float CGroupTree::GetFloatCell(const char* table, int32_t key, const char* column,
                               float fallback) const {
  return HasCell(table, key, column) ? mainEx_->GetTableFloatByIntKey(table, key, column)
                                     : fallback;
}

int32_t CGroupTree::GetGroupCount() {
  if (HasGroupTable()) {
    // Keys 0 .. n-1 all present need n rows: the count never passes the row count.
    const char* table = GroupTableName().c_str();
    const int32_t rows = mainEx_->GetTableRowCount(table);
    // The count ends at the first key without a default volume cell: rows keyed 0, 1, 2 and 4 give
    // 3, and group 4 is left out.
    int32_t n = 0;
    while (n < rows && HasCell(table, n, DefaultVolumeColumn().c_str())) ++n;
    return n;
  }
  startup::CIniFile* ini = GroupTreeIni();
  return ini == nullptr ? 0 : int32_t(ini->volumeInfo.size());
}

// With a group table the parents follow from the number: groups up to 5 hang under 0, higher ones
// under 5 if their voice group cell is 0 or more, else under 3. A missing cell reads as -1, so
// group 8 without one goes 8, 3, 0. Without the table, the parent table is asked, and a missing
// cell gives -1, which ends the chain.
int32_t CGroupTree::GetParentGroup(int32_t group) {
  if (HasGroupTable()) {
    if (group <= 5) return 0;
    return GetIntCell(GroupTableName().c_str(), group, VoiceGroupColumn().c_str(), -1) >= 0 ? 5 : 3;
  }
  return GetIntCell(ParentTableName().c_str(), group, ParentColumn().c_str(), -1);
}

// Group 0 is fixed at full volume and 1 and 2 have their own entries; any other number, negative
// ones included, shares the voice entry.
float CGroupTree::GetInternalVolume(int32_t group) {
  if (group == 0) return 1.0f;
  const std::string* name = &ENGINE_TEXT("Ｅ＿サウンド＿内部ボリューム＿音声");
  float fallback = 1.0f;
  if (group == 1) {
    name = &ENGINE_TEXT("Ｅ＿サウンド＿内部ボリューム＿ＢＧＭ");
    fallback = 0.5f;
  } else if (group == 2) {
    name = &ENGINE_TEXT("Ｅ＿サウンド＿内部ボリューム＿効果音");
    fallback = 0.5f;
  }
  if (mainEx_ != nullptr && mainEx_->Exists(name->c_str())) return mainEx_->GetFloat(name->c_str());
  return fallback;
}

float CGroupTree::GetDefaultVolume(int32_t group) {
  if (HasGroupTable()) {
    return GetFloatCell(GroupTableName().c_str(), group, DefaultVolumeColumn().c_str(), 0.8f);
  }
  startup::CIniFile* ini = GroupTreeIni();
  if (ini == nullptr) return 0.8f;
  // A value of -1 marks an entry without its own volume, which gets the ini's common rate, as does
  // a group outside the list. Both are percentages: 75 becomes 0.75.
  if (group >= 0 && size_t(group) < ini->volumeInfo.size() &&
      ini->volumeInfo[size_t(group)].value != -1) {
    return float(ini->volumeInfo[size_t(group)].value) * 0.01f;
  }
  return float(ini->defaultVolumeRate) * 0.01f;
}

float CGroupTree::GetMovieInternalVolume() {
  if (mainEx_ == nullptr) return 0.5f;
  const std::string& volume = ENGINE_TEXT("Ｅ＿サウンド＿内部ボリューム＿ムービー");
  // The direct factor wins over the older-style integer rate below, which is a percentage: 50
  // gives 0.5.
  if (mainEx_->Exists(volume.c_str())) return mainEx_->GetFloat(volume.c_str());
  const std::string& rate = ENGINE_TEXT("Ｅ＿ムービー内部ボリューム率");
  if (mainEx_->Exists(rate.c_str())) return float(mainEx_->GetInt(rate.c_str())) * 0.01f;
  return 0.5f;
}

}  // namespace vosk
