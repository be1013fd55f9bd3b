// The seed header of flight scripts, "# seed N", and `flyover record`
// honouring it: what the window writes when it records replays over the
// same landscape without a --seed.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "flights/flight_script.h"
#include "host_test_support.h"
#include "terrainview/view_object.h"

namespace flyover {
namespace {

// What a script's header should give: no value in `seed` means no header was recognised, which is
// not the same as seed 0. `firstStepLine` counts from 1, with comments and empty lines included,
// and is not looked at when `firstStep` is empty.
struct HeaderCase {
    std::string script;
    std::optional<std::uint32_t> seed;
    std::string firstStep;  // "" for none
    std::int64_t firstStepLine;
};

TEST(ScriptSeedTest, ReadsTheSeedBeforeTheFirstStep) {
    // The same seed twice is accepted, and leading zeros are too. Extra words after the number or
    // a capital S make the line a plain comment, and a header after the first step is ignored. In
    // the last case 7 characters, kMaxLineBytes - 8 zeros and the 5 add up to exactly
    // kMaxLineBytes before the line end.
    const HeaderCase cases[] = {
        {"# seed 7\n0 0 U\n", 7, "0 0 U", 2},
        {"\n  # seed 4294967295\r\n# a note\n\nidle\n", 4294967295u, "idle", 5},
        {"# seed 9\n# seed 9\n5 5 R\n", 9, "5 5 R", 3},
        {"# seed of this flight: 7\n1 1\n", std::nullopt, "1 1 -", 2},
        {"# seed 7 again\n1 1\n", std::nullopt, "1 1 -", 2},
        {"# Seed 7\n1 1\n", std::nullopt, "1 1 -", 2},
        {"0 0 -\n# seed 7\n1 1 -\n", std::nullopt, "0 0 -", 1},
        {"# seed 31", 31, "", 0},
        {"# seed 00000000007\n\n1 2 D\n", 7, "1 2 D", 3},
        {"", std::nullopt, "", 0},
        // A header line as long as a line may be, with a CRLF line end.
        {"# seed " + std::string(kMaxLineBytes - 8, '0') + "5\r\n0 0\n", 5, "0 0 -", 2},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.script);
        FlightScriptReader reader;
        reader.OpenText(c.script, "s.flight");
        std::optional<std::uint32_t> seed;
        std::string error;
        ASSERT_TRUE(reader.ReadSeedHeader(seed, error)) << error;
        EXPECT_EQ(seed, c.seed);
        FlightStep step;
        // The header scan has to stop short of the first step, so that the step is still there for
        // Next with its own line number.
        const FlightScriptReader::Status status = reader.Next(step, error);
        if (c.firstStep.empty()) {
            EXPECT_EQ(status, FlightScriptReader::Status::kEnd) << error;
        } else {
            ASSERT_EQ(status, FlightScriptReader::Status::kStep) << error;
            EXPECT_EQ(FormatFlightStep(step), c.firstStep);
            EXPECT_EQ(reader.lineNumber(), c.firstStepLine);
        }
    }
}

TEST(ScriptSeedTest, BadSeedsAreErrorsNamingTheLine) {
    // 4294967296 is one more than 32 bits hold; 18446744073709551623 is 2^64 + 7 and would pass
    // for 7 if the digits wrapped in 64 bits. The last case shows that tabs, or no blank after the
    // #, still make a header, and that two different seeds clash.
    const std::pair<std::string, std::string> cases[] = {
        {"# seed 4294967296\n0 0\n",
         "s.flight:1: seed '4294967296' is not a whole number from 0 to 4294967295"},
        {"\n# seed -1\n", "s.flight:2: seed '-1' is not a whole number"},
        {"# seed 0x10\n", "s.flight:1: seed '0x10' is not a whole number"},
        {"# seed 18446744073709551623\n", "s.flight:1: seed '18446744073709551623' is not"},
        {"#seed 0\n\t#\tseed\t12\n1 2 -", "s.flight:2: a second seed header, 12, after seed 0"},
    };
    for (const auto& [script, expected] : cases) {
        SCOPED_TRACE(script);
        FlightScriptReader reader;
        reader.OpenText(script, "s.flight");
        std::optional<std::uint32_t> seed;
        std::string error;
        EXPECT_FALSE(reader.ReadSeedHeader(seed, error));
        EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
        // Holds for the clashing headers too: the 0 read from the first line must not reach the
        // caller.
        EXPECT_FALSE(seed.has_value());
        // The reader stays in error.
        FlightStep step;
        EXPECT_EQ(reader.Next(step, error), FlightScriptReader::Status::kError);
    }
}

TEST(ScriptSeedTest, LongHeaderFromAFileKeepsItsPlace) {
    // More comment than the reader's buffer holds at once, then the seed and
    // the first step, read from a file in pieces.
    hosttest::ScratchFolder folder;
    std::string script;
    for (int i = 0; i < 20000; ++i) {
        script += "# a comment line of the header\n";
    }
    script += "# seed 5\n12 -3 LU\nidle\n";
    hosttest::WriteFile(folder / "long.flight", script);
    FlightScriptReader reader;
    std::string error;
    ASSERT_TRUE(reader.Open(folder / "long.flight", error)) << error;
    std::optional<std::uint32_t> seed;
    ASSERT_TRUE(reader.ReadSeedHeader(seed, error)) << error;
    EXPECT_EQ(seed, 5u);
    FlightStep step;
    ASSERT_EQ(reader.Next(step, error), FlightScriptReader::Status::kStep) << error;
    EXPECT_EQ(FormatFlightStep(step), "12 -3 LU");
    EXPECT_EQ(reader.lineNumber(), 20002);
    // A second step shows that reading goes on in order after the header scan.
    ASSERT_EQ(reader.Next(step, error), FlightScriptReader::Status::kStep) << error;
    EXPECT_TRUE(step.idle);
}

// Runs the flyover program itself, so that the choice of seed is judged by the frames it writes.
class RecordSeedTest : public ::testing::Test {
  protected:
    // Returns the bytes of out.raw, which every call names as its output, so results to be
    // compared are kept as strings. The exit code is checked with EXPECT because ASSERT works only
    // in functions that return void.
    std::string Raw(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {hosttest::FlyoverPath(), "record", "--raw",
                                         folder / "out.raw"};
        argv.insert(argv.end(), args.begin(), args.end());
        const hosttest::RunResult result = hosttest::Run(argv);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        return hosttest::ReadFile(folder / "out.raw");
    }

