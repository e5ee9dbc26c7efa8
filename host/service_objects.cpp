#include "host/service_objects.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <thread>

#include "foundation/engine_text.h"
#include "foundation/filesystem.h"
#include "foundation/thread.h"
#include "foundation/usernotice.h"
#include "data/main_ex_file.h"
#include "host/main_window.h"
#include "platform/host_path.h"
#include "vm/brelvm_library.h"
#include "vm/pellix_vm.h"

namespace tarn {

uint32_t LTimer::GetTime() { return thread::GetMonotonicTime() - startTime_; }

void LTimer::Start() { startTime_ = thread::GetMonotonicTime(); }

void CSetCallback::SetCallback(IInterface* finalizer) {
  objects_.push_back(common::AdoptRef(finalizer));
}

void CSetCallback::ReleaseAll() {
  std::vector<common::Ref<IInterface>> objects;
  objects.swap(objects_);
  // In the order they were handed over.
  for (common::Ref<IInterface>& object : objects) object.reset();
}

// ---- web opener -----------------------------------------------------------------------------

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

void LeaveFullScreenIfAny() {
  if (CMainWindow* window = CMainWindow::Instance()) window->LeaveFullScreen();
}

// The host form of an engine path to a local file, or empty when it does not name one.
std::string ExistingLocalFile(const std::string& enginePath) {
  if (!filesystem::IsExistFile(enginePath)) return std::string();
  // Absolute, so that the opener can never take the name for one of its options.
  std::error_code error;
  const std::filesystem::path host =
      std::filesystem::absolute(platform::ResolveHostPath(enginePath), error);
  return error ? std::string() : host.string();
}

}  // namespace

bool LOpenWeb::IsInternetAddress(const std::string& address) {
  const std::string lower = Lower(address);
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

bool LOpenWeb::IsHtmlPath(const std::string& path) {
  const std::string lower = Lower(path);
  const auto endsWith = [&](const char* tail) {
    const size_t n = std::char_traits<char>::length(tail);
    return lower.size() >= n && lower.compare(lower.size() - n, n, tail) == 0;
  };
  return endsWith("html") || endsWith("htm");
}

void LOpenWeb::OpenWeb(const char* address) {
  if (!address) return;
  const std::string text = address;
  LeaveFullScreenIfAny();
  const bool internet = IsInternetAddress(text);
  usernotice::COpenWebDlg dialog;
  dialog.address = text;
  if (internet) {
    dialog.title = ENGINE_TEXT("インターネット接続確認");
    dialog.explanation = ENGINE_TEXT("インターネットに接続します。よろしいですか？");
  } else {
    dialog.title = ENGINE_TEXT("webブラウザ起動確認");
    dialog.explanation = ENGINE_TEXT("webブラウザを開きます。よろしいですか？");
  }
  if (dialog.DoModal() != 1) return;
  // Only web addresses and local HTML pages are handed to the desktop: a script's text must not
  // make it start programs or open other kinds of files.
  if (internet) {
    opener(common::TextToUtf8(text));
    return;
  }
  if (!IsHtmlPath(text)) return;
  const std::string file = ExistingLocalFile(text);
  if (!file.empty()) opener(file);
}

void LOpenWeb::OpenHtmlFile(const char* path) {
  if (!path || !IsHtmlPath(path)) return;
  LeaveFullScreenIfAny();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  const std::string file = ExistingLocalFile(path);
  if (!file.empty()) opener(file);
}

// ---- main EX strings ------------------------------------------------------------------------

std::string CEXFile::GetEXString(const std::string& key, const std::string& defaultValue) {
  return mainex::GetEXString(key, defaultValue);
}

// ---- VM holder ------------------------------------------------------------------------------

CVM::CVM() = default;

CVM::~CVM() { Release(); }

void CVM::Release() {
  vm_.reset();
  brelvm::ReleaseVM();
}

bool CVM::Create(void* instance) {
  Release();
  if (!brelvm::CreateVM(instance)) return false;
  vm_ = common::RetainRef(brelvm::GetVM());
  if (!vm_) {
    usernotice::ShowError(ENGINE_TEXT("VMの作成に失敗しました"));
    return false;
  }
  return true;
}

}  // namespace tarn
