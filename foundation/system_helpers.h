// Small wrappers over system services: the settings store read like a registry key, clipboard
// text, named shared memory, the single-instance guard, and texts that describe the machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace platform {
class SharedMemory;
class InstanceLock;
}  // namespace platform

namespace win32only {

// Root keys as the engine names them.
enum class RootKey { CurrentUser, LocalMachine };

class CRegistry {
 public:
  virtual ~CRegistry();
  bool Open(RootKey root, const std::string& path);
  void Close();
  bool QueryDWORD(const std::string& name, uint32_t& out);
  // Fails for values of 2048 bytes or more.
  bool QueryString(const std::string& name, std::string& out);

 private:
  bool open_ = false;
  RootKey root_ = RootKey::CurrentUser;
  std::string path_;
};

class CClipboard {
 public:
  virtual ~CClipboard() = default;
  // Engine text; non-zero on success.
  int SetText(const std::string& text);
  std::string GetText();
  bool opened = false;
};

class CFileMapping {
 public:
  CFileMapping();
  virtual ~CFileMapping();
  bool Create(const std::string& name, uint32_t size);
  void Close();
  void* GetView() const;
  uint32_t GetSize() const { return size_; }

 private:
  std::unique_ptr<platform::SharedMemory> shm_;
  uint32_t size_ = 0;
};

struct CPUName {
  std::string vendor;
  uint32_t signature = 0;
  uint32_t features = 0;
  std::string brand;
};

bool LoadResourceData(const void* data, uint32_t size, std::vector<uint8_t>& out);
CPUName GetCPUName();
void GetOSName(std::string& text);          // engine text, e.g. "Debian GNU/Linux 12 (bookworm) "
void GetDesktopModeText(std::string& text);  // "%d x %d (%dbpp)"

}  // namespace win32only

namespace tarn {

class CDualBoot {
 public:
  CDualBoot();
  virtual ~CDualBoot();
  // False when another copy holds the name.
  bool Check(const std::string& name);

 private:
  std::unique_ptr<platform::InstanceLock> lock_;
};

}  // namespace tarn
