// Sine and Cosine against MPFR's correctly rounded sine and cosine.
//
// Every comparison is bit for bit. The sweeps are sized for a release build
// in well under a minute; sanitizer builds (TV_TRIG_SANITIZED) run an eighth
// of them, and TV_TRIG_SWEEP=long runs 32 times as many (TV_TRIG_SWEEP=<n>
// scales by n).
#include "common/trig.h"

#include <gtest/gtest.h>
#include <mpfr.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "common/trig_detail.h"
#include "tests/module/trig_digest.h"
#include "tests/module/trig_hard_cases.h"

namespace tv {
namespace {

double SweepScale() {
    double scale = 1.0;
#ifdef TV_TRIG_SANITIZED
    scale = 0.125;
#endif
    if (const char* env = std::getenv("TV_TRIG_SWEEP")) {
        if (std::strcmp(env, "long") == 0) {
            scale *= 32.0;
        } else if (const double n = std::atof(env); n > 0) {
            scale *= n;
        }
    }
    return scale;
}

long Scaled(long count) {
    const double n = static_cast<double>(count) * SweepScale();
    return n < 1.0 ? 1 : static_cast<long>(n);
}

std::uint64_t Bits(double x) {
    return std::bit_cast<std::uint64_t>(x);
}

std::string Hex(double x) {
    char text[40];
    std::snprintf(text, sizeof text, "%a", x);
    return text;
}

// MPFR at 53 bits with the double's exponent range, so that rounding
// (subnormals included) is the double's.
class Reference {
  public:
    Reference() {
        mpfr_set_emin(-1073);
        mpfr_set_emax(1024);
        mpfr_init2(x_, 53);
        mpfr_init2(y_, 53);
    }
    ~Reference() {
        mpfr_clear(x_);
        mpfr_clear(y_);
    }
    Reference(const Reference&) = delete;
    Reference& operator=(const Reference&) = delete;

    double Sine(double x) { return Eval(x, false); }
    double Cosine(double x) { return Eval(x, true); }

  private:
    double Eval(double x, bool cosine) {
        mpfr_set_d(x_, x, MPFR_RNDN);
        int inexact = cosine ? mpfr_cos(y_, x_, MPFR_RNDN) : mpfr_sin(y_, x_, MPFR_RNDN);
        inexact = mpfr_subnormalize(y_, inexact, MPFR_RNDN);
        (void)inexact;
        return mpfr_get_d(y_, MPFR_RNDN);
    }
    mpfr_t x_;
    mpfr_t y_;
};

// Compares both functions on each argument it is given; keeps the first few
// mismatches for the failure message.
class Comparison {
  public:
    void Check(double x) {
        CheckOne(x, false, Sine(x), ref_.Sine(x));
        CheckOne(x, true, Cosine(x), ref_.Cosine(x));
    }
    // Both paths on their own: the fast one where it answers, and the
    // accurate one always (it is otherwise taken only rarely).
    void CheckPaths(double x) {
        for (const bool cosine : {false, true}) {
            const double want = cosine ? ref_.Cosine(x) : ref_.Sine(x);
            CheckOne(x, cosine, trig_detail::AccurateSineCosine(x, cosine), want);
        }
    }
    void ExpectNone() const {
        EXPECT_EQ(mismatches_, 0) << "of " << checked_ << " results; first ones:\n" << report_;
    }

  private:
    void CheckOne(double x, bool cosine, double got, double want) {
        ++checked_;
        const bool same = Bits(got) == Bits(want) || (std::isnan(got) && std::isnan(want));
        if (!same) {
            if (++mismatches_ <= 10) {
                report_ += std::string(cosine ? "Cosine(" : "Sine(") + Hex(x) + ") = " + Hex(got) +
                           ", want " + Hex(want) + "\n";
            }
        }
    }
    Reference ref_;
    long checked_ = 0;
    long mismatches_ = 0;
    std::string report_;
};

// A small deterministic generator: the sweeps must not depend on the
// standard library's distributions.
class Bits64 {
  public:
    explicit Bits64(std::uint64_t seed) : state_(seed) {}
    std::uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

