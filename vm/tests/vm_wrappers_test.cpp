// The library-facing wrappers over pages (strings, arrays, structs, the globals) and the VM's
// interface answers: function list, message count, trace callback.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/engine_text.h"
#include "tests/support/notice_capture.h"
#include "vm/page.h"
#include "vm/tests/page_test_host.h"
#include "tests/support/vm_harness.h"
#include "vm/vm_wrappers.h"

namespace brelvm {
namespace {

using testing::FakePageHost;
using testing::LivePageCount;
using testing::Struct;
using testing::Var;

// These texts are compared whole with the captured notices, so a change of one character, even of
// a space inside the brackets, fails the tests.
const std::string kArrayRange = "データー範囲外のアクセス【IVMArray】";
const std::string kStructMember = "データ範囲外のアクセス【 IVMStruct 】";
const std::string kGlobalRange = "データー範囲外のアクセス【IVMGlobal】";
// An index past the end gives this text from Get, while GetName and Set answer a bad index with
// kGlobalRange. The two strings have to stay separate for the tests to tell the calls apart.
const std::string kGlobalSlotTypes = "データ範囲外のアクセス【IVMGlobal】";
const std::string kGlobalNotSettable = "このメンバには設定できない【IVMGlobal】";

using Lines = std::vector<std::string>;

// Runs `call` and returns the notices it showed.
template <class F>
Lines NoticesOf(F call) {
  // The capture is in place before the call runs. An empty result is meaningful too: the tests
  // compare with Lines{} to require that a failure stays silent.
  testsupport::NoticeCapture capture;
  call();
  return capture.Notices();
}

// Struct 0 "Point": int x, float y, string name, Inner inner, array@int list, bool flag.
// Struct 1 "Inner": int.
// Globals: int, float, string, array@int, struct Point, delegate, bool.
class Wrappers : public ::testing::Test {
 protected:
  // Members are built before this body runs, so the page manager already holds the address of the
  // host when the tables are filled. That works because no page is created until a test asks for
  // one, and by then the layouts are complete.
  Wrappers() {
    // The 1 in Var(kTypeStruct, 1) is the number of "Inner", which is its position in
    // host.structs. Swapping the two push_back calls would make that member name the wrong layout.
    host.structs.push_back(Struct({Var(kTypeInt), Var(kTypeFloat), Var(kTypeString),
                                   Var(kTypeStruct, 1), Var(kTypeArrayInt), Var(kTypeBool)}));
    host.structs[0].name = "Point";
    host.structs.push_back(Struct({Var(kTypeInt)}));
    host.structs[1].name = "Inner";
    // The order here fixes the index of each global used by GlobalsByIndex: 0 int, 1 float, 2
    // string, 3 array, 4 struct, 5 delegate, 6 bool.
    for (int32_t type : {kTypeInt, kTypeFloat, kTypeString, kTypeArrayInt, kTypeStruct,
                         kTypeDelegate, kTypeBool}) {
      // Just the struct global carries a struct number, 0 for "Point"; the others pass -1.
      host.globals.push_back(Var(type, type == kTypeStruct ? 0 : -1));
    }
    // Names are matched to globals by position, so this list must grow together with the type list
    // above; the loop runs over the globals and would read past a shorter list.
    const char* names[] = {"gInt", "gFloat", "gText", "gList", "gPoint", "gDelegate", "gFlag"};
    for (size_t i = 0; i < host.globals.size(); ++i) host.globals[i].name = names[i];
  }
  // The array comes back without elements, and the test gives it a size with Alloc or Realloc. The
  // wrapper is obtained from its page, so tests do not delete it.
  IVMArray* NewArray(int32_t type, int32_t struct_type = -1) {
    int32_t number = -1;
    // EXPECT is used because the ASSERT macros return without a value and so do not compile in a
    // function that returns a pointer.
    EXPECT_TRUE(pages.CreateArrayPage(type, struct_type, number));
    return pages.GetPage(number)->GetArrayWrapper();
  }
  IString* NewString(const char* text) {
    int32_t number = -1;
    EXPECT_TRUE(pages.CreateStringPage(text, number));
    return pages.GetPage(number)->GetStringWrapper();
  }

