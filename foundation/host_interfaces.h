// The main system's faces that the engines ask it for by interface ID (window-message pump,
// shutdown, reset, paths, timer, debug mode, debug-information file, finalizer list, game
// version), with their IDs; the window's own faces are in window_interfaces.h. The host implements
// them; the VM takes most of them at Init, the engines below the host the few they need. None of
// them is reference-counted: the main system owns the objects and keeps them alive as long as the
// engines.
#pragma once

#include <cstdint>

#include "foundation/interface.h"

class IMemory;

// The message pump every script wait goes through.
class IWinMsg {
 public:
  // Drains and dispatches the window messages once. False once the quit message has arrived or
  // while a reset is pending: the script's run has to end.
  virtual bool PumpMessages() = 0;
  virtual ~IWinMsg() = default;
};

// The main window's request to close (the orderly way out of the program).
class IShutdown {
 public:
  virtual void Shutdown() = 0;
  virtual ~IShutdown() = default;
};

class IReset {
 public:
  // Asks the main system to start the game again; the pump then answers false.
  virtual void Reset() = 0;
  virtual bool IsResetRequested() = 0;
  virtual ~IReset() = default;
};

// The engine's folders, each ending with a separator (engine paths).
class IDorvPath {
 public:
  virtual const char* GetGameFolder() = 0;
  virtual const char* GetSecondFolder() = 0;
  virtual const char* GetSaveRoot() = 0;
  virtual ~IDorvPath() = default;
};

// Milliseconds since the last component initialisation.
class ITimer {
 public:
  virtual uint32_t GetTime() = 0;
  virtual ~ITimer() = default;
};

class IDebugMode {
 public:
  // True once the debug-information file has been found and loaded.
  virtual bool IsDebugMode() = 0;
  virtual ~IDebugMode() = default;
};

class IDebugFileStruct;
class IDebugFileFunction;
class IDebugFileVarSource;
class IDebugFileConstVariable;

// The debug-information file. The VM reads only the function count (it must match the script's
// in debug mode); the rest serves the debugger.
class IDebugFile {
 public:
  virtual void GetSourcePosition(int32_t* file_index, int32_t* line, uint32_t code_address) = 0;
  virtual bool GetCodeAddress(int32_t file_index, int32_t line, uint32_t* code_address) = 0;
  virtual int32_t GetNumofStruct() = 0;
  virtual IDebugFileStruct* FindStruct(const char* name) = 0;
  virtual IDebugFileStruct* GetStruct(int32_t index) = 0;
  virtual int32_t GetNumofFunction() = 0;
  virtual IDebugFileFunction* FindFunction(const char* name) = 0;
  virtual IDebugFileFunction* GetFunction(int32_t index) = 0;
  virtual int32_t GetNumofSourceFile() = 0;
  virtual const char* GetSourceFileName(int32_t index) = 0;
  virtual IMemory* GetSourceFileText(int32_t index) = 0;
  virtual int32_t GetNumofVarSourceList() = 0;
  virtual int32_t GetNumofVarSource(int32_t list) = 0;
  virtual IDebugFileVarSource* GetVarSource(int32_t list, int32_t index) = 0;
  virtual int32_t GetNumofConstVariable() = 0;
  virtual IDebugFileConstVariable* FindConstVariable(const char* name) = 0;
  virtual IDebugFileConstVariable* GetConstVariable(int32_t index) = 0;
  virtual ~IDebugFile() = default;
};

// The list of finalizers the main window releases when a script run ends: the engines that keep
// work running between frames (sound, GUI) hand it theirs.
class ISetCallback {
 public:
  virtual void SetCallback(IInterface* finalizer) = 0;
  virtual ~ISetCallback() = default;
};

// The game's version number (the script's GVER), shown as "%d.%02d".
class IGameVersion {
 public:
  virtual int32_t SetGameVersion(int32_t version) = 0;
  virtual int32_t GetGameVersion() = 0;
  virtual ~IGameVersion() = default;
};

constexpr InterfaceID IID_ISetCallback = MakeInterfaceID("CE3D9012-0362-450C-8E04-BC9990DD5069");
constexpr InterfaceID IID_IWinMsg = MakeInterfaceID("17540B16-68CB-49C0-9960-8BF5DA1E2B37");
constexpr InterfaceID IID_ITimer = MakeInterfaceID("9FAE069B-74A3-4931-8CB1-5B61D62FE89A");
constexpr InterfaceID IID_IGameVersion = MakeInterfaceID("E9642CD4-0016-4768-8631-3B719569C32E");
constexpr InterfaceID IID_IShutdown = MakeInterfaceID("F9E568C8-0B04-4360-96F4-A1AE3C58A805");
constexpr InterfaceID IID_IReset = MakeInterfaceID("909E0FB7-9417-49B6-AF37-15B80B6F0C4C");
constexpr InterfaceID IID_IReset2 = MakeInterfaceID("D40A6D9D-A2F9-4354-A98D-819A94E9300B");
constexpr InterfaceID IID_IDorvPath = MakeInterfaceID("9103988B-00F2-4F63-8431-D3916FFC5722");
constexpr InterfaceID IID_IDebugMode = MakeInterfaceID("615DCC4A-BFC2-4686-885A-86F02EA206D6");
constexpr InterfaceID IID_IDebugFile = MakeInterfaceID("7D3CBDE4-0B1B-48CD-AFAE-DB70ED0E39E0");
constexpr InterfaceID IID_IOpenWeb = MakeInterfaceID("A35D64B3-E0B7-4A7F-BAF8-73AFC7B2EA00");
