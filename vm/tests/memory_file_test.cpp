// Memory files, the "GD" container (checked against the system zlib and against containers laid
// down by hand), the readers' no-move failures, the write buffer's growth and the page-buffer
// IMemory wrapper.
#include "vm/memory_file.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace brelvm {
namespace {

// Shifting the value rather than copying its memory puts the lowest byte first on any host:
// 0x00000102 becomes 02 01 00 00. The tests use it for the four-byte size field at offset 4 of the
// container.
std::string U32(uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[size_t(i)] = char(v >> (8 * i));
  return s;
}

// compressBound gives the worst-case length, and compress2 then overwrites size with the length
// really used. The final resize matters: without it zero padding would follow the stream, and the
// case that cuts five bytes off the end would remove only padding.
std::string ZlibCompress(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                      reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), 1),
            Z_OK);
  out.resize(size);
  return out;
}

// The text is the same on every run and starts "page 0;page 919;page 838;". The numbers repeat
// after 1000 entries, so deflate has plenty to shorten and the saved file can be expected to be
// smaller than the data.
std::string SampleData() {
  std::string data;
  for (int i = 0; i < 5000; ++i) data += "page " + std::to_string(i * 7919 % 1000) + ";";
  return data;
}

std::string ToString(const memory::CFastMemory& m) {
  return std::string(reinterpret_cast<const char*>(m.GetData()), m.GetSize());
}

class MemoryFileCompressTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no case runs on a compressor that
  // did not initialise.
  void SetUp() override { ASSERT_TRUE(compress_.Init()); }
  // Gives the full path for Save and Load. The directory helper's own ReadFile and WriteFile take
  // the bare name, and both forms must lead to the same file.
  std::string Path(const std::string& name) const { return dir_.engine() + "\\" + name; }

  testsupport::TempDir dir_;
  // These two numbers are the letters expected at offsets 2 and 3 of the header, which is why the
  // hand-made containers carry the bytes 01 01 there.
  CMemoryFileCompress compress_{1, 1};
};

TEST_F(MemoryFileCompressTest, SavedContainerIsReadBySystemZlib) {
  const std::string data = SampleData();
  ASSERT_TRUE(compress_.Save(Path("save.dat"), data.data(), uint32_t(data.size())));

  const std::string file = dir_.ReadFile("save.dat");
  // Must be fatal: with fewer than 8 bytes, the unsigned file.size() - 8 further down would wrap
  // to a huge length.
  ASSERT_GE(file.size(), 8u);
  EXPECT_EQ(file.substr(0, 4), std::string("GD\x01\x01", 4));
  EXPECT_EQ(file.substr(4, 4), U32(uint32_t(data.size())));
  EXPECT_LT(file.size(), data.size());

  // The output buffer has exactly the original length, so a stream that unpacks to more makes
  // uncompress fail, and one that unpacks to less shows up in the returned size.
  std::string unpacked(data.size(), '\0');
  uLongf size = uLongf(unpacked.size());
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(unpacked.data()), &size,
                       reinterpret_cast<const Bytef*>(file.data() + 8), uLong(file.size() - 8)),
            Z_OK);
  EXPECT_EQ(size, data.size());
  EXPECT_EQ(unpacked, data);

  memory::CFastMemory out;
  ASSERT_TRUE(compress_.Load(Path("save.dat"), out));
  EXPECT_EQ(ToString(out), data);
}

TEST_F(MemoryFileCompressTest, RoundTripsEmptyAndHighlyCompressibleData) {
  // A null pointer is accepted when the length is 0, and a container with a size field of 0 is
  // still written.
  ASSERT_TRUE(compress_.Save(Path("empty.dat"), nullptr, 0));
  EXPECT_EQ(dir_.ReadFile("empty.dat").substr(4, 4), U32(0));
  CReadFile empty;
  // Puts one byte in first, so the size of 0 after Load proves that the old content was replaced
  // and not merely that nothing happened.
  empty.SetData("x", 1);
  ASSERT_TRUE(compress_.Load(Path("empty.dat"), empty));
  EXPECT_EQ(empty.GetSize(), 0u);

  // Zeros compress far better than typical saves; the size bound must still let them through.
  const std::string zeros(4 << 20, '\0');
  // Deflate shrinks data by a factor of about 1032 at best, so these 4194304 zeros still need a
  // stream of roughly 4 KB.
  ASSERT_TRUE(compress_.Save(Path("zeros.dat"), zeros.data(), uint32_t(zeros.size())));
  CReadFile read;
  ASSERT_TRUE(compress_.Load(Path("zeros.dat"), read));
  // Fatal because the memcmp below reads zeros.size() bytes from the loaded buffer.
  ASSERT_EQ(read.GetSize(), zeros.size());
  EXPECT_EQ(std::memcmp(read.GetBuffer().GetData(), zeros.data(), zeros.size()), 0);
}

