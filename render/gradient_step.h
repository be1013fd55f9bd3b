// Gradient steps without a divide instruction: the shade difference of a span
// divided by its length, truncated toward zero, as a multiply by a stored
// reciprocal and a shift, all in integers.
//
// What the drawer divides: the numerator is a difference of two shades, each
// a bilinear blend of shade bytes with 16 fraction bits (0 ... 255 * 65536),
// so |numerator| < 2^24; the denominator is the level reached minus the
// sample's level, at least 1, and in a frame mostly below 64. For
// |numerator| < 2^24 and denominators up to kMaxReciprocalDivisor the
// reciprocal gives exactly numerator / denominator (tests/module/render_test.cpp
// checks every such pair); the lanes check both bounds and divide lane by
// lane where a value lies outside them.
//
// With m = ceil(2^31 / d) = (2^31 + e) / d, 0 <= e < d, the product n * m
// is n * 2^31 / d + n * e / d, and its whole part after the shift by 31 is
// n / d as long as n * e < 2^31: e <= 127 and n < 2^24 keep it there.
#pragma once

#include <array>
#include <cstdint>

namespace tv {

inline constexpr std::uint32_t kReciprocalNumeratorLimit = 1u << 24;  // exclusive
inline constexpr std::int32_t kMaxReciprocalDivisor = 128;

// Entry d (1 ... kMaxReciprocalDivisor) is ceil(2^31 / d); entry 0 is unused.
inline constexpr std::array<std::uint32_t, kMaxReciprocalDivisor + 1> kReciprocals = [] {
    std::array<std::uint32_t, kMaxReciprocalDivisor + 1> table{};
    for (std::uint32_t d = 1; d <= kMaxReciprocalDivisor; ++d) {
        table[d] = static_cast<std::uint32_t>(((std::uint64_t{1} << 31) + d - 1) / d);
    }
    return table;
}();

// The quotient of |n| by d through the reciprocal, as the SIMD lanes compute
// it: a 32 x 32-bit unsigned product, shifted right by 31.
constexpr std::uint32_t ReciprocalQuotient(std::uint32_t magnitude, std::int32_t d) {
    return static_cast<std::uint32_t>((std::uint64_t{magnitude} * kReciprocals[d]) >> 31);
}

// n / d truncated toward zero, for |n| < kReciprocalNumeratorLimit and
// 1 <= d <= kMaxReciprocalDivisor: the sign is put back on the quotient of
// the magnitude, as truncating division does.
constexpr std::int32_t StepByReciprocal(std::int32_t n, std::int32_t d) {
    const std::uint32_t magnitude =
        n < 0 ? 0u - static_cast<std::uint32_t>(n) : static_cast<std::uint32_t>(n);
    const auto q = static_cast<std::int32_t>(ReciprocalQuotient(magnitude, d));
    return n < 0 ? -q : q;
}

// The same quotient from one single-precision division, as the AVX2 lanes
// compute it eight at a time: for 0 <= magnitude < kReciprocalNumeratorLimit
// and any divisor d >= 1 below 2^24 both operands are exact as floats, and
// truncating the rounded quotient gives magnitude / d. With q the integer
// quotient, the exact one lies either on q (representable) or between q and
// q + 1 at least 1/d below q + 1, and rounding to nearest moves it by at
// most half a unit in the last place, less than 1/d for quotients under
// 2^24 / d. The division is an ordinary pipelined instruction where the
// reciprocal needs a table lookup per lane.
inline std::uint32_t FloatQuotient(std::uint32_t magnitude, std::int32_t d) {
    return static_cast<std::uint32_t>(static_cast<float>(magnitude) / static_cast<float>(d));
}

}  // namespace tv
