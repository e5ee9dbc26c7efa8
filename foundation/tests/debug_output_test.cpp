/*
 * Drives the debug output calls against fakes for the external tool, the debugger channel and the
 * engine log, and checks what reaches each sink and in which order. The fixture registers a fake
 * main system that hands out the fake log and tool window, so a call travels from the registry to
 * the sinks without a real engine. A fake tool listens on its own thread and reads the shared
 * block while the sender runs on the test thread. The block name and the cached log pointer are
 * shared state, hence the lock and the release around each fixture test. The last tests check
 * ownership in the message queue.
 */
#include "foundation/debug_output.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine_log.h"
#include "foundation/engine_text.h"
#include "foundation/interface_registry.h"
#include "foundation/system_helpers.h"
#include "platform/instance_lock.h"
#include "platform/shared_memory.h"
#include "platform/tool_channel.h"
#include "tests/support/temp_dir.h"

namespace {

// A log output that records what it is given and counts its references.
class RecordingLog : public ILogOutput {
 public:
  // The counts never delete the object, because the fixture holds it as a plain member. They exist
  // so that a test can see who took or dropped a reference.
  int32_t AddRef() override { return ++refs; }
  int32_t Release() override { return --refs; }
  int32_t OpenLog(const char*) override { return 0; }
  void WriteLog(int32_t, const char*) override {}
  void ResetLog(int32_t) override {}
  bool TextRequestA(int32_t, const char*) override { return false; }
  bool TextRequestB(int32_t, const char*) override { return false; }
  bool TestLog(int32_t) override { return false; }
  void WriteLine(const char* text) override {
    // The hook runs before the line is stored, so it sees the other sinks as they stood when the
    // log's turn came.
    if (on_write) on_write();
    lines.emplace_back(text);
  }

  // Starts at 1 for the fixture's own hold, so a cached lookup brings it to 2 and a release back
  // to 1.
  int32_t refs = 1;
  std::vector<std::string> lines;
  std::function<void()> on_write;
};

class FakeIDEWnd : public IIDEWnd {
 public:
  uint64_t GetHWND() override { return handle; }
  uint64_t handle = 0;
};

class FakeMainSystem : public IMainSystem {
 public:
  // Hands out the pointers without adding a reference, so a count above 1 comes from the code
  // under test.
  void* QueryInterface(const InterfaceID* id) override {
    if (IsEqualInterfaceID(*id, IID_ILogOutput)) {
      // Counted even when log is null, which lets a test tell a repeated question from a
      // remembered answer.
      ++log_queries;
      return log;
    }
    if (IsEqualInterfaceID(*id, IID_IIDEWnd)) return ide;
    return nullptr;
  }
  ILogOutput* log = nullptr;
  IIDEWnd* ide = nullptr;
  int log_queries = 0;
};

// The block name is one per user, so test programs running side by side (other build folders,
// parallel CTest) take turns through a lock file.
class ChannelTurn {
 public:
  ChannelTurn() {
    // Up to 6000 tries with 10 ms between them give at least 60 seconds of waiting. After that the
    // object exists without the lock, so a test must check held() before it touches the block.
    for (int attempt = 0; attempt < 6000 && !lock_.Acquire("foundation-test-DorvVMOutput");
         ++attempt) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  bool held() const { return lock_.held(); }

 private:
  platform::InstanceLock lock_;
};

// The tool's side: listens on a handle, and while handling message 0x400 reads the block.
class FakeTool {
 public:
  // Listening begins here, before Start, so the handle is already known when the test thread
  // sends.
  explicit FakeTool(uint64_t handle) { listening = listener_.Listen(handle); }

  void Start() {
    thread_ = std::thread([this] {
      served = listener_.ServeOne(
          [this](const platform::ToolMessage& msg) {
            message = msg;
            // Runs before the block is opened, at a moment when the sender is still waiting for
            // later sinks to get their turn.
            if (on_message) on_message();
            platform::SharedMemory block;
            // Leaves text without a value, which a test can tell apart from a block that holds an
            // empty string.
            if (!block.Open(kIDEOutputMappingName)) return;
            block_size = block.size();
            const char* bytes = static_cast<const char*>(block.data());
            // The scan is bounded by the block size, so a block without a NUL is not read past its
            // end.
            text = std::string(bytes, strnlen(bytes, block.size()));
          },
          30000);
    });
  }
  // The thread writes served, message, text and block_size without a lock, so a test reads them
  // only after joining.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  // An ASSERT can leave a test early, and destroying a std::thread that is still joinable ends the
  // process.
  ~FakeTool() { Join(); }