// Containers laid down by hand from the header table.
TEST_F(MemoryFileCompressTest, LoadsHandMadeContainerAndRefusesDamagedOnes) {
  const std::string data = SampleData();
  const std::string stream = ZlibCompress(data);
  // Layout: two magic bytes, two letters, the unpacked size with its lowest byte first, then the
  // zlib stream from offset 8.
  const std::string good = "GD" + std::string("\x01\x01", 2) + U32(uint32_t(data.size())) + stream;

  // The undamaged container has to load first. Only then does a refusal below point to the single
  // change made in that variant.
  dir_.WriteFile("good.dat", good);
  memory::CFastMemory out;
  ASSERT_TRUE(compress_.Load(Path("good.dat"), out));
  EXPECT_EQ(ToString(out), data);

  std::string flipped = good;
  // Offset 8 skips the header, so the change lands in the middle of the stream. If the damaged
  // data still inflates, the Adler-32 checksum at the end of a zlib stream is there to expose it.
  flipped[8 + stream.size() / 2] ^= 0x55;
  std::string letters12 = good;
  letters12[3] = 2;
  std::string letters21 = good;
  letters21[2] = 2;
  std::string magic = good;
  magic[1] = 'X';
  // Each entry breaks one thing. Cutting 5 bytes removes the four-byte checksum and one byte
  // before it, and the size field is tried one above and one below the truth, so only an exact
  // match may pass.
  const struct {
    const char* name;
    std::string bytes;
  } bad[] = {
      {"flipped byte in the stream", flipped},
      {"truncated stream", good.substr(0, good.size() - 5)},
      {"stream cut after the header", good.substr(0, 8)},
      {"letters 1 and 2", letters12},
      {"letters 2 and 1", letters21},
      {"wrong magic", magic},
      {"seven bytes", good.substr(0, 7)},
      {"empty file", ""},
      {"size field larger than the data",
       good.substr(0, 4) + U32(uint32_t(data.size() + 1)) + stream},
      {"size field smaller than the data",
       good.substr(0, 4) + U32(uint32_t(data.size() - 1)) + stream},
  };
  for (const auto& c : bad) {
    dir_.WriteFile("bad.dat", c.bytes);
    memory::CFastMemory result;
    EXPECT_FALSE(compress_.Load(Path("bad.dat"), result)) << c.name;
    EXPECT_EQ(result.GetSize(), 0u) << c.name;
  }
  EXPECT_FALSE(compress_.Load(Path("missing.dat"), out));
}

// Checks capacity, not size: a buffer that was reserved and then emptied would also report size 0,
// but its capacity would give it away.
TEST_F(MemoryFileCompressTest, AbsurdStatedSizeIsRefusedBeforeAllocating) {
  const std::string stream = ZlibCompress("abc");
  const uint32_t sizes[] = {0xFFFFFFFFu, CMemoryFileCompress::kMaxDataSize + 1,
                            // Beyond what deflate can expand this short stream to.
                            uint32_t(stream.size() * kDeflateMostInflation + 1)};
  for (uint32_t size : sizes) {
    dir_.WriteFile("huge.dat", "GD" + std::string("\x01\x01", 2) + U32(size) + stream);
    memory::CFastMemory out;
    EXPECT_FALSE(compress_.Load(Path("huge.dat"), out)) << size;
    EXPECT_EQ(out.GetCapacity(), 0u) << size;
  }
}

