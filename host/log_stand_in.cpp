// The engine log's stand-in.
#include "host/log_stand_in.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/engine_text.h"

namespace tarn {

namespace {

class CLogStandIn : public ILogOutput {
 public:
  // Points the output at `target` (a host path or "-"), reopening only when it changed.
  void Retarget(const std::string& target) {
    std::lock_guard<std::mutex> hold(lock_);
    if (target == target_) return;
    CloseFile();
    target_ = target;
  }

  // The stand-in lives as long as the process: the count is kept for the callers but never
  // falls below 1, so no Release destroys it.
  int32_t AddRef() override {
    std::lock_guard<std::mutex> hold(lock_);
    return ++refs_;
  }
  int32_t Release() override {
    std::lock_guard<std::mutex> hold(lock_);
    return refs_ > 1 ? --refs_ : (refs_ = 1);
  }

  int32_t OpenLog(const char* name) override {
    std::lock_guard<std::mutex> hold(lock_);
    const std::string text = name ? name : "";
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] == text) return int32_t(i);
    }
    names_.push_back(text);
    return int32_t(names_.size() - 1);
  }
  void WriteLog(int32_t log, const char* text) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!IsOpened(log)) return;
    Write("[" + names_[size_t(log)] + "] " + (text ? text : "") + "\n");
  }
  void ResetLog(int32_t log) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (!IsOpened(log)) return;
    Write("[" + names_[size_t(log)] + "] (reset)\n");
  }
  bool TextRequestA(int32_t, const char*) override { return false; }
  bool TextRequestB(int32_t, const char*) override { return false; }
  bool TestLog(int32_t log) override {
    std::lock_guard<std::mutex> hold(lock_);
    return IsOpened(log);
  }
  void WriteLine(const char* text) override {
    std::lock_guard<std::mutex> hold(lock_);
    if (text != nullptr) Write(text);
  }

 private:
  bool IsOpened(int32_t log) const { return log >= 0 && size_t(log) < names_.size(); }

  // Engine text in, UTF-8 out; flushed so that a crash keeps what was logged.
  void Write(const std::string& engineText) {
    FILE* out = Output();
    if (out == nullptr) return;
    const std::string utf8 = common::TextToUtf8(engineText);
    std::fwrite(utf8.data(), 1, utf8.size(), out);
    std::fflush(out);
  }

  FILE* Output() {
    if (target_ == "-") return stderr;
    if (file_ == nullptr && !target_.empty()) file_ = std::fopen(target_.c_str(), "ab");
    return file_;
  }

  void CloseFile() {
    if (file_ != nullptr) std::fclose(file_);
    file_ = nullptr;
  }

  std::mutex lock_;
  int32_t refs_ = 1;
  std::string target_;
  FILE* file_ = nullptr;
  std::vector<std::string> names_;
};

}  // namespace

ILogOutput* GetLogStandIn() {
  // Never destroyed: the engine log may be written from static destructors.
  static CLogStandIn* const standIn = new CLogStandIn;
  const char* target = std::getenv("PLAYHOST_LOG");
  if (target == nullptr || *target == '\0') return nullptr;
  standIn->Retarget(target);
  return standIn;
}

}  // namespace tarn
