// StepClock: seventy steps a second of any counter, catching up within a limit.
#include "window/step_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace flyover {
namespace {

// Calls the clock every `period` ticks from `start` to `end` and counts the
// steps.
int StepsOver(StepClock& clock, std::uint64_t start, std::uint64_t period, std::uint64_t end,
              int* largest = nullptr) {
    int steps = 0;
    for (std::uint64_t now = start + period; now <= end; now += period) {
        const int due = clock.StepsDue(now);
        steps += due;
        if (largest != nullptr && due > *largest) {
            *largest = due;
        }
    }
    return steps;
}

TEST(StepClockTest, SeventyStepsASecondWhateverTheCallRate) {
    constexpr std::uint64_t kNanoseconds = 1000000000;
    // Periods in nanoseconds: 144 Hz and 60 Hz screens, a slow 8 Hz loop,
    // and calls far faster than the steps.
    const std::uint64_t periods[] = {6944444, 16666667, 125000000, 100003};
    for (const std::uint64_t period : periods) {
        SCOPED_TRACE(period);
        StepClock clock(kNanoseconds, kStepsPerSecond, kMaxCatchUpSteps);
        clock.Restart(1000);
        const std::uint64_t end = 1000 + 10 * kNanoseconds / period * period;
        int largest = 0;
        const int steps = StepsOver(clock, 1000, period, end, &largest);
        // Exactly the steps that fit in the time covered (about 10 s), no
        // drift.
        EXPECT_EQ(steps, static_cast<int>((end - 1000) * 70 / kNanoseconds));
        EXPECT_LE(largest, kMaxCatchUpSteps);
    }
}

TEST(StepClockTest, CarriesTheRemainderOfAnOddTickRate) {
    // 1000 ticks a second is not a multiple of 70; one call per tick.
    StepClock clock(1000, 70, 10);
    clock.Restart(0);
    EXPECT_EQ(StepsOver(clock, 0, 1, 1000), 70);
    EXPECT_EQ(StepsOver(clock, 1000, 1, 1500), 35);
}

TEST(StepClockTest, CatchesUpAtMostTheLimitAfterAStall) {
    StepClock clock(700, 70, 10);  // 10 ticks a step
    clock.Restart(0);
    EXPECT_EQ(clock.StepsDue(5), 0);
    EXPECT_EQ(clock.TicksToNextStep(), 5u);
    EXPECT_EQ(clock.StepsDue(10), 1);
    // A stall of an hour owes ten steps, not 252000.
    EXPECT_EQ(clock.StepsDue(10 + 700 * 3600), 10);
    // ...and then the clock runs on as before.
    const std::uint64_t after = 10 + 700 * 3600;
    EXPECT_EQ(clock.StepsDue(after + 9), 0);
    EXPECT_EQ(clock.StepsDue(after + 10), 1);
    // The largest counter value does not overflow the owed time.
    EXPECT_EQ(clock.StepsDue(std::numeric_limits<std::uint64_t>::max()), 10);
}

TEST(StepClockTest, RestartForgetsTheTimeInBetween) {
    StepClock clock(700, 70, 10);
    clock.Restart(0);
    EXPECT_EQ(clock.StepsDue(25), 2);  // 5 ticks towards the next step
    clock.Restart(7000);               // ten seconds paused
    EXPECT_EQ(clock.TicksToNextStep(), 10u);
    EXPECT_EQ(clock.StepsDue(7009), 0);
    EXPECT_EQ(clock.StepsDue(7010), 1);
}

// -------------------------------------------------------- analog steering

}  // namespace
}  // namespace flyover
