// The save-file dialog the screenshot uses: a record in the shape of the system's save-dialog
// request (file-name buffer, double-NUL filter list, filter index, flags), run through the
// platform's chooser. Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace win32only {

constexpr uint32_t OFN_OVERWRITEPROMPT = 0x00000002;
constexpr uint32_t OFN_HIDEREADONLY = 0x00000004;
constexpr uint32_t OFN_NOCHANGEDIR = 0x00000008;
constexpr uint32_t OFN_ENABLEHOOK = 0x00000020;
constexpr uint32_t OFN_EXPLORER = 0x00080000;

// The request fields the engine fills and reads; strings are engine text (code page 936) except
// the filter list, whose names are code page 932 as AddBitmapFilter writes them.
struct OpenFileName {
  uint32_t structSize = 0;
  platform::HWND owner = nullptr;
  const char* filter = nullptr;  // pairs of name and patterns, each NUL-ended, then a NUL
  uint32_t filterIndex = 0;      // 1-based
  char* file = nullptr;          // engine path, in and out
  uint32_t maxFile = 0;
  const char* initialDir = nullptr;  // engine path
  const char* title = nullptr;
  uint32_t flags = 0;
  const char* defExt = nullptr;
};

class CSaveFileNameDlg {
 public:
  static constexpr uint32_t kRecordSize = 88;  // the system record's size, kept in structSize
  static constexpr uint32_t kFileSize = 260;
  static constexpr uint32_t kFilterSize = 1024;

  CSaveFileNameDlg() { Init(); }
  virtual ~CSaveFileNameDlg() = default;
  CSaveFileNameDlg(const CSaveFileNameDlg&) = delete;
  CSaveFileNameDlg& operator=(const CSaveFileNameDlg&) = delete;

  // Zeroes the record and both buffers and points the record at them; filter index 1.
  void Init();
  // Appends "ﾋﾞｯﾄﾏｯﾌﾟﾌｧｲﾙ (*.bmp)" and "*.bmp", each with its terminator (21 + 6 bytes); false
  // when the filter buffer has no room left.
  bool AddBitmapFilter();
  // Asks for the file. True with the chosen engine path in the file buffer and the chosen filter
  // in the record; false when cancelled or the path does not fit the buffer.
  bool Run(platform::HWND owner);

  // What the dialog does when the person picks another file type: the file name of `path`
  // (engine text, '\' separated) without its extension, with ".bmp" for filter 1 or ".jpg" for
  // filter 2 (other filters add nothing).
  static std::string ChangeExtensionForFilter(const std::string& path, uint32_t filterIndex);

  OpenFileName ofn;
  char fileName[kFileSize];
  char filter[kFilterSize];
  uint32_t filterLength = 0;
};

}  // namespace win32only
