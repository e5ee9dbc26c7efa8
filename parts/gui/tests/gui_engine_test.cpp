// The GUI engine's array container: element 0 the image size, then the zlib stream zero-padded to
// whole elements. Arrays come from save files, so every size is checked before anything is
// allocated and a refused array leaves the caller's bytes as they were.
#include "parts/gui/gui_engine.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/script_int_array.h"
#include "vm/vm_interfaces.h"

namespace {

using partsengine::CGUIEngine;

using testsupport::ScriptIntArray;

std::vector<uint8_t> Bytes(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// The elements zlib itself gives for the image at its default level: the size, then the stream in
// little-endian words, the last one zero-padded.
std::vector<int32_t> ContainerByZlib(const std::vector<uint8_t>& image) {
  uLongf packed = compressBound(uLong(image.size()));
  std::vector<uint8_t> stream(packed);
  EXPECT_EQ(
      compress2(stream.data(), &packed, image.data(), uLong(image.size()), Z_DEFAULT_COMPRESSION),
      Z_OK);
  stream.resize((packed + 3) / 4 * 4, 0);
  std::vector<int32_t> elements(stream.size() / 4 + 1);
  elements[0] = int32_t(image.size());
  std::memcpy(elements.data() + 1, stream.data(), stream.size());
  return elements;
}

// Little-endian words of the bytes, zero-padded, after a size element.
std::vector<int32_t> Container(int32_t size, std::vector<uint8_t> stream) {
  stream.resize((stream.size() + 3) / 4 * 4, 0);
  std::vector<int32_t> elements(stream.size() / 4 + 1);
  elements[0] = size;
  std::memcpy(elements.data() + 1, stream.data(), stream.size());
  return elements;
}

// "hi" as one stored deflate block: header 78 01, final stored block of length 2 (02 00, its
// complement FD FF), the two bytes, then the Adler-32 of "hi" (0x013B00D2) big-endian. 13 bytes.
const std::vector<uint8_t> kStoredHi = {0x78, 0x01, 0x01, 0x02, 0x00, 0xFD, 0xFF,
                                        'h',  'i',  0x01, 0x3B, 0x00, 0xD2};

TEST(GUIEngineContainer, CompressGivesZlibStreamPaddedAfterTheSizeAndComesBack) {
  std::vector<uint8_t> mixed(5000);
  for (size_t i = 0; i < mixed.size(); ++i) mixed[i] = uint8_t((i * 7919u) >> 3);
  const struct Case {
    const char* what;
    std::vector<uint8_t> image;
  } cases[] = {
      {"one byte", {0x5A}},
      {"text", Bytes("a scene saved as a string of bytes")},
      {"long run packs tight", std::vector<uint8_t>(100000, 0x11)},
      {"mixed bytes", mixed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptIntArray array({1, 2, 3});
    ASSERT_TRUE(CGUIEngine::CompressToArray(c.image, &array));
    EXPECT_EQ(array.values, ContainerByZlib(c.image));

    std::vector<uint8_t> back = {0xEE};
    ASSERT_TRUE(CGUIEngine::DecompressFromArray(back, &array));
    EXPECT_EQ(back, c.image);
  }
}

TEST(GUIEngineContainer, HandLaidArrayWithPaddingDecodes) {
  // 13 stream bytes fill elements 1 to 4, the last three bytes of element 4 being padding.
  ScriptIntArray array(Container(2, kStoredHi));
  ASSERT_EQ(array.values.size(), 5u);
  EXPECT_EQ(uint32_t(array.values[4]), 0xD2u);
  std::vector<uint8_t> out;
  ASSERT_TRUE(CGUIEngine::DecompressFromArray(out, &array));
  EXPECT_EQ(out, Bytes("hi"));
}

TEST(GUIEngineContainer, HostileArraysAreRefusedWithTheBytesUnchanged) {
  std::vector<uint8_t> corrupt = kStoredHi;
  corrupt[12] ^= 0xFF;  // the checksum no longer matches
  const struct Case {
    const char* what;
    std::vector<int32_t> elements;
  } cases[] = {
      {"no elements", {}},
      {"size only", {2}},
      {"size 0", Container(0, kStoredHi)},
      {"negative size", Container(-2, kStoredHi)},
      {"size above the cap", Container(INT32_MAX, kStoredHi)},
      // A true stream of 64 MiB + 1 zero bytes: only the cap refuses it.
      {"just above 64 MiB", ContainerByZlib(std::vector<uint8_t>(64 * 1024 * 1024 + 1, 0))},
      {"more than 16 bytes can inflate to", Container(16 * 1032 + 1, kStoredHi)},
      {"short inflate", Container(5, kStoredHi)},
      {"stream longer than the size", Container(1, kStoredHi)},
      {"bad checksum", Container(2, corrupt)},
      {"not a zlib stream", {2, 0x01020304, 0x05060708}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptIntArray array(c.elements);
    std::vector<uint8_t> out = {0xAB, 0xCD};
    EXPECT_FALSE(CGUIEngine::DecompressFromArray(out, &array));
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAB, 0xCD}));
    EXPECT_EQ(array.values, c.elements);
  }
}

TEST(GUIEngineContainer, EmptyInputsLeaveTheArrayAndRefusalsFail) {
  ScriptIntArray kept({9, 8});
  EXPECT_TRUE(CGUIEngine::CompressToArray({}, &kept));
  EXPECT_TRUE(CGUIEngine::CopyIntsToArray({}, &kept));
  EXPECT_EQ(kept.values, (std::vector<int32_t>{9, 8}));

  ScriptIntArray refusing({9, 8}, true);
  EXPECT_FALSE(CGUIEngine::CompressToArray(Bytes("abc"), &refusing));
  EXPECT_FALSE(CGUIEngine::CopyIntsToArray({1, 2}, &refusing));
  EXPECT_EQ(refusing.values, (std::vector<int32_t>{9, 8}));
}

TEST(GUIEngineContainer, CopyIntsResizesToTheValues) {
  ScriptIntArray array({1, 2, 3, 4, 5});
  ASSERT_TRUE(CGUIEngine::CopyIntsToArray({-1, 1000000000, 7}, &array));
  EXPECT_EQ(array.values, (std::vector<int32_t>{-1, 1000000000, 7}));
}

}  // namespace
