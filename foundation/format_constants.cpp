/*
 * Keeps one table that callers read through a shared reference.
 */
#include "foundation/format_constants.h"

namespace formatconst {

namespace {
FormatConstants g_constants;
}

const FormatConstants& Get() { return g_constants; }
// Copies in place, so references already obtained from Get show the new values.
void Set(const FormatConstants& constants) { g_constants = constants; }

}  // namespace formatconst
