// Fixed-point map positions.
//
// A MapPosition is a signed 32-bit number with 16 fraction bits: one map cell
// is 65536 units. Sampling reads two fields of it, the cell number (bits 16 to
// 23) and the fraction byte (bits 8 to 15); bits 0-7 and 24-31 are ignored, so
// positions repeat every 2^24 units (256 cells) and may wrap around 2^32
// freely. Sums wrap through unsigned arithmetic, never signed overflow.
#pragma once

#include <cstdint>

namespace tv {

using MapPosition = std::int32_t;

constexpr int CellOf(MapPosition p) {
    return static_cast<int>((static_cast<std::uint32_t>(p) >> 16) & 255u);
}
constexpr int FractionOf(MapPosition p) {
    return static_cast<int>((static_cast<std::uint32_t>(p) >> 8) & 255u);
}

// a + b modulo 2^32.
constexpr std::int32_t WrapAdd(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
// a - b modulo 2^32.
constexpr std::int32_t WrapSub(std::int32_t a, std::int32_t b) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}

// The one conversion from a double to a position: truncate toward zero and keep
// the low 32 bits of the whole number, as a two's-complement value. Defined
// for every double: beyond the 64-bit range the low 32 bits of the exact whole
// number are kept just the same (0 once the value is a multiple of 2^32, as
// every double of magnitude 2^84 or more is), and infinities and NaN give 0.
std::int32_t PositionFromDouble(double v);

}  // namespace tv
