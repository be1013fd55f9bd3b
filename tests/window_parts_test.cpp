// The window's parts that need no window: where the picture goes, the step
// clock, the analog steering, the palette conversion into texture rows, the
// names of saved files, the recording of a flight and the key table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "flights/flight_history.h"
#include "flights/flight_playback.h"
#include "flights/flight_recording.h"
#include "flights/flight_script.h"
#include "host_test_support.h"
#include "palette/palette_conversion.h"
#include "window/analog_steering.h"
#include "window/bitmap_font.h"
#include "window/key_bindings.h"
#include "window/output_folder.h"
#include "window/overlay.h"
#include "window/picture_rect.h"
#include "window/step_clock.h"
#include "window/timestamped_name.h"

namespace flyover {
namespace {

// ---------------------------------------------------------------- picture

TEST(PictureRectTest, FitsTheLargestCentredFourByThreeRectangle) {
    struct Case {
        int width, height;
        PictureRect expected;
    };
    // Spare pixels are halved rounding down, so an odd one goes to the right or the bottom: 100 x
    // 100 gets a picture 75 high, leaving 25 rows, 12 above and 13 below. A side of zero or less
    // gives the all-zero rectangle.
    const Case cases[] = {
        {1280, 960, {0, 0, 1280, 960}},   // exactly 4:3
        {1000, 600, {100, 0, 800, 600}},  // wide: pillarbox
        {960, 1000, {0, 140, 960, 720}},  // tall: letterbox
        {641, 480, {0, 0, 640, 480}},     // one spare column, split as 0 and 1
        {1920, 1080, {240, 0, 1440, 1080}},
        {100, 100, {0, 12, 100, 75}},
        {1000, 1, {499, 0, 1, 1}},  // 4/3 of a pixel rounds to 1
        {2, 1000, {0, 499, 2, 2}},  // 3/2 rounds up
        {0, 600, {0, 0, 0, 0}},
        {-5, 600, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(FitPicture(c.width, c.height), c.expected);
    }
}

TEST(PictureRectTest, EveryOutputGetsAFullSideAndTheNearestShape) {
    // Trying every size up to 260 covers both wide and tall outputs and all the roundings small
    // sizes bring. The asserts stop at the first bad size, which the trace names.
    for (int width = 1; width <= 260; ++width) {
        for (int height = 1; height <= 260; ++height) {
            const PictureRect r = FitPicture(width, height);
            SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
            ASSERT_GE(r.x, 0);
            ASSERT_GE(r.y, 0);
            ASSERT_LE(r.x + r.width, width);
            ASSERT_LE(r.y + r.height, height);
            // Centred: the two borders differ by at most one pixel.
            ASSERT_LE(std::abs((width - r.width - r.x) - r.x), 1);
            ASSERT_LE(std::abs((height - r.height - r.y) - r.y), 1);
            // One side fills the output; the other is 4:3 of it, rounded to
            // the nearest pixel (within half a pixel).
            const bool fullHeight = r.height == height && std::abs(6 * r.width - 8 * height) <= 3;
            // Both sides are multiplied out to stay in integers: half a pixel of height counts 4
            // in 8 * r.height, as half a pixel of width counts 3 in 6 * r.width above. A picture 2
            // high in an output 2 wide gives 16 - 12 = 4, just allowed.
            const bool fullWidth = r.width == width && std::abs(8 * r.height - 6 * width) <= 4;
            ASSERT_TRUE(fullHeight || fullWidth) << r.width << " x " << r.height;
        }
    }
}

TEST(PictureRectTest, OffsetRunsFromMinusOneToOneAcrossThePicture) {
    const PictureRect picture{100, 0, 800, 600};  // in a 1000 x 600 window
    struct Case {
        double x, y, offsetX, offsetY;
    };
    // Offsets are distances from the picture's centre, (500, 300), in halves of its sides, 400 and
    // 300. The last point lies left of the picture and is not clamped: (0 - 500) / 400 = -1.25 and
    // (300 - 450) / 300 = -0.5.
    const Case cases[] = {
        {500, 300, 0, 0},   // the centre
        {900, 300, 1, 0},   // right edge
        {100, 300, -1, 0},  // left edge, not the window's
        {500, 0, 0, 1},     // top: up is positive
        {500, 600, 0, -1},  // bottom
        {0, 450, -1.25, -0.5},
    };
    for (const Case& c : cases) {
        const PictureOffset offset = OffsetFromCentre(picture, c.x, c.y);
        EXPECT_DOUBLE_EQ(offset.x, c.offsetX) << c.x << ", " << c.y;
        EXPECT_DOUBLE_EQ(offset.y, c.offsetY) << c.x << ", " << c.y;
    }
    // An empty picture has no half side to divide by, so the offset must be a plain zero and not
    // infinity or NaN.
    const PictureOffset none = OffsetFromCentre({}, 10, 10);
    EXPECT_EQ(none.x, 0.0);
    EXPECT_EQ(none.y, 0.0);
}

// ------------------------------------------------------------- step clock

// Calls the clock every `period` ticks from `start` to `end` and counts the
// steps.
int StepsOver(StepClock& clock, std::uint64_t start, std::uint64_t period, std::uint64_t end,
              int* largest = nullptr) {
    int steps = 0;
    // The first call comes one period after `start`, so the clock must already stand at `start`,
    // by a Restart or by an earlier call with that time. A call that falls exactly on `end` still
    // counts.
    for (std::uint64_t now = start + period; now <= end; now += period) {
        const int due = clock.StepsDue(now);
        steps += due;
        // The maximum only ever grows, so the caller sets it to 0 beforehand.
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
        // Starting away from zero shows that time is measured from the Restart, not from the
        // counter's origin.
        clock.Restart(1000);
        // The end is cut to a whole number of periods so that the last call falls exactly on it.
        // At 6944444 ns that is 1440 calls and 9999999360 ns, which hold 699 whole steps, not 700.
        const std::uint64_t end = 1000 + 10 * kNanoseconds / period * period;
        int largest = 0;
        const int steps = StepsOver(clock, 1000, period, end, &largest);
        // Exactly the steps that fit in the time covered (about 10 s), no
        // drift.
        EXPECT_EQ(steps, static_cast<int>((end - 1000) * 70 / kNanoseconds));
        // At 8 Hz a call owes 8.75 steps on average, so some calls must return 9. A limit low
        // enough to cut those would make the total above fall short.
        EXPECT_LE(largest, kMaxCatchUpSteps);
    }
}

TEST(StepClockTest, CarriesTheRemainderOfAnOddTickRate) {
    // 1000 ticks a second is not a multiple of 70; one call per tick.
    StepClock clock(1000, 70, 10);
    clock.Restart(0);
    // A step lasts 1000 / 70, about 14.29 ticks. A clock that rounded this to 14 would give 71
    // steps here, so the fraction has to be carried from call to call.
    EXPECT_EQ(StepsOver(clock, 0, 1, 1000), 70);
    // Goes on without a Restart: the first 1000 ticks made exactly 70 steps and left no remainder,
    // so the next 500 give exactly 35.
    EXPECT_EQ(StepsOver(clock, 1000, 1, 1500), 35);
}

TEST(StepClockTest, CatchesUpAtMostTheLimitAfterAStall) {
    StepClock clock(700, 70, 10);  // 10 ticks a step
    clock.Restart(0);
    EXPECT_EQ(clock.StepsDue(5), 0);
    // The wait is counted from the time of the last StepsDue call: 5 of the 10 ticks have passed,
    // 5 remain.
    EXPECT_EQ(clock.TicksToNextStep(), 5u);
    EXPECT_EQ(clock.StepsDue(10), 1);
    // A stall of an hour owes ten steps, not 252000.
    EXPECT_EQ(clock.StepsDue(10 + 700 * 3600), 10);
    // ...and then the clock runs on as before.
    const std::uint64_t after = 10 + 700 * 3600;
    // Steps cut off by the limit are dropped, not handed out later. The stall was 2520000 ticks, a
    // whole number of steps, so the next one is due a full 10 ticks after it.
    EXPECT_EQ(clock.StepsDue(after + 9), 0);
    EXPECT_EQ(clock.StepsDue(after + 10), 1);
    // The largest counter value does not overflow the owed time.
    EXPECT_EQ(clock.StepsDue(std::numeric_limits<std::uint64_t>::max()), 10);
}

TEST(StepClockTest, RestartForgetsTheTimeInBetween) {
    StepClock clock(700, 70, 10);
    clock.Restart(0);
    EXPECT_EQ(clock.StepsDue(25), 2);  // 5 ticks towards the next step
    // Restart drops both the pause and the 5 ticks already gathered. Were those 5 kept, the call
    // at 7009 would see 14 ticks and return a step too early.
    clock.Restart(7000);               // ten seconds paused
    EXPECT_EQ(clock.TicksToNextStep(), 10u);
    EXPECT_EQ(clock.StepsDue(7009), 0);
    EXPECT_EQ(clock.StepsDue(7010), 1);
}

// -------------------------------------------------------- analog steering

TEST(AnalogSteeringTest, FullDeflectionForASecondIsTwoKeySteps) {
    struct Case {
        double turn, speed;
        std::int64_t turnSum, speedSum;  // exact amounts after 70 steps
    };
    // The sums scale with the deflection once it is clamped to -1..1: half a turn gives 10 * 0.5 =
    // 5, a quarter of the speed backwards gives -2048000, and 3.0 counts as 1.0.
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
            // Each call yields whole units only, so a rate below one unit a step has to build up
            // over several calls before it shows.
            const StepInputs inputs = steering.Next();
            turn += inputs.turn;
            speed += inputs.speed;
            // At every step the inputs so far are within half a unit of the
            // exact amount for that many steps.
            constexpr double kHalf = 0.5 + 1e-6;
            // Full turn owes 10 / 70 = 1/7 of a unit a step. After three steps a sum of 0 is 3/7
            // off and passes; after four it would be 4/7 off, so the fourth step has to deliver
            // the 1. The 1e-6 leaves room for rounding in the doubles.
            ASSERT_LE(std::fabs(turn - static_cast<double>(c.turnSum) * step / 70), kHalf) << step;
            ASSERT_LE(std::fabs(speed - static_cast<double>(c.speedSum) * step / 70), kHalf)
                << step;
        }
        // After 70 steps the exact amount is a whole number, so nothing may be left over or lost.
        EXPECT_EQ(turn, c.turnSum);
        EXPECT_EQ(speed, c.speedSum);
    }
}

TEST(AnalogSteeringTest, WheelNotchesNudgeTheNextStepOnly) {
    AnalogSteering steering(70);
    // Mind the argument order: notches take speed first and turn second, the reverse of
    // SetDeflection. The two calls add up to 3 notches of speed and -1 of turn, at 4096000 and 5
    // units a notch.
    steering.AddNotches(2, -1);
    steering.AddNotches(1, 0);
    const StepInputs first = steering.Next();
    EXPECT_EQ(first.speed, 3 * 4096000);
    EXPECT_EQ(first.turn, -5);
    // The first Next used the notches up. With no deflection set, nothing is left to steer with.
    const StepInputs second = steering.Next();
    EXPECT_EQ(second.speed, 0);
    EXPECT_EQ(second.turn, 0);
}

TEST(AnalogSteeringTest, ManyNotchesStopAtTheInputRange) {
    AnalogSteering steering(70);
    steering.SetDeflection(1.0, 1.0);
    // Four times the largest int is about 8.6 billion notches, more than an int can hold, so the
    // sum must neither wrap while it is gathered nor when it is scaled to input units.
    for (int i = 0; i < 4; ++i) {
        steering.AddNotches(std::numeric_limits<int>::max(), std::numeric_limits<int>::min());
    }
    const StepInputs inputs = steering.Next();
    EXPECT_EQ(inputs.speed, std::numeric_limits<std::int32_t>::max());
    // The range is symmetric: the lowest turn is -2147483647, one above the type's minimum, and so
    // can be negated without overflow.
    EXPECT_EQ(inputs.turn, -std::numeric_limits<std::int32_t>::max());
}

TEST(AnalogSteeringTest, ResetForgetsWhatIsOwed) {
    AnalogSteering steering(70);
    steering.SetDeflection(1.0, 0.0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(steering.Next().turn, 0);  // 3/7 of a unit owed
    }
    // The deflection is set again after the Reset, so the test holds whether or not Reset clears
    // it. What counts is the owed 3/7: had it stayed, the next step would reach 4/7 and round up
    // to 1.
    steering.Reset();
    steering.SetDeflection(1.0, 0.0);
    EXPECT_EQ(steering.Next().turn, 0);  // 1/7 again, not 4/7
}

TEST(AnalogSteeringTest, ShapeDeflectionIgnoresTheDeadZoneAndClamps) {
    struct Case {
        double raw, deadZone, shaped;
    };
    // Beyond the dead zone the rest of the travel is stretched to reach a full 1, keeping the
    // sign: 0.525 with 0.05 gives 0.475 / 0.95 = 0.5. The edge of the zone itself gives 0, as do a
    // zone of 1.0 and a NaN reading, and a negative zone counts as none.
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

TEST(PaletteConversionTest, ColoursBecomeOpaqueArgbWords) {
    Palette palette{};
    palette[0] = {0x12, 0x34, 0x56};
    palette[255] = {0xFF, 0x00, 0x80};
    const ArgbPalette argb = ToArgbPalette(palette);
    EXPECT_EQ(argb[0], 0xFF123456u);
    // Entry 1 was left zeroed and still gets full alpha, so black is opaque and not see-through.
    EXPECT_EQ(argb[1], 0xFF000000u);
    EXPECT_EQ(argb[255], 0xFFFF0080u);
}

TEST(PaletteConversionTest, RowsComeOutTopFirstIntoThePitch) {
    // Every index its own colour; the first row in memory (the bottom of the
    // picture) all 10, the last row (the top) all 20 but for a marked first
    // pixel, 30; the rest 40 with a column of 50 at x = 319.
    Palette palette{};
    // Red rises with the index while green falls and blue stays put, so a swapped channel or a
    // wrong index changes the expected word.
    for (int i = 0; i < 256; ++i) {
        palette[i] = {static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i), 7};
    }
    std::vector<std::uint8_t> frame(64000, 40);
    // The column of 50 goes in first, because the fills below overwrite its ends in the first and
    // last rows. That is why the checks at x = 319 cover only rows 1 to 198.
    for (int row = 0; row < 200; ++row) {
        frame[row * 320 + 319] = 50;
    }
    std::memset(frame.data(), 10, 320);
    std::memset(frame.data() + 199 * 320, 20, 320);
    // This must follow the fill of the last row, which would wipe it out. The single marked pixel
    // tells a flip from top to bottom apart from a mirroring from left to right.
    frame[199 * 320] = 30;

    constexpr std::size_t kPitchWords = 336;  // 64 bytes of padding a row
    // No converted pixel can equal this value, as the palette's words all begin with FF, so a
    // write into the padding shows.
    constexpr std::uint32_t kUntouched = 0xDEADBEEFu;
    std::vector<std::uint32_t> pixels(kPitchWords * 200, kUntouched);
    const ArgbPalette argb = ToArgbPalette(palette);
    // The pitch is passed in bytes, 336 * 4 = 1344, while the buffer and the lookup below count in
    // 32-bit words.
    ConvertFrameToArgb(frame.data(), argb, pixels.data(), kPitchWords * 4);

    const auto at = [&](int x, int y) { return pixels[y * kPitchWords + x]; };
    const auto colour = [](int index) {
        return 0xFF000000u | (static_cast<std::uint32_t>(index) << 16) |
               (static_cast<std::uint32_t>(255 - index) << 8) | 7u;
    };
    EXPECT_EQ(at(0, 0), colour(30));  // top left: the marked pixel
    EXPECT_EQ(at(1, 0), colour(20));
    EXPECT_EQ(at(318, 0), colour(20));
    EXPECT_EQ(at(0, 199), colour(10));  // bottom row: the first in memory
    EXPECT_EQ(at(318, 199), colour(10));
    // The middle rows are all alike, so they cannot reveal a vertical flip; the top and bottom
    // rows checked above do that. These catch a row that starts at the wrong offset, which would
    // shift the column of 50.
    for (int y = 1; y < 199; ++y) {
        ASSERT_EQ(at(0, y), colour(40)) << y;
        ASSERT_EQ(at(319, y), colour(50)) << y;
        for (std::size_t x = 320; x < kPitchWords; ++x) {
            ASSERT_EQ(pixels[y * kPitchWords + x], kUntouched) << "padding of row " << y;
        }
    }
}

// ------------------------------------------------------------ saved files

TEST(TimestampedNameTest, NamesByTheLocalTimeWithADigitPerPlace) {
    // std::tm counts years from 1900 and months from 0, so the name has to add both back.
    std::tm time{};
    time.tm_year = 2026 - 1900;
    time.tm_mon = 11;  // December
    time.tm_mday = 22;
    time.tm_hour = 15;
    time.tm_min = 30;
    time.tm_sec = 12;
    // The number shows only from 2 on, which keeps the usual name short and still tells apart
    // files saved within one second.
    EXPECT_EQ(TimestampedName(time, "png", 1), "flyover-20261222-153012.png");
    EXPECT_EQ(TimestampedName(time, "flight", 2), "flyover-20261222-153012-2.flight");
    // Values of one digit are padded to two, so names keep a fixed width and sort by time: month
    // 0, day 5 and hour 3 become 0105-03.
    time.tm_year = 2027 - 1900;
    time.tm_mon = 0;
    time.tm_mday = 5;
    time.tm_hour = 3;
    time.tm_min = 4;
    time.tm_sec = 9;
    EXPECT_EQ(TimestampedName(time, "png", 1), "flyover-20270105-030409.png");
}

// What a reader makes of a script: its seed, and its lines as "step" text or
// "start".
struct ReadBack {
    // Stays empty when the script has no seed line, which differs from a seed of 0.
    std::optional<std::uint32_t> seed;
    std::vector<std::string> lines;
};

ReadBack ReadScript(const std::string& path) {
    ReadBack out;
    FlightScriptReader reader;
    std::string error;
    // These are EXPECTs because gtest's ASSERT macros return without a value and do not compile in
    // a function that returns one.
    EXPECT_TRUE(reader.Open(path, error)) << error;
    // The seed line stands at the head of the script, so it is read before the first step.
    EXPECT_TRUE(reader.ReadSeedHeader(out.seed, error)) << error;
    for (;;) {
        FlightStep step;
        const FlightScriptReader::Status status = reader.Next(step, error);
        if (status == FlightScriptReader::Status::kStart) {
            out.lines.emplace_back("start");
        } else if (status == FlightScriptReader::Status::kStep) {
            out.lines.push_back(FormatFlightStep(step));
        } else {
            // Whatever is neither a step nor a start ends the loop. An error status therefore
            // fails the test here with its message and cannot loop for ever.
            EXPECT_EQ(status, FlightScriptReader::Status::kEnd) << error;
            return out;
        }
    }
}

TEST(FlightHistoryTest, KeepsEveryStepInRunsOfEqualOnes) {
    FlightHistory history;
    // A held key for a second, a glide, a new landscape, then mouse steering
    // that changes every step.
    for (int i = 0; i < 70; ++i) {
        history.Add(Steer(0, 0, {.up = true}));
    }
    for (int i = 0; i < 1000; ++i) {
        history.Add(FlightStep{});
    }
    history.Add(NewLandscape());
    history.Add(NewLandscape());
    for (int i = 0; i < 5; ++i) {
        history.Add(Steer(i, -i));
    }
    EXPECT_EQ(history.steps(), 70 + 1000 + 2 + 5);
    // Three long runs, of 70, 1000 and 2 equal steps, then five runs of one step each, since each
    // mouse step differs from its neighbour.
    EXPECT_EQ(history.runs(), 3u + 5u);

    std::vector<FlightStep> walked;
    // The position lives in the cursor and not in the history, and a fresh cursor starts at the
    // first step. Its step count goes up by one for each step handed out, not for each run.
    FlightHistory::Cursor cursor;
    FlightStep step;
    while (history.Next(cursor, step)) {
        walked.push_back(step);
    }
    ASSERT_EQ(walked.size(), 1077u);
    EXPECT_EQ(cursor.step, 1077);
    // Indices 0 to 69 are the held key, 70 to 1069 the glide, 1070 and 1071 the landscapes and
    // 1072 to 1076 the mouse, so these checks sit on the edges of the runs.
    EXPECT_EQ(walked[69], Steer(0, 0, {.up = true}));
    EXPECT_EQ(walked[70], FlightStep{});
    EXPECT_EQ(walked[1070], NewLandscape());
    EXPECT_EQ(walked[1071], NewLandscape());
    EXPECT_EQ(walked[1076], Steer(4, -4));
}

TEST(FlightHistoryTest, WritesTheStartMarkerBeforeTheGivenStep) {
    FlightHistory history;
    history.Add(Steer(1, 2));
    history.Add(Steer(1, 2));
    history.Add(NewLandscape());
    struct Case {
        std::int64_t startAt;
        std::string text;
    };
    // The marker goes before the step with index startAt. With 1 it falls inside the run of two
    // equal steps, which has to be split; 3 is the number of steps and puts it after the last one.
    const Case cases[] = {
        {0, "start\n1 2 -\n1 2 -\nnew\n"},
        {1, "1 2 -\nstart\n1 2 -\nnew\n"},
        {2, "1 2 -\n1 2 -\nstart\nnew\n"},
        {3, "1 2 -\n1 2 -\nnew\nstart\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startAt);
        std::string text;
        FlightScriptWriter writer(StringSink(text));
        ASSERT_TRUE(history.Write(writer, c.startAt));
        EXPECT_EQ(text, c.text);
    }
}

TEST(FlightRecordingTest, WritesTheWholeHistoryMarkedWhereRecordingBegan) {
    hosttest::ScratchFolder folder;
    const std::string path = folder / "flight.txt";
    FlightHistory history;
    history.Add(Steer(0, 0, {.up = true}));
    history.Add(FlightStep{});
    FlightRecording recording;
    std::string error;
    // Begin is told how many steps the history holds now, 2, and that becomes the marker's place:
    // after "0 0 U" and "idle".
    ASSERT_TRUE(recording.Begin(path, history.steps(), error)) << error;
    EXPECT_TRUE(recording.active());
    history.Add(NewLandscape());
    history.Add(Steer(-3, 48591));
    history.Add(Steer(1, -2, {.left = true}));
    EXPECT_FALSE(hosttest::FileExists(path)) << "appears only when finished";
    // Steps are never handed to the recording itself. Finish writes the whole history as it then
    // stands, with the steps flown before Begin as well as after it. The seed here is the largest
    // 32-bit value.
    ASSERT_TRUE(recording.Finish(4294967295u, history, error)) << error;
    EXPECT_FALSE(recording.active());

    const ReadBack back = ReadScript(path);
    EXPECT_EQ(back.seed, 4294967295u);
    const std::vector<std::string> expected = {"0 0 U", "idle",       "start",
                                               "new",   "-3 48591 -", "1 -2 L"};
    EXPECT_EQ(back.lines, expected);
    // The finished file must be the only one in the folder, so anything used on the way has to be
    // gone.
    EXPECT_EQ(hosttest::ListFolder(folder.path()), std::vector<std::string>{"flight.txt"});
}

TEST(FlightRecordingTest, AbandonedOrUncreatableLeavesNothing) {
    hosttest::ScratchFolder folder;
    std::string error;
    {
        // The inner block ends the recording's life before the folder is listed, so a file left by
        // Abandon or by the destructor would show.
        FlightRecording recording;
        ASSERT_TRUE(recording.Begin(folder / "flight.txt", 0, error)) << error;
        recording.Abandon();
        EXPECT_FALSE(recording.active());
    }
    EXPECT_TRUE(hosttest::ListFolder(folder.path()).empty());

    FlightRecording recording;
    // A path that cannot be written fails at Begin, before any flight is recorded, and leaves the
    // recording inactive.
    EXPECT_FALSE(recording.Begin(folder / "missing/flight.txt", 0, error));
    EXPECT_NE(error.find("missing/flight.txt"), std::string::npos) << error;
    EXPECT_FALSE(recording.active());
}

// ------------------------------------------------------------ playback

TEST(FlightPlaybackTest, LoadsTheScriptWithItsSeedAndStart) {
    hosttest::ScratchFolder folder;
    struct Case {
        std::string text;
        std::optional<std::uint32_t> seed;
        std::int64_t startAt;
        std::int64_t steps;
    };
    // The start marker is not a step: the first script has four steps and a start at 2, the number
    // of steps before the marker. Without a marker the start is 0, and a marker at the very end
    // gives a start equal to the step count.
    const Case cases[] = {
        {"# seed 9\n0 0 U\nidle\nstart\nnew\n1 1\n", 9, 2, 4},
        {"0 0 U\nidle\n", std::nullopt, 0, 2},
        {"# seed 3\nstart\nidle\n", 3, 0, 1},
        {"idle\nidle\nstart\n", std::nullopt, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        hosttest::WriteFile(folder / "f.flight", c.text);
        FlightPlayback playback;
        std::string error;
        ASSERT_TRUE(playback.Load(folder / "f.flight", error)) << error;
        EXPECT_EQ(playback.seed(), c.seed);
        EXPECT_EQ(playback.startAt(), c.startAt);
        EXPECT_EQ(playback.steps(), c.steps);
        FlightStep step;
        std::int64_t played = 0;
        while (playback.Next(step)) {
            ++played;
        }
        EXPECT_EQ(played, c.steps);
        EXPECT_FALSE(playback.playing());
        // Rewind goes back to step 0 even when the script's start marker lies later, as at step 2
        // in the first case.
        playback.Rewind();
        EXPECT_TRUE(playback.playing() || c.steps == 0);
        EXPECT_EQ(playback.position(), 0);
    }
}

TEST(FlightPlaybackTest, RefusesABadScriptNamingTheLine) {
    hosttest::ScratchFolder folder;
    hosttest::WriteFile(folder / "bad.flight", "idle\nstart\nidle\nstart\n");
    FlightPlayback playback;
    std::string error;
    EXPECT_FALSE(playback.Load(folder / "bad.flight", error));
    EXPECT_EQ(error, folder / "bad.flight" +
                         std::string(":4: a second start marker; a flight script has at most one"));
    EXPECT_FALSE(playback.Load(folder / "missing.flight", error));
    EXPECT_NE(error.find("missing.flight"), std::string::npos) << error;
}

TEST(FlightPlaybackTest, SpeedsDoubleFromAQuarterToEightTimes) {
    FlightPlayback playback;
    EXPECT_EQ(playback.SpeedName(), "1x");
    std::vector<std::string> names;
    // Presses past either end are ignored and not remembered: after two extra Slower at 1/4x, a
    // single Faster already gives 1/2x.
    for (int i = 0; i < 4; ++i) {
        playback.Slower();
        names.push_back(playback.SpeedName());
    }
    for (int i = 0; i < 7; ++i) {
        playback.Faster();
        names.push_back(playback.SpeedName());
    }
    const std::vector<std::string> expected = {"1/2x", "1/4x", "1/4x", "1/4x", "1/2x", "1x",
                                               "2x",   "4x",   "8x",   "8x",   "8x"};
    EXPECT_EQ(names, expected);
    // Rewind puts back the normal speed as well as the position.
    playback.Rewind();
    EXPECT_EQ(playback.SpeedName(), "1x");
}

// ------------------------------------------------------------ overlay

TEST(BitmapFontTest, EveryPrintableCharacterHasItsOwnGlyph) {
    std::vector<GlyphRows> seen;
    for (char c = ' '; c <= '~'; ++c) {
        SCOPED_TRACE(std::string(1, c));
        const GlyphRows& rows = Glyph(c);
        int ink = 0;
        for (const std::uint8_t row : rows) {
            // A row holds one bit for each column, so a value of 1 << kGlyphWidth or more would
            // spill into the next cell.
            ASSERT_LT(row, 1u << kGlyphWidth) << "wider than the cell";
            ink += __builtin_popcount(row);
        }
        EXPECT_EQ(ink == 0, c == ' ');
        // Comparing with all the glyphs seen so far covers every pair once.
        for (const GlyphRows& other : seen) {
            EXPECT_NE(rows, other) << "looks like another character";
        }
        seen.push_back(rows);
    }
    // Characters without a glyph fall back to the question mark. '\xe9' is negative where char is
    // signed, so a lookup must not use it as an index unchecked.
    for (const char c : {'\0', '\n', '\x7f', '\xe9'}) {
        EXPECT_EQ(Glyph(c), Glyph('?'));
    }
}

// Where the overlay is not transparent, as the smallest rectangle.
struct Extent {
    // The box starts inside out, so the first drawn pixel sets all four sides, and a right of -1
    // means nothing was drawn.
    int left = kOverlayWidth, top = kOverlayHeight, right = -1, bottom = -1;
    int text = 0;
};

Extent Drawn(const std::vector<std::uint32_t>& pixels) {
    Extent e;
    for (int y = 0; y < kOverlayHeight; ++y) {
        for (int x = 0; x < kOverlayWidth; ++x) {
            const std::uint32_t p = pixels[static_cast<std::size_t>(y) * kOverlayWidth + x];
            if (p != 0) {
                e.left = std::min(e.left, x);
                e.right = std::max(e.right, x);
                e.top = std::min(e.top, y);
                e.bottom = std::max(e.bottom, y);
            }
            e.text += p == kOverlayText || p == kOverlayAlarm ? 1 : 0;
        }
    }
    return e;
}

TEST(OverlayTest, NoticeSitsCentredAtTheBottomAndKeysInTheMiddle) {
    // The buffer starts full of a non-zero value, so DrawOverlay has to clear all that it does not
    // paint.
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kOverlayWidth) * kOverlayHeight, 1u);
    DrawOverlay({}, pixels.data());
    EXPECT_EQ(Drawn(pixels).right, -1) << "nothing to show is all transparent";

    OverlayContent notice;
    notice.notice = "saved x";
    DrawOverlay(notice, pixels.data());
    Extent e = Drawn(pixels);
    // Seven cells of 6 pixels less the last gap, and 3 pixels around.
    EXPECT_EQ(e.right - e.left + 1, 7 * 6 - 1 + 6);
    EXPECT_EQ(e.bottom - e.top + 1, 7 + 2 + 6);  // the glyphs, room for descenders, padding
    EXPECT_LE(std::abs((kOverlayWidth - 1 - e.right) - e.left), 1);
    // Four clear rows stay below the notice's box.
    EXPECT_EQ(e.bottom, kOverlayHeight - 5);
    EXPECT_GT(e.text, 20);

    OverlayContent keys;
    keys.panel = KeyOverlayLines(false);
    // The buffer still holds the notice. If it were not erased, the lowest drawn row would be
    // kOverlayHeight - 5 and the check on the bottom would fail.
    DrawOverlay(keys, pixels.data());
    e = Drawn(pixels);
    EXPECT_LT(e.top, kOverlayHeight / 2);
    EXPECT_LT(e.bottom, kOverlayHeight - 20) << "leaves the notice's place free";
    EXPECT_LE(std::abs((kOverlayWidth - 1 - e.right) - e.left), 1);
    EXPECT_GT(KeyOverlayLines(true).size(), keys.panel.size());
}

// A key that did two things in one window would do whichever the table
// lists first, silently: every key, with Alt or without, has one action per
// window.
TEST(KeyBindingsTest, EachKeyDoesOneThingInEachWindow) {
    for (const KeyWindows window : {kSdlWindow, kWin32Window, kPage}) {
        for (const KeyBinding& a : KeyBindings()) {
            for (const KeyBinding& b : KeyBindings()) {
                // An entry is told from itself by address, which relies on each KeyBindings() call
                // giving the same table. The windows are bit masks, so two entries clash only if
                // they share the window under test. A clash is reported twice, once from either
                // entry.
                if (&a == &b || a.key != b.key || a.alt != b.alt ||
                    (a.windows & b.windows & window) == 0) {
                    continue;
                }
                ADD_FAILURE() << "key " << static_cast<int>(a.key) << " bound twice in window "
                              << window;
            }
        }
    }
}

TEST(KeyBindingsTest, AltEnterAloneIsFullScreenAndTheWindowsKeepTheirOwnKeys) {
    struct Case {
        Key key;
        bool alt;
        KeyWindows window;
        std::optional<KeyAction> action;
    };
    // Alt is demanded only where the binding asks for it, and a key with no binding in a window
    // gives nullopt. The same key may differ by window: the period steps once under SDL and does
    // nothing under Win32.
    const Case cases[] = {
        {Key::kReturn, true, kSdlWindow, KeyAction::kFullscreen},
        {Key::kReturn, true, kWin32Window, KeyAction::kFullscreen},
        {Key::kReturn, false, kSdlWindow, std::nullopt},
        {Key::kKeypadEnter, true, kSdlWindow, KeyAction::kFullscreen},
        {Key::kN, true, kSdlWindow, KeyAction::kNewLandscape},  // Alt does not stop a key
        {Key::kF11, false, kPage, std::nullopt},                // the browser's
        {Key::kF, false, kPage, KeyAction::kFullscreen},
        {Key::kF, false, kSdlWindow, std::nullopt},
        {Key::kPeriod, false, kSdlWindow, KeyAction::kStepOnce},
        {Key::kPeriod, false, kWin32Window, std::nullopt},
        {Key::kHome, false, kSdlWindow, KeyAction::kRestart},
        {Key::kLeft, false, kPage, KeyAction::kTurnLeft},
        {Key::kEscape, false, kWin32Window, KeyAction::kQuit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.key));
        EXPECT_EQ(BoundAction(c.key, c.alt, c.window), c.action);
    }
}

