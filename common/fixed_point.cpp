#include "common/fixed_point.h"

#include <cmath>

namespace tv {

std::int32_t PositionFromDouble(double v) {
    constexpr double kTwo63 = 9223372036854775808.0;
    if (v > -kTwo63 && v < kTwo63) {
        // The common case: the conversion to int64 is defined and truncates.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(v)));
    }
    if (!std::isfinite(v)) {
        return 0;
    }
    // |v| >= 2^63 is a whole number; fmod is exact and keeps its low 32 bits.
    const double low = std::fmod(v, 4294967296.0);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::int64_t>(low)));
}

}  // namespace tv
