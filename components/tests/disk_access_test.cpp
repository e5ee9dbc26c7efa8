// DiskAccess: the reader's bounds on offsets, lengths and texts, the writer's growth (also after a
// seek far past its end) and its whole-or-nothing save, each checked against the file bytes.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <string>

#include "components/diskaccess/diskaccess_interfaces.h"
#include "tests/support/component_surfaces.h"
#include "tests/support/temp_dir.h"

namespace {

using diskaccessdll::IReadFile;
using diskaccessdll::IWriteFile;

// The caller's text holder, as a host would hand one in.
class Text final : public diskaccessdll::IString {
 public:
  const char* GetText() override { return text_.c_str(); }
  // Null becomes an empty text, and each call is counted. With the count a test can tell a read
  // that delivered an empty string from a refused one that never called Set, which also leaves
  // text_ at "untouched".
  void Set(const char* text) override {
    text_ = text != nullptr ? text : "";
    ++sets_;
  }
  std::string text_ = "untouched";
  int sets_ = 0;
};

// The smart pointers end an object through its own Release and not through delete, because the
// component made it and must destroy it. One pointer gives exactly one Release.
template <class T>
struct Releaser {
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
using ReaderPtr = std::unique_ptr<IReadFile, Releaser<IReadFile>>;
using WriterPtr = std::unique_ptr<IWriteFile, Releaser<IWriteFile>>;

class DiskAccessTest : public ::testing::Test {
 protected:
  // A failed ASSERT in SetUp makes gtest skip the test body, so no test asks an unloaded component
  // for objects.
  void SetUp() override { ASSERT_TRUE(component_.loaded()); }

  // Each call asks the component for another object. The pointer is empty when none is given, so
  // callers check it before use.
  ReaderPtr NewReader() const {
    return ReaderPtr(component_.Get<IReadFile>(diskaccessdll::kReadFileId));
  }
  WriterPtr NewWriter() const {
    return WriterPtr(component_.Get<IWriteFile>(diskaccessdll::kWriteFileId));
  }
  // A reader holding `bytes`, loaded through the file name in the Windows form.
  ReaderPtr ReaderOf(const std::string& bytes) {
    // The checks here are EXPECT because ASSERT returns without a value and so compiles only in
    // void functions. The caller therefore gets the pointer even after a failed check and has to
    // assert on it itself.
    dir_.WriteFile("in.bin", bytes);
    ReaderPtr reader = NewReader();
    EXPECT_NE(reader, nullptr);
    if (reader != nullptr) {
      EXPECT_TRUE(reader->Load(Name("in.bin").c_str()));
    }
    return reader;
  }
  std::string Name(const std::string& file) const { return dir_.engine() + "\\" + file; }