  bool listening = false;
  bool served = false;
  // Set this before Start, since the serving thread reads it without a lock.
  std::function<void()> on_message;
  std::optional<platform::ToolMessage> message;
  std::optional<std::string> text;
  size_t block_size = 0;

 private:
  platform::ToolListener listener_;
  std::thread thread_;
};

class DebugOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache outlives a single test, so it is emptied before a new fake log takes the old one's
    // place.
    ReleaseLogOutput();
    ASSERT_TRUE(mainsystem::CreateRegistry());
    mainsystem::RegisterEntry() = &main_;
    main_.log = &log_;
    main_.ide = &ide_;
  }
  void TearDown() override {
    // Must come while log_ is still alive: a cached pointer left behind would refer to a destroyed
    // member.
    ReleaseLogOutput();
    mainsystem::DestroyRegistry();
  }

  // A handle no other test program uses.
  static uint64_t ToolHandle() { return 0x5EED000000000000ull | uint64_t(getpid()); }

  // Sends the debugger channel to a file of the test's own for the life of the object.
  class ScopedDebuggerFile {
   public:
    ScopedDebuggerFile() {
      // Copies the value, because the pointer from getenv may stop being valid once setenv changes
      // the variable.
      if (const char* old = std::getenv("PLAYHOST_DEBUG_OUTPUT")) old_ = old;
      setenv("PLAYHOST_DEBUG_OUTPUT", dir_.HostPath("debugger.txt").c_str(), 1);
    }
    ~ScopedDebuggerFile() {
      // A variable that was not set is removed again rather than left empty.
      if (old_)
        setenv("PLAYHOST_DEBUG_OUTPUT", old_->c_str(), 1);
      else
        unsetenv("PLAYHOST_DEBUG_OUTPUT");
    }
    // What has been written so far; empty before the first write.
    std::string Read() const {
      std::ifstream in(dir_.HostPath("debugger.txt"), std::ios::binary);
      return std::string(std::istreambuf_iterator<char>(in), {});
    }

   private:
    testsupport::TempDir dir_;
    std::optional<std::string> old_;
  };

  static bool BlockExists() {
    platform::SharedMemory probe;
    return probe.Open(kIDEOutputMappingName);
  }

  FakeMainSystem main_;
  RecordingLog log_;
  FakeIDEWnd ide_;
};

