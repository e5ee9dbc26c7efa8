// The harness of the PartsEngine library tests: a script VM and the parts world in one test,
// the GUI engine created and initialised over the components the test started, and scripts that
// declare the whole library (all 558 functions in order, from parts/api/parts_api_table.h) and
// call its functions by number, each result stored in a global the test reads afterwards.
//
//   testsupport::PartsHarness h;
//   ASSERT_TRUE(h.world().StartSprites());      // optional components first
//   ASSERT_TRUE(h.StartEngine());
//   testsupport::PartsScript s;
//   s.Call(77, {5, 42})                          // SetPartsValue(5, 42)
//       .Store("value", 69, {5});                // value = GetPartsValue(5)
//   ASSERT_TRUE(h.Run(s));
//   EXPECT_EQ(h.vm().Int("value"), 42);
//
// - The main system the parts engine sees answers the world's interfaces (window, clock, paths,
//   renderer) and then the VM harness's, plus ISetCallback, which keeps the GUI engine's
//   finalizer; the harness runs it and destroys the engine at the end.
// - The library is registered as "PartsEngine" for the harness's lifetime (the registration the
//   process had before comes back afterwards).
// - The script file is written into the world's folder, which is the base folder.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/assembler/program.h"
#include "tests/support/parts_world.h"
#include "tests/support/vm_harness.h"
#include "vm/hll.h"

namespace partsengine {
class CGUIEngine;
}
namespace quade {
class CInputTestHook;
}

namespace testsupport {

// Declares the library "PartsEngine" with all its functions, in number order.
void DeclarePartsEngine(scriptasm::Program& program);
// Declares `library` with every function of its table, in number order.
void DeclareLibrary(scriptasm::Program& program, const std::string& library,
                    hll::FunctionRows rows);

// One argument of a library call as the script pushes it.
struct PartsArg {
  enum class Kind { kInt, kFloat, kText, kValue, kCell, kCounted };
  PartsArg(int32_t value) : kind(Kind::kInt), number(value) {}
  PartsArg(float value) : kind(Kind::kFloat), real(value) {}
  // A string literal (S_PUSH).
  static PartsArg Text(std::string text) { return PartsArg(Kind::kText, std::move(text)); }
  // The value of a global: its number, or the page of a string or array global (for ref string
  // and ref array parameters; by-value ones take StringCopy and Array).
  static PartsArg Value(std::string global) { return PartsArg(Kind::kValue, std::move(global)); }
  // The cell of an int, float or bool global (for ref int, ref float and ref bool parameters).
  static PartsArg Cell(std::string global) { return PartsArg(Kind::kCell, std::move(global)); }
  // The page of an array global for a by-value array parameter: the call releases what it is
  // given, so the page is handed over with a reference of its own (the global keeps it), as
  // compiled code does.
  static PartsArg Array(std::string global) { return PartsArg(Kind::kCounted, std::move(global)); }
  // The page of a string global for a by-value string parameter, counted the same way.
  static PartsArg StringCopy(std::string global) {
    return PartsArg(Kind::kCounted, std::move(global));
  }

  Kind kind;
  int32_t number = 0;
  float real = 0.0f;
  std::string text;

 private:
  PartsArg(Kind k, std::string t) : kind(k), text(std::move(t)) {}
};

// A script of library calls in one main function, in the order they were added.
class PartsScript {
 public:
  PartsScript();

  // Globals with an initial value; a global is declared once (later declarations are ignored).
  PartsScript& IntGlobal(const std::string& name, int32_t init = -99);
  PartsScript& FloatGlobal(const std::string& name, float init = -99.0f);
  PartsScript& StringGlobal(const std::string& name, const std::string& init = "");
  // An int array global, allocated and filled with `values` at the start of the script (an
  // empty list leaves it unallocated).
  PartsScript& IntArrayGlobal(const std::string& name, const std::vector<int32_t>& values = {});
  // Float and string array globals, made the same way.
  PartsScript& FloatArrayGlobal(const std::string& name, const std::vector<float>& values = {});
  PartsScript& StringArrayGlobal(const std::string& name,
                                 const std::vector<std::string>& values = {});

  // Calls function `number` and stores its result in global `into` (declared of the result's
  // kind, starting at -99, when the script has no such global yet).
  PartsScript& Store(const std::string& into, int32_t number, const std::vector<PartsArg>& args);
  // Calls function `number`; a result is dropped.
  PartsScript& Call(int32_t number, const std::vector<PartsArg>& args = {});
  // Declares another built-in library from its table (once), so that StoreFrom and CallFrom can
  // call it.
  PartsScript& DeclareLibrary(const std::string& library, hll::FunctionRows rows);
  // Store and Call for a library declared with DeclareLibrary.
  PartsScript& StoreFrom(const std::string& library, const std::string& into, int32_t number,
                         const std::vector<PartsArg>& args);
  PartsScript& CallFrom(const std::string& library, int32_t number,
                        const std::vector<PartsArg>& args = {});
  // Any other code at this point of main.
  PartsScript& Code(std::function<void(scriptasm::FunctionBuilder&)> step);

  // The program with main finished (built once; later steps are not added).
  scriptasm::Program& Build();

 private:
  void Push(scriptasm::FunctionBuilder& f, const std::vector<PartsArg>& args) const;
  bool Declared(const std::string& name) const;

  scriptasm::Program program_;
  std::map<std::string, hll::FunctionRows> libraries_;
  std::vector<std::string> globals_;
  std::vector<std::pair<std::string, std::vector<int32_t>>> arrays_;
  std::vector<std::function<void(scriptasm::FunctionBuilder&)>> steps_;
  bool built_ = false;
};

class PartsHarness {
 public:
  PartsHarness();
  ~PartsHarness();
  PartsHarness(const PartsHarness&) = delete;
  PartsHarness& operator=(const PartsHarness&) = delete;

  PartsWorld& world() { return *world_; }
  brelvm::testing::VMHarness& vm() { return *vm_; }

  // Starts the input engine with a test hook in place of the window's mouse and keys (the window
  // active, the cursor at (0, 0)); the parts' screen becomes the world's screen size.
  bool StartInput();
  // The hook of StartInput; only valid after it succeeded.
  quade::CInputTestHook& input() { return *input_; }

  // Creates the GUI engine and initialises it (start the world's components first). False when
  // either step fails.
  bool StartEngine();
  // The engine of StartEngine; only valid after it succeeded.
  partsengine::CGUIEngine& engine();

  // Builds the script, writes it as the game's script file and loads it into a new VM (Init).
  // False when the VM refused the file.
  bool Load(PartsScript& script);
  // Load, then runs main to its end. False when the VM refused the file (nothing ran).
  bool Run(PartsScript& script);

  // Runs at the end right after the GUI engine is destroyed, before the VM and the world's
  // components go (another engine that served the parts, such as the 3D engine, ends there).
  std::function<void()> afterEngine;

 private:
  class MainSystem;

  std::unique_ptr<PartsWorld> world_;
  std::unique_ptr<brelvm::testing::VMHarness> vm_;
  std::unique_ptr<MainSystem> main_;
  struct SavedLibrary;
  std::unique_ptr<SavedLibrary> saved_;
  bool engine_ = false;
  bool ownFactory_ = false;
  std::unique_ptr<quade::CInputTestHook> input_;
  int32_t savedScreenWidth_ = 0;
  int32_t savedScreenHeight_ = 0;
};

}  // namespace testsupport