  // Readers and writers are locals of the test bodies, so their Release calls into the component
  // run before this member is destroyed. Keep them out of longer-lived storage.
  testsupport::LoadedComponent component_{"DiskAccess"};
  testsupport::TempDir dir_;
};

TEST_F(DiskAccessTest, EachCreateInterfaceCallMakesANewObjectAndUnknownIdsGiveNull) {
  ReaderPtr a = NewReader(), b = NewReader();
  WriterPtr c = NewWriter(), d = NewWriter();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_NE(a.get(), b.get());
  EXPECT_NE(c.get(), d.get());
  EXPECT_EQ(a->AddRef(), 1);  // not counted: the single Release still destroys it
  // A valid ID that belongs to another component is refused just like a null one.
  EXPECT_EQ(component_.Create(canvasmakerdll::kCanvasMakerId), nullptr);
  EXPECT_EQ(component_.CreateFrom(nullptr), nullptr);
}

TEST_F(DiskAccessTest, ReaderBoundsOnSeekAndOffsetReads) {
  ReaderPtr reader = ReaderOf("0123456789");
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->GetSize(), 10);
  EXPECT_EQ(reader->GetPosition(), 0);
  struct SeekCase {
    int32_t offset;
    bool ok;
  };
  // Seek accepts 0 to size - 1, so with ten bytes 9 passes and 10 fails, although ReadAt below
  // accepts an empty read at 10. The last case returns to 0, which the position check in the read
  // loop relies on.
  for (const SeekCase& c : {SeekCase{9, true}, {10, false}, {-1, false}, {0, true}}) {
    EXPECT_EQ(reader->Seek(c.offset), c.ok) << c.offset;
  }
  struct ReadCase {
    int32_t offset, length;
    bool ok;
    const char* bytes;
  };
  // A read fits when offset + length is at most 10: 8 + 2 passes and 9 + 2 does not. The two
  // INT32_MAX rows have an end of 2147483648, which wraps to a negative number in 32 bits and
  // would slip through a plain comparison with the size.
  const ReadCase cases[] = {
      {8, 2, true, "89"},        {9, 2, false, ""},        {9, 1, true, "9"},
      {10, 0, true, ""},         {-1, 1, false, ""},       {0, -1, false, ""},
      {INT32_MAX, 1, false, ""}, {1, INT32_MAX, false, ""}, {0, 10, true, "0123456789"},
  };
  for (const ReadCase& c : cases) {
    // The longest read is 10 bytes into 16 zeroed ones, so a zero always follows the data and the
    // conversion to std::string below stops in the right place.
    char out[16] = {};
    EXPECT_EQ(reader->ReadAt(c.offset, out, c.length), c.ok) << c.offset << "+" << c.length;
    if (c.ok) {
      EXPECT_EQ(std::string(out), c.bytes);
    }
    EXPECT_EQ(reader->GetPosition(), 0);  // offset reads never move
  }
}

TEST_F(DiskAccessTest, SequentialTypedReadsAreLittleEndianAndStopAtTheEnd) {
  ReaderPtr reader = ReaderOf(std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9));
  ASSERT_NE(reader, nullptr);
  uint8_t b = 0;
  uint16_t h = 0;
  uint32_t w = 0;
  ASSERT_TRUE(reader->ReadInt8(&b));
  ASSERT_TRUE(reader->ReadInt16(&h));
  ASSERT_TRUE(reader->ReadInt32(&w));
  EXPECT_EQ(b, 0x01);
  EXPECT_EQ(h, 0x0302);
  EXPECT_EQ(w, 0x07060504u);
  EXPECT_EQ(reader->GetPosition(), 7);
  // A refused read must not consume the remaining bytes: the position stays at 7, so the 16-bit
  // read that follows still gets 08 09 and ends at 9.
  EXPECT_FALSE(reader->ReadValue32(&w));  // 2 bytes left
  EXPECT_EQ(reader->GetPosition(), 7);
  ASSERT_TRUE(reader->ReadInt16(&h));
  EXPECT_EQ(h, 0x0908);
  uint32_t at = 0;
  // Offset 1 holds 02 03 04 05, an unaligned address for a 32-bit value.
  ASSERT_TRUE(reader->ReadValue32At(1, &at));
  EXPECT_EQ(at, 0x05040302u);
  ASSERT_TRUE(reader->ReadInt16At(7, &h));
  EXPECT_EQ(h, 0x0908);
  // Skip may move anywhere, reads there fail without touching memory.
  EXPECT_TRUE(reader->Skip(-20));
  EXPECT_EQ(reader->GetPosition(), -11);
  EXPECT_FALSE(reader->ReadInt8(&b));
  // The position goes from -11 to 2147483636, which still fits in 32 bits. Both ends are tried,
  // since a reader that checked only the upper bound would accept the negative position.
  EXPECT_TRUE(reader->Skip(INT32_MAX));
  EXPECT_FALSE(reader->ReadInt8(&b));
}

