#include "common/random.h"

namespace tv {
namespace {
std::uint32_t state = 1;
}

void SeedRandom(std::uint32_t seed) {
    state = seed;
}

std::int32_t NextRandom() {
    state = AdvanceRandom(state);
    return DrawOf(state);
}

RandomRun::RandomRun() : state_(state) {}

RandomRun::~RandomRun() {
    state = state_;
}

}  // namespace tv
