// ScriptedFlight: which frames a recording of a script shows and the order of
// Render and Step around them; ChooseSeed: which seed a flight flies with.
// The expected orders follow from the script format's own rules (a frame is a
// Render and then its step; the steps before "start" fly unseen; without a
// frame count a marked recording ends on the frame after the last step).
#include "flights/scripted_flight.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "flights/flight_script.h"

namespace flyover {
namespace {

// Writes down what the flight asks of it: "R" a Render, the step's line for
// a Step, and the test adds "F" for each frame it is given.
class LoggingDriver final : public FlightDriver {
  public:
    void Render() override { log.emplace_back("R"); }
    void Step(const FlightStep& step) override { log.push_back(FormatFlightStep(step)); }
    std::vector<std::string> log;
};

struct FlightCase {
    const char* name;
    const char* script;  // null: no script
    std::int64_t frames;
    std::vector<std::string> log;
    std::int64_t recorded;
};

void PrintTo(const FlightCase& c, std::ostream* out) {
    *out << c.name;
}

class ScriptedFlightTest : public testing::TestWithParam<FlightCase> {};

TEST_P(ScriptedFlightTest, RendersAndStepsInTheRecordersOrder) {
    const FlightCase& c = GetParam();
    LoggingDriver driver;
    FlightScriptReader reader;
    bool marked = false;
    std::string error;
    if (c.script != nullptr) {
        FlightScriptReader scan;
        scan.OpenText(c.script, "t");
        ASSERT_TRUE(HasStartMarker(scan, marked, error)) << error;
        reader.OpenText(c.script, "t");
    }
    ScriptedFlight flight(driver, c.script != nullptr ? &reader : nullptr, marked, c.frames);
    ScriptedFlight::Status status = ScriptedFlight::Status::kFrame;
    while ((status = flight.Next(error)) == ScriptedFlight::Status::kFrame) {
        driver.log.emplace_back("F");
    }
    EXPECT_EQ(status, ScriptedFlight::Status::kEnd) << error;
    EXPECT_EQ(driver.log, c.log);
    EXPECT_EQ(flight.frames(), c.recorded);
    // Over is over.
    EXPECT_EQ(flight.Next(error), ScriptedFlight::Status::kEnd);
    EXPECT_EQ(driver.log, c.log);
}

INSTANTIATE_TEST_SUITE_P(
    Flights, ScriptedFlightTest,
    testing::Values(
        FlightCase{
            "AsLongAsTheScript", "1 0 U\nidle\n", 0, {"R", "F", "1 0 U", "R", "F", "idle"}, 2},
        FlightCase{"FromTheStartMarkerToTheFrameAfterTheLastStep",
                   "1 0 U\nnew\nstart\nidle\n",
                   0,
                   {"R", "1 0 U", "R", "new", "R", "F", "idle", "R", "F"},
                   2},
        FlightCase{"IdleAfterTheScript",
                   "5 0 -\n",
                   3,
                   {"R", "F", "5 0 -", "R", "F", "idle", "R", "F", "idle"},
                   3},
        FlightCase{"FramesCountFromTheMarker",
                   "2 2\nstart\n3 3\n",
                   2,
                   {"R", "2 2 -", "R", "F", "3 3 -", "R", "F", "idle"},
                   2},
        FlightCase{"WithoutAScript", nullptr, 2, {"R", "F", "idle", "R", "F", "idle"}, 2},
        FlightCase{
            "AMarkerAtTheEndRecordsTheLastFrame", "1 1\nstart\n", 0, {"R", "1 1 -", "R", "F"}, 1}),
    [](const testing::TestParamInfo<FlightCase>& param) { return std::string(param.param.name); });

TEST(ScriptedFlightStopTest, ABadLineEndsTheFlightWithItsError) {
    LoggingDriver driver;
    FlightScriptReader reader;
    reader.OpenText("1 0\nbogus\n", "t.flight");
    ScriptedFlight flight(driver, &reader, false, 0);
    std::string error;
    EXPECT_EQ(flight.Next(error), ScriptedFlight::Status::kFrame);
    EXPECT_EQ(flight.Next(error), ScriptedFlight::Status::kError);
    EXPECT_EQ(
        error,
        "t.flight:2: 'bogus' is not a step; expected TURN SPEED [KEYS] [*N], idle [*N], new or "
        "start");
    EXPECT_EQ(driver.log, (std::vector<std::string>{"R", "1 0 -"}));
}

TEST(ScriptedFlightStopTest, FinishTakesTheLastFramesStepOnce) {
    LoggingDriver driver;
    FlightScriptReader reader;
    reader.OpenText("1 0 U\n2 0\n", "t");
    ScriptedFlight flight(driver, &reader, false, 0);
    std::string error;
    EXPECT_EQ(flight.Next(error), ScriptedFlight::Status::kFrame);
    flight.Finish();
    flight.Finish();
    EXPECT_EQ(driver.log, (std::vector<std::string>{"R", "1 0 U"}));
}

struct SeedCase {
    const char* name;
    std::optional<std::uint32_t> given;
    const char* script;  // null: no script
    bool ok;
    std::uint32_t seed;
    const char* error;
};

TEST(ChooseSeedTest, TakesTheGivenSeedThenTheHeaderThenTheClock) {
    const SeedCase cases[] = {
        {"given", 5, "# seed 9\n0 0\n", true, 5, ""},
        {"given over a bad header", 5, "# seed many\n0 0\n", true, 5, ""},
        {"header", std::nullopt, "# seed 9\n0 0\n", true, 9, ""},
        {"clock without a header", std::nullopt, "0 0\n", true, 77, ""},
        {"clock without a script", std::nullopt, nullptr, true, 77, ""},
        {"bad header", std::nullopt, "# seed many\n0 0\n", false, 0,
         "s:1: seed 'many' is not a whole number from 0 to 4294967295"},
    };
    for (const SeedCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlightScriptReader reader;
        if (c.script != nullptr) {
            reader.OpenText(c.script, "s");
        }
        std::uint32_t seed = 0;
        std::string error;
        EXPECT_EQ(ChooseSeed(c.given, c.script != nullptr ? &reader : nullptr, 77, seed, error),
                  c.ok);
        if (c.ok) {
            EXPECT_EQ(seed, c.seed);
        } else {
            EXPECT_EQ(error, c.error);
        }
    }
}

}  // namespace
}  // namespace flyover