TEST_F(DebugOutputTest, ReachesTheToolAndTheLog) {
  // Declared first and so destroyed last: the turn is kept until the tool and its thread are gone.
  ChannelTurn turn;
  ASSERT_TRUE(turn.held());
  struct Case {
    const char* label;
    std::string text;
    bool line;
    std::string expected;
    std::string expected_utf8;  // what the debugger channel gets
  };
  const Case cases[] = {
      {"plain", "abc", false, "abc", "abc"},
      {"line", "abc", true, "abc\n", "abc\n"},
      {"engine text", ENGINE_TEXT("画像【bg01】が読み込めません"), false,
       ENGINE_TEXT("画像【bg01】が読み込めません"), "画像【bg01】が読み込めません"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    ScopedDebuggerFile debugger;
    // The log belongs to the fixture and would otherwise carry lines over from the previous case.
    log_.lines.clear();
    // The handle joins a fixed upper part with the process id: id 1234 gives 0x5EED0000000004D2.
    ide_.handle = ToolHandle();
    FakeTool tool(ide_.handle);
    ASSERT_TRUE(tool.listening);
    // The order is tool, debugger channel, log: each sink sees the ones before it done.
    std::string debugger_seen_by_tool = "not called", debugger_seen_by_log = "not called";
    // 99 is a count the log cannot have here, so a hook that did not run fails the check for 0.
    size_t log_lines_seen_by_tool = 99;
    tool.on_message = [&] {
      debugger_seen_by_tool = debugger.Read();
      log_lines_seen_by_tool = log_.lines.size();
    };
    log_.on_write = [&] { debugger_seen_by_log = debugger.Read(); };
    tool.Start();
    if (c.line)
      DebugOutputLine(c.text);
    else
      DebugOutput(c.text);
    tool.Join();
    // The hook captures locals of this loop pass, while the log lives on into the next one.
    log_.on_write = nullptr;

    // An empty string means the hook ran and found nothing written yet; "not called" would mean it
    // did not run.
    EXPECT_EQ(debugger_seen_by_tool, "");
    EXPECT_EQ(log_lines_seen_by_tool, 0u);
    EXPECT_EQ(debugger_seen_by_log, c.expected_utf8);
    EXPECT_EQ(debugger.Read(), c.expected_utf8);

    EXPECT_TRUE(tool.served);
    ASSERT_TRUE(tool.message.has_value());
    EXPECT_EQ(tool.message->message, 0x400u);
    EXPECT_EQ(tool.message->wparam, 0u);
    EXPECT_EQ(tool.message->lparam, 0u);
    EXPECT_EQ(tool.text, c.expected);
    // One byte more than the text for the closing NUL: "abc" needs 4 and "abc\n" needs 5.
    EXPECT_EQ(tool.block_size, c.expected.size() + 1);
    EXPECT_EQ(log_.lines, std::vector<std::string>{c.expected});
    // The block is gone once the tool has handled the message.
    EXPECT_FALSE(BlockExists());
  }
}

TEST_F(DebugOutputTest, EmptyTextIsAOneByteBlock) {
  ChannelTurn turn;
  ASSERT_TRUE(turn.held());
  ide_.handle = ToolHandle();
  FakeTool tool(ide_.handle);
  ASSERT_TRUE(tool.listening);
  tool.Start();
  DebugOutput("");
  tool.Join();
  EXPECT_TRUE(tool.served);
  // No characters plus the NUL make 1 byte, so an empty text still reaches the tool as a message.
  EXPECT_EQ(tool.block_size, 1u);
  EXPECT_EQ(tool.text, "");
  EXPECT_EQ(log_.lines, std::vector<std::string>{""});
}

TEST_F(DebugOutputTest, ABlockTheToolHoldsIsNeverWrittenPastItsEnd) {
  ChannelTurn turn;
  ASSERT_TRUE(turn.held());
  // The tool keeps a 4-byte block open from an earlier message.
  win32only::CFileMapping held;
  // Holding the mapping open keeps its size at 4, though "abcdefgh" with its NUL would need 9.
  ASSERT_TRUE(held.Create(kIDEOutputMappingName, 4));
  ASSERT_EQ(held.GetSize(), 4u);

  ide_.handle = ToolHandle();
  FakeTool tool(ide_.handle);
  ASSERT_TRUE(tool.listening);
  tool.Start();
  DebugOutput("abcdefgh");
  tool.Join();
  EXPECT_TRUE(tool.served);
  EXPECT_EQ(tool.block_size, 4u);
  // Four bytes leave room for three characters and the NUL, so the text is cut to "abc".
  EXPECT_EQ(tool.text, "abc");
  // Comparing 4 bytes includes the NUL of the literal, which proves that the cut text is still
  // terminated.
  EXPECT_EQ(std::memcmp(held.GetView(), "abc", 4), 0);
  // The log still gets the whole text.
  EXPECT_EQ(log_.lines, std::vector<std::string>{"abcdefgh"});
}

TEST_F(DebugOutputTest, WithoutAToolTheLogStillGetsTheText) {
  ChannelTurn turn;
  ASSERT_TRUE(turn.held());
  struct Case {
    const char* label;
    bool has_ide;
    uint64_t handle;
  };
  // No tool interface, a null handle, and a handle nobody listens on.
  const Case cases[] = {{"no interface", false, 0},
                        {"null handle", true, 0},
                        {"nobody listening", true, ToolHandle()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    log_.lines.clear();
    main_.ide = c.has_ide ? &ide_ : nullptr;
    ide_.handle = c.handle;
    DebugOutputLine("abc");
    EXPECT_EQ(log_.lines, std::vector<std::string>{"abc\n"});
    EXPECT_FALSE(BlockExists());
  }
}

TEST_F(DebugOutputTest, WithoutARegistryNothingHappens) {
  // TearDown destroys the registry a second time, so that call has to accept that there is none.
  mainsystem::DestroyRegistry();
  DebugOutput("abc");
  DebugOutputLine("abc");
  EXPECT_TRUE(log_.lines.empty());
  EXPECT_EQ(main_.log_queries, 0);
}

// --- the engine log lookup ---

TEST_F(DebugOutputTest, FindLogOutputCachesOneReference) {
  ASSERT_EQ(FindLogOutput(), &log_);
  EXPECT_EQ(FindLogOutput(), &log_);
  OutputLog_Write("no line end");
  // Two lookups and one write share the cached pointer, so the main system is asked once.
  EXPECT_EQ(main_.log_queries, 1);
  EXPECT_EQ(log_.refs, 2);
  EXPECT_EQ(log_.lines, std::vector<std::string>{"no line end"});

  ReleaseLogOutput();
  EXPECT_EQ(log_.refs, 1);
  // A second release finds nothing cached and must not take the count below the fixture's own 1.
  ReleaseLogOutput();
  EXPECT_EQ(log_.refs, 1);
  // Released means asked for afresh.
  EXPECT_EQ(FindLogOutput(), &log_);
  EXPECT_EQ(main_.log_queries, 2);
  EXPECT_EQ(log_.refs, 2);
}

TEST_F(DebugOutputTest, FindLogOutputAsksAgainAfterNoAnswer) {
  main_.log = nullptr;
  EXPECT_EQ(FindLogOutput(), nullptr);
  OutputLog_Write("lost");
  // A null answer is not cached: the lookup asks once and the write asks again, which makes 2.
  EXPECT_EQ(main_.log_queries, 2);

  main_.log = &log_;
  EXPECT_EQ(FindLogOutput(), &log_);
  EXPECT_EQ(main_.log_queries, 3);
  EXPECT_EQ(log_.refs, 2);
  EXPECT_TRUE(log_.lines.empty());
}

TEST_F(DebugOutputTest, FindLogOutputIsNullWithoutARegistry) {
  mainsystem::DestroyRegistry();
  EXPECT_EQ(FindLogOutput(), nullptr);
  OutputLog_Write("lost");
  EXPECT_EQ(main_.log_queries, 0);
  EXPECT_EQ(log_.refs, 1);

  // The registry without a main system entry is the same.
  ASSERT_TRUE(mainsystem::CreateRegistry());
  // Nothing is remembered from this failure either, so the lookup below succeeds as soon as the
  // entry is set.
  EXPECT_EQ(FindLogOutput(), nullptr);
  mainsystem::RegisterEntry() = &main_;
  EXPECT_EQ(FindLogOutput(), &log_);
}

}  // namespace

// --- CBridgeMessageQueue ---

namespace {

// Its destructor appends the id to a vector, which shows both the order of deletion and any object
// deleted twice. The vector is held by reference and must outlive the queue.
class CountedMessage : public bridgemessage::CMessage {
 public:
  CountedMessage(int id, std::vector<int>& deleted) : id_(id), deleted_(deleted) {}
  ~CountedMessage() override { deleted_.push_back(id_); }

 private:
  int id_;
  std::vector<int>& deleted_;
};

}  // namespace

TEST(CBridgeMessageQueue, ClearDeletesEachObjectOnceFrontFirst) {
  std::vector<int> deleted;
  bridgemessage::CBridgeMessageQueue queue;
  queue.Clear();
  EXPECT_EQ(queue.GetCount(), 0u);

  queue.Push(new CountedMessage(1, deleted));
  // A null entry counts towards GetCount but has nothing to delete: 4 entries give only 3 ids.
  queue.Push(nullptr);
  queue.Push(new CountedMessage(2, deleted));
  queue.Push(new CountedMessage(3, deleted));
  EXPECT_EQ(queue.GetCount(), 4u);
  queue.Clear();
  EXPECT_EQ(deleted, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(queue.GetCount(), 0u);
  queue.Clear();
  EXPECT_EQ(deleted.size(), 3u);
}

TEST(CBridgeMessageQueue, DestructorDeletesWhatIsLeft) {
  std::vector<int> deleted;
  {
    // The inner scope ends the queue before the vector is checked.
    bridgemessage::CBridgeMessageQueue queue;
    queue.Push(new CountedMessage(7, deleted));
    queue.Push(new CountedMessage(8, deleted));
  }
  EXPECT_EQ(deleted, (std::vector<int>{7, 8}));
}
