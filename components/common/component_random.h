// The components' random numbers. The Parts draw them from the C library's rand (0 to 32767),
// whose sequence differs from one C library to the next; this one generator of ours has that
// range on every machine, so a run repeats wherever it is made.
//
// It is the linear congruential generator x = x * 214013 + 2531011 (mod 2^32), giving bits 16 to
// 30 of x. Seeding follows the Parts: from the time of day in seconds or from a millisecond timer.
// The seam: a fixed seed (SetFixedSeed, or else PLAYHOST_RANDOM_SEED=<decimal> in the environment
// when a clock seed is taken) replaces every seed taken from a clock, so a run repeats exactly.
//
// Each shared object holds its own generator, as each would hold its own C library's.
#pragma once

#include <cstdint>
#include <optional>

namespace componentcommon {

class CRandom {
 public:
  static constexpr int32_t kMax = 32767;

  explicit CRandom(uint32_t seed = 1) : state_(seed) {}
  void Seed(uint32_t seed) { state_ = seed; }
  // 0 to kMax.
  int32_t Next() {
    state_ = state_ * 214013u + 2531011u;
    return int32_t((state_ >> 16) & 0x7FFF);
  }

 private:
  uint32_t state_;
};

// The shared object's generator (seed 1 until seeded, as rand's is).
int32_t Rand();
void SeedRand(uint32_t seed);
// Seeds from the time of day in seconds (the Parts' srand(time)), or the fixed seed.
void SeedRandFromTime();
// Seeds from a millisecond timer reading (the Parts' srand(timer)), or the fixed seed.
void SeedRandFromTimer(uint32_t timer_ms);

// Sets (or, with nullopt, clears: the environment decides again) the fixed seed that replaces
// clock seeds, and seeds with it.
void SetFixedSeed(std::optional<uint32_t> seed);
// The fixed seed in force: the one set, else PLAYHOST_RANDOM_SEED, else none.
std::optional<uint32_t> FixedSeed();

}  // namespace componentcommon