  // host is declared before pages because pages takes its address. Members are destroyed in
  // reverse order, so the host also outlives the manager.
  FakePageHost host;
  CPageManager pages{&host};
};

TEST_F(Wrappers, StringGetTextAndSetKeepTheBufferRules) {
  int32_t number = -1;
  ASSERT_TRUE(pages.CreateStringPage("", number));
  CPage* page = pages.GetPage(number);
  IString* text = page->GetStringWrapper();
  ASSERT_NE(text, nullptr);
  ASSERT_NE(text->GetText(), nullptr);  // an empty text, not null
  EXPECT_STREQ(text->GetText(), "");

  text->Set("abcdefgh");
  EXPECT_STREQ(text->GetText(), "abcdefgh");
  // Eight letters and the terminator make 9 bytes.
  EXPECT_EQ(page->data.GetSize(), 9u);
  text->Set("xy");
  EXPECT_STREQ(text->GetText(), "xy");
  EXPECT_EQ(page->data.GetSize(), 9u);  // never shrinks
  // Only "xy" and its terminator are written over "abcdefgh": bytes 0 to 2 change, while "defgh"
  // and the old terminator stay in bytes 3 to 8. The comparison covers all 9 bytes, so clearing
  // the tail would fail it.
  EXPECT_EQ(std::memcmp(page->data.GetData(), "xy\0defgh", 9), 0);

  // A text from the page's own buffer, growing the buffer.
  text->Set("0123456789");
  // The source lies inside the buffer being written, so Set has to cope with overlap: "0123456789"
  // from position 4 must arrive as "456789".
  text->Set(text->GetText() + 4);
  EXPECT_STREQ(text->GetText(), "456789");
  text->Set("ab");
  std::string longer(40, 'z');
  text->Set(longer.c_str());
  // Forty letters from position 30 leave ten. The pointer is taken afresh after the previous Set,
  // since growing the buffer may have moved the text.
  text->Set(text->GetText() + 30);
  EXPECT_STREQ(text->GetText(), "zzzzzzzzzz");

  // Made once, kept, and reused for the next page in the same page object.
  EXPECT_EQ(page->GetStringWrapper(), text);
  // A wrapper is given out only for the kind of page: this string page answers null for an array.
  EXPECT_EQ(page->GetArrayWrapper(), nullptr);
  ASSERT_TRUE(pages.ReleasePage(number));
  int32_t again = -1;
  ASSERT_TRUE(pages.CreateStringPage("new", again));
  // The released page object is taken again for the next page. Since the wrapper stays with the
  // object, a pointer kept from the old string now reads the new one, "new".
  ASSERT_EQ(pages.GetPage(again), page);
  EXPECT_EQ(page->GetStringWrapper(), text);
  EXPECT_STREQ(text->GetText(), "new");
}

TEST_F(Wrappers, ArrayIndexChecksAndTypeMismatches) {
  IVMArray* ints = NewArray(kTypeArrayInt);
  IVMArray* floats = NewArray(kTypeArrayFloat);
  const int32_t three = 3;
  // Alloc takes the address of the sizes and how many dimensions there are, so a one-dimensional
  // array passes one int and the count 1.
  ASSERT_TRUE(ints->Alloc(&three, 1));
  ASSERT_TRUE(floats->Alloc(&three, 1));

  struct Case {
    const char* what;
    std::function<bool()> fails;  // true when the call gave its failure value
    Lines notices;
  };
  const Lines range{kArrayRange};
  // With three elements the valid indexes are 0 to 2, so -1 and 3 both show the range notice. A
  // wrong type at a valid index fails without one. The last case is wrong in both ways, index -5
  // and GetStruct on a float array, and expects the notice: the index is checked before the type.
  const std::vector<Case> cases = {
      {"int ptr -1", [&] { return ints->GetIntPtr(-1) == nullptr; }, range},
      {"int ptr count", [&] { return ints->GetIntPtr(3) == nullptr; }, range},
      {"float ptr of int array", [&] { return ints->GetFloatPtr(0) == nullptr; }, {}},
      {"int ptr of float array", [&] { return floats->GetIntPtr(0) == nullptr; }, {}},
      {"set int past end", [&] { return !ints->SetInt(3, 1); }, range},
      {"set float on int array", [&] { return !ints->SetFloat(0, 1.0f); }, {}},
      {"string of int array", [&] { return ints->GetString(0) == nullptr; }, {}},
      {"sub-array of 1-D array", [&] { return ints->GetSubArray(0) == nullptr; }, {}},
      {"set string on float array", [&] { return !floats->SetString(1, "x"); }, {}},
      {"struct -5", [&] { return floats->GetStruct(-5) == nullptr; }, range},
  };
  for (const Case& c : cases) {
    bool failed = false;
    // The lambda runs while the arguments of this EXPECT_EQ are evaluated, so failed is already
    // set when the next line reads it.
    EXPECT_EQ(NoticesOf([&] { failed = c.fails(); }), c.notices) << c.what;
    EXPECT_TRUE(failed) << c.what;
  }

  ASSERT_TRUE(ints->SetInt(2, 77));
  EXPECT_EQ(*ints->GetIntPtr(2), 77);
  *ints->GetIntPtr(0) = -4;
  // The write through the pointer is seen by the next call, so GetIntPtr gives the element's own
  // storage and not a copy.
  EXPECT_EQ(*ints->GetIntPtr(0), -4);
  ASSERT_TRUE(floats->SetFloat(1, 2.5f));
  EXPECT_EQ(*floats->GetFloatPtr(1), 2.5f);
  // A one-dimensional array reports the type of its elements, kTypeInt, and not its own page type,
  // kTypeArrayInt.
  EXPECT_EQ(ints->GetElementType(), kTypeInt);
  EXPECT_EQ(floats->GetElementType(), kTypeFloat);
  EXPECT_EQ(ints->GetNumof(), 3u);
  EXPECT_EQ(ints->GetStructName(), nullptr);
}

TEST_F(Wrappers, ArrayStringsAndStructElements) {
  IVMArray* texts = NewArray(kTypeArrayString);
  const int32_t two = 2;
  ASSERT_TRUE(texts->Alloc(&two, 1));
  EXPECT_EQ(texts->GetElementType(), kTypeString);
  ASSERT_TRUE(texts->SetString(1, "hello"));
  ASSERT_NE(texts->GetString(1), nullptr);
  EXPECT_STREQ(texts->GetString(1)->GetText(), "hello");
  // An element that was not assigned already has a string page with empty text, so GetString gives
  // a wrapper and not null.
  EXPECT_STREQ(texts->GetString(0)->GetText(), "");

  IVMArray* points = NewArray(kTypeArrayStruct, 0);
  ASSERT_TRUE(points->Alloc(&two, 1));
  EXPECT_EQ(points->GetElementType(), kTypeStruct);
  EXPECT_STREQ(points->GetStructName(), "Point");
  IVMStruct* point = points->GetStruct(1);
  ASSERT_NE(point, nullptr);
  EXPECT_STREQ(point->GetName(), "Point");
  EXPECT_EQ(points->GetString(0), nullptr);

  // An element that a script overwrote with a word naming no live page of the kind.
  int32_t array_number = -1;
  ASSERT_TRUE(pages.CreateArrayPage(kTypeArrayString, -1, array_number));
  CPage* raw = pages.GetPage(array_number);
  IVMArray* broken = raw->GetArrayWrapper();
  ASSERT_TRUE(broken->Alloc(&two, 1));
  // The word is put back at the end of the test so that the slot names its own string page again.
  // Otherwise the array would be left holding its own number as an element, and freeing an array
  // releases its element pages too.
  const uint32_t keep = raw->Slots()[0];
  raw->Slots()[0] = 0x7FFFFFF0u;
  EXPECT_EQ(broken->GetString(0), nullptr);
  EXPECT_FALSE(broken->SetString(0, "x"));
  // This number does name a live page, so checking that the page exists is not enough; its kind
  // must match as well.
  raw->Slots()[0] = uint32_t(array_number);  // an array page, not a string page
  EXPECT_EQ(broken->GetString(0), nullptr);
  raw->Slots()[0] = keep;
}

TEST_F(Wrappers, ArrayAllocReallocFree) {
  IVMArray* grid = NewArray(kTypeArrayInt);
  const int32_t sizes[] = {2, 3};
  // The sizes run from the outside in: 2 rows of 3 ints. GetNumof on the grid therefore gives 2
  // and on a row 3, and the element type of the grid is an int array, which is why GetIntPtr on it
  // gives null.
  ASSERT_TRUE(grid->Alloc(sizes, 2));
  EXPECT_EQ(grid->GetNumof(), 2u);
  EXPECT_EQ(grid->GetRank(), 2);
  EXPECT_EQ(grid->GetElementType(), kTypeArrayInt);
  EXPECT_EQ(grid->GetIntPtr(0), nullptr);
  IVMArray* row = grid->GetSubArray(1);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->GetNumof(), 3u);
  EXPECT_EQ(row->GetRank(), 1);
  EXPECT_TRUE(row->SetInt(2, 9));