TEST_F(DiskAccessTest, TextsNeedTheirZeroByteInsideTheBlock) {
  // The explicit length keeps the zero and the "c" after it; without it the string would end at
  // "ab". The "c" is the last byte and has no zero behind it, which makes it the unterminated
  // text.
  ReaderPtr reader = ReaderOf(std::string("ab\0c", 4));
  ASSERT_NE(reader, nullptr);
  Text text;
  ASSERT_TRUE(reader->ReadString(&text));
  EXPECT_EQ(text.text_, "ab");
  // Two letters and their zero are consumed, so the next read starts at the "c".
  EXPECT_EQ(reader->GetPosition(), 3);
  Text second;
  EXPECT_FALSE(reader->ReadString(&second));
  EXPECT_EQ(second.sets_, 0);
  EXPECT_EQ(reader->GetPosition(), 3);
  struct Case {
    int32_t offset;
    bool ok;
    const char* text;
  };
  // Offset 2 is the zero itself and gives a valid empty text, while 3 runs off the block without
  // finding a zero and 4 is already outside it.
  for (const Case& c : {Case{3, false, ""}, {0, true, "ab"}, {2, true, ""}, {1, true, "b"},
                        {4, false, ""}, {-1, false, ""}}) {
    Text at;
    EXPECT_EQ(reader->ReadStringAt(c.offset, &at), c.ok) << c.offset;
    EXPECT_EQ(at.sets_, c.ok ? 1 : 0);
    if (c.ok) {
      EXPECT_EQ(at.text_, c.text);
    }
  }
  EXPECT_EQ(reader->GetPosition(), 3);
  EXPECT_FALSE(reader->ReadStringAt(0, nullptr));
}

TEST_F(DiskAccessTest, LoadFailsForEmptyAndMissingFilesAndKeepsThePosition) {
  ReaderPtr reader = ReaderOf("abcdef");
  ASSERT_NE(reader, nullptr);
  // A position other than 0 is needed here, or a failed Load that reset it would go unnoticed.
  ASSERT_TRUE(reader->Seek(4));
  dir_.WriteFile("empty.bin", "");
  EXPECT_FALSE(reader->Load(Name("empty.bin").c_str()));
  EXPECT_EQ(reader->GetPosition(), 4);
  EXPECT_FALSE(reader->Load(Name("missing.bin").c_str()));
  EXPECT_FALSE(reader->Load(nullptr));
  EXPECT_EQ(reader->GetPosition(), 4);
  dir_.WriteFile("two.bin", "xy");
  ASSERT_TRUE(reader->Load(Name("two.bin").c_str()));
  // A successful Load starts again at 0; the old position 4 would lie outside the two new bytes.
  EXPECT_EQ(reader->GetPosition(), 0);
  EXPECT_EQ(reader->GetSize(), 2);
}