  private:
    std::uint64_t state_;
};

// ------------------------------------------------------------ special values

TEST(TrigTest, SpecialValuesFollowIeee) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Bits(Sine(0.0)), Bits(0.0));
    EXPECT_EQ(Bits(Sine(-0.0)), Bits(-0.0));
    EXPECT_EQ(Cosine(0.0), 1.0);
    EXPECT_EQ(Cosine(-0.0), 1.0);
    for (const double x : {inf, -inf, nan, -nan}) {
        SCOPED_TRACE(Hex(x));
        EXPECT_TRUE(std::isnan(Sine(x)));
        EXPECT_TRUE(std::isnan(Cosine(x)));
    }
    // The smallest and largest magnitudes, and each side of every switch
    // between methods: 2^-27 (direct answers below), pi/4 (no reduction
    // below), 2^20 (moderate reduction below).
    const double denorm = std::numeric_limits<double>::denorm_min();
    const double dmin = std::numeric_limits<double>::min();
    const double dmax = std::numeric_limits<double>::max();
    std::vector<double> edges = {denorm,
                                 2 * denorm,
                                 dmin,
                                 std::nextafter(dmin, 0.0),
                                 dmax,
                                 0x1p1023,
                                 std::nextafter(0x1p1023, 0.0)};
    for (const double edge : {0x1p-27, 0x1.921fb54442d18p-1, 0x1p20}) {
        for (double x = std::nextafter(edge, 0.0), i = 0; i < 3; ++i, x = std::nextafter(x, inf)) {
            edges.push_back(x);
        }
    }
    Comparison c;
    for (const double x : edges) {
        c.Check(x);
        c.Check(-x);
    }
    c.ExpectNone();
    EXPECT_EQ(Bits(Sine(denorm)), Bits(denorm));
    EXPECT_EQ(Bits(Sine(-denorm)), Bits(-denorm));
}

// ------------------------------------------------------------ random arguments

struct Band {
    const char* name;
    int lowExponent;   // binary exponents lowExponent ... highExponent
    int highExponent;  // (-1075 for subnormals)
    long count;
};

void PrintTo(const Band& band, std::ostream* os) {
    *os << band.name;
}

class RandomBandTest : public ::testing::TestWithParam<Band> {};

// Uniform exponent within the band, uniform significand, either sign.
TEST_P(RandomBandTest, MatchesMpfr) {
    const Band band = GetParam();
    Bits64 rng(0x5EED0000u + static_cast<std::uint64_t>(band.lowExponent + 2000));
    Comparison c;
    const long n = Scaled(band.count);
    const auto span = static_cast<std::uint64_t>(band.highExponent - band.lowExponent + 1);
    for (long i = 0; i < n; ++i) {
        const std::uint64_t r = rng.Next();
        const int exponent = band.lowExponent + static_cast<int>(r % span);
        std::uint64_t bits = rng.Next() & ((std::uint64_t{1} << 52) - 1);
        if (exponent >= -1022) {
            bits |= static_cast<std::uint64_t>(exponent + 1023) << 52;
        }
        bits |= (r >> 63) << 63;
        c.Check(std::bit_cast<double>(bits));
    }
    c.ExpectNone();
}

INSTANTIATE_TEST_SUITE_P(
    Binades, RandomBandTest,
    ::testing::Values(Band{"Tiny", -1075, -28, 40000}, Band{"BelowOne", -27, -1, 120000},
                      Band{"Moderate", 0, 19, 200000}, Band{"Large", 20, 63, 160000},
                      Band{"FloatRange", 64, 127, 160000}, Band{"BeyondFloats", 128, 1023, 120000}),
    [](const ::testing::TestParamInfo<Band>& param) { return std::string(param.param.name); });

// ------------------------------------------------------------ float headings

// A heading h is a float; the frame pass takes sine and cosine of
// (double)h -/+ (double)0.7853982f and the flight step of (double)h.
void CheckHeading(Comparison& c, float h) {
    const double heading = h;
    const double half = 0.7853982f;
    c.Check(heading);
    c.Check(heading - half);
    c.Check(heading + half);
}

struct Sweep {
    std::uint32_t first;   // float bit patterns first, first + stride, ...
    std::uint32_t last;    // ... up to last
    std::uint32_t stride;  // before scaling
};

void PrintTo(const Sweep& sweep, std::ostream* os) {
    *os << std::hex << sweep.first << "-" << sweep.last << std::dec << " by " << sweep.stride;
}

std::string SweepName(const ::testing::TestParamInfo<Sweep>& param) {
    char text[40];
    std::snprintf(text, sizeof text, "From%08X", param.param.first);
    return text;
}

class HeadingSweepTest : public ::testing::TestWithParam<Sweep> {};

TEST_P(HeadingSweepTest, MatchesMpfr) {
    const Sweep sweep = GetParam();
    const double wanted = static_cast<double>(sweep.stride) / SweepScale();
    const std::uint32_t stride = wanted < 1.0 ? 1u : static_cast<std::uint32_t>(wanted);
    Comparison c;
    for (std::uint64_t pattern = sweep.first; pattern <= sweep.last; pattern += stride) {
        const float h = std::bit_cast<float>(static_cast<std::uint32_t>(pattern));
        if (std::isfinite(h)) {
            CheckHeading(c, h);
        }
    }
    c.ExpectNone();
}

