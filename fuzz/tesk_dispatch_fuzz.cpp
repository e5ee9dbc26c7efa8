// Feeds random function numbers and argument slots to the TeskEngine dispatch over a live
// application object (two engines, one released, a recording renderer; engine 1 holds a skinned
// two-bone model playing a motion and a particle effect, read from the scratch folder's loose 3D
// folder at once on the calling thread): every slot gets a value
// of the kind its registered row declares (strings and ref cells as real objects), and a refused
// number must leave the result slot untouched. One input is a list of calls: a 4-byte function
// number (mostly folded into the table's range), then per slot an int (1 or 5 bytes), a float
// (4 bytes), a bool (1 byte) or a string (a length byte and the bytes).
#include <cstdint>
#include <vector>

#include "engine3d/particles/tesk_engine_table.h"
#include "fuzz/tesk_app_setup.h"

namespace {

using teskfuzz::Array;
using teskfuzz::Reader;
using teskfuzz::Restart;
using teskfuzz::Text;

int g_inputs = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  teskfuzz::StartApp();
  // A call list: create an instance on engine 1, set its position, read it back.
  std::vector<uint8_t> seed;
  auto word = [&seed](uint32_t v) {
    for (int i = 0; i < 4; ++i) seed.push_back(uint8_t(v >> (8 * i)));
  };
  word(4);
  seed.push_back(9);
  word(11);
  seed.push_back(9);
  seed.push_back(10);
  for (int i = 0; i < 3; ++i) word(0x3f800000u);
  word(12);
  seed.push_back(9);
  seed.push_back(10);
  fuzzsupport::WriteSeeds({seed});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The instance lists grow with the calls: start over now and then.
  if (++g_inputs % 256 == 0) Restart();
  // The posed skeleton moves on between inputs (the simulation's steps included).
  if (teskengine::COrvelEngine* engine = teskengine::GetApp()->GetEngine(1)) {
    engine->model.instances.UpdateAll(16, 1);
  }
  Reader in(data, size);
  for (int calls = 0; calls < 64 && !in.Done(); ++calls) {
    const uint32_t raw = in.Word();
    // Mostly a number of the table, sometimes the raw word (refused numbers included).
    const int32_t function = (raw & 0x80000000u) != 0 ? int32_t(raw) : int32_t(raw % 340u);
    const bool inTable = function >= 0 && function < teskapi::kTeskEngineFunctionCount;
    std::vector<uint64_t> slots(32, 0);
    std::vector<Text> texts(32);
    std::vector<uint32_t> cells(32, 0);
    std::vector<Array> arrays(32);
    if (inTable) {
      const hll::Signature& row = teskapi::kTeskEngineFunctions[size_t(function)].signature;
      for (int i = 0; i < row.count; ++i) {
        const int32_t type = row.parameters[i];
        if (type == hll::type::kInt) {
          slots[size_t(i)] = uint32_t(in.Int());
        } else if (type == hll::type::kFloat) {
          slots[size_t(i)] = in.Word();
        } else if (type == hll::type::kBool) {
          slots[size_t(i)] = in.Byte() & 1u;
        } else if (type == hll::type::kString) {
          const uint8_t length = in.Byte();
          for (uint8_t k = 0; k < length && !in.Done(); ++k) {
            const char c = char(in.Byte());
            if (c != '\0') texts[size_t(i)].text.push_back(c);
          }
          slots[size_t(i)] = uint64_t(reinterpret_cast<uintptr_t>(&texts[size_t(i)]));
        } else if (type == hll::type::kRefInt || type == hll::type::kRefFloat) {
          slots[size_t(i)] = uint64_t(reinterpret_cast<uintptr_t>(&cells[size_t(i)]));
        } else if (type == hll::type::kArrayInt || type == hll::type::kArrayFloat) {
          // A real array or, now and then, none.
          if ((in.Byte() & 7u) != 0) {
            slots[size_t(i)] =
                uint64_t(reinterpret_cast<uintptr_t>(static_cast<IVMArray*>(&arrays[size_t(i)])));
          }
        }
      }
    }
    constexpr uint64_t kUntouched = 0xA5A5A5A5A5A5A5A5ull;
    uint64_t result = kUntouched;
    if (!TeskEngine_Dispatch(function, slots.data(), &result) && result != kUntouched) {
      __builtin_trap();
    }
  }
  teskengine::TakeQueuedErrors();
  return 0;
}
