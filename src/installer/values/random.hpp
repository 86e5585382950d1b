// The run's one pseudo-random generator (RANDOM values, COPY_RANDOM,
// RANDOM_SEED): a fixed starting state, so a run without RANDOM_SEED makes
// the same choices every time, and draws without modulo bias.
#pragma once

#include <cstdint>
#include <random>

namespace Tppe {

class Random {
 public:
  void seed(uint32_t s) { gen_.seed(s); }
  // Uniform in [0, n); n > 0.
  uint32_t below(uint32_t n) {
    // Reject the top partial stripe of the 2^32 outputs so every value
    // has the same number of pre-images.
    const uint32_t limit = uint32_t(0u - n) % n;  // 2^32 mod n
    for (;;) {
      const uint32_t r = uint32_t(gen_());
      if (r >= limit) return r % n;
    }
  }

 private:
  std::mt19937 gen_{5489u};
};

inline Random random_generator;

}  // namespace Tppe
