// The VSFile script library: a variable store, a small file of typed values (bytes, integers,
// floats, texts) that the script writes in one go and reads back in the same order. One global
// object holds at most one open file, being written or being read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Functions 0 to 10 store a bool result and return true; any other number returns false.
//   0 OpenWrite(name)  1 OpenRead(name)  2 Close()
//   3 PutBool(int)  4 PutInt(int)  5 PutFloat(float)  6 PutString(text)
//   7 GetBool(ref int)  8 GetInt(ref int)  9 GetFloat(ref float)  10 GetString(out text)
bool VSFile_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace fileimage {
class CFileImageMaker;
class CFileImageAnalyser;
}  // namespace fileimage

namespace vsfile {

class CVSFile {
 public:
  CVSFile();
  // Closes: a file being written is saved.
  virtual ~CVSFile();

  bool OpenWrite(const std::string& name);
  bool OpenRead(const std::string& name);
  // The same for a file's bytes already in memory; `name` is the file they came from.
  bool OpenReadImage(std::vector<uint8_t> bytes, const std::string& name);
  // Saves a file being written (false, and the file stays open, when that fails) and returns to
  // the closed state.
  bool Close();

  bool PutBool(int32_t value);
  bool PutInt(int32_t value);
  bool PutFloat(float value);
  bool PutString(const std::string& text);

  // A record of the expected kind; a record of another kind fails with its tag consumed.
  bool GetBool(int32_t& value);
  bool GetInt(int32_t& value);
  bool GetFloat(float& value);
  bool GetString(std::string& text);

  bool IsWriting() const { return writing_; }
  bool IsReading() const { return reading_; }

 private:
  bool ReadTag(uint8_t expected);

  std::unique_ptr<fileimage::CFileImageMaker> writer_;
  std::vector<uint8_t> readBuffer_;
  std::unique_ptr<fileimage::CFileImageAnalyser> reader_;
  bool writing_ = false;
  bool reading_ = false;
  std::string filePath_;
};

// Replaces the global object with a new one with no file open (the old one closes, and so saves,
// its file). Always true.
bool CreateVSFile();
// Drops the global object the same way. Always true.
bool DestroyVSFile();
CVSFile* GetVSFile();

}  // namespace vsfile

namespace tarn {

// Installs VSFile_Dispatch as the built-in library "VSFile".
bool RegisterVSFileLibrary();

}  // namespace tarn