TEST_F(DiskAccessTest, WriterSavesExactlyThePositionsBytes) {
  // The lambdas capture nothing, so they convert to a plain function pointer. The expected bytes
  // are a std::string because several cases contain zeros that a C string would cut off.
  struct Case {
    const char* name;
    void (*write)(IWriteFile*);
    std::string bytes;
  };
  const Case cases[] = {
      {"nothing", [](IWriteFile*) {}, ""},
      {"int32", [](IWriteFile* w) { EXPECT_TRUE(w->WriteInt32(1)); }, std::string("\1\0\0\0", 4)},
      {"int16 low bytes", [](IWriteFile* w) { EXPECT_TRUE(w->WriteInt16(0x12345678)); },
       "\x78\x56"},
      {"int8 low byte", [](IWriteFile* w) { EXPECT_TRUE(w->WriteInt8(0x1FF41)); }, "A"},
      {"string with its zero", [](IWriteFile* w) { EXPECT_TRUE(w->WriteString("hi")); },
       std::string("hi\0", 3)},
      {"bytes past the position dropped",
       [](IWriteFile* w) {
         // The value is stored low byte first as "abcd" and moves the position to 4. The two At
         // writes leave it there, so Save drops "tail" at 10 but keeps the X written over index 1.
         EXPECT_TRUE(w->WriteValue32(0x64636261));
         EXPECT_TRUE(w->WriteStringAt(10, "tail"));
         EXPECT_TRUE(w->WriteInt8At(1, 'X'));
         EXPECT_EQ(w->GetPosition(), 4);
       },
       "aXcd"},
      {"seek back and overwrite",
       [](IWriteFile* w) {
         EXPECT_TRUE(w->Write("abcdef", 6));
         EXPECT_TRUE(w->Seek(2));
         EXPECT_TRUE(w->WriteInt16(0x5a59));
         // After the overwrite the position is 4, and a Save there would give only "abYZ". Moving
         // back to 6 brings "ef" into the file again.
         EXPECT_TRUE(w->Seek(6));
       },
       "abYZef"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriterPtr writer = NewWriter();
    ASSERT_NE(writer, nullptr);
    c.write(writer.get());
    // The cases share one file name, so each Save must also replace a longer file left by the case
    // before it.
    ASSERT_TRUE(writer->Save(Name("out.bin").c_str()));
    EXPECT_EQ(dir_.ReadFile("out.bin"), c.bytes);
  }
}

TEST_F(DiskAccessTest, WritesFarPastTheEndGrowTheBlockToHoldThem) {
  WriterPtr writer = NewWriter();
  ASSERT_NE(writer, nullptr);
  EXPECT_FALSE(writer->Seek(-1));
  // Unlike the reader, the writer may seek beyond what it holds; only a negative target is
  // refused.
  EXPECT_TRUE(writer->Seek(100));
  EXPECT_EQ(writer->GetPosition(), 100);
  EXPECT_TRUE(writer->Seek(100000));
  ASSERT_TRUE(writer->WriteInt32(0x44434241));
  ASSERT_TRUE(writer->WriteAt(300000, "Z", 1));
  ASSERT_TRUE(writer->Skip(5000));
  // 100000 + 4 written + 5000 skipped. The write at 300000 does not count, and its Z is therefore
  // absent from the saved file.
  EXPECT_EQ(writer->GetPosition(), 105004);
  ASSERT_TRUE(writer->Save(Name("far.bin").c_str()));
  const std::string saved = dir_.ReadFile("far.bin");
  ASSERT_EQ(saved.size(), 105004u);
  EXPECT_EQ(saved.substr(100000, 4), "ABCD");
}

TEST_F(DiskAccessTest, RefusedWritesCopyNothingAndKeepThePosition) {
  WriterPtr writer = NewWriter();
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->Write("abc", 3));
  EXPECT_FALSE(writer->Write("zzz", -1));
  EXPECT_FALSE(writer->WriteAt(-1, "z", 1));
  EXPECT_FALSE(writer->WriteAt(0, "z", -5));
  EXPECT_FALSE(writer->WriteAt(INT32_MAX, "zz", 2));  // its end passes 32 bits
  // 3 + INT32_MAX does not fit in 32 bits, so the move is refused and not wrapped to a negative
  // position.
  EXPECT_FALSE(writer->Skip(INT32_MAX));
  EXPECT_EQ(writer->GetPosition(), 3);
  ASSERT_TRUE(writer->Save(Name("kept.bin").c_str()));
  EXPECT_EQ(dir_.ReadFile("kept.bin"), "abc");
}

TEST_F(DiskAccessTest, AFailedSaveLeavesTheOldFileAsItWas) {
  dir_.WriteFile("old.bin", "old contents");
  WriterPtr writer = NewWriter();
  ASSERT_NE(writer, nullptr);
  ASSERT_TRUE(writer->WriteString("new"));
  EXPECT_FALSE(writer->Save(Name("no such folder\\x.bin").c_str()));
  EXPECT_FALSE(writer->Save(nullptr));
  EXPECT_EQ(dir_.ReadFile("old.bin"), "old contents");
  // The writer keeps its data through the failed saves, and this one replaces all twelve old bytes
  // with four.
  ASSERT_TRUE(writer->Save(Name("old.bin").c_str()));
  EXPECT_EQ(dir_.ReadFile("old.bin"), std::string("new\0", 4));
}

}  // namespace