TEST(KeyBindingsTest, HelpAndOverlayNameTheBoundKeys) {
    // One action can have several keys, and the label lists those marked for the place it is shown
    // in: the help gives both full screen keys, the overlay only the first.
    EXPECT_EQ(KeyLabel(KeyAction::kFullscreen, kShownInHelp), "F11 or Alt+Enter");
    EXPECT_EQ(KeyLabel(KeyAction::kFullscreen, kShownInOverlay), "F11");
    EXPECT_EQ(KeyLabel(KeyAction::kShowKeys, kShownInOverlay), "F1 or H");
    EXPECT_EQ(KeyLabel(KeyAction::kRestart, kShownInHelp), "Backspace or Home");
    const std::vector<std::string> lines = KeyOverlayLines(true);
    for (const char* line :
         {"Left Right   turn (it lasts: steer back)", "[ ]          slower, faster (1/4x to 8x)",
          "R            record from here; R again saves", "Esc          quit"}) {
        // Whole lines are compared, so the padding that starts the description in column 14 counts
        // too.
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    // The leading newline and two spaces pin the entry to the start of a help line.
    EXPECT_NE(WindowHelp().find("\n  F11 or Alt+Enter full screen   Esc quit"), std::string::npos);
}

TEST(KeyBindingsTest, PageGetsItsOwnKeysByTheirBrowserNames) {
    // The entries are compared as raw text, so the order of the fields and the lack of spaces are
    // part of what is checked.
    const std::string json = PageKeyTableJson();
    for (const char* entry : {R"({"key":"ArrowLeft","action":"turnLeft","held":true})",
                              R"({"key":" ","action":"pause","held":false})",
                              R"({"key":"f","action":"fullscreen","held":false})"}) {
        EXPECT_NE(json.find(entry), std::string::npos) << entry << " in " << json;
    }
    EXPECT_EQ(json.find("F12"), std::string::npos) << json;
    EXPECT_EQ(json.front(), '[');
    EXPECT_EQ(json.back(), ']');
}

TEST(OverlayTest, LongNoticeKeepsItsEndAndFailuresShowInTheirColour) {
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(kOverlayWidth) * kOverlayHeight);
    OverlayContent content;
    content.notice = "the picture was not saved: " + std::string(200, 'a') + ": Permission denied";
    content.noticeIsFailure = true;
    DrawOverlay(content, pixels.data());
    const Extent e = Drawn(pixels);
    EXPECT_GE(e.left, 0);
    EXPECT_LT(e.right, kOverlayWidth);
    // The box is exactly as wide as the most columns that fit, at 6 pixels a cell less the last
    // gap, plus 3 of padding on either side. The overlong text is thus cut to fill the width.
    EXPECT_EQ(e.right - e.left + 1, OverlayColumns() * 6 - 1 + 6);
    // A failure is drawn wholly in the alarm colour, with no pixel in the normal one.
    EXPECT_EQ(std::count(pixels.begin(), pixels.end(), kOverlayText), 0);
    EXPECT_GT(std::count(pixels.begin(), pixels.end(), kOverlayAlarm), 100);
    // The text ends in "denied": its last glyph, 'd', is drawn last.
    const int lastCell = e.right - 3 - 4;
    const GlyphRows& d = Glyph('d');
    for (int row = 0; row < kGlyphHeight; ++row) {
        for (int column = 0; column < kGlyphWidth; ++column) {
            // The highest of the five bits is the leftmost column, so column 0 reads bit 4.
            const bool ink = (d[static_cast<std::size_t>(row)] >> (4 - column) & 1) != 0;
            // From the box's right edge, 3 back skips the padding and 4 more reach the first
            // column of the 5-pixel glyph. Likewise 3 below the top edge is the first glyph row.
            const std::uint32_t p =
                pixels[static_cast<std::size_t>(e.top + 3 + row) * kOverlayWidth + lastCell +
                       column];
            EXPECT_EQ(p == kOverlayAlarm, ink) << row << ", " << column;
        }
    }
}