// Two kinds of failure leave different states. A header that is refused touches neither data nor
// position, while a failure during unpacking leaves an empty buffer with the position back at 0.
TEST_F(MemoryFileCompressTest, RefusedHeaderLeavesBufferAndUnpackFailureEmptiesIt) {
  CReadFile out;
  ASSERT_TRUE(out.SetData("keep", 4));
  char two[2];
  ASSERT_TRUE(out.ReadBytes(two, 2));
  // Two bytes cannot hold the 8-byte header, so the refusal comes before any unpacking.
  dir_.WriteFile("short.dat", "GD");
  EXPECT_FALSE(compress_.Load(Path("short.dat"), out));
  EXPECT_EQ(ToString(out.GetBuffer()), "keep");
  EXPECT_EQ(out.GetPosition(), 2u);

  // The half-read file loses its data; its position must not be left beyond the end.
  dir_.WriteFile("broken.dat", "GD" + std::string("\x01\x01", 2) + U32(3) + "not zlib");
  // Here the header is acceptable, with matching letters and a small size of 3, so the failure can
  // only come from the stream.
  EXPECT_FALSE(compress_.Load(Path("broken.dat"), out));
  EXPECT_EQ(out.GetSize(), 0u);
  EXPECT_EQ(out.GetPosition(), 0u);
  uint32_t value = 0;
  // With size 0 and a stale position of 2, an unsigned size minus position would wrap to
  // 0xFFFFFFFE and make the read look possible.
  EXPECT_FALSE(out.ReadU32(value));
}

TEST(MemoryFileCompress, WithoutInitNothingIsWrittenOrRead) {
  testsupport::TempDir dir;
  CMemoryFileCompress compress(1, 1);
  const std::string path = dir.engine() + "\\save.dat";
  EXPECT_FALSE(compress.Save(path, "abc", 3));
  EXPECT_TRUE(dir.ReadFile("save.dat").empty());

  // A second, initialised object writes a valid file, so the refusal by the first one is due to
  // the skipped Init and not to a missing file.
  CMemoryFileCompress writer(1, 1);
  ASSERT_TRUE(writer.Init());
  ASSERT_TRUE(writer.Save(path, "abc", 3));
  memory::CFastMemory out;
  EXPECT_FALSE(compress.Load(path, out));
}

// Counts releases, to show that a holder releases what it replaces.
class CountingCompressor : public ICompressor {
 public:
  explicit CountingCompressor(int* releases) : releases_(releases) {}
  int32_t AddRef() override { return 2; }
  // Only counts and never deletes, because the tests keep these objects on the stack.
  int32_t Release() override {
    ++*releases_;
    return 0;
  }
  IMemory* Compress(const uint8_t*, uint32_t) override { return nullptr; }

 private:
  // Points at a counter owned by the test, which must outlive this object.
  int* releases_;
};

TEST(ZlibCompressor, HolderReleasesWhatItReplaces) {
  int first = 0, second = 0;
  // Declared outside the inner scope so that both outlive the holder, whose destructor still calls
  // Release on the one it holds.
  CountingCompressor a(&first), b(&second);
  {
    CZlibCompressor holder;
    holder.Set(&a);
    holder.Set(&a);  // the same object again is kept, not released
    EXPECT_EQ(first, 0);
    holder.Set(&b);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
  }
  EXPECT_EQ(second, 1);

  CZlibCompressor fastest;
  ASSERT_TRUE(fastest.Create(IID_ICompressorFastest));
  EXPECT_NE(fastest.Get(), nullptr);
  // A failed Create also gives up the compressor held before, so Get returns null instead of the
  // earlier object.
  EXPECT_FALSE(fastest.Create(IID_IDecompressor));  // not a compressor
  EXPECT_EQ(fastest.Get(), nullptr);
}

