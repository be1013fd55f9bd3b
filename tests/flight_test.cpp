/*
 * Checks StepFlight, which takes a flight state and two inputs, reads the held keys from the fake
 * host and returns the next state. A table covers single steps with exact results, and the other
 * tests cover key queries, cancelling keys and turning over many steps. Held keys outlast a call,
 * so each test that sets them releases them again.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "flight/steering.h"
#include "tests/fake_host.h"

namespace tv {
namespace {

struct StepCase {
    const char* name;
    // The initializers run speed, turn rate, heading, thrust, x, y, which is not the order
    // ExpectState compares them in.
    FlightState before;
    std::int32_t turnInput, speedInput;
    const char* keys;
    FlightState after;
};

// Floats are compared for exact equality, since a result one rounding step off is a failure here.
// EXPECT rather than ASSERT lets one case report all its wrong fields.
void ExpectState(const FlightState& got, const FlightState& want) {
    EXPECT_EQ(got.posX, want.posX);
    EXPECT_EQ(got.posY, want.posY);
    EXPECT_EQ(got.heading, want.heading);
    EXPECT_EQ(got.speed, want.speed);
    EXPECT_EQ(got.turnRate, want.turnRate);
    EXPECT_EQ(got.thrust, want.thrust);
}

// As a float this lies slightly above pi, so its cosine is a hair above -1. 4096 times it is just
// short of -4096 and truncates to -4095.
constexpr float kPi = 3.14159265358979f;
// This and kKeyTurn are neighbouring floats, so an input of 5 and one key press give different
// turn rates and the constants cannot be swapped.
constexpr float kTurnByFive =
    static_cast<float>(0.005000000353902578);                         // nearest float to 5 * 0.001f
constexpr float kKeyTurn = static_cast<float>(0.004999999888241291);  // the float 0.005f

// Expected positions were worked out with exact arithmetic from the rule:
// double products and sums, each rounded on its own, truncated toward zero.
TEST(SteeringTest, OneStepMovesTurnsAndSteers) {
    // A step moves and turns with the old speed, heading and turn rate, and only then applies
    // inputs and keys. With D held at speed 100, x grows by 100 and the speed becomes 100 - 4096 =
    // -3996.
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
        {"double product rounds to 4096",
         {4096, 0, 1e-9f, 4096, 0, 0},
         0,
         0,
         "",
         {4096, 0, 1e-9f, 4096, 4096, 0}},
        {"no fused multiply-add",
         {1811559296.0f, 0, 0.5f, 4096, -1589792849, 0},
         0,
         0,
         "",
         {1811559296.0f, 0, 0.5f, 4096, -1, 868507791}},
        {"turn input of 5", {0, 0, 0, 4096, 0, 0}, 5, 0, "", {0, kTurnByFive, 0, 4096, 0, 0}},
        {"right key", {0, 0, 0, 4096, 0, 0}, 0, 0, "R", {0, kKeyTurn, 0, 4096, 0, 0}},
        {"left key", {0, 0, 0, 4096, 0, 0}, 0, 0, "L", {0, -kKeyTurn, 0, 4096, 0, 0}},
        {"speed input matching one key step",
         {0, 0, 0, 4096, 0, 0},
         0,
         4096000,
         "",
         {4096, 0, 0, 4096, 0, 0}},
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
         {static_cast<float>(2147483647.0 * static_cast<double>(0.001f)),
          static_cast<float>(-2147483648.0 * static_cast<double>(0.001f)), 0, 4096, 0, 0}},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::HoldKeys(c.keys);
        ExpectState(StepFlight(c.before, c.turnInput, c.speedInput), c.after);
    }
    test::HoldKeys("");
}

TEST(SteeringTest, KeysAreAskedOnceEachInOrder) {
    // Drops queries logged by earlier tests, which would otherwise show up in the first
    // comparison.
    test::TakeKeyQueries();
    FlightState s{0, 0, 0, 4096, 0, 0};
    for (const char* keys : {"", "LRUD", "U"}) {
        test::HoldKeys(keys);
        s = StepFlight(s, 0, 0);
        // All four keys are asked for even when none is held, and a held key does not cut the
        // round short.
        EXPECT_EQ(test::TakeKeyQueries(), "LRUD");
    }
    test::HoldKeys("");
}

TEST(SteeringTest, OppositeKeysCancel) {
    test::HoldKeys("LRUD");
    const FlightState before{1234.5f, 0.3f, 0, 4096, 0, 0};
    const FlightState after = StepFlight(before, 0, 0);
    test::HoldKeys("");
    // Adding and taking away 0.005 can round near 0.3, where floats are about 3e-8 apart, so a
    // small tolerance is needed.
    EXPECT_NEAR(after.turnRate, before.turnRate, 1e-7);
    EXPECT_EQ(after.speed, before.speed);  // 4096 steps are exact at this size
}

TEST(SteeringTest, OneRightKeyTurnsEveryFollowingStep) {
    FlightState s{0, 0, 0, 4096, 0, 0};
    test::HoldKeys("R");
    // This step sets the turn rate but still turns by the old rate of zero, so the expected
    // heading starts at 0.
    s = StepFlight(s, 0, 0);
    test::HoldKeys("");
    float heading = 0.0f;
    for (int i = 0; i < 50; ++i) {
        s = StepFlight(s, 0, 0);
        // Summed in double and narrowed on every step, as the expected rounding builds up; 50 *
        // kKeyTurn need not give the same float.
        heading = static_cast<float>(static_cast<double>(kKeyTurn) + static_cast<double>(heading));
        ASSERT_EQ(s.heading, heading);
    }
}

// The heading is never brought back into one turn; once it is large, a small
// turn rate no longer changes it in single precision.
TEST(SteeringTest, HugeHeadingAbsorbsSmallTurn) {
    // Floats near 200000 are 1/64 = 0.015625 apart. A turn of 0.005 is less than half of that, so
    // the sum rounds back.
    const FlightState s{0, kKeyTurn, 200000.0f, 4096, 0, 0};
    EXPECT_EQ(StepFlight(s, 0, 0).heading, 200000.0f);
}

}  // namespace
}  // namespace tv