TEST(NoticeBoardTest, NoticeStaysForItsTimeThenGoes) {
    NoticeBoard board;
    // Expire returns true only on the call that takes a notice away, so an empty board gives
    // false, both here and at the end.
    EXPECT_FALSE(board.Expire(0.0));
    board.Post("saved", false, 10.0);
    EXPECT_FALSE(board.Expire(12.9));
    EXPECT_EQ(board.text(), "saved");
    board.Post("failed", true, 12.0, 6.0);  // a new notice replaces the old
    // The new notice brings its own time: posted at 12 for 6 seconds, it still stands at 17.9 and
    // goes at exactly 18.
    EXPECT_FALSE(board.Expire(17.9));
    EXPECT_TRUE(board.failure());
    EXPECT_TRUE(board.Expire(18.0));
    EXPECT_EQ(board.text(), "");
    EXPECT_FALSE(board.Expire(19.0));
}

TEST(OutputFolderTest, PicturesFolderFromTheUserDirsFile) {
    struct Case {
        std::string text;
        std::optional<std::string> folder;
    };
    // Only a quoted absolute path counts, or one that begins with $HOME followed by a slash or the
    // closing quote, so $HOMEWORK is not expanded. Blanks around the line and a carriage return
    // are allowed; comment lines and other variables are passed over.
    const Case cases[] = {
        {"# written by xdg-user-dirs-update\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
         "XDG_PICTURES_DIR=\"$HOME/Pictures\"\n",
         "/home/u/Pictures"},
        {"XDG_PICTURES_DIR=\"/srv/shots\"\n", "/srv/shots"},
        {"  XDG_PICTURES_DIR=\"$HOME/Bilder\"  \r\n", "/home/u/Bilder"},
        {"XDG_PICTURES_DIR=\"$HOME\"\n", "/home/u"},
        {"XDG_PICTURES_DIR=\"$HOMEWORK/x\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=\"Pictures\"\n", std::nullopt},
        {"XDG_PICTURES_DIR=$HOME/Pictures\n", std::nullopt},
        {"# XDG_PICTURES_DIR=\"/x\"\n", std::nullopt},
        {"XDG_VIDEOS_DIR=\"$HOME/Videos\"\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(PicturesFolderFromUserDirs(c.text, "/home/u"), c.folder);
    }
    EXPECT_EQ(PicturesFolderFromUserDirs("XDG_PICTURES_DIR=\"$HOME/P\"\n", ""), std::nullopt);
}

TEST(OutputFolderTest, UnusedNamesLieInTheFolderGiven) {
    hosttest::ScratchFolder folder;
    const std::string first = UnusedTimestampedName(folder.path(), "png");
    // rfind with position 0 can match only at the very start, so this asks whether the name begins
    // with the folder.
    EXPECT_EQ(first.rfind(folder.path() + "/flyover-", 0), 0u) << first;
    // Creating the file takes the first name, so the next call has to find another even within the
    // same second.
    hosttest::WriteFile(first, "");
    const std::string second = UnusedTimestampedName(folder.path(), "png");
    EXPECT_NE(second, first);
    EXPECT_EQ(UnusedTimestampedName("", "png").find('/'), std::string::npos);
}

}  // namespace
}  // namespace flyover
