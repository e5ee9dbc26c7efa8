// Small wrappers over system services: the settings store read like a registry key, clipboard
// text, named shared memory, the single-instance guard, and texts that describe the machine.
// Every text handed in or out here is engine text (code page 936); conversion to and from the
// host's UTF-8 happens inside.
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

// A read-only key of the settings store.
class CRegistry {
 public:
  virtual ~CRegistry();
  // Closes an open key first; true when the key exists.
  bool Open(RootKey root, const std::string& path);
  void Close();
  bool QueryDWORD(const std::string& name, uint32_t& out);
  // Fails for values of 2048 bytes or more (terminator included: at most 2047 text bytes).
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
  // Engine text up to its first NUL; empty when the clipboard holds no text.
  std::string GetText();
  // Kept for the Clipboard library, which marks the clipboard as held open by it. The host
  // clipboard has no open/close step, so nothing else depends on it.
  bool opened = false;
};

// A named block of shared memory, created for one exchange with another process of this user.
class CFileMapping {
 public:
  CFileMapping();
  virtual ~CFileMapping();
  // Creates the block with `size` bytes, or opens it when it already exists. An existing block
  // keeps its size: GetSize() may then be smaller than `size`, and nobody may write past
  // GetSize(). A block this object created is removed again by Close.
  bool Create(const std::string& name, uint32_t size);
  void Close();
  void* GetView() const;
  uint32_t GetSize() const { return size_; }

 private:
  std::unique_ptr<platform::SharedMemory> shm_;
  uint32_t size_ = 0;
  bool created_ = false;
};

struct CPUName {
  std::string vendor;
  uint32_t signature = 0;
  uint32_t features =
      0;  // bit 0 MMX, 1 SSE, 2 SSE2, 3 SSE3, 4 SSSE3, 5 SSE4.1, 6 SSE4.2, 7 AVX, 8 AVX2
  std::string brand;
};

// Copies an embedded byte range; false for a null or empty range.
bool LoadResourceData(const void* data, uint32_t size, std::vector<uint8_t>& out);
CPUName GetCPUName();
void GetOSName(std::string& text);           // engine text, e.g. "Debian GNU/Linux 12 (bookworm) "
void GetDesktopModeText(std::string& text);  // "%d x %d (%dbpp)"; empty without a display

}  // namespace win32only

namespace tarn {

// The single-instance guard.
class CDualBoot {
 public:
  CDualBoot();
  virtual ~CDualBoot();
  // False when another copy holds the name (or the guard cannot be made).
  bool Check(const std::string& name);

 private:
  std::unique_ptr<platform::InstanceLock> lock_;
};

}  // namespace tarn
