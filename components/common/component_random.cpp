// The components' generator and its seeding rules.
#include "components/common/component_random.h"

#include <cerrno>
#include <cstdlib>
#include <ctime>

namespace componentcommon {
namespace {

// Keeps one generator and one optional fixed seed as shared state. Both clock seeders consult
// FixedSeed first, while SeedRand applies its argument regardless.
CRandom g_random;

// The seed SetFixedSeed set; none means the environment's decides.
std::optional<uint32_t> g_fixedSeed;

std::optional<uint32_t> SeedFromEnvironment() {
  const char* text = std::getenv("PLAYHOST_RANDOM_SEED");
  if (text == nullptr || *text == '\0') return std::nullopt;
  char* end = nullptr;
  // strtoull leaves errno alone on success, so a stale value would reject a good seed.
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  // Trailing text such as "12x" or a value past 32 bits counts as no seed.
  if (errno != 0 || *end != '\0' || value > 0xFFFFFFFFull) return std::nullopt;
  return uint32_t(value);
}

}  // namespace

int32_t Rand() {
  return g_random.Next();
}

void SeedRand(uint32_t seed) {
  g_random.Seed(seed);
}

std::optional<uint32_t> FixedSeed() {
  // Tests presence, not value, so a set seed of 0 still wins.
  return g_fixedSeed ? g_fixedSeed : SeedFromEnvironment();
}

void SetFixedSeed(std::optional<uint32_t> seed) {
  g_fixedSeed = seed;
  // Clearing leaves the generator's current sequence running.
  if (seed) g_random.Seed(*seed);
}

void SeedRandFromTime() {
  const std::optional<uint32_t> fixed = FixedSeed();
  g_random.Seed(fixed ? *fixed : uint32_t(std::time(nullptr)));
}

void SeedRandFromTimer(uint32_t timer_ms) {
  const std::optional<uint32_t> fixed = FixedSeed();
  g_random.Seed(fixed ? *fixed : timer_ms);
}

}  // namespace componentcommon