TEST(WriteFile, GrowsByTheWritePlusAQuarterMebibyte) {
  testsupport::TempDir dir;
  CWriteFile file;
  ASSERT_TRUE(file.WriteBytes("x", 1));
  // The first write needs 1 byte and adds the margin of 262144. GetSize counts only bytes written,
  // and SaveToFile writes that many, not the whole buffer.
  EXPECT_EQ(file.GetBufferSize(), 262145u);
  EXPECT_EQ(file.GetSize(), 1u);
  ASSERT_TRUE(file.SaveToFile(dir.engine() + "\\one.bin"));
  EXPECT_EQ(dir.ReadFile("one.bin"), "x");

  // Fits: no growth. Does not fit: current buffer + write + margin.
  ASSERT_TRUE(file.WriteU32(0x04030201));
  // Adds two four-byte values with no count in front, which brings the content to 1 + 4 + 8 = 13
  // bytes.
  ASSERT_TRUE(file.WriteIntVector({-1, 5}));
  EXPECT_EQ(file.GetBufferSize(), 262145u);
  const std::vector<uint8_t> big(300000, 0xAB);
  ASSERT_TRUE(file.WriteBytes(big.data(), uint32_t(big.size())));
  // 13 + 300000 bytes exceed 262145, so the buffer grows to 824289. The old buffer size is the
  // base of the sum, not the 13 bytes in use.
  EXPECT_EQ(file.GetBufferSize(), 262145u + 300000u + 262144u);
  EXPECT_EQ(file.GetSize(), 1u + 4u + 8u + 300000u);

  ASSERT_TRUE(file.SaveToFile(dir.engine() + "\\all.bin"));
  const std::string saved = dir.ReadFile("all.bin");
  ASSERT_EQ(saved.size(), file.GetSize());
  EXPECT_EQ(saved.substr(0, 13), std::string("x\x01\x02\x03\x04\xFF\xFF\xFF\xFF\x05\0\0\0", 13));
  EXPECT_EQ(uint8_t(saved.back()), 0xAB);

  CWriteFile nothing;
  ASSERT_TRUE(nothing.SaveToFile(dir.engine() + "\\none.bin"));
  EXPECT_EQ(dir.ReadFile("none.bin"), "");
  EXPECT_EQ(nothing.GetBufferSize(), 0u);
}

TEST(ReadFile, ReadsFailWithoutMoving) {
  CReadFile file;
  // The literal is split after \x04 because a hex escape takes in every hex digit that follows,
  // and "cd" would become part of it. The nine bytes are "ab", a zero, 01 to 04, and "cd".
  ASSERT_TRUE(
      file.SetData("ab\0\x01\x02\x03\x04"
                   "cd",
                   9));
  std::string text;
  ASSERT_TRUE(file.ReadString(text));
  EXPECT_EQ(text, "ab");
  EXPECT_EQ(file.GetPosition(), 3u);
  uint32_t value = 0;
  ASSERT_TRUE(file.ReadU32(value));
  EXPECT_EQ(value, 0x04030201u);

  // "cd" has no zero byte after it.
  text = "kept";
  EXPECT_FALSE(file.ReadString(text));
  EXPECT_EQ(text, "kept");
  EXPECT_EQ(file.GetPosition(), 7u);
  // Two bytes remain and four are needed; a failed read must not consume the rest, since the
  // two-byte read below still expects "cd".
  EXPECT_FALSE(file.ReadU32(value));
  EXPECT_EQ(file.GetPosition(), 7u);
  char bytes[3] = {};
  EXPECT_FALSE(file.ReadBytes(bytes, 3));
  EXPECT_EQ(file.GetPosition(), 7u);
  ASSERT_TRUE(file.ReadBytes(bytes, 2));
  EXPECT_EQ(std::string(bytes, 2), "cd");
  EXPECT_TRUE(file.IsEnd());
  EXPECT_FALSE(file.ReadString(text));

  // A size of 0 or below counts as success with no data, and the position returns from 9 to 0.
  for (int32_t size : {0, -1}) {
    ASSERT_TRUE(file.SetData("abc", size));
    EXPECT_EQ(file.GetSize(), 0u);
    EXPECT_EQ(file.GetPosition(), 0u);
  }
}

TEST(ReadFile, LoadsWholeFileAndFailsOnMissing) {
  testsupport::TempDir dir;
  dir.WriteFile("data.bin", std::string("xyz\0", 4));
  CReadFile file;
  ASSERT_TRUE(file.Load(dir.engine() + "\\data.bin"));
  std::string text;
  ASSERT_TRUE(file.ReadString(text));
  EXPECT_EQ(text, "xyz");
  // A failed load does not keep the earlier file: the four bytes read before are gone.
  EXPECT_FALSE(file.Load(dir.engine() + "\\missing.bin"));
  EXPECT_EQ(file.GetSize(), 0u);
}

