// A digest of sine and cosine over a fixed list of arguments, for checking
// without MPFR that a build gives the correctly rounded bits: the expected
// value is MPFR's digest (checked in trig_test), so a build whose Sine and
// Cosine give the same digest gives the same bits on all these arguments.
//
// The arguments: 100000 doubles with a uniform exponent from -30 to 1023 and
// a uniform significand, either sign, then the float headings h of every
// 16411th bit pattern with their angles (double)h -/+ (double)0.7853982f.
// Results are folded in as their bit patterns (FNV-1a over 8 bytes each).
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace tv::trig_digest {

inline constexpr std::uint64_t kExpected = 0x6b67ef507c52eb59ull;

template <typename SineFn, typename CosineFn>
std::uint64_t Digest(SineFn sine, CosineFn cosine) {
    std::uint64_t hash = 0xCBF29CE484222325ull;
    auto fold = [&hash](double y) {
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(y);
        for (int i = 0; i < 8; ++i) {
            hash = (hash ^ ((bits >> (8 * i)) & 0xFF)) * 0x100000001B3ull;
        }
    };
    auto both = [&](double x) {
        fold(sine(x));
        fold(cosine(x));
    };
    std::uint64_t state = 0xD16E57ull;
    auto next = [&state]() {
        state += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    };
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t r = next();
        const auto exponent = static_cast<std::uint64_t>(-30 + static_cast<int>(r % 1054) + 1023);
        both(std::bit_cast<double>((exponent << 52) | (next() & ((std::uint64_t{1} << 52) - 1)) |
                                   ((r >> 63) << 63)));
    }
    const double half = 0.7853982f;
    for (std::uint64_t pattern = 0; pattern <= 0xFFFFFFFFull; pattern += 16411) {
        const float h = std::bit_cast<float>(static_cast<std::uint32_t>(pattern));
        if (std::isfinite(h)) {
            const double heading = h;
            both(heading);
            both(heading - half);
            both(heading + half);
        }
    }
    return hash;
}

}  // namespace tv::trig_digest
