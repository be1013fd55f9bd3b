#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "common/random.h"
#include "terrain/corner_map.h"
#include "terrain/map_sampling.h"
#include "terrain/terrain_synthesis.h"

namespace tv {
namespace {

using Map = std::vector<std::uint8_t>;

std::uint64_t Fnv1a(const Map& bytes) {
    std::uint64_t h = 0xcbf29ce484222325ull;
    for (const std::uint8_t b : bytes) {
        h = (h ^ b) * 0x100000001b3ull;
    }
    return h;
}

std::uint8_t& Cell(Map& m, int x, int y) {
    return m[static_cast<std::size_t>((y & 255) * 256 + (x & 255))];
}

TEST(TerrainTest, BuildMakesExactly65535Draws) {
    for (const std::uint32_t seed : {0u, 7u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(seed);
        SeedRandom(seed);
        for (int i = 0; i < 65535; ++i) {
            NextRandom();
        }
        const std::int32_t expected = NextRandom();
        Map h(65536), s(65536);
        SeedRandom(seed);
        BuildTerrain(h.data(), s.data());
        EXPECT_EQ(NextRandom(), expected);
    }
}

TEST(TerrainTest, EveryCellIsRewrittenWhateverMapsHeld) {
    Map h1(65536, 0x00), s1(65536, 0x00);
    Map h2(65536, 0xFF), s2(65536, 0xFF);
    for (std::size_t i = 0; i < h2.size(); ++i) {
        h2[i] = static_cast<std::uint8_t>(i * 31 + 7);
    }
    SeedRandom(99);
    BuildTerrain(h1.data(), s1.data());
    SeedRandom(99);
    BuildTerrain(h2.data(), s2.data());
    EXPECT_EQ(h1, h2);
    EXPECT_EQ(s1, s2);
}

// Hashes of whole maps from the independent model in
// tests/cross/reference/terrainview_ref.py; the seed is the state before building,
// after the one palette draw that construction makes.
TEST(TerrainTest, WholeMapsMatchIndependentModel) {
    struct Case {
        std::uint32_t seed;
        std::uint64_t height;
        std::uint64_t shade;
    };
    const Case cases[] = {
        {1u, 0x8b6e711db01894adull, 0x2a246657c6f4086aull},
        {0u, 0xe54cb76ce48dc8c4ull, 0x32f88ddac397445aull},
        {1234567890u, 0xf7864dc844a0ad29ull, 0x798dbd280adb029dull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        SeedRandom(c.seed);
        NextRandom();
        Map h(65536), s(65536);
        BuildTerrain(h.data(), s.data());
        EXPECT_EQ(Fnv1a(h), c.height);
        EXPECT_EQ(Fnv1a(s), c.shade);
    }
}

// After seeding with 1 the first three draws are 41, 18467 and 6334; the
// first square's corners are all the origin, 128, and its range is 2068.
TEST(TerrainTest, FirstSquareComesFromFirstDraws) {
    Map h(65536, 7);
    SeedRandom(1);
    DisplaceHeights(h.data());
    EXPECT_EQ(Cell(h, 0, 0), 128);
    EXPECT_EQ(Cell(h, 128, 0), 0);      // 128 + 41 - 1034, clamped
    EXPECT_EQ(Cell(h, 128, 128), 255);  // 128 + 18467 % 2068 - 1034 = 1017, clamped
    EXPECT_EQ(Cell(h, 0, 128), 0);      // 128 + 6334 % 2068 - 1034, clamped
}

TEST(TerrainTest, ShadeFollowsRiseToDiagonalNeighbour) {
    struct Case {
        int rise;
        int shade;
    };
    const Case cases[] = {{0, 128}, {31, 252}, {32, 255}, {100, 255},
                          {-31, 4}, {-32, 0},  {-100, 0}, {1, 132}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rise);
        Map h(65536, 120), s(65536, 9);
        Cell(h, 11, 21) = static_cast<std::uint8_t>(120 + c.rise);
        // Across the corner: cell (255, 255) looks at cell (0, 0).
        Cell(h, 0, 0) = static_cast<std::uint8_t>(120 + c.rise);
        ShadeFromHeights(h.data(), s.data());
        EXPECT_EQ(Cell(s, 10, 20), c.shade);
        EXPECT_EQ(Cell(s, 255, 255), c.shade);
        EXPECT_EQ(Cell(s, 100, 100), 128);
    }
}

// Smoothing is in place and wraps: a lone peak in the last cell reaches the
// first rows and columns across the edges. Every non-zero cell after the three
// passes, from the independent model's smoothing alone.
TEST(TerrainTest, SmoothingIsInPlaceAndWraps) {
    struct Nonzero {
        int x, y, v;
    };
    const Nonzero expected[] = {
        {0, 0, 18},     {1, 0, 9},   {2, 0, 3},     {3, 0, 1},      {253, 0, 9},    {254, 0, 18},
        {255, 0, 19},   {0, 1, 9},   {1, 1, 5},     {2, 1, 2},      {253, 1, 4},    {254, 1, 9},
        {255, 1, 10},   {0, 2, 3},   {1, 2, 2},     {2, 2, 1},      {253, 2, 1},    {254, 2, 3},
        {255, 2, 4},    {0, 3, 1},   {254, 3, 1},   {255, 3, 1},    {255, 252, 3},  {0, 253, 9},
        {1, 253, 4},    {2, 253, 1}, {254, 253, 9}, {255, 253, 12}, {0, 254, 18},   {1, 254, 9},
        {2, 254, 3},    {3, 254, 1}, {253, 254, 9}, {254, 254, 18}, {255, 254, 19}, {0, 255, 19},
        {1, 255, 10},   {2, 255, 4}, {3, 255, 1},   {252, 255, 3},  {253, 255, 12}, {254, 255, 19},
        {255, 255, 19},
    };
    Map h(65536, 0);
    Cell(h, 255, 255) = 200;
    SmoothHeights(h.data());
    Map want(65536, 0);
    for (const Nonzero& n : expected) {
        Cell(want, n.x, n.y) = static_cast<std::uint8_t>(n.v);
    }
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            ASSERT_EQ(Cell(h, x, y), Cell(want, x, y)) << "cell " << x << "," << y;
        }
    }
}

// Cell (x, y): heights then shades, each as column x's upper value minus
// 128 and its lower value's difference from the upper one, then the same of
// column x + 1 (wrapping).
void ExpectCornerMapOf(Map& h, Map& s, const std::vector<std::int16_t>& buffer) {
    const std::int16_t* const corners = CornerCells(buffer.data());
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(corners) % 64, 0u);
    ASSERT_LE(corners + kCornerMapWords, buffer.data() + buffer.size());
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto word = [](int v) { return static_cast<std::int16_t>(v); };
            const std::int16_t want[8] = {
                word(Cell(h, x, y) - 128),     word(Cell(h, x, y + 1) - Cell(h, x, y)),
                word(Cell(h, x + 1, y) - 128), word(Cell(h, x + 1, y + 1) - Cell(h, x + 1, y)),
                word(Cell(s, x, y) - 128),     word(Cell(s, x, y + 1) - Cell(s, x, y)),
                word(Cell(s, x + 1, y) - 128), word(Cell(s, x + 1, y + 1) - Cell(s, x + 1, y)),
            };
            for (int k = 0; k < 8; ++k) {
                ASSERT_EQ(corners[(y * 256 + x) * 8 + k], want[k])
                    << "word " << k << " of cell " << x << "," << y;
            }
        }
    }
}

