// The harness of the TeskEngine library tests, built on the PartsEngine harness: the GUI engine
// and the 3D engine's application object over the same world, TeskEngine registered for the
// harness's lifetime, and scripts that declare both libraries (all 332 TeskEngine functions in
// order, from engine3d/particles/tesk_engine_table.h). A 3D layer part made with PartsEngine
// functions 538 and 539 hands its engine index to TeskEngine calls:
//
//   testsupport::TeskHarness h;
//   ASSERT_TRUE(h.Start());                      // the GL renderer; Start(false): a recording one
//   testsupport::PartsScript s;
//   testsupport::DeclareTeskEngine(s);
//   s.Store("made", 538, {7, 1}).Store("engine", 539, {7, 1})
//       .StoreFrom("TeskEngine", "n", 4, {PartsArg::Value("engine")});   // CreateInstance
//   ASSERT_TRUE(h.parts().Run(s));
//
// The direct hook (TeskCall) calls TeskEngine_Dispatch with slots a test lays down, for tables of
// value cases without a script.
//
// The application object is given a supplier over the world: the main system in front (renderer,
// clock), the image reader, the graph, the harness's model engine and the GUI engine's draw
// plug-in manager. It ends right after the GUI engine, before the world's components.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/common.h"
#include "foundation/model_engine.h"
#include "tests/support/parts_harness.h"

namespace teskengine {
class CApp;
}
namespace rendertest {
class RecordingGraphEngine;
}

namespace hll {
struct Signature;
}

namespace testsupport {

// Declares "TeskEngine" with every function, in number order.
void DeclareTeskEngine(PartsScript& script);

// The model engine of the harness: the frame asks every registered model in order.
class TeskModelEngine final : public IGlimberModelEngine {
 public:
  bool Register(IGlimberModel* model) override;
  bool Unregister(IGlimberModel* model) override;
  // RestoreDevice of every model until the first failure; false then.
  bool BuildFrame();
  std::vector<IGlimberModel*> models;
};

// A script string for string slots of the direct hook.
class TextSlot final : public IString {
 public:
  explicit TextSlot(std::string text = "") : text(std::move(text)) {}
  const char* GetText() override { return text.c_str(); }
  void Set(const char* value) override { text = value != nullptr ? value : ""; }
  std::string text;
};

// Argument slots laid down in order, then one call of the dispatch.
class TeskCall {
 public:
  TeskCall& Int(int32_t value);
  TeskCall& Float(float value);
  TeskCall& Bool(bool value);
  TeskCall& Text(IString* text);
  TeskCall& IntCell(int32_t* cell);
  TeskCall& FloatCell(float* cell);
  // Stand-in values for a whole row by its parameter types.
  struct Filler {
    int32_t intValue = 0;
    float floatValue = 0.0f;
    bool boolValue = false;
    IString* text = nullptr;
    int32_t* intCells = nullptr;  // one per parameter, indexed by its position
    float* floatCells = nullptr;
    bool arraysAsNull = false;  // array parameters get a null slot; else they are refused
  };
  // `leading` ints first (engine, instance), then one filler value per remaining parameter of
  // `signature`; false (nothing more laid down) at a type the filler has no value for.
  bool Fill(const hll::Signature& signature, const std::vector<int32_t>& leading,
            const Filler& filler);
  // The dispatch's answer; the result slot starts at `resultBefore`.
  bool Run(int32_t function, uint64_t resultBefore = 0xDEADBEEFCAFEF00Dull);
  uint64_t result = 0;
  int32_t ResultInt() const { return int32_t(uint32_t(result)); }
  float ResultFloat() const;

 private:
  std::vector<uint64_t> slots_;
};

class TeskHarness {
 public:
  TeskHarness();
  ~TeskHarness();
  TeskHarness(const TeskHarness&) = delete;
  TeskHarness& operator=(const TeskHarness&) = delete;

  PartsHarness& parts() { return parts_; }
  PartsWorld& world() { return parts_.world(); }
  // Starts the picture services, the renderer (the world's GL renderer, or with gl false a
  // recording renderer that draws nothing), the GUI engine and the application object. With the
  // GL renderer the 3D engine starts as the game starts it: the polygon data loader, the motion
  // render services and the scene view are in place until the harness ends.
  bool Start(bool gl = true);
  teskengine::CApp& app();
  TeskModelEngine& models() { return models_; }
  // One frame as the game runs it: the models of every engine are built at the world's clock,
  // then the sprite list is drawn and captured (a new full-size surface; null on failure).
  ISurface* Frame();

 private:
  class Supplier;

  TeskModelEngine models_;
  std::unique_ptr<Supplier> supplier_;
  std::unique_ptr<rendertest::RecordingGraphEngine> recording_;
  struct SavedLibrary;
  std::unique_ptr<SavedLibrary> saved_;
  bool ownReader_ = false;
  bool started_ = false;
  // Last, so that it ends first: the GUI engine, then (afterEngine) the application object, while
  // the supplier, the model engine and the recording renderer still exist.
  PartsHarness parts_;
};

}  // namespace testsupport