  const int live_with_grid = LivePageCount(pages);
  EXPECT_TRUE(grid->Alloc(sizes, 0));  // count 0 frees
  EXPECT_EQ(grid->GetNumof(), 0u);
  // The two row pages are gone, but the grid's own page stays alive and can be allocated again.
  EXPECT_EQ(LivePageCount(pages), live_with_grid - 2);
  // More than four sizes are refused rather than read.
  const int32_t five[] = {1, 1, 1, 1, 1};
  EXPECT_FALSE(grid->Alloc(five, 5));

  IVMArray* texts = NewArray(kTypeArrayString);
  // Alloc and Realloc take sizes by address, so each size needs a variable.
  const int32_t n3 = 3, n5 = 5, n1 = 1, n0 = 0, n4 = 4;
  ASSERT_TRUE(texts->Alloc(&n3, 1));
  ASSERT_TRUE(texts->SetString(0, "keep"));
  // The baseline counts three string elements, one page each. Growing to 5 adds 2 pages, shrinking
  // to 1 leaves 2 fewer than the baseline, and size 0 leaves 3 fewer, so a leaked element page
  // would show up in these counts.
  const int live = LivePageCount(pages);
  ASSERT_TRUE(texts->Realloc(&n5, 1));
  EXPECT_EQ(texts->GetNumof(), 5u);
  EXPECT_STREQ(texts->GetString(4)->GetText(), "");
  EXPECT_EQ(LivePageCount(pages), live + 2);
  // Shrinking drops elements from the end, so "keep" at index 0 survives.
  ASSERT_TRUE(texts->Realloc(&n1, 1));
  EXPECT_EQ(texts->GetNumof(), 1u);
  EXPECT_STREQ(texts->GetString(0)->GetText(), "keep");
  EXPECT_EQ(LivePageCount(pages), live - 2);
  ASSERT_TRUE(texts->Realloc(&n1, 1));  // same size: unchanged
  EXPECT_EQ(texts->GetNumof(), 1u);
  ASSERT_TRUE(texts->Realloc(&n0, 1));
  EXPECT_EQ(texts->GetNumof(), 0u);
  EXPECT_EQ(LivePageCount(pages), live - 3);
  // Realloc refuses a dimension count of 0, unlike Alloc, where the same count frees the array.
  EXPECT_FALSE(texts->Realloc(&n4, 0));
  EXPECT_FALSE(texts->Realloc(&n4, -1));
  ASSERT_TRUE(texts->Realloc(&n4, 1));  // unallocated: allocates
  EXPECT_EQ(texts->GetNumof(), 4u);
  EXPECT_TRUE(texts->Free());
  EXPECT_EQ(texts->GetNumof(), 0u);
  // Freeing an array that has no elements counts as success.
  EXPECT_TRUE(texts->Free());
}

TEST_F(Wrappers, StructMembersByIndexAndType) {
  int32_t number = -1;
  ASSERT_TRUE(pages.CreateStructPage(0, number, false));
  IVMStruct* point = pages.GetPage(number)->GetStructWrapper();
  ASSERT_NE(point, nullptr);
  EXPECT_STREQ(point->GetName(), "Point");
  EXPECT_EQ(point->GetNumof(), 6u);
  EXPECT_EQ(point->GetType(2), kTypeString);
  // Six members make 6 the first bad index. The inner EXPECT checks the failure value and the
  // outer one the notice, so each of these lines tests both.
  EXPECT_EQ(NoticesOf([&] { EXPECT_EQ(point->GetType(6), -1); }), Lines{kStructMember});
  EXPECT_EQ(NoticesOf([&] { EXPECT_EQ(point->GetIntPtr(-1), nullptr); }), Lines{kStructMember});

  EXPECT_TRUE(point->SetInt(0, 12));
  EXPECT_EQ(*point->GetIntPtr(0), 12);
  // SetInt and GetIntPtr serve bool members as well as int members.
  EXPECT_TRUE(point->SetInt(5, 1));  // bool
  EXPECT_EQ(*point->GetIntPtr(5), 1);
  EXPECT_TRUE(point->SetFloat(1, 0.5f));
  EXPECT_EQ(*point->GetFloatPtr(1), 0.5f);
  EXPECT_TRUE(point->SetString(2, "name"));
  EXPECT_STREQ(point->GetString(2)->GetText(), "name");
  IVMStruct* inner = point->GetStruct(3);
  ASSERT_NE(inner, nullptr);
  EXPECT_STREQ(inner->GetName(), "Inner");
  IVMArray* list = point->GetArray(4);
  ASSERT_NE(list, nullptr);
  // The array member has its page as soon as the struct is created, but no elements until
  // something allocates it.
  EXPECT_EQ(list->GetNumof(), 0u);

  // Type mismatches fail without a notice.
  EXPECT_EQ(NoticesOf([&] {
              // No conversion is made: storing an int in the float member 1 fails instead of
              // becoming 1.0. A nested page must also be of the kind asked for, so the struct in
              // member 3 is not given out as a string.
              EXPECT_FALSE(point->SetString(0, "x"));
              EXPECT_FALSE(point->SetInt(1, 1));
              EXPECT_EQ(point->GetFloatPtr(0), nullptr);
              EXPECT_EQ(point->GetArray(2), nullptr);
              EXPECT_EQ(point->GetString(3), nullptr);
            }),
            Lines{});
}

TEST_F(Wrappers, GlobalsByIndex) {
  int32_t number = -1;
  ASSERT_TRUE(pages.CreateGlobalPage(number, false));
  CPage* page = pages.GetPage(number);
  IVMGlobal* globals = page->GetGlobalInterface();
  ASSERT_NE(globals, nullptr);
  // The page of the globals is reached through GetGlobalInterface alone; as a struct it answers
  // null.
  EXPECT_EQ(page->GetStructWrapper(), nullptr);
  EXPECT_EQ(globals->GetNumof(), 7u);
  EXPECT_STREQ(globals->GetName(3), "gList");
  EXPECT_EQ(NoticesOf([&] { EXPECT_EQ(globals->GetName(7), nullptr); }), Lines{kGlobalRange});
  EXPECT_EQ(globals->GetType(4), kTypeStruct);
  // A bad index in GetType gives -1 silently, while the same mistake in GetName shows a notice.
  EXPECT_EQ(NoticesOf([&] { EXPECT_EQ(globals->GetType(-1), -1); }), Lines{});

  const int32_t seven = 7;
  // Set takes an untyped pointer and reads it by the type of the slot: an int32_t, a float or a C
  // string. The caller must pass the matching kind.
  EXPECT_TRUE(globals->Set(0, &seven));
  // Get returns an untyped pointer as well. Int and float slots give the address of the value,
  // while string, array and struct slots give their wrapper, so each cast must follow the type of
  // that global.
  EXPECT_EQ(*static_cast<int32_t*>(globals->Get(0)), 7);
  const float half = 0.5f;
  EXPECT_TRUE(globals->Set(1, &half));
  EXPECT_EQ(*static_cast<float*>(globals->Get(1)), 0.5f);
  EXPECT_TRUE(globals->Set(2, "text"));
  EXPECT_STREQ(static_cast<IString*>(globals->Get(2))->GetText(), "text");
  EXPECT_NE(globals->Get(3), nullptr);
  EXPECT_EQ(static_cast<IVMArray*>(globals->Get(3))->GetElementType(), kTypeInt);
  EXPECT_STREQ(static_cast<IVMStruct*>(globals->Get(4))->GetName(), "Point");
  EXPECT_EQ(globals->Get(5), nullptr);  // delegates are not handed out

  EXPECT_EQ(NoticesOf([&] { EXPECT_EQ(globals->Get(7), nullptr); }), Lines{kGlobalSlotTypes});
  EXPECT_EQ(NoticesOf([&] { EXPECT_FALSE(globals->Set(-1, &seven)); }), Lines{kGlobalRange});
  // Array, struct and delegate globals cannot be replaced from outside. The contents of an array
  // or struct are changed through the wrapper that Get returns.
  EXPECT_EQ(NoticesOf([&] { EXPECT_FALSE(globals->Set(3, &seven)); }), Lines{kGlobalNotSettable});
  EXPECT_EQ(NoticesOf([&] { EXPECT_FALSE(globals->Set(4, &seven)); }), Lines{kGlobalNotSettable});
  // A delegate global names a page: a word from outside would later be released as one.
  const uint32_t delegate_page = page->Slots()[5];
  EXPECT_EQ(NoticesOf([&] { EXPECT_FALSE(globals->Set(5, &seven)); }), Lines{kGlobalNotSettable});
  EXPECT_EQ(page->Slots()[5], delegate_page);
  EXPECT_FALSE(globals->Set(0, nullptr));
}

// ---- the VM's answers ----

class TraceRecorder : public IVMTraceCallback {
 public:
  // The offset is stored before the hook runs, so the hook can already find it in the list. The
  // hook is optional, and calling an empty std::function would throw, hence the test.
  void OnTrace(uint32_t offset) override {
    offsets.push_back(offset);
    if (onTrace) onTrace(offset);
  }
  std::vector<uint32_t> offsets;
  std::function<void(uint32_t)> onTrace;
};

// A main without branches, so each of its instructions runs once; the trace tests rely on that. It
// leaves 5 in "result", which shows that the script ran to its end whichever loop executed it.
scriptasm::Program SmallProgram() {
  scriptasm::Program p;
  p.Global("result", kTypeInt);
  p.Global("name", kTypeString).Init("hi");
  p.Function("main", kTypeInt)
      .PushGlobal("result").Emit("PUSH", 5).Emit("ASSIGN").Emit("POP")
      .Emit("PUSH", 0).Emit("RETURN");
  p.Function("helper", kTypeVoid).Emit("RETURN");
  p.Message("first");
  p.Message("second");
  return p;
}

template <class T>
T* Ask(CPellixVM& vm, const InterfaceID& id) {
  // The pointer arrives untyped, so T must be exactly the interface that id stands for; the
  // compiler cannot notice a mismatch.
  return static_cast<T*>(vm.GetInterface(&id));
}

TEST(VMInterfaces, GlobalsFunctionListAndMessages) {
  testing::VMHarness harness;
  scriptasm::Program p = SmallProgram();
  ASSERT_TRUE(harness.Load(p));
  CPellixVM& vm = harness.vm();

  auto* globals = Ask<IVMGlobal>(vm, IID_IVMGlobal);
  ASSERT_NE(globals, nullptr);
  EXPECT_STREQ(globals->GetName(1), "name");
  EXPECT_STREQ(static_cast<IString*>(globals->Get(1))->GetText(), "hi");
  EXPECT_EQ(globals, Ask<IVMGlobal>(vm, IID_IVMGlobal));

  auto* functions = Ask<IVMFuncList>(vm, IID_IVMFuncList);
  ASSERT_NE(functions, nullptr);
  // The count comes from the loaded program and not from the two functions declared above, so the
  // loop stays right if loading adds functions.
  const int32_t count = vm.Plb().GetFunctionCount();
  EXPECT_EQ(functions->GetNumof(), count);
  for (int32_t i = 0; i < count; ++i) {
    EXPECT_EQ(functions->GetName(uint32_t(i)), vm.Plb().GetFunction(i)->name);
    // The round trip from number to name and back holds because names are unique here; a repeated
    // name would give its highest number.
    EXPECT_EQ(functions->FindByName(functions->GetName(uint32_t(i))), i);
  }
  EXPECT_EQ(functions->GetName(uint32_t(count)), nullptr);
  EXPECT_EQ(functions->FindByName("nothing"), -1);
  // Names must match in full, so a prefix of "helper" finds nothing.
  EXPECT_EQ(functions->FindByName("helpe"), -1);
  EXPECT_EQ(functions->FindByName(nullptr), -1);

  auto* messages = Ask<IVMGameMsg>(vm, IID_IVMGameMsg);
  ASSERT_NE(messages, nullptr);
  EXPECT_EQ(messages->GetNumof(), 2);
  std::string text;
  ASSERT_TRUE(vm.Plb().GetMessage(1, text));
  EXPECT_EQ(text, "second");  // the table the count reports on is read unscrambled

  // No global page after the main function's return.
  harness.RunLoaded();
  EXPECT_EQ(Ask<IVMGlobal>(vm, IID_IVMGlobal), nullptr);
}

TEST(VMInterfaces, FunctionListKeepsTheHighestNumberOfARepeatedName) {
  CVMFuncList list;
  scriptasm::Program p;
  p.Function("twice", kTypeVoid).Emit("RETURN");
  p.Function("other", kTypeVoid).Emit("RETURN");
  p.Function("twice", kTypeVoid).Emit("RETURN");
  // This adds one function to the three above, which gives the 4 expected below.
  testing::VMHarness::AddMessageFunction(p);
  const std::vector<uint8_t> bytes = p.FileBytes();
  CPlbFile plb;
  ASSERT_TRUE(plb.ParseImage(bytes.data(), bytes.size(), "dup"));
  list.Build(plb);
  ASSERT_EQ(list.GetNumof(), 4);
  EXPECT_STREQ(list.GetName(0), "twice");
  EXPECT_STREQ(list.GetName(2), "twice");
  // "twice" has the numbers 0 and 2, and the search gives 2. Function 0 can still be reached by
  // its number.
  EXPECT_EQ(list.FindByName("twice"), 2);
  EXPECT_EQ(list.FindByName("other"), 1);
}

TEST(VMInterfaces, TraceCallbackInstallResetAndStoppedLoop) {
  for (bool debug : {false, true}) {
    testing::VMHarness harness;
    // The mode is set before loading and before the callback is installed, since it decides
    // whether installing one moves the VM to kStopped.
    harness.host().debugMode = debug;
    scriptasm::Program p = SmallProgram();
    ASSERT_TRUE(harness.Load(p));
    CPellixVM& vm = harness.vm();
    auto* setter = Ask<IVMSetTraceCallback>(vm, IID_IVMSetTraceCallback);
    ASSERT_NE(setter, nullptr);
    // The holder already has a callback before the test installs one. Its pointer is kept to check
    // that passing null brings back this same object.
    IVMTraceCallback* dummy = vm.TraceCallbackHolder().Current();

    setter->SetTraceCallback(nullptr);
    EXPECT_EQ(vm.runState(), CPellixVM::kRunning) << debug;
    EXPECT_EQ(vm.TraceCallbackHolder().Current(), dummy);

    TraceRecorder recorder;
    setter->SetTraceCallback(&recorder);
    EXPECT_EQ(vm.TraceCallbackHolder().Current(), &recorder);
    // Outside debug mode the callback is accepted but the VM stays in kRunning, and the run below
    // then makes no calls to it.
    EXPECT_EQ(vm.runState(), debug ? CPellixVM::kStopped : CPellixVM::kRunning) << debug;

    harness.RunLoaded();
    EXPECT_EQ(harness.Int("result"), 5);
    if (debug) {
      // One call per instruction of main, each with the offset of the next instruction.
      ASSERT_GE(recorder.offsets.size(), 5u);
      const CFunction* main_function = vm.Plb().GetFunction(vm.Plb().GetMainFunction());
      // The first call already reports the offset after the first instruction, so it lies past the
      // start of main and is not equal to it.
      EXPECT_GT(recorder.offsets[0], main_function->codeOffset);
      for (size_t i = 1; i < recorder.offsets.size(); ++i) {
        EXPECT_NE(recorder.offsets[i], recorder.offsets[i - 1]);
      }
    } else {
      EXPECT_TRUE(recorder.offsets.empty());
    }
    // The recorder is declared after the harness and is destroyed first, so it is taken out while
    // it still exists.
    setter->SetTraceCallback(nullptr);
    EXPECT_EQ(vm.TraceCallbackHolder().Current(), dummy);
  }
}

TEST(VMInterfaces, TraceAddressSetFindsExactlyWhatWasInserted) {
  struct Case {
    const char* name;
    std::vector<uint32_t> inserted;
    std::vector<uint32_t> absent;
  };
  // The limit is read from the class so that the cases below stay on both sides of it if its value
  // changes.
  constexpr uint32_t kFlat = CTraceAddressSet::kFlatLimit;
  // The absent offsets sit close to the inserted ones. 62 and 65 are next to 63 and 64, where a
  // set built on 64-bit words would change words. 0x300010 is 0x100010 and 0x200010 with their
  // bits combined, and 0x10 is their shared low part, so a set that merges or drops high bits
  // would fail.
  const Case cases[] = {
      {"empty", {}, {0, 1, 63, 64, kFlat, 0xFFFFFFFFu}},
      {"word edges", {0, 63, 64, 127}, {1, 62, 65, 126, 128, 4096}},
      // Offsets that share low bits with the loop's own but lie far away are told apart.
      {"far apart, same low bits", {0x100010, 0x200010}, {0x10, 0x100000, 0x300010}},
      {"around the flat limit", {kFlat - 1, kFlat, kFlat + 64}, {kFlat - 2, kFlat + 1, kFlat + 63}},
      {"the highest offset", {0xFFFFFFFFu, 5}, {0xFFFFFFFEu, 4, 6}},
      {"inserted twice", {7, 7, kFlat + 7, kFlat + 7}, {8, kFlat + 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CTraceAddressSet set;
    for (uint32_t offset : c.inserted) set.Insert(offset);
    EXPECT_EQ(set.Empty(), c.inserted.empty());
    for (uint32_t offset : c.inserted) EXPECT_TRUE(set.Contains(offset)) << offset;
    for (uint32_t offset : c.absent) EXPECT_FALSE(set.Contains(offset)) << offset;
    set.Clear();
    EXPECT_TRUE(set.Empty());
    // Offsets inserted twice, such as 7, must also be gone after one Clear.
    for (uint32_t offset : c.inserted) EXPECT_FALSE(set.Contains(offset)) << offset;
  }
}

// The stopped loop calls a filtered callback only at the set's offsets, sees the set change while
// it runs, ignores a set given for another callback, and forgets the set when a callback is
// installed.
TEST(VMInterfaces, TraceFilterNarrowsTheCallsToItsOffsets) {
  // Every offset of one unfiltered run.
  std::vector<uint32_t> all;
  {
    testing::VMHarness harness;
    harness.host().debugMode = true;
    scriptasm::Program p = SmallProgram();
    ASSERT_TRUE(harness.Load(p));
    TraceRecorder recorder;
    Ask<IVMSetTraceCallback>(harness.vm(), IID_IVMSetTraceCallback)->SetTraceCallback(&recorder);
    harness.RunLoaded();
    // The offsets are copied out because the recorder ends with this block. They can be used for
    // the later runs because each loads the same program.
    all = recorder.offsets;
  }
  ASSERT_GE(all.size(), 5u);

  enum Setup { kFiltered, kOtherCallback, kReinstalled, kCleared };
  for (Setup setup : {kFiltered, kOtherCallback, kReinstalled, kCleared}) {
    SCOPED_TRACE(int(setup));
    testing::VMHarness harness;
    harness.host().debugMode = true;
    scriptasm::Program p = SmallProgram();
    ASSERT_TRUE(harness.Load(p));
    CPellixVM& vm = harness.vm();
    auto* setter = Ask<IVMSetTraceCallback>(vm, IID_IVMSetTraceCallback);
    auto* filter = Ask<IVMTraceFilter>(vm, IID_IVMTraceFilter);
    ASSERT_NE(filter, nullptr);
    TraceRecorder recorder, other;
    // The callback goes in before the filter, because installing one forgets the filter;
    // kReinstalled checks this by installing the same callback again.
    setter->SetTraceCallback(&recorder);
    CTraceAddressSet set;
    // all[1] is the second offset of the run, so a filtered recorder must miss the first call.
    set.Insert(all[1]);
    filter->SetTraceFilter(setup == kOtherCallback ? &other : &recorder, &set);
    if (setup == kReinstalled) setter->SetTraceCallback(&recorder);
    if (setup == kCleared) filter->SetTraceFilter(&recorder, nullptr);
    // At the first filtered call the set grows by the last offset of the run.
    recorder.onTrace = [&](uint32_t) {
      // The set is changed after the VM received it. The later call at this offset shows that the
      // loop reads the caller's set as it runs, so the set has to live as long as the filter is in
      // use.
      set.Insert(all.back());
      recorder.onTrace = nullptr;
    };
    harness.RunLoaded();
    EXPECT_EQ(harness.Int("result"), 5);
    if (setup == kFiltered) {
      // Exactly two calls are expected: one at the offset set beforehand and one at the offset
      // added during the run. With at least five offsets recorded, all[1] is not the last one.
      EXPECT_EQ(recorder.offsets, std::vector<uint32_t>({all[1], all.back()}));
    } else {
      // In the other three setups no filter applies to the recorder, so it gets the full trace.
      EXPECT_EQ(recorder.offsets, all);
    }
    // This recorder was named in a filter at most, and naming it there does not install it.
    EXPECT_TRUE(other.offsets.empty());
  }
}

}  // namespace
}  // namespace brelvm