TEST(CornerMapTest, EntriesHoldColumnPairs) {
    Map h(65536), s(65536);
    SeedRandom(12);
    for (std::size_t i = 0; i < h.size(); ++i) {
        h[i] = static_cast<std::uint8_t>(NextRandom());
        s[i] = static_cast<std::uint8_t>(NextRandom());
    }
    std::vector<std::int16_t> corners(kCornerMapBufferWords);
    BuildCornerMap(h.data(), s.data(), corners.data());
    ExpectCornerMapOf(h, s, corners);
}

// One shade cell changes the four corner-map cells that blend it (its own,
// the one to its left, the one above and the one above and to the left),
// across the edges too, and nothing else.
TEST(CornerMapTest, WriteShadeCellKeepsCornerMapInStep) {
    Map h(65536), s(65536);
    SeedRandom(34);
    for (std::size_t i = 0; i < h.size(); ++i) {
        h[i] = static_cast<std::uint8_t>(NextRandom());
        s[i] = static_cast<std::uint8_t>(NextRandom());
    }
    std::vector<std::int16_t> corners(kCornerMapBufferWords);
    BuildCornerMap(h.data(), s.data(), corners.data());
    const int cells[][2] = {{0, 0}, {255, 255}, {0, 77}, {77, 0}, {255, 0}, {13, 200}};
    for (const auto& c : cells) {
        WriteShadeCell(s.data(), corners.data(), c[0], c[1],
                       static_cast<std::uint8_t>(c[0] * 7 + c[1]));
        EXPECT_EQ(Cell(s, c[0], c[1]), static_cast<std::uint8_t>(c[0] * 7 + c[1]));
    }
    ExpectCornerMapOf(h, s, corners);
    WriteShadeCell(s.data(), nullptr, 5, 6, 99);  // without a corner map, the map alone
    EXPECT_EQ(Cell(s, 5, 6), 99);
}

// Each table of minima holds the lowest height of the w x w cells from each
// cell on, wrapping at the edges: random heights, a map whose one low cell
// must show in exactly the w x w windows that hold it, and a nearly flat map
// with its low cells in the corners of the wrap.
TEST(CornerMapTest, HeightMinimaAreTheLowestOfEachWindow) {
    Map random(65536), single(65536, 200), corners(65536, 255), s(65536, 0);
    SeedRandom(56);
    for (std::uint8_t& cell : random) {
        cell = static_cast<std::uint8_t>(NextRandom());
    }
    single[40 * 256 + 9] = 3;
    corners[0] = 7;
    corners[255] = 6;
    corners[255 * 256] = 5;
    corners[65535] = 4;
    for (Map* h : {&random, &single, &corners}) {
        std::vector<std::int16_t> map(kCornerMapBufferWords);
        BuildCornerMap(h->data(), s.data(), map.data());
        for (int w = kMinimaFirstWidth; w <= kMinimaLastWidth; ++w) {
            const std::uint8_t* const minima = HeightMinima(map.data(), w);
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < 256; ++x) {
                    int lowest = 255;
                    for (int j = 0; j < w; ++j) {
                        for (int i = 0; i < w; ++i) {
                            lowest = std::min<int>(lowest, Cell(*h, x + i, y + j));
                        }
                    }
                    ASSERT_EQ(minima[y * 256 + x], lowest)
                        << "width " << w << " at " << x << "," << y;
                }
            }
        }
        ExpectCornerMapOf(*h, s, map);
    }
}

}  // namespace
}  // namespace tv