// All finite floats of either sign in four slices each; then every float of
// magnitude up to 8 at a finer stride.
INSTANTIATE_TEST_SUITE_P(
    AllFloats, HeadingSweepTest,
    ::testing::Values(Sweep{0x00000000u, 0x1FFFFFFFu, 8191}, Sweep{0x20000000u, 0x3FFFFFFFu, 8191},
                      Sweep{0x40000000u, 0x5FFFFFFFu, 8191}, Sweep{0x60000000u, 0x7F7FFFFFu, 8191},
                      Sweep{0x80000000u, 0x9FFFFFFFu, 8191}, Sweep{0xA0000000u, 0xBFFFFFFFu, 8191},
                      Sweep{0xC0000000u, 0xDFFFFFFFu, 8191}, Sweep{0xE0000000u, 0xFF7FFFFFu, 8191}),
    SweepName);

INSTANTIATE_TEST_SUITE_P(UpToEight, HeadingSweepTest,
                         ::testing::Values(Sweep{0x00000000u, 0x3FFFFFFFu, 4093},
                                           Sweep{0x40000000u, 0x41000000u, 1021},
                                           Sweep{0x80000000u, 0xBFFFFFFFu, 4093},
                                           Sweep{0xC0000000u, 0xC1000000u, 1021}),
                         SweepName);

// Floats next to multiples of pi/2 and pi/4, the headings whose angles come
// closest to where a sine or cosine crosses zero or one.
TEST(TrigTest, HeadingsNearQuarterTurnsMatchMpfr) {
    mpfr_t k;
    mpfr_t f;
    mpfr_init2(k, 256);
    mpfr_init2(f, 24);
    Comparison c;
    const long n = Scaled(8000);
    for (long i = 1; i <= n; ++i) {
        // the float nearest to i pi/4, and its two neighbours on each side
        mpfr_const_pi(k, MPFR_RNDN);
        mpfr_mul_si(k, k, i, MPFR_RNDN);
        mpfr_div_2ui(k, k, 2, MPFR_RNDN);
        mpfr_set(f, k, MPFR_RNDN);
        float h = mpfr_get_flt(f, MPFR_RNDN);
        for (int step = 0; step < 2; ++step) {
            h = std::nextafter(h, 0.0f);
        }
        for (int step = 0; step < 5;
             ++step, h = std::nextafter(h, std::numeric_limits<float>::infinity())) {
            CheckHeading(c, h);
            CheckHeading(c, -h);
        }
    }
    mpfr_clear(k);
    mpfr_clear(f);
    c.ExpectNone();
}

// ------------------------------------------------------------ hard arguments

// The doubles nearest to multiples of pi/2 for every exponent, small
// arguments whose results lie next to a midpoint between doubles
// (scripts/find_trig_hard_cases.py), every power of two, and the doubles
// nearest to the first multiples of pi/2; each with its neighbours and both
// signs, through Sine and Cosine and through the accurate path alone.
TEST(TrigTest, HardArgumentsMatchMpfr) {
    std::vector<double> args;
    for (const double x : trig_hard_cases::kNearQuarterTurns) {
        args.push_back(x);
    }
    for (const double x : trig_hard_cases::kHardSines) {
        args.push_back(x);
    }
    for (const double x : trig_hard_cases::kHardCosines) {
        args.push_back(x);
    }
    for (int e = -1074; e <= 1023; ++e) {
        args.push_back(std::ldexp(1.0, e));
    }
    mpfr_t k;
    mpfr_init2(k, 2000);
    for (long i = 1; i <= 4096; ++i) {
        mpfr_const_pi(k, MPFR_RNDN);
        mpfr_mul_si(k, k, i, MPFR_RNDN);
        mpfr_div_2ui(k, k, 1, MPFR_RNDN);
        args.push_back(mpfr_get_d(k, MPFR_RNDN));
    }
    mpfr_clear(k);

    Comparison c;
    for (const double center : args) {
        double x = center;
        for (int step = 0; step < 2; ++step) {
            x = std::nextafter(x, 0.0);
        }
        for (int step = 0; step < 5;
             ++step, x = std::nextafter(x, std::numeric_limits<double>::infinity())) {
            c.Check(x);
            c.Check(-x);
            if (std::fabs(x) >= 0x1p-27 && std::isfinite(x)) {
                c.CheckPaths(x);
                c.CheckPaths(-x);
            }
        }
    }
    c.ExpectNone();
}

