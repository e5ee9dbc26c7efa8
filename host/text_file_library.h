// The TextFile script library: write a text file piece by piece (lone line feeds become CR LF,
// double-byte characters pass unchanged) and read a whole text file back into a string.
#pragma once

#include <cstdint>

// Functions 0 to 3 store a bool result and return true; any other number returns false.
//   0 BeginWrite(name)   1 EndWrite()   2 WriteText(text)   3 LoadText(name, out text)
bool TextFile_Dispatch(int32_t function, uint64_t* args, uint64_t* result);

namespace textfile {

// Drops the writer, closing a file left open (component creation and teardown). Always true.
bool DestroyTextFileWriter();
// True while the writer exists (from BeginWrite to EndWrite).
bool HasTextFileWriter();

}  // namespace textfile

namespace tarn {

// Installs TextFile_Dispatch as the built-in library "TextFile".
bool RegisterTextFileLibrary();

}  // namespace tarn
