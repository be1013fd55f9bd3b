/*
 * Each draw advances one file-local state, so equal seeds replay equal sequences.
 */
#include "common/random.h"

namespace tv {
namespace {
std::uint32_t state = 1;
}

void SeedRandom(std::uint32_t seed) {
    state = seed;
}

std::int32_t NextRandom() {
    state = state * 214013u + 2531011u;
    // From state 1, the new state 2745024 gives 41.
    return static_cast<std::int32_t>((state >> 16) & 0x7FFFu);
}

}  // namespace tv