    hosttest::ScratchFolder folder;
};

TEST_F(RecordSeedTest, ScriptSeedPicksTheLandscapeUnlessSeedIsGiven) {
    const std::string steps = "0 0 U\n0 0 U\n3 0 R\nidle\n5 -4096000 -\nidle\n";
    // Both files hold the same six steps and differ only in the header, so a difference between
    // frames can come only from the seed.
    hosttest::WriteFile(folder / "plain.flight", steps);
    hosttest::WriteFile(folder / "seeded.flight", "# flown by hand\n# seed 7\n" + steps);

    const std::string bySeed = Raw({"--seed", "7", "--script", folder / "plain.flight"});
    const std::string byHeader = Raw({"--script", folder / "seeded.flight"});
    // Six steps without a start marker give six frames. Checking the size first keeps two empty
    // outputs from passing as equal below.
    ASSERT_EQ(bySeed.size(), 6u * tv::kFrameBytes);
    // Compared inside EXPECT_TRUE so that a failure prints the message and not the raw frames.
    EXPECT_TRUE(byHeader == bySeed) << "the header's seed 7 gives seed 7's frames";

    const std::string byFlag = Raw({"--seed", "8", "--script", folder / "seeded.flight"});
    const std::string bySeed8 = Raw({"--seed", "8", "--script", folder / "plain.flight"});
    EXPECT_TRUE(byFlag == bySeed8) << "--seed wins over the header";
    // Without this, a program that ignored the seed altogether would pass the comparisons above.
    EXPECT_FALSE(byFlag == bySeed);
}

TEST_F(RecordSeedTest, BadSeedHeaderFailsWithOneLineAndNoFile) {
    hosttest::WriteFile(folder / "bad.flight", "# seed 99999999999\n0 0 U\n");
    // Runs the program directly, since Raw expects an exit code of 0.
    const hosttest::RunResult result =
        hosttest::Run({hosttest::FlyoverPath(), "record", "--script", folder / "bad.flight",
                       "--raw", folder / "out.raw"});
    EXPECT_EQ(result.exitCode, 1);
    // Compares the whole error output, so a second line or a usage text after the message would
    // fail.
    EXPECT_EQ(result.err, "flyover: " + (folder / "bad.flight") +
                              ":1: seed '99999999999' is not a whole number from 0 to "
                              "4294967295\n");
    EXPECT_FALSE(hosttest::FileExists(folder / "out.raw"));
}

}  // namespace
}  // namespace flyover