TEST(MemoryFile, SavesAndLoadsWholeBuffer) {
  testsupport::TempDir dir;
  CMemoryFile file;
  ASSERT_TRUE(file.Resize(3));
  // The zero in the middle shows that the buffer is handled as plain bytes and is not cut at a
  // terminator.
  std::memcpy(file.GetData(), "q\0r", 3);
  ASSERT_TRUE(file.SaveToFile(dir.engine() + "\\m.bin"));
  EXPECT_EQ(dir.ReadFile("m.bin"), std::string("q\0r", 3));

  CMemoryFile read;
  ASSERT_TRUE(read.LoadFromFile(dir.engine() + "\\m.bin"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read.GetData()), read.GetSize()),
            std::string("q\0r", 3));
  EXPECT_FALSE(read.LoadFromFile(dir.engine() + "\\missing.bin"));
  EXPECT_FALSE(read.LoadFromFile(dir.engine()));  // a folder
}

TEST(MemoryImageAnalyser, StringWithoutTerminatorLeavesCursor) {
  // After "a" and its zero, the three bytes left contain no terminator, so the second ReadString
  // has to stop at the end of the array. Asking for four fixed bytes fails as well, and asking for
  // two leaves only the 'x'.
  const uint8_t bytes[] = {'a', 0, 'G', 'D', 'x'};
  CMemoryImageAnalyser reader(bytes, sizeof bytes);
  std::string text;
  ASSERT_TRUE(reader.ReadString(text));
  EXPECT_EQ(text, "a");
  EXPECT_FALSE(reader.ReadString(text));
  EXPECT_EQ(reader.GetRemaining(), 3u);
  EXPECT_FALSE(reader.ReadFixedString(text, 4));
  EXPECT_EQ(reader.GetRemaining(), 3u);
  ASSERT_TRUE(reader.ReadFixedString(text, 2));
  EXPECT_EQ(text, "GD");
  EXPECT_EQ(reader.GetRemaining(), 1u);
}

TEST(RecycleMemoryWrapper, WorksOnThePageBuffer) {
  memory::CFastMemory buffer;
  CRecycleMemoryWrapper wrapper(&buffer);
  EXPECT_EQ(wrapper.GetData(), nullptr);
  EXPECT_EQ(wrapper.GetSize(), 0u);

  EXPECT_FALSE(wrapper.Alloc(-1));
  EXPECT_FALSE(wrapper.Resize(-1));
  ASSERT_TRUE(wrapper.Alloc(4));
  EXPECT_EQ(buffer.GetSize(), 4u);
  EXPECT_EQ(wrapper.GetData(), buffer.GetData());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wrapper.GetData()), 4), std::string(4, '\0'));
  std::memcpy(wrapper.GetData(), "abcd", 4);

  EXPECT_FALSE(wrapper.Resize(-5));
  EXPECT_FALSE(wrapper.Alloc(-5));
  EXPECT_EQ(buffer.GetSize(), 4u);  // failures leave the buffer

  ASSERT_TRUE(wrapper.Resize(6));
  // Growing keeps the old bytes and zeroes the new ones. Alloc differs: it also discards what was
  // there, as the Alloc(3) after "ab" shows.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(wrapper.GetData()), 6), std::string("abcd\0\0", 6));
  ASSERT_TRUE(wrapper.Resize(2));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), buffer.GetSize()), "ab");
  ASSERT_TRUE(wrapper.Alloc(3));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.GetData()), 3), std::string(3, '\0'));

  EXPECT_EQ(wrapper.Clear(), nullptr);
  EXPECT_EQ(buffer.GetSize(), 0u);
  EXPECT_EQ(wrapper.GetData(), nullptr);
}

TEST(RecycleMemoryWrapper, ReleaseOnlyCountsAndNeverDeletes) {
  memory::CFastMemory buffer;
  // Created with new so that the final delete is valid. The count starts at 1, hence 2 after the
  // first AddRef.
  auto* wrapper = new CRecycleMemoryWrapper(&buffer);
  EXPECT_EQ(wrapper->AddRef(), 2);
  EXPECT_EQ(wrapper->Release(), 1);
  EXPECT_EQ(wrapper->Release(), 0);
  EXPECT_EQ(wrapper->Release(), 0);  // below 1: 0, and still alive
  EXPECT_TRUE(wrapper->Alloc(1));
  delete wrapper;  // the owner deletes it (a deletion through Release would be caught here)
}

}  // namespace
}  // namespace brelvm
