// Byte scrambles of the data formats whose values must match the tools that made the data. They
// are format constants, not secrets; each can be replaced for data made with other tools.
#pragma once

#include <cstdint>

namespace formatconst {

struct FormatConstants {
  // Added to every byte of a script message text, together with the byte's position.
  uint8_t scriptMessageKey = 0x60;
};

// The process-wide table (defaults until something replaces it).
const FormatConstants& Get();
void Set(const FormatConstants& constants);

}  // namespace formatconst
