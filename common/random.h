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

}  // namespace tv
