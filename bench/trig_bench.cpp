// Sine and Cosine per call, by size of argument; the C library's sine beside
// them for scale, and the accurate path alone (taken when the fast path's
// rounding test cannot decide: about once in 2^26 random arguments, and next
// to multiples of pi/2).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/trig.h"
#include "common/trig_detail.h"

namespace {

// 1024 arguments, log-uniform in magnitude between 2^lo and 2^hi, either sign.
std::vector<double> Arguments(double lo, double hi) {
    std::vector<double> out;
    std::uint64_t state = 12345;
    for (int i = 0; i < 1024; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const double u = static_cast<double>(state >> 11) * 0x1p-53;
        const double x = std::exp2(lo + (hi - lo) * u);
        out.push_back((state & 1) != 0 ? -x : x);
    }
    return out;
}

// The frame pass's angles: float headings within a few turns, -/+ the float
// quarter turn.
std::vector<double> HeadingAngles() {
    std::vector<double> out;
    std::uint64_t state = 777;
    for (int i = 0; i < 512; ++i) {
        state = state * 6364136223846793005ull + 1442695040888963407ull;
        const auto h =
            static_cast<float>((static_cast<double>(state >> 11) * 0x1p-53 - 0.5) * 40.0);
        out.push_back(static_cast<double>(h) - static_cast<double>(0.7853982f));
        out.push_back(static_cast<double>(h) + static_cast<double>(0.7853982f));
    }
    return out;
}

template <typename Fn>
void Run(benchmark::State& state, const std::vector<double>& args, Fn fn) {
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(fn(args[i]));
        i = (i + 1) & 1023;
    }
    state.SetItemsProcessed(state.iterations());
}

const std::vector<double> kHeadings = HeadingAngles();
const std::vector<double> kSmall = Arguments(-20, -0.5);       // no reduction
const std::vector<double> kTypical = Arguments(-0.5, 20);      // |x| up to 10^6
const std::vector<double> kLarge = Arguments(20, 128);         // up to the float range
const std::vector<double> kEnormous = Arguments(128, 1023.9);  // up to the largest double

double TvSine(double x) {
    return tv::Sine(x);
}
double TvCosine(double x) {
    return tv::Cosine(x);
}
double LibmSine(double x) {
    return std::sin(x);
}
double Accurate(double x) {
    return tv::trig_detail::AccurateSineCosine(x, false);
}

}  // namespace

BENCHMARK_CAPTURE(Run, SineHeadings, kHeadings, TvSine);
BENCHMARK_CAPTURE(Run, CosineHeadings, kHeadings, TvCosine);
BENCHMARK_CAPTURE(Run, SineSmall, kSmall, TvSine);
BENCHMARK_CAPTURE(Run, SineTypical, kTypical, TvSine);
BENCHMARK_CAPTURE(Run, CosineTypical, kTypical, TvCosine);
BENCHMARK_CAPTURE(Run, SineLarge, kLarge, TvSine);
BENCHMARK_CAPTURE(Run, CosineLarge, kLarge, TvCosine);
BENCHMARK_CAPTURE(Run, SineEnormous, kEnormous, TvSine);
BENCHMARK_CAPTURE(Run, CosineEnormous, kEnormous, TvCosine);
BENCHMARK_CAPTURE(Run, LibmSineTypical, kTypical, LibmSine);
BENCHMARK_CAPTURE(Run, LibmSineLarge, kLarge, LibmSine);
BENCHMARK_CAPTURE(Run, AccuratePathTypical, kTypical, Accurate);
BENCHMARK_CAPTURE(Run, AccuratePathEnormous, kEnormous, Accurate);

BENCHMARK_MAIN();