// ------------------------------------------------------------ the two paths

// The accurate path answers only when the fast one cannot decide, so check
// it on its own over random arguments of every size.
TEST(TrigTest, AccuratePathMatchesMpfr) {
    Bits64 rng(0xACC0);
    Comparison c;
    const long n = Scaled(20000);
    for (long i = 0; i < n; ++i) {
        const std::uint64_t r = rng.Next();
        const int exponent = -27 + static_cast<int>(r % 1051);
        const std::uint64_t bits = (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                                   (rng.Next() & ((std::uint64_t{1} << 52) - 1)) |
                                   ((r >> 63) << 63);
        c.CheckPaths(std::bit_cast<double>(bits));
    }
    c.ExpectNone();
}

// The fast path's relative error as common/trig.cpp's analysis bounds it.
constexpr double kFastPathBound = 0x1.6a09e667f3bcdp-89;  // 2^-88.5

// The rounding test's allowance must cover that bound, with room for the
// test's own roundings (adding lo and the allowance, each 2^-106 or so
// relative): an allowance below it returns a hi that may round the wrong
// way, and no random argument would show it.
TEST(TrigTest, RoundingAllowanceCoversTheErrorBound) {
    EXPECT_GE(trig_detail::kFastRelativeError, 2 * kFastPathBound);
}

// The fast path's hi + lo must stay within the error bound that its
// rounding test assumes; the analysis in common/trig.cpp claims 2^-88.5
// where the test allows 2^-80. A larger error here means the analysis is
// wrong even while the margin still hides it.
TEST(TrigTest, FastPathStaysWithinItsErrorBound) {
    mpfr_set_emin(-1073);
    mpfr_set_emax(1024);
    mpfr_t x;
    mpfr_t exact;
    mpfr_t approx;
    mpfr_init2(x, 53);
    mpfr_init2(exact, 320);
    mpfr_init2(approx, 320);
    Bits64 rng(0xFA57);
    double worst = 0;
    double worstAt = 0;
    long answered = 0;
    const long n = Scaled(60000);
    for (long i = 0; i < n; ++i) {
        const std::uint64_t r = rng.Next();
        // mostly moderate arguments, where the table and both reductions work
        const int exponent =
            i % 2 == 0 ? -27 + static_cast<int>(r % 48) : -27 + static_cast<int>(r % 1051);
        const std::uint64_t bits = (static_cast<std::uint64_t>(exponent + 1023) << 52) |
                                   (rng.Next() & ((std::uint64_t{1} << 52) - 1)) |
                                   ((r >> 63) << 63);
        const double arg = std::bit_cast<double>(bits);
        for (const bool cosine : {false, true}) {
            trig_detail::Approximation y{};
            if (!trig_detail::FastSineCosine(arg, cosine, y)) {
                continue;
            }
            ++answered;
            mpfr_set_d(x, arg, MPFR_RNDN);
            if (cosine) {
                mpfr_cos(exact, x, MPFR_RNDN);
            } else {
                mpfr_sin(exact, x, MPFR_RNDN);
            }
            mpfr_set_d(approx, y.hi, MPFR_RNDN);
            mpfr_add_d(approx, approx, y.lo, MPFR_RNDN);
            mpfr_sub(approx, approx, exact, MPFR_RNDN);
            mpfr_div(approx, approx, exact, MPFR_RNDN);
            const double error = std::fabs(mpfr_get_d(approx, MPFR_RNDN));
            if (error > worst) {
                worst = error;
                worstAt = arg;
            }
        }
    }
    mpfr_clear(x);
    mpfr_clear(exact);
    mpfr_clear(approx);
    EXPECT_GT(answered, n);  // nearly every argument takes the fast path
    EXPECT_LE(worst, kFastPathBound) << "at " << Hex(worstAt);
}

// ------------------------------------------------------------ digest

// tests/module/trig_digest.h fixes a digest of Sine and Cosine over a fixed list of
// arguments, so that builds without MPFR (the 32-bit Windows one) can check
// that they give the same bits. The expected digest is MPFR's.
TEST(TrigTest, DigestMatchesMpfr) {
#ifdef TV_TRIG_SANITIZED
    GTEST_SKIP() << "checks a constant against MPFR alone; nothing for sanitizers to see";
#endif
    Reference ref;
    EXPECT_EQ(trig_digest::Digest([&ref](double x) { return ref.Sine(x); },
                                  [&ref](double x) { return ref.Cosine(x); }),
              trig_digest::kExpected);
}

}  // namespace
}  // namespace tv
