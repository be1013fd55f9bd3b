/*
 * Checks the built-in palette and the reading of GIMP and JASC palette files. The built-in tests
 * treat the palette as four bands of 64 entries, with entry 0 set apart as the sky. The parsing
 * tests pass text straight to ParsePalette, with a name that comes back at the front of its
 * errors; the last test goes through LoadPaletteFile and real files in a scratch folder. A refused
 * text must leave the caller's palette as it was.
 */
#include "picture/palette.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "host_test_support.h"

namespace flyover {
namespace {

// The weights add up to 1000, so white gives 255000 and the sum stays exact in an int, with no
// rounding to blur two close colours.
int Brightness(const Rgb& c) {
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

TEST(PaletteTest, BuiltInHasSkyBackgroundAndFourSmoothRamps) {
    const Palette& p = BuiltInPalette();
    // A sky: clearly blue, and unlike the darkest colour of any band.
    EXPECT_GT(p[0].b, p[0].r + 60);
    EXPECT_GT(p[0].b, p[0].g + 30);
    for (int band = 0; band < 4; ++band) {
        SCOPED_TRACE(band);
        // Band 0's entry 0 is the background, so its ramp is read from entry 1.
        const int first = band * 64 + (band == 0 ? 1 : 0);
        // Starts one past `first` so that i - 1 stays inside the same ramp: band 0 begins with 2
        // against 1, band 1 with 65 against 64. The jump from one band's light end to the next
        // one's dark start is not held to these limits.
        for (int i = first + 1; i < band * 64 + 64; ++i) {
            SCOPED_TRACE(i);
            EXPECT_GT(Brightness(p[i]), Brightness(p[i - 1]));
            // The components become int before the subtraction, so one that falls gives a negative
            // number instead of wrapping. It may fall by up to 8 as long as the brightness still
            // rises.
            EXPECT_LE(std::abs(p[i].r - p[i - 1].r), 8);
            EXPECT_LE(std::abs(p[i].g - p[i - 1].g), 8);
            EXPECT_LE(std::abs(p[i].b - p[i - 1].b), 8);
        }
        // Enough range between the darkest and the lightest to read relief.
        EXPECT_GT(Brightness(p[band * 64 + 63]) - Brightness(p[first]), 100000);
    }
    // Four bands, four different looks: their middle colours are far apart.
    for (int a = 0; a < 4; ++a) {
        // Starting at a + 1 takes each of the six pairs once and leaves out a band against itself,
        // whose difference of 0 would fail. Grass (62, 124, 34) and desert (176, 124, 62) differ
        // by 114 + 0 + 28 = 142.
        for (int b = a + 1; b < 4; ++b) {
            const Rgb& x = p[a * 64 + 32];
            const Rgb& y = p[b * 64 + 32];
            EXPECT_GT(std::abs(x.r - y.r) + std::abs(x.g - y.g) + std::abs(x.b - y.b), 60)
                << a << " " << b;
        }
    }
}

// Entries of the built-in palette where rounding shows, worked out with
// exact fractions (Python's) from the ramps as documented: entries 0 to 31
// of a band from its dark colour to its middle one in steps of 1/32, 32 to
// 63 from the middle to the light one in steps of 1/31, each component
// rounded to nearest with halves up (18.5 gives 19 where halves to even or
// truncation give 18).
TEST(PaletteTest, BuiltInEntriesRoundToNearestWithHalvesUp) {
    struct Entry {
        int index;
        Rgb colour;
        const char* exact;
    };
    // Entry 33 is one light step past grass's middle: its red is 62 + (196 - 62) / 31 = 2056/31,
    // about 66.3, so 66. Entry 136 is step 8 of its band, and all three of its components are
    // halves that must go up.
    const Entry entries[] = {
        {1, {16, 41, 11}, "31/2, 651/16, 43/4"},
        {3, {19, 46, 12}, "37/2, 737/16, 49/4"},
        {6, {23, 54, 15}, "23, 433/8, 29/2"},
        {32, {62, 124, 34}, "grass's middle"},
        {33, {66, 127, 37}, "2056/31, 3946/31, 1152/31"},
        {63, {196, 226, 132}, "grass's light"},
        {81, {121, 82, 40}, "1931/16, 1309/16, 79/2"},
        {96, {176, 124, 62}, "desert's middle"},
        {136, {62, 74, 106}, "123/2, 147/2, 211/2"},
        {168, {168, 182, 205}, "5214/31, 5628/31, 6364/31"},
        {197, {30, 21, 22}, "483/16, 337/16, 349/16"},
        {255, {214, 190, 170}, "volcanic rock's light"},
    };
    const Palette& p = BuiltInPalette();
    for (const Entry& e : entries) {
        SCOPED_TRACE(std::to_string(e.index) + ": " + e.exact);
        EXPECT_EQ(p[static_cast<std::size_t>(e.index)].r, e.colour.r);
        EXPECT_EQ(p[static_cast<std::size_t>(e.index)].g, e.colour.g);
        EXPECT_EQ(p[static_cast<std::size_t>(e.index)].b, e.colour.b);
    }
    // The sky replaces the first step of band 0, so no ramp arithmetic leads to it and it is
    // checked apart.
    EXPECT_EQ(p[0].r, 112);  // the sky
    EXPECT_EQ(p[0].g, 172);
    EXPECT_EQ(p[0].b, 232);
}

TEST(PaletteTest, ReadsGimpPalette) {
    const std::string text =
        "GIMP Palette\r\n"
        "Name: Test colours\r\n"
        "Columns: 4\r\n"
        "# a comment\r\n"
        "\r\n"
        "255   0   0\tRed\r\n"
        "  0 128 255 sky blue with spaces\r\n"
        "1 2 3\r\n";
    Palette p;
    // Filled with a colour that is not black, so that the black entries checked below must have
    // been written by the parser.
    p.fill({9, 9, 9});
    std::string error;
    ASSERT_TRUE(ParsePalette(text, "t.gpl", p, error)) << error;
    EXPECT_EQ(p[0], (Rgb{255, 0, 0}));
    EXPECT_EQ(p[1], (Rgb{0, 128, 255}));
    EXPECT_EQ(p[2], (Rgb{1, 2, 3}));
    // Entries the file does not give are black.
    for (int i = 3; i < 256; ++i) {
        EXPECT_EQ(p[i], (Rgb{0, 0, 0})) << i;
    }
}

TEST(PaletteTest, ReadsJascPaletteOfAllEntries) {
    std::string text = "JASC-PAL\n0100\n256\n";
    for (int i = 0; i < 256; ++i) {
        // The components differ, so swapped channels would show. The last one is (i * 7) % 256: i
        // = 100 gives 100 155 188.
        text += std::to_string(i) + " " + std::to_string(255 - i) + " " +
                std::to_string(i * 7 % 256) + "\n";
    }
    Palette p;
    std::string error;
    // Adds a UTF-8 byte order mark in front and an empty line after the last colour; neither may
    // count as content.
    ASSERT_TRUE(ParsePalette("\xEF\xBB\xBF" + text + "\n", "t.pal", p, error)) << error;
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(p[i], (Rgb{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                             static_cast<std::uint8_t>(i * 7 % 256)}));
    }
}

// `error` is only the beginning of the expected message, so a case can leave out wording that
// another case already pins down.
struct BadPalette {
    std::string text;
    std::string error;
};

TEST(PaletteTest, RejectsBadFilesNamingTheLine) {
    std::string tooMany = "GIMP Palette\n";
    for (int i = 0; i < 257; ++i) {
        tooMany += "1 2 3\n";
    }
    const BadPalette cases[] = {
        {"", "p: empty file, not a palette"},
        {"hello\n1 2 3\n", "p:1: not a palette file: expected \"GIMP Palette\" or \"JASC-PAL\""},
        {"GIMP Palette\n256 0 0 red\n",
         "p:2: expected a colour \"R G B [name]\" with components from 0 to 255"},
        {"GIMP Palette\n1 2\n", "p:2: expected a colour"},
        {"GIMP Palette\n1 2 3\n-1 2 3\n", "p:3: expected a colour"},
        {"GIMP Palette\n1 2 3x\n", "p:2: expected a colour"},
        {"GIMP Palette\n# only a comment\n", "p:2: no colours in the palette"},
        {tooMany, "p:258: more than 256 colours"},
        {"JASC-PAL\n0200\n1\n1 2 3\n", "p:2: expected the version line \"0100\""},
        {"JASC-PAL\n0100\n", "p:3: expected the number of colours"},
        {"JASC-PAL\n0100\n0\n", "p:3: the number of colours must be 1 to 256"},
        {"JASC-PAL\n0100\n257\n", "p:3: the number of colours must be 1 to 256"},
        {"JASC-PAL\n0100\nmany\n", "p:3: the number of colours must be 1 to 256"},
        {"JASC-PAL\n0100\n3\n1 2 3\n4 5 6\n", "p:6: the file ends after 2 of 3 colours"},
        {"JASC-PAL\n0100\n1\n1 2 3 extra\n", "p:4: expected a colour \"R G B\""},
        {"JASC-PAL\n0100\n1\n1 2 3\n4 5 6\n", "p:5: more lines than the 1 colours announced"},
        {std::string("GIMP Palette\n1 2\0 3\n", 20), "p:2: NUL byte in the line"},
        {std::string("GIMP Palette\n1 2 3\n\n\0", 21), "p:4: NUL byte in the line"},
    };
    for (const BadPalette& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        Palette p = BuiltInPalette();
        std::string error;
        ASSERT_FALSE(ParsePalette(c.text, "p", p, error));
        EXPECT_EQ(error.substr(0, c.error.size()), c.error) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos);
        // A rejected file changes nothing.
        EXPECT_EQ(p, BuiltInPalette());
    }
}

TEST(PaletteTest, LoadsFilesAndRefusesMissingOrHugeOnes) {
    hosttest::ScratchFolder folder;
    const std::string good = folder / "good.gpl";
    hosttest::WriteFile(good, "GIMP Palette\n10 20 30\n");
    Palette p;
    std::string error;
    ASSERT_TRUE(LoadPaletteFile(good, p, error)) << error;
    EXPECT_EQ(p[0], (Rgb{10, 20, 30}));

    EXPECT_FALSE(LoadPaletteFile(folder / "missing.pal", p, error));
    EXPECT_EQ(error, "palette '" + (folder / "missing.pal") + "': No such file or directory");

    const std::string huge = folder / "huge.gpl";
    // The header's 13 bytes put the file just over the limit. The rest is one long run of comment
    // signs, so the size has to be what the error reports.
    hosttest::WriteFile(huge, "GIMP Palette\n" + std::string(kMaxPaletteFileBytes, '#'));
    EXPECT_FALSE(LoadPaletteFile(huge, p, error));
    EXPECT_EQ(error, huge + ": larger than 1024 KiB, not a palette file");
}

}  // namespace
}  // namespace flyover
