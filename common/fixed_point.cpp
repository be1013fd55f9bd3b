#include "common/fixed_point.h"

#include <cmath>

// Positions are truncated from doubles, and a double held wider than a double
// (x87 on 32-bit x86) can land on the other side of an integer. The build asks
// for SSE2 arithmetic there; this stops a build that lost those flags.
#if defined(__FLT_EVAL_METHOD__) && __FLT_EVAL_METHOD__ != 0
#error "floating point must be evaluated in its own type: build 32-bit x86 with -msse2 -mfpmath=sse"
#endif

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
