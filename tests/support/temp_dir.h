// A fresh folder under the system temp folder, removed with everything in it at the end of a test.
#pragma once

#include <string>

namespace testsupport {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Host path (UTF-8, no trailing '/').
  const std::string& host() const { return host_; }
  // The same folder as an engine path ("Z:\tmp\...").
  std::string engine() const;
  // Host path of a relative host name inside the folder ("a/b.txt").
  std::string HostPath(const std::string& relative) const { return host_ + "/" + relative; }
  // Writes a file (creating folders on the way).
  void WriteFile(const std::string& relative, const std::string& bytes) const;
  std::string ReadFile(const std::string& relative) const;
  void MakeFolder(const std::string& relative) const;

 private:
  std::string host_;
};

}  // namespace testsupport
