/*
 * Checks how doubles become 32-bit map positions, how a position splits into cell and fraction
 * byte, and how sums wrap, against literal expected values.
 */
#include "common/fixed_point.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tv {
namespace {

struct ConversionCase {
    double value;
    std::int32_t expected;
};

// Expected values are the low 32 bits of the exact whole number, worked out
// with arbitrary-precision integers.
TEST(FixedPointTest, ConversionTruncatesAndKeepsLow32Bits) {
    const double inf = std::numeric_limits<double>::infinity();
    // 2152025060.0019 truncates to 2152025060, past INT32_MAX; less 2^32 that is -2142942236.
    // 1e300 is a multiple of 2^32, so its low bits are 0; infinities and NaN have no whole number
    // and must also give 0.
    const ConversionCase cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {1.9, 1},
        {-1.9, -1},
        {-46340.953, -46340},
        {2152025060.0019, -2142942236},
        {4294967296.0 + 5.0, 5},
        {-4294967296.0 - 5.0, -5},
        {2147483648.0, INT32_MIN},
        {-2147483649.0, INT32_MAX},
        {9.3e18, -81657856},
        {9223372036854775808.0, 0},
        {-9223372036854775808.0, 0},
        {1e19, -1981284352},
        {-1e19, 1981284352},
        {1e300, 0},
        {inf, 0},
        {-inf, 0},
        {std::numeric_limits<double>::quiet_NaN(), 0},
        {std::numeric_limits<double>::denorm_min(), 0},
    };
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PositionFromDouble(c.value), c.expected);
    }
}

TEST(FixedPointTest, FieldsAreCellAndFractionByte) {
    struct Case {
        MapPosition p;
        int cell;
        int fraction;
    };
    // Bits 16 to 23 are the cell, bits 8 to 15 the fraction: 0x12345678 gives 0x34 and 0x56.
    const Case cases[] = {
        {0x00000000, 0, 0},       {0x00FF8000, 255, 0x80}, {-1, 255, 255},
        {0x12345678, 0x34, 0x56}, {0x7FFF00FF, 255, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        EXPECT_EQ(CellOf(c.p), c.cell);
        EXPECT_EQ(FractionOf(c.p), c.fraction);
    }
}

TEST(FixedPointTest, SumsWrapAround) {
    EXPECT_EQ(WrapAdd(INT32_MAX, 1), INT32_MIN);
    EXPECT_EQ(WrapSub(INT32_MIN, 1), INT32_MAX);
    // The exact difference is 0x20000 - 2^32; wrapping drops the 2^32, so a short step across the
    // sign boundary stays short.
    EXPECT_EQ(WrapSub(static_cast<std::int32_t>(0x80010000u), 0x7FFF0000), 0x20000);
}

}  // namespace
}  // namespace tv
