#include "flight/steering.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "tests/module/fake_host.h"

namespace tv {
namespace {

struct StepCase {
    const char* name;
    FlightState before;
    std::int32_t turnInput, speedInput;
    const char* keys;
    FlightState after;
};

void ExpectState(const FlightState& got, const FlightState& want) {
    EXPECT_EQ(got.posX, want.posX);
    EXPECT_EQ(got.posY, want.posY);
    EXPECT_EQ(got.heading, want.heading);
    EXPECT_EQ(got.speed, want.speed);
    EXPECT_EQ(got.turnRate, want.turnRate);
    EXPECT_EQ(got.thrust, want.thrust);
}

constexpr float kPi = 3.14159265358979f;
constexpr float kTurnByFive =
    static_cast<float>(0.005000000353902578);                         // nearest float to 5 * 0.001f
constexpr float kKeyTurn = static_cast<float>(0.004999999888241291);  // the float 0.005f

// Expected positions were worked out with exact arithmetic from the rule:
// double products and sums, each rounded on its own, truncated toward zero.
TEST(SteeringTest, OneStepMovesTurnsAndSteers) {
    const StepCase cases[] = {
        {"rest stays rest", {0, 0, 0, 4096, 0, 0}, 0, 0, "", {0, 0, 0, 4096, 0, 0}},
        {"up key speeds up without moving",
         {0, 0, 0, 4096, 0, 0},
         0,
         0,
         "U",
         {4096, 0, 0, 4096, 0, 0}},
        {"then the camera moves 1/16 cell",
         {4096, 0, 0, 4096, 0, 0},
         0,
         0,
         "",
         {4096, 0, 0, 4096, 4096, 0}},
        {"heading pi truncates toward zero",
         {4096, 0, kPi, 4096, 0, 0},
         0,
         0,
         "",
         {4096, 0, kPi, 4096, -4095, 0}},
        {"truncation applies to the sum",
         {1e-9f, 0, kPi, 4096, 100, 0},
         0,
         0,
         "",
         {1e-9f, 0, kPi, 4096, 99, 0}},
        {"turn input of 5", {0, 0, 0, 4096, 0, 0}, 5, 0, "", {0, kTurnByFive, 0, 4096, 0, 0}},
        {"right key", {0, 0, 0, 4096, 0, 0}, 0, 0, "R", {0, kKeyTurn, 0, 4096, 0, 0}},
        {"left key", {0, 0, 0, 4096, 0, 0}, 0, 0, "L", {0, -kKeyTurn, 0, 4096, 0, 0}},
        {"speed input matching one key step",
         {0, 0, 0, 4096, 0, 0},
         0,
         4096000,
         "",
         {4096, 0, 0, 4096, 0, 0}},
        // 1 + -128998 * 0.001000000047497451 in double is -127.99800612...,
        // whose nearest float is -0x1.fffdf6p+6; the same sum in single
        // precision (the product rounded to a float first) would give
        // -0x1.fffdf4p+6. Worked out with Python's doubles and struct's
        // rounding to single precision.
        {"speed input summed in double precision",
         {1.0f, 0, 0, 4096, 0, 0},
         0,
         -128998,
         "",
         {-0x1.fffdf6p+6f, 0, 0, 4096, 1, 0}},
        {"down key brakes by thrust",
         {100, 0, 0, 4096, 0, 0},
         0,
         0,
         "D",
         {-3996, 0, 0, 4096, 100, 0}},
        {"negative speed flies backwards",
         {-4096, 0, 0, 4096, 0, 0},
         0,
         0,
         "",
         {-4096, 0, 0, 4096, -4096, 0}},
        {"turn uses the old rate, move the old heading",
         {65536, 0.5f, 0, 4096, 0, 0},
         0,
         0,
         "",
         {65536, 0.5f, 0.5f, 4096, 65536, 0}},
        {"past the largest position wraps",
         {4096, 0, 0, 4096, 2147483547, 0},
         0,
         0,
         "",
         {4096, 0, 0, 4096, -2147479653, 0}},
        {"extreme inputs",
         {0, 0, 0, 4096, 0, 0},
         INT32_MIN,
         INT32_MAX,
         "",
         // +-2147483.75: the float nearest 2147483647 * 0.001000000047497451
         // (2147483.749...), from tests/cross/reference/terrainview_ref.py's step.
         {0x1.0624dep+21f, -0x1.0624dep+21f, 0, 4096, 0, 0}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::HoldKeys(c.keys);
        ExpectState(StepFlight(c.before, c.turnInput, c.speedInput), c.after);
    }
    test::HoldKeys("");
}

TEST(SteeringTest, KeysAreAskedOnceEachInOrder) {
    test::TakeKeyQueries();
    FlightState s{0, 0, 0, 4096, 0, 0};
    for (const char* keys : {"", "LRUD", "U"}) {
        test::HoldKeys(keys);
        s = StepFlight(s, 0, 0);
        EXPECT_EQ(test::TakeKeyQueries(), "LRUD");
    }
    test::HoldKeys("");
}

TEST(SteeringTest, OppositeKeysCancel) {
    test::HoldKeys("LRUD");
    const FlightState before{1234.5f, 0.3f, 0, 4096, 0, 0};
    const FlightState after = StepFlight(before, 0, 0);
    test::HoldKeys("");
    EXPECT_NEAR(after.turnRate, before.turnRate, 1e-7);
    EXPECT_EQ(after.speed, before.speed);  // 4096 steps are exact at this size
}

// The headings after 1, 2, 3, 10 and 50 steps are those of
// tests/cross/reference/terrainview_ref.py's step: each sum rounded to single
// precision, so 50 turns of 0.005 fall short of 0.25.
TEST(SteeringTest, OneRightKeyTurnsEveryFollowingStep) {
    FlightState s{0, 0, 0, 4096, 0, 0};
    test::HoldKeys("R");
    s = StepFlight(s, 0, 0);
    test::HoldKeys("");
    const struct {
        int steps;
        float heading;
    } expected[] = {{1, 0x1.47ae14p-8f},
                    {2, 0x1.47ae14p-7f},
                    {3, 0x1.eb851ep-7f},
                    {10, 0x1.999996p-5f},
                    {50, 0x1.fffff2p-3f}};
    int done = 0;
    float previous = 0.0f;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.steps);
        for (; done < e.steps; ++done) {
            s = StepFlight(s, 0, 0);
            ASSERT_GT(s.heading, previous);
            previous = s.heading;
            ASSERT_EQ(s.turnRate, kKeyTurn);
        }
        EXPECT_EQ(s.heading, e.heading);
    }
}

// The heading is never brought back into one turn; once it is large, a small
// turn rate no longer changes it in single precision.
TEST(SteeringTest, HugeHeadingAbsorbsSmallTurn) {
    const FlightState s{0, kKeyTurn, 200000.0f, 4096, 0, 0};
    EXPECT_EQ(StepFlight(s, 0, 0).heading, 200000.0f);
}

}  // namespace
}  // namespace tv
