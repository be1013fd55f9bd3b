#include "common/random.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

namespace tv {
namespace {

// Runs first in its own process (ctest starts one per test), before anything
// in this program has seeded the generator.
TEST(RandomTest, UnseededBehavesAsSeedOne) {
    const std::array<std::int32_t, 5> expected{41, 18467, 6334, 26500, 19169};
    for (const std::int32_t e : expected) {
        EXPECT_EQ(NextRandom(), e);
    }
}

struct SeedCase {
    std::uint32_t seed;
    std::array<std::int32_t, 5> draws;
};

TEST(RandomTest, FirstDrawsAfterSeeding) {
    const SeedCase cases[] = {
        {1u, {41, 18467, 6334, 26500, 19169}},
        {0u, {38, 7719, 21238, 2437, 8855}},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.seed);
        SeedRandom(c.seed);
        for (const std::int32_t e : c.draws) {
            EXPECT_EQ(NextRandom(), e);
        }
    }
}

TEST(RandomTest, SeedsDifferingInTopBitDrawAlike) {
    for (const std::uint32_t seed : {0u, 12345u, 0x7FFFFFFFu}) {
        SCOPED_TRACE(seed);
        std::array<std::int32_t, 1000> low{};
        SeedRandom(seed);
        for (auto& d : low) {
            d = NextRandom();
        }
        SeedRandom(seed ^ 0x80000000u);
        for (const std::int32_t d : low) {
            ASSERT_EQ(NextRandom(), d);
        }
    }
}

TEST(RandomTest, DrawsStayInRange) {
    SeedRandom(0xDEADBEEFu);
    for (int i = 0; i < 100000; ++i) {
        const std::int32_t d = NextRandom();
        ASSERT_GE(d, 0);
        ASSERT_LE(d, 32767);
    }
}

// A run draws the generator's own sequence, and the generator carries on
// from where the run stopped: seed 1's first five draws split across both.
TEST(RandomTest, RunContinuesTheSequence) {
    SeedRandom(1);
    {
        RandomRun run;
        EXPECT_EQ(run.Next(), 41);
        EXPECT_EQ(run.Next(), 18467);
    }
    EXPECT_EQ(NextRandom(), 6334);
    {
        RandomRun run;
        EXPECT_EQ(run.Next(), 26500);
    }
    EXPECT_EQ(NextRandom(), 19169);
}

}  // namespace
}  // namespace tv
