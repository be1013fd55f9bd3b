/*
 * Checks the text form of a flight from single lines up to scripts of ten million lines.
 * ParseFlightScriptLine is tested alone first, with tables of good, skipped and bad lines.
 * FlightScriptReader is then fed from strings, files and a pipe, and has to hand out steps and the
 * start marker in order until it reports the end or an error, both of which it keeps reporting.
 * Output from FlightScriptWriter is read back through the reader, so the two have to agree on the
 * format.
 */
#include "flights/flight_script.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "host_test_support.h"

namespace flyover {
namespace {

// A line that has to parse, with the step and the repeat count it has to give.
struct GoodLine {
    std::string line;
    FlightStep step;
    // A line without "*N" stands for one step, so most cases leave this out.
    std::int32_t times = 1;
};

TEST(FlightScriptTest, ParsesGoodLines) {
    // Numbers may have a plus sign or leading zeros, keys may come in any order, and a carriage
    // return at the end counts as blank space. The lowest 32-bit value is written as -2147483647 -
    // 1 because 2147483648 doesn't fit in an int before the minus is applied.
    const GoodLine cases[] = {
        {"idle", FlightStep{}},
        {"  idle\t", FlightStep{}},
        {"0 0", Steer(0, 0)},
        {"0 0 -", Steer(0, 0)},
        {"12 -3 LU", Steer(12, -3, {.left = true, .up = true})},
        {"-2147483648 2147483647 -", Steer(-2147483647 - 1, 2147483647)},
        {"+5 007 DRUL", Steer(5, 7, {true, true, true, true})},
        {"1\t2\tR", Steer(1, 2, {.right = true})},
        {"3 4 D\r", Steer(3, 4, {.down = true})},
        {"  -0   +0  ", Steer(0, 0)},
        {"new", NewLandscape()},
        {"\tnew \r", NewLandscape()},
        {"idle *700", FlightStep{}, 700},
        {"idle\t*1\r", FlightStep{}, 1},
        {"0 2048 *35", Steer(0, 2048), 35},
        {"0 2048 U *35", Steer(0, 2048, {.up = true}), 35},
        {"-1 +1 - *2147483647", Steer(-1, 1), 2147483647},
        {"5 6 *10", Steer(5, 6), 10},
    };
    for (const GoodLine& c : cases) {
        SCOPED_TRACE(c.line);
        // Step and count start with values that no case expects, so a parser that reports success
        // without setting them fails the test.
        FlightStep step = Steer(99, 99, {true, true, true, true});
        std::int32_t times = 0;
        std::string what;
        ASSERT_EQ(ParseFlightScriptLine(c.line, step, times, what), ScriptLine::kStep) << what;
        EXPECT_EQ(step, c.step);
        EXPECT_EQ(times, c.times);
    }
}

// A comment may be indented, and needs no space after its #, so "#0 0 U" is skipped and not read
// as a step.
TEST(FlightScriptTest, SkipsBlankAndCommentLines) {
    for (const std::string line :
         {"", "   ", "\t", "\r", "# a comment", "   # indented", "#0 0 U"}) {
        SCOPED_TRACE(line);
        FlightStep step;
        std::int32_t times = 0;
        std::string what;
        EXPECT_EQ(ParseFlightScriptLine(line, step, times, what), ScriptLine::kSkip);
    }
}

// A line that has to be refused.
struct BadLine {
    std::string line;
    // A part of the message, not the whole of it. The first case for a kind of error spells out
    // more, and later ones just what differs.
    std::string error;
};

TEST(FlightScriptTest, RejectsBadLinesSayingWhy) {
    // The line with a NUL byte is built with its length, 6, because a plain string literal would
    // end at the NUL. Unprintable bytes have to appear escaped in the message, as '\x01' does. For
    // both numbers and repeats, the cases include the first value past the limit, such as
    // 2147483648.
    const BadLine cases[] = {
        {"2147483648 0", "TURN '2147483648' is outside the 32-bit range -2147483648 to 2147483647"},
        {"0 -2147483649",
         "SPEED '-2147483649' is outside the 32-bit range -2147483648 to 2147483647"},
        {"99999999999999999999999 0", "TURN '99999999999999999999999' is outside the 32-bit range"},
        {"12x 0", "TURN '12x' is not a decimal integer"},
        {"0 0x10", "SPEED '0x10' is not a decimal integer"},
        {"- 0", "TURN '-' is not a decimal integer"},
        {"1.5 0", "TURN '1.5' is not a decimal integer"},
        {"5", "SPEED missing after TURN '5'; expected TURN SPEED [KEYS] [*N]"},
        {"fly", "'fly' is not a step; expected TURN SPEED [KEYS] [*N], idle [*N], new or start"},
        {"IDLE", "'IDLE' is not a step"},
        {"New", "'New' is not a step"},
        {"started", "'started' is not a step"},
        {"idle 3", "unexpected '3' after idle"},
        {"new landscape", "unexpected 'landscape' after new; new stands alone"},
        {"start 5", "unexpected '5' after start; start stands alone"},
        {"start # here", "unexpected '#' after start"},
        {"1 2 LX", "KEYS 'LX' holds 'X'; expected the letters L R U D, or - for none"},
        {"1 2 l", "KEYS 'l' holds 'l'"},
        {"1 2 --", "KEYS '--' holds '-'"},
        {"1 2 LL", "KEYS 'LL' names L twice"},
        {"1 2 L extra", "unexpected 'extra' after KEYS"},
        {"1 2 L # note", "unexpected '#' after KEYS"},
        {std::string("1 2\0 L", 6), "NUL byte in the line"},
        {"1 2 \x01", "KEYS '\\x01' holds '\\x01'"},
        {"idle *0", "repeat '*0' is not * and a whole number from 1 to 2147483647"},
        {"idle *07", "repeat '*07' is not"},
        {"idle *+7", "repeat '*+7' is not"},
        {"idle *-7", "repeat '*-7' is not"},
        {"idle *", "repeat '*' is not"},
        {"idle **2", "repeat '**2' is not"},
        {"idle *2x", "repeat '*2x' is not"},
        {"idle *2147483648", "repeat '*2147483648' is not"},
        {"idle *99999999999999999999", "repeat '*99999999999999999999' is not"},
        {"idle * 3", "unexpected '3' after the repeat '*'; it ends the line"},
        {"0 0 *3 U", "unexpected 'U' after the repeat '*3'"},
        {"0 0 U *3 *3", "unexpected '*3' after the repeat '*3'"},
        {"new *2", "new does not repeat; '*2' is for steps"},
        {"start *2", "start does not repeat"},
        {"*3", "'*3' is not a step"},
        {"0 *3", "SPEED missing after TURN '0'"},
        {"idle U *3", "unexpected 'U' after idle"},
        {"1 2 L extra *3", "unexpected 'extra' after KEYS"},
    };
    for (const BadLine& c : cases) {
        SCOPED_TRACE(c.line);
        FlightStep step;
        std::int32_t times = 0;
        std::string what;
        ASSERT_EQ(ParseFlightScriptLine(c.line, step, times, what), ScriptLine::kError);
        EXPECT_NE(what.find(c.error), std::string::npos) << what;
        // The reader puts the file name and line number in front of this text, so it has to stay
        // on one line.
        EXPECT_EQ(what.find('\n'), std::string::npos);
    }
}

// Turns what Next returns into a string of letters, which checks the order of steps and marker as
// well as their number. A marker may have blanks around it, but behind a # it is a comment.
TEST(FlightScriptTest, ReadsTheStartMarkerOnceAmongTheSteps) {
    struct Case {
        std::string text;
        std::string read;  // "s" a step, "S" the start marker, "E" the end, "!" an error
        std::string error;
    };
    const Case cases[] = {
        {"idle\nstart\nnew\n1 1\n", "sSssE", ""},
        {"start\n", "SE", ""},
        {" start \r\nidle", "SsE", ""},
        {"# start\nidle\n", "sE", ""},
        {"start\nidle\nstart\n", "Ss!",
         "m.flight:3: a second start marker; a flight script has at most one"},
        {"start\nstart\n", "S!",
         "m.flight:2: a second start marker; a flight script has at most one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FlightScriptReader reader;
        reader.OpenText(c.text, "m.flight");
        std::string read;
        std::string error;
        for (;;) {
            FlightStep step;
            const FlightScriptReader::Status status = reader.Next(step, error);
            read += status == FlightScriptReader::Status::kStep    ? "s"
                    : status == FlightScriptReader::Status::kStart ? "S"
                    : status == FlightScriptReader::Status::kEnd   ? "E"
                                                                   : "!";
            // End and error both finish the script. The reader goes on returning them, so without
            // this break the loop wouldn't stop.
            if (status == FlightScriptReader::Status::kEnd ||
                status == FlightScriptReader::Status::kError) {
                break;
            }
        }
        EXPECT_EQ(read, c.read);
        // The message stays empty for scripts that read cleanly.
        EXPECT_EQ(error, c.error);
    }
}

// A default step and Steer(0, 0) are written differently, "idle" and "0 0 -", so that reading them
// back keeps them apart. Keys come out in the order L R U D, and "-" stands for none.
TEST(FlightScriptTest, FormatsStepsCanonically) {
    EXPECT_EQ(FormatFlightStep(FlightStep{}), "idle");
    EXPECT_EQ(FormatFlightStep(NewLandscape()), "new");
    EXPECT_EQ(FormatFlightStep(Steer(0, 0)), "0 0 -");
    EXPECT_EQ(FormatFlightStep(Steer(-5, 7, {.left = true, .up = true})), "-5 7 LU");
    EXPECT_EQ(FormatFlightStep(Steer(-2147483647 - 1, 2147483647, {true, true, true, true})),
              "-2147483648 2147483647 LRUD");
}

TEST(FlightScriptTest, WrittenScriptReadsBackAsTheSameSteps) {
    std::vector<FlightStep> steps = {FlightStep{}, Steer(-2147483647 - 1, 2147483647),
                                     NewLandscape()};
    // The four low bits of k switch one key each, so the 16 rounds cover every combination of
    // keys. The turn runs from -7000 to 8000, through both signs and zero.
    for (int k = 0; k < 16; ++k) {
        steps.push_back(Steer(k * 1000 - 7000, 31 - k,
                              {(k & 1) != 0, (k & 2) != 0, (k & 4) != 0, (k & 8) != 0}));
    }
    std::string text;
    FlightScriptWriter writer(StringSink(text));
    // The line break inside the comment must not reach the script as it is, or "in a test" would
    // be read as a bad step.
    ASSERT_TRUE(writer.WriteComment("recorded\nin a test"));
    for (const FlightStep& s : steps) {
        ASSERT_TRUE(writer.Write(s));
    }
    FlightScriptReader reader;
    reader.OpenText(text, "written");
    std::string error;
    for (const FlightStep& expected : steps) {
        FlightStep step;
        ASSERT_EQ(reader.Next(step, error), FlightScriptReader::Status::kStep) << error;
        EXPECT_EQ(step, expected);
    }
    FlightStep step;
    EXPECT_EQ(reader.Next(step, error), FlightScriptReader::Status::kEnd);
    // There is one line per step plus one for the comment, 20 in all, so the comment's two parts
    // were written on a single line.
    EXPECT_EQ(reader.lineNumber(), static_cast<std::int64_t>(steps.size()) + 1);
}

// A repeated line reads as the same line written out N times, by Next one
// step at a time and by NextRun a run at a time, the start marker between the
// same steps.
TEST(FlightScriptTest, RepeatedLinesReadAsTheirExpansion) {
    // The seed line is passed over as a comment here, because ReadSeedHeader isn't called.
    const std::string repeated = "# seed 3\nidle *3\n0 2048 U *2\nstart\nnew\n-4 5 *1\n1 1 LR *4\n";
    const std::string expanded =
        "# seed 3\nidle\nidle\nidle\n0 2048 U\n0 2048 U\nstart\nnew\n-4 5\n"
        "1 1 LR\n1 1 LR\n1 1 LR\n1 1 LR\n";
    // Flattens a script to one entry per step, whichever way it is read, so that the results can
    // be compared directly.
    const auto readSteps = [](const std::string& text, bool byRuns) {
        FlightScriptReader reader;
        reader.OpenText(text, "r.flight");
        std::vector<std::string> read;
        std::string error;
        for (;;) {
            FlightStep step;
            // Next doesn't report a count, so the 1 set here makes each of its steps a single
            // entry below.
            std::int64_t times = 1;
            const FlightScriptReader::Status status =
                byRuns ? reader.NextRun(step, times, error) : reader.Next(step, error);
            if (status == FlightScriptReader::Status::kStart) {
                read.emplace_back("start");
            } else if (status == FlightScriptReader::Status::kStep) {
                read.insert(read.end(), static_cast<std::size_t>(times), FormatFlightStep(step));
            } else {
                EXPECT_EQ(status, FlightScriptReader::Status::kEnd) << error;
                return read;
            }
        }
    };
    const std::vector<std::string> expected = readSteps(expanded, false);
    // Guards against all three readings being equally short. The steps are 3 idle, 2 with U, the
    // new landscape, 1 and 4, which with the marker makes 12 entries.
    ASSERT_EQ(expected.size(), 12u);
    EXPECT_EQ(readSteps(repeated, false), expected);
    EXPECT_EQ(readSteps(repeated, true), expected);
}

// Repeats that take a script past the largest frame count are an error at
// the line that does it; up to it they are read.
TEST(FlightScriptTest, StepsPastTheLargestFrameCountAreAnError) {
    struct Case {
        std::string text;
        std::string error;  // empty: the script reads to its end
    };
    const Case cases[] = {
        {"idle *2147483647\n", ""},
        {"idle *2147483646\nstart\nnew\n", ""},
        {"idle *2147483647\n# fine\n0 0\n",
         "big.flight:3: the steps pass 2147483647 in all, the largest frame count"},
        {"idle *2147483600\n0 0 U *47\n1 1 *1\n",
         "big.flight:3: the steps pass 2147483647 in all, the largest frame count"},
        {"idle *2147483647\nnew\n",
         "big.flight:2: the steps pass 2147483647 in all, the largest frame count"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FlightScriptReader reader;
        reader.OpenText(c.text, "big.flight");
        FlightStep step;
        std::int64_t times = 0;
        std::int64_t steps = 0;
        std::string error;
        FlightScriptReader::Status status;
        // Reads by runs, as going through two billion steps one at a time would take far too long.
        while ((status = reader.NextRun(step, times, error)) != FlightScriptReader::Status::kEnd &&
               status != FlightScriptReader::Status::kError) {
            steps += status == FlightScriptReader::Status::kStep ? times : 0;
        }
        EXPECT_EQ(error, c.error);
        // Holds for the refused scripts as well: the run that would pass the limit is reported as
        // an error and not handed out, so it is never added.
        EXPECT_LE(steps, kMaxScriptSteps);
    }
}

// A count of 1 is left off, which gives the same text as FormatFlightStep.
TEST(FlightScriptTest, FormatsRunsWithTheirRepeat) {
    EXPECT_EQ(FormatFlightRun(FlightStep{}, 1), "idle");
    EXPECT_EQ(FormatFlightRun(FlightStep{}, 700), "idle *700");
    EXPECT_EQ(FormatFlightRun(Steer(0, 2048, {.up = true}), 35), "0 2048 U *35");
    EXPECT_EQ(FormatFlightRun(NewLandscape(), 1), "new");
}

// Blank lines, comments and steps all count towards the line number, so the bad line is the fifth
// although just one step comes before it.
TEST(FlightScriptTest, ReaderErrorNamesFileAndLineAndStays) {
    const std::string text = "# header\n\n1 2 U\r\n  \nbad\n3 4\n";
    FlightScriptReader reader;
    reader.OpenText(text, "flight.txt");
    FlightStep step;
    std::string error;
    ASSERT_EQ(reader.Next(step, error), FlightScriptReader::Status::kStep);
    EXPECT_EQ(step, Steer(1, 2, {.up = true}));
    ASSERT_EQ(reader.Next(step, error), FlightScriptReader::Status::kError);
    EXPECT_EQ(
        error,
        "flight.txt:5: 'bad' is not a step; expected TURN SPEED [KEYS] [*N], idle [*N], new or "
        "start");
    // A fresh string shows that the reader fills in the message again. It doesn't move on to "3
    // 4", so a caller can't step over a bad line by calling Next once more.
    std::string again;
    EXPECT_EQ(reader.Next(step, again), FlightScriptReader::Status::kError);
    EXPECT_EQ(again, error);
}

// The second line has no line break after it and must still be read as a full step. The last two
// calls check that the end is reported again and not just once.
TEST(FlightScriptTest, ReadsLastLineWithoutLineEndAndEndsForGood) {
    FlightScriptReader reader;
    reader.OpenText("idle\n-1 -1 D", "s");
    FlightStep step;
    std::string error;
    ASSERT_EQ(reader.Next(step, error), FlightScriptReader::Status::kStep);
    ASSERT_EQ(reader.Next(step, error), FlightScriptReader::Status::kStep);
    EXPECT_EQ(step, Steer(-1, -1, {.down = true}));
    EXPECT_EQ(reader.Next(step, error), FlightScriptReader::Status::kEnd);
    EXPECT_EQ(reader.Next(step, error), FlightScriptReader::Status::kEnd);
}

TEST(FlightScriptTest, LinesUpToTheLimitPassLongerOnesFail) {
    // The # and the x's together make exactly kMaxLineBytes. Being a comment, the line is skipped
    // when it fits, so its length is all that is tested.
    const std::string longest = "#" + std::string(kMaxLineBytes - 1, 'x');
    struct Case {
        std::string text;
        int badLine;  // 0: the script reads to its end
    };
    // The line end isn't part of the length, whether it is "\n" or "\r\n", and a last line without
    // one may be just as long. One more byte is an error. The last case has a mebibyte of blanks
    // in front of a good step, so it fails for its length alone.
    const Case cases[] = {
        {longest + "\n0 0\n", 0},
        {longest + "\r\n0 0\n", 0},
        {longest, 0},
        {longest + "x\n0 0\n", 1},
        {"0 0\n" + longest + "x", 2},
        // A line far longer than the reader's buffer is refused, not gathered.
        {"0 0\n" + std::string(1 << 20, ' ') + "0 0\n", 2},
    };
    for (const Case& c : cases) {
        // Traces the size and not the text, which would put up to a mebibyte in the failure
        // output.
        SCOPED_TRACE(c.text.size());
        FlightScriptReader reader;
        reader.OpenText(c.text, "long.txt");
        FlightStep step;
        std::string error;
        FlightScriptReader::Status status;
        while ((status = reader.Next(step, error)) == FlightScriptReader::Status::kStep) {
        }
        if (c.badLine == 0) {
            EXPECT_EQ(status, FlightScriptReader::Status::kEnd) << error;
        } else {
            ASSERT_EQ(status, FlightScriptReader::Status::kError);
            EXPECT_EQ(error,
                      "long.txt:" + std::to_string(c.badLine) + ": line is longer than 4096 bytes");
        }
    }
}

// Open itself fails here, so the message has the path and the system's reason but no line number.
TEST(FlightScriptTest, MissingFileIsOneClearError) {
    FlightScriptReader reader;
    std::string error;
    EXPECT_FALSE(reader.Open("/nonexistent/flight.txt", error));
    EXPECT_EQ(error, "script '/nonexistent/flight.txt': No such file or directory");
}

TEST(FlightScriptTest, FileWithNulByteIsRejectedAtItsLine) {
    hosttest::ScratchFolder folder;
    const std::string path = folder / "nul.txt";
    // The length is given because the text holds a NUL: 4 bytes for the first line, 5 for the
    // second and 6 for the third make 15.
    hosttest::WriteFile(path, std::string("0 0\nidle\n1 \0 2\n", 15));
    FlightScriptReader reader;
    std::string error;
    // Opening succeeds, as the fault lies in the third line and is found when the reader gets
    // there.
    ASSERT_TRUE(reader.Open(path, error));
    FlightStep step;
    while (reader.Next(step, error) == FlightScriptReader::Status::kStep) {
    }
    EXPECT_EQ(error, path + ":3: NUL byte in the line; a flight script is text");
}

#if defined(__SANITIZE_ADDRESS__)
// Decided at compile time by the macro that the compiler defines when building with
// AddressSanitizer.
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

// The highest resident size this process has had so far, which Linux gives in KiB. It doesn't go
// down when memory is released, so the difference between two calls is the growth beyond the
// earlier peak. RUSAGE_SELF leaves out child processes such as the shell pipelines below.
long PeakRssKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Ten million lines, through a pipe and from files as flyover record opens
// them: the reader never holds more than its one buffer, so the peak memory
// of this process hardly moves, and a fault on the last line is reported
// with its number.
struct LongScript {
    const char* what;
    const char* generator;  // a shell pipeline writing the script
    bool fromFile;          // read through Open (a file) or OpenStream (the pipe)
    std::int64_t steps;
    // Remains a default step when the script fails before its first one.
    FlightStep last;
    std::string error;  // after the script's name; empty: the script ends cleanly
};

TEST(FlightScriptTest, TenMillionLinesStreamInFlatMemory) {
    const LongScript cases[] = {
        {"ten million steps through a pipe", "yes '123 -4567 LU' | head -n 10000000", false,
         10000000, Steer(123, -4567, {.left = true, .up = true}), ""},
        {"comments and blanks, then one step",
         "yes '#' | head -n 9999999 | awk 'NR % 2 == 0 { print \"\"; next } 1'; echo '0 0 U'", true,
         1, Steer(0, 0, {.up = true}), ""},
        {"comments and blanks, then a bad line",
         "yes '#' | head -n 9999999 | awk 'NR % 2 == 0 { print \"\"; next } 1'; echo '0 0 X'", true,
         0, FlightStep{}, ":10000000: KEYS 'X'"},
    };
    hosttest::ScratchFolder folder;
    for (const LongScript& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = folder / "long.flight";
        // The braces group the commands so that the redirection takes the output of the echo as
        // well as that of the pipeline before it.
        const std::string command =
            c.fromFile ? "{ " + std::string(c.generator) + "; } > '" + path + "'" : "";
        if (c.fromFile) {
            ASSERT_EQ(std::system(command.c_str()), 0);
        }
        // The pipe is opened for the first case alone, and its generator runs while the reader
        // reads, so that script is never on disk.
        std::FILE* pipe = c.fromFile ? nullptr : popen(c.generator, "r");
        ASSERT_TRUE(c.fromFile || pipe != nullptr);
        // Taken after a file has been generated and before the reader exists, so that the growth
        // measured is that of the reading.
        const long before = PeakRssKiB();
        FlightScriptReader reader;
        std::string error;
        if (c.fromFile) {
            ASSERT_TRUE(reader.Open(path, error)) << error;
        } else {
            reader.OpenStream(pipe, "pipe");
        }
        FlightStep step;
        FlightStep last;
        std::int64_t steps = 0;
        FlightScriptReader::Status status;
        while ((status = reader.Next(step, error)) == FlightScriptReader::Status::kStep) {
            ++steps;
            last = step;
        }
        // The test opened the pipe with popen and closes it with pclose, after the reader has
        // taken its last line.
        if (pipe != nullptr) {
            pclose(pipe);
        }
        if (c.error.empty()) {
            EXPECT_EQ(status, FlightScriptReader::Status::kEnd) << error;
        } else {
            EXPECT_NE(status, FlightScriptReader::Status::kEnd);
            // The message begins with the name given to Open or OpenStream, so the expected text
            // is that name followed by the case's error.
            EXPECT_NE(error.find((c.fromFile ? path : "pipe") + c.error), std::string::npos)
                << error;
        }
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(last, c.last);
        // AddressSanitizer's allocator keeps freed blocks out of reuse, so its
        // peak follows every byte ever allocated rather than what is live.
        if (!kUnderAddressSanitizer) {
            // The piped script has 13 bytes a line, about 130 million in all. A reader that
            // gathered its input would pass these 8 MiB many times over.
            EXPECT_LT(PeakRssKiB() - before, 8 * 1024);
        }
    }
}

}  // namespace
}  // namespace flyover
