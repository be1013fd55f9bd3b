// Random source: one generator for the whole module.
//
// A linear congruential generator on one unsigned 32-bit state, shared by every
// view object: state = state * 214013 + 2531011 (mod 2^32), and a draw is bits
// 16 to 30 of the new state, 0 ... 32767. The state is 1 when the module is
// loaded. Each view object's constructor reseeds it from the clock; terrain
// synthesis and the frame pass draw from it. Not thread-safe: the module is
// used from one thread.
#pragma once

#include <cstdint>

namespace tv {

void SeedRandom(std::uint32_t seed);
std::int32_t NextRandom();

// The rule itself: the state after one draw, and the draw it gives.
constexpr std::uint32_t AdvanceRandom(std::uint32_t state) {
    return state * 214013u + 2531011u;
}
constexpr std::int32_t DrawOf(std::uint32_t advancedState) {
    return static_cast<std::int32_t>((advancedState >> 16) & 0x7FFFu);
}

// A run of draws, for long runs such as a landscape's 65535: the draws that
// NextRandom would give, in the same order, from a copy of the state held
// in the run; the generator continues from where the run ended once it is
// destroyed. Nothing else may draw while a run is alive.
class RandomRun {
  public:
    RandomRun();
    ~RandomRun();
    RandomRun(const RandomRun&) = delete;
    RandomRun& operator=(const RandomRun&) = delete;

    std::int32_t Next() {
        state_ = AdvanceRandom(state_);
        return DrawOf(state_);
    }

  private:
    std::uint32_t state_;
};

}  // namespace tv
