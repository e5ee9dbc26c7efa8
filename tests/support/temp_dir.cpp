/*
 * Creates a uniquely named folder with mkdtemp on construction, resolves relative names against it
 * for writing, reading and making folders, and deletes the whole tree on destruction.
 */
#include "tests/support/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/host_path.h"

namespace testsupport {

TempDir::TempDir() {
  std::string tmpl = (std::filesystem::temp_directory_path() / "playhost-test-XXXXXX").string();
  // mkdtemp replaces the X characters inside tmpl, so host_ is taken from it only after the call.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  host_ = tmpl;
}

TempDir::~TempDir() {
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::filesystem::remove_all(host_, ec);
}

std::string TempDir::engine() const { return platform::HostToEnginePath(host_); }

void TempDir::WriteFile(const std::string& relative, const std::string& bytes) const {
  std::filesystem::path p = HostPath(relative);
  std::filesystem::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + p.string());
}

std::string TempDir::ReadFile(const std::string& relative) const {
  // A file that cannot be opened yields an empty string, not an exception.
  std::ifstream in(HostPath(relative), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void TempDir::MakeFolder(const std::string& relative) const {
  std::filesystem::create_directories(HostPath(relative));
}

}  // namespace testsupport
