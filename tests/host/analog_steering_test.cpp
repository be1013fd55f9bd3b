// AnalogSteering: a stick, a mouse or a wheel turned into the flight's steps.
#include "window/analog_steering.h"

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

// A full turn owes 10/70 = 1/7 of a unit per step, so the fraction has to carry over between calls
// of Next: the sum is still 0 at step 3 (3/7) and must be 1 at step 4 (4/7). Rounding each step
// alone would give 0 throughout.
TEST(AnalogSteeringTest, FullDeflectionForASecondIsTwoKeySteps) {
    struct Case {
        double turn, speed;
        std::int64_t turnSum, speedSum;  // exact amounts after 70 steps
    };
    const Case cases[] = {
        {1.0, 1.0, 10, 8192000},   {-1.0, -1.0, -10, -8192000},
        {0.5, -0.25, 5, -2048000}, {3.0, -7.0, 10, -8192000},  // clamped to full
        {0.0, 0.0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.turn) + ", " + std::to_string(c.speed));
        AnalogSteering steering(70);
        steering.SetDeflection(c.turn, c.speed);
        std::int64_t turn = 0;
        std::int64_t speed = 0;
        for (int step = 1; step <= 70; ++step) {
            const StepInputs inputs = steering.Next();
            turn += inputs.turn;
            speed += inputs.speed;
            // At every step the inputs so far are within half a unit of the
            // exact amount for that many steps.
            constexpr double kHalf = 0.5 + 1e-6;
            // A tie may go either way: at a turn of 0.5, step 7 is owed exactly 0.5, so a sum of 0
            // or 1 passes.
            ASSERT_LE(std::fabs(turn - static_cast<double>(c.turnSum) * step / 70), kHalf) << step;
            ASSERT_LE(std::fabs(speed - static_cast<double>(c.speedSum) * step / 70), kHalf)
                << step;
        }
        EXPECT_EQ(turn, c.turnSum);
        EXPECT_EQ(speed, c.speedSum);
    }
}

TEST(AnalogSteeringTest, WheelNotchesNudgeTheNextStepOnly) {
    AnalogSteering steering(70);
    // Speed comes first here, the reverse of SetDeflection. Notches add up until Next takes them:
    // 2 + 1 of 4096000 each for speed, -1 of 5 for turn.
    steering.AddNotches(2, -1);
    steering.AddNotches(1, 0);
    const StepInputs first = steering.Next();
    EXPECT_EQ(first.speed, 3 * 4096000);
    EXPECT_EQ(first.turn, -5);
    const StepInputs second = steering.Next();
    EXPECT_EQ(second.speed, 0);
    EXPECT_EQ(second.turn, 0);
}

TEST(AnalogSteeringTest, ManyNotchesStopAtTheInputRange) {
    AnalogSteering steering(70);
    steering.SetDeflection(1.0, 1.0);
    // The second call already takes the total past the range of int.
    for (int i = 0; i < 4; ++i) {
        steering.AddNotches(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
    }
    const StepInputs inputs = steering.Next();
    EXPECT_EQ(inputs.speed, std::numeric_limits<std::int32_t>::max());
    // The lower limit is one above INT32_MIN, so the range is symmetric.
    EXPECT_EQ(inputs.turn, -std::numeric_limits<std::int32_t>::max());
}

TEST(AnalogSteeringTest, ResetForgetsWhatIsOwed) {
    AnalogSteering steering(70);
    steering.SetDeflection(1.0, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(steering.Next().turn, 0);  // 3/7 of a unit owed
    }
    steering.Reset();
    // Set again so that a deflection cleared by Reset cannot explain the 0 below; a kept 3/7 would
    // make 4/7 and give 1.
    steering.SetDeflection(1.0, 0.0);
    EXPECT_EQ(steering.Next().turn, 0);  // 1/7 again, not 4/7
}

TEST(AnalogSteeringTest, ShapeDeflectionIgnoresTheDeadZoneAndClamps) {
    struct Case {
        double raw, deadZone, shaped;
    };
    // Outside the dead zone the rest is stretched to the full range: (0.525 - 0.05) / 0.95 = 0.5.
    // A negative dead zone counts as 0, and NaN gives 0.
    const Case cases[] = {
        {0.03, 0.05, 0.0},    {0.05, 0.05, 0.0},        {-0.05, 0.05, 0.0}, {0.525, 0.05, 0.5},
        {-0.525, 0.05, -0.5}, {1.0, 0.05, 1.0},         {-1.0, 0.05, -1.0}, {2.5, 0.05, 1.0},
        {-9.0, 0.2, -1.0},    {0.6, 0.2, 0.5},          {0.3, 0.0, 0.3},    {0.99, 1.0, 0.0},
        {-0.4, -1.0, -0.4},   {std::nan(""), 0.1, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(ShapeDeflection(c.raw, c.deadZone), c.shaped, 1e-12)
            << c.raw << " with dead zone " << c.deadZone;
    }
}

// ------------------------------------------------------ palette conversion

}  // namespace
}  // namespace flyover
