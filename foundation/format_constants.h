// Byte scrambles of the data formats whose values must match the tools that made the data. They
// are format constants, not secrets; each can be replaced for data made with other tools.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace formatconst {

// The default XXI byte map: each byte rotated left by 3, then combined by exclusive or with 0xA5.
// A rotation and an exclusive or are both one-to-one, so every byte has exactly one stored form.
constexpr std::array<uint8_t, 256> DefaultXxiByteMap() {
  std::array<uint8_t, 256> map{};
  for (int b = 0; b < 256; ++b) map[size_t(b)] = uint8_t(((b << 3) | (b >> 5)) ^ 0xA5);
  return map;
}

// True when every byte value appears exactly once in the map (so it can be undone).
constexpr bool IsByteMapInvertible(const std::array<uint8_t, 256>& map) {
  std::array<bool, 256> seen{};
  for (uint8_t stored : map) {
    if (seen[stored]) return false;
    seen[stored] = true;
  }
  return true;
}

struct FormatConstants {
  // Added to every byte of a script message text, together with the byte's position.
  uint8_t scriptMessageKey = 0x60;
  // EX binary files: every byte of the packed (zlib) body is rotated left by
  // exBodyRotation[number of set bits in the byte]. A rotation keeps the bit count, so the reader
  // rotates right by the same amount. Entries 0 and 8 stand for 0x00 and 0xFF and change nothing.
  std::array<uint8_t, 9> exBodyRotation = {0, 3, 5, 1, 6, 2, 7, 4, 0};
  // DCF difference pictures: every byte of the base picture's name (L bytes) is stored rotated
  // right by dcfNameRotation[L % 8]; the reader rotates it left by the same count (1 to 7).
  std::array<uint8_t, 8> dcfNameRotation = {5, 3, 6, 1, 7, 2, 4, 3};
  // Flat animations: scrambled library names and stop-motion and emitter payloads (and every
  // atlas sub-picture name) are stored with each byte combined by exclusive or with this byte.
  uint8_t flatScrambleKey = 0xA7;
  // The 3D resource archive from version 1 on: every byte of an entry name and link name is
  // stored as the text byte plus this offset, modulo 256 (the terminating zero included).
  uint8_t zrcNameMask = 0x5D;
  // XXI tables (PicPlugin) and the legacy sprite library's replace-string file: every byte of
  // the text is stored as xxiByteMap[byte]; the reader maps each stored byte back through the
  // inverse. The map must be invertible (IsByteMapInvertible). PicPlugin is a shared object of
  // its own and keeps its own copy: a host that replaces these constants hands them to it with
  // its export PicPluginSetFormatConstants.
  std::array<uint8_t, 256> xxiByteMap = DefaultXxiByteMap();
};

// The process-wide table (defaults until something replaces it).
const FormatConstants& Get();
void Set(const FormatConstants& constants);

}  // namespace formatconst
