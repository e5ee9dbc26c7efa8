// System helpers: a registry key over the settings store, clipboard text, named shared memory,
// the single-instance guard, embedded resources and the texts that describe the machine.
#include "foundation/system_helpers.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "foundation/engine_text.h"
#include "platform/clipboard.h"
#include "platform/instance_lock.h"
#include "platform/settings_store.h"
#include "platform/shared_memory.h"
#include "platform/system_info.h"

namespace win32only {

namespace {

// A registry read lands in a buffer of this many bytes, terminator included.
constexpr size_t kStringBufferBytes = 2048;

platform::settings::Root ToStoreRoot(RootKey root) {
  return root == RootKey::LocalMachine ? platform::settings::Root::LocalMachine
                                       : platform::settings::Root::CurrentUser;
}

// The text up to its first NUL, as a zero-terminated buffer would hand it out.
std::string UpToNul(std::string text) {
  const size_t nul = text.find('\0');
  if (nul != std::string::npos) text.resize(nul);
  return text;
}

}  // namespace

// --- CRegistry ---

CRegistry::~CRegistry() {
  Close();
}

bool CRegistry::Open(RootKey root, const std::string& path) {
  Close();
  if (!platform::settings::KeyExists(ToStoreRoot(root), common::TextToUtf8(path))) return false;
  open_ = true;
  root_ = root;
  path_ = path;
  return true;
}

void CRegistry::Close() {
  open_ = false;
  path_.clear();
}

bool CRegistry::QueryDWORD(const std::string& name, uint32_t& out) {
  if (!open_) return false;
  const auto value = platform::settings::ReadDword(ToStoreRoot(root_), common::TextToUtf8(path_),
                                                   common::TextToUtf8(name));
  if (!value) return false;
  out = *value;
  return true;
}

bool CRegistry::QueryString(const std::string& name, std::string& out) {
  if (!open_) return false;
  const auto value = platform::settings::ReadString(ToStoreRoot(root_), common::TextToUtf8(path_),
                                                    common::TextToUtf8(name));
  if (!value) return false;
  // The size limit counts the engine's bytes, as the fixed buffer did: text plus terminator.
  std::string text = common::TextFromUtf8(*value);
  if (text.size() + 1 > kStringBufferBytes) return false;
  out = UpToNul(std::move(text));
  return true;
}

// --- CClipboard ---

int CClipboard::SetText(const std::string& text) {
  const std::string engine = UpToNul(text);
  return platform::SetClipboardText(common::TextToUtf8(engine)) ? 1 : 0;
}

std::string CClipboard::GetText() {
  const auto utf8 = platform::GetClipboardText();
  if (!utf8 || utf8->empty()) return {};
  return UpToNul(common::TextFromUtf8(*utf8));
}

// --- CFileMapping ---

CFileMapping::CFileMapping() = default;

CFileMapping::~CFileMapping() {
  Close();
}

bool CFileMapping::Create(const std::string& name, uint32_t size) {
  Close();
  auto shm = std::make_unique<platform::SharedMemory>();
  // A block that another process already holds is used with the size it has: growing it would
  // put bytes beyond the end of the other side's view, where it cannot see them.
  bool created = false;
  if (!shm->Open(name)) {
    if (!shm->Create(name, size)) return false;
    created = true;
  }
  if (shm->data() == nullptr) {
    shm->Close(created);
    return false;
  }
  // An existing block larger than asked for still offers only what was asked for.
  size_ = uint32_t(std::min<size_t>(shm->size(), size));
  shm_ = std::move(shm);
  created_ = created;
  return true;
}

void CFileMapping::Close() {
  if (shm_) {
    shm_->Close(/*unlink=*/created_);
    shm_.reset();
  }
  size_ = 0;
  created_ = false;
}

void* CFileMapping::GetView() const {
  return shm_ ? shm_->data() : nullptr;
}

// --- resources and machine texts ---

bool LoadResourceData(const void* data, uint32_t size, std::vector<uint8_t>& out) {
  if (data == nullptr || size == 0) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  out.assign(bytes, bytes + size);
  return true;
}

CPUName GetCPUName() {
  const platform::CpuInfo cpu = platform::QueryCpu();
  CPUName name;
  name.vendor = common::TextFromUtf8(cpu.vendor);
  name.signature = cpu.signature;
  name.features = cpu.features;
  name.brand = common::TextFromUtf8(cpu.brand);
  return name;
}

void GetOSName(std::string& text) {
  text.clear();
  const std::string os = platform::OsName();
  // The name part ends with a space, as every name of the original list did; the service-pack
  // part that followed it has no counterpart here and stays empty.
  text = os.empty() ? ENGINE_TEXT("不明") : common::TextFromUtf8(os);
  text += ' ';
}

void GetDesktopModeText(std::string& text) {
  text.clear();
  int width = 0, height = 0, bits = 0;
  if (!platform::DesktopMode(width, height, bits)) return;
  char buffer[64];
  std::snprintf(buffer, sizeof(buffer), "%d x %d (%dbpp)", width, height, bits);
  text = buffer;
}

}  // namespace win32only

namespace tarn {

CDualBoot::CDualBoot() = default;

CDualBoot::~CDualBoot() = default;

bool CDualBoot::Check(const std::string& name) {
  lock_.reset();
  lock_ = std::make_unique<platform::InstanceLock>();
  return lock_->Acquire(name);
}

}  // namespace tarn
