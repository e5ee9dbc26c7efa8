// The engine-wide log: one line at a time to the log output a debug plug-in provides. Nobody in
// the engine implements it; without a provider every call does nothing.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/interface.h"

class ILogOutput : public IInterface {
 public:
  virtual int32_t OpenLog(const char* name) = 0;
  virtual void WriteLog(int32_t log, const char* text) = 0;
  virtual void ResetLog(int32_t log) = 0;
  virtual bool TextRequestA(int32_t log, const char* text) = 0;
  virtual bool TextRequestB(int32_t log, const char* text) = 0;
  virtual bool TestLog(int32_t log) = 0;
  virtual void WriteLine(const char* text) = 0;
};

constexpr InterfaceID IID_ILogOutput = MakeInterfaceID("7CF012DE-5DC3-46C3-A20B-3CACB2786835");

// The log output, found through the main system and cached with one reference; null when nobody
// provides one (asked again next time).
ILogOutput* FindLogOutput();
// Drops the cached log output (teardown).
void ReleaseLogOutput();

void OutputLog_Write(const std::string& text);
