// Correctly rounded sine and cosine, built from IEEE double operations (each
// rounded to nearest on its own: the build forbids contraction into fused
// multiply-adds, and 32-bit x86 builds use SSE2) and 32-bit integer limbs
// with 64-bit products, so that every compiler and every x86 build gives the
// same bits. The constant tables come from scripts/gen_trig_tables.py.
//
// Outline, for |x| >= 2^-27 (below that sin x rounds to x and cos x to 1):
//
// 1. Reduction to r = |x| - q pi/2, |r| <= pi/4. Up to RN(pi/4) r = |x|.
//    Below 2^20, q = round(x 2/pi) and r = x - q C1 - q C2 - q (C3 + C4) with
//    pi/2 = C1 + C2 + C3 + C4 cut so that the first two products are exact.
//    Above, with x = m 2^e (m a 53-bit integer), the quarter turns x 2/pi
//    modulo 4 are m times the window of the bits of 2/pi that starts where the
//    bits stop mattering modulo 4, in 32-bit words: any exponent, any precision.
// 2. Fast path. With a = j/256 the table point nearest |r| and t = |r| - a,
//    |t| <= 2^-9: f(a + t) = A cos t + B sin t with (A, B) = (sin a, cos a)
//    for sine and (cos a, -sin a) for cosine, and with z = t^2
//      A cos t + B sin t = A + Bt - z (A/2 + Bt/6) + z^2 (A U(z) + Bt V(z)),
//    U = 1/24 - z/720 + z^2/8!, V = 1/120 - z/5040 + z^2/9!. The first three
//    terms are carried as double-doubles (pairs hi + lo; exact products by
//    splitting each factor into 26-bit halves), the last, below 2^-40 of the
//    result, in doubles.
// 3. Rounding test. The fast result carries a relative error below 2^-88
//    (budget below); hi is returned when hi + lo -/+ 2^-80 |hi| round alike,
//    which fails about once in 2^26 random arguments, for the hardest cases,
//    and whenever |r| is too small for the reduction's error bound.
// 4. Accurate path. Otherwise the reduction is redone with 416 bits of 2/pi,
//    r becomes a 352-bit fixed-point number and sin r or cos r its Taylor
//    series in that fixed point: the absolute error is below 2^-329. No
//    double comes closer to a multiple of pi/2 than 2^-61.54 quarter turns
//    (6381956970095103 2^797 does; scripts/find_trig_hard_cases.py bounds
//    every exponent with continued fractions), so |r| > 2^-61 and the result
//    is known to better than 2^-265 relative. The sines and cosines of
//    doubles come no closer to a midpoint between two doubles than about
//    2^-126 relative (the known worst cases over all doubles), so rounding
//    this value to nearest gives the correctly rounded result.
//
// Fast path error budget, in units of Y = |A| + |Bt| (the result is at least
// 0.299 Y: for j >= 1, a >= 2|t| gives a + |t| <= 3 (a + t) and sin s >= 0.897 s
// on [0, pi/4]; for j = 0 the result is sin t ~ t = Y, or cos t ~ 1 = Y):
//   table values A, B (each off by 2^-106 relative)                2^-105.9
//   B t as a double-double (cross products rounded, Bl tl dropped) 2^-103.4
//   z (A/2 + Bt/6): the term is below 2^-19 Y and known to 2^-98   2^-117
//   z^2 (A U + Bt V): below 2^-40.58 Y, about 7 roundings, 2^-50   2^-90.58
//   truncated series (next terms z^5/10!, t z^5/11!)               2^-111
//   summing the low parts (the last addition dominates)            2^-93.4
// in all below 2^-90.3 Y, so 2^-88.5 of the result. The reduction adds at
// most 2^-102.3 (figures at each method), and a relative error e in r moves
// sin r by at most e and cos r by e r tan r < e. The rounding test allows
// 2^-80, 2^8 times the bound; its own roundings (adding lo and the allowance)
// are covered by the gap between the two.
#include "common/trig.h"

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>

#include "common/trig_detail.h"
#include "common/trig_tables.h"

// Double-double arithmetic needs every operation rounded to double on its
// own: x87's wider intermediates would break it (32-bit x86 builds use SSE2).
static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must not be carried wider");

namespace tv {
namespace {

using trig_tables::kHalfPiFixed;
using trig_tables::kHalfPiHi;
using trig_tables::kHalfPiLo;
using trig_tables::kHalfPiPieces;
using trig_tables::kSinCos;
using trig_tables::kSinCosStepLog2;
using trig_tables::kSixthHi;
using trig_tables::kSixthLo;
using trig_tables::kTwoOverPi;
using trig_tables::kTwoOverPiPadWords;

constexpr double kTiny = 0x1p-27;
constexpr double kQuarterPi = 0x1.921fb54442d18p-1;  // the double below pi/4
constexpr int kFastWords = 7;                        // 224 bits of 2/pi
constexpr int kAccurateWords = 13;                   // 416 bits of 2/pi
constexpr int kTableLast = 201;                      // j/256 <= pi/4 + 1/512

// ------------------------------------------------------------ double-double

struct Pair {
    double hi;
    double lo;
};

// a + b = hi + lo exactly, whatever the magnitudes.
Pair TwoSum(double a, double b) {
    const double s = a + b;
    const double bb = s - a;
    const double err = (a - (s - bb)) + (b - bb);
    return {s, err};
}

// a + b = hi + lo exactly when |a| >= |b| (or a == 0).
Pair FastTwoSum(double a, double b) {
    const double s = a + b;
    return {s, b - (s - a)};
}

// a = hi + lo with hi holding the top 26 bits: products of halves are exact.
Pair Split(double a) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double c = kSplitter * a;
    const double hi = c - (c - a);
    return {hi, a - hi};
}

// a b = hi + lo exactly (for arguments far from overflow; a product that
// underflows leaves an error below 2^-1070, far below anything that matters
// here, where every result is at least 2^-34).
Pair TwoProduct(double a, double b) {
    const double p = a * b;
    const Pair as = Split(a);
    const Pair bs = Split(b);
    const double err = ((as.hi * bs.hi - p) + as.hi * bs.lo + as.lo * bs.hi) + as.lo * bs.lo;
    return {p, err};
}

// 2^k, for -1022 <= k <= 1023.
double PowerOfTwo(int k) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

// ------------------------------------------------------------ reduction

// |r| in quarter turns as kWords - 1 fraction words (least significant first,
// the top word of weight 2^-32 ... 2^-1), its sign, and the nearest quadrant.
template <int kWords>
struct Reduction {
    std::uint32_t quadrant = 0;  // modulo 4
    bool negative = false;
    std::array<std::uint32_t, kWords - 1> magnitude{};
};

// Splits a positive normal double into x = m 2^e, 2^52 <= m < 2^53.
void Decompose(double x, std::uint64_t& m, int& e) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    e = static_cast<int>(bits >> 52) - 1075;
}

// x 2/pi modulo 4, for x = m 2^e >= pi/4 (so -53 <= e <= 971). The bit of 2/pi
// of weight 2^-i contributes m 2^(e-i), a multiple of 4 (dropped) for
// i <= e - 2; the window starts at i = e - 31 so that the product's words
// line up with the binary point: its top word counts whole quarter turns
// (modulo 2^32), the others are the fraction. The bits beyond the window
// add less than m 2^(32 - 32 kWords) < 2^(85 - 32 kWords) quarter turns.
template <int kWords>
Reduction<kWords> ReduceQuarterTurns(std::uint64_t m, int e) {
    constexpr int kFractionWords = kWords - 1;
    // Position of the bit of weight 2^-(e-31) in the padded table, >= 11.
    const int start = e - 32 + 32 * kTwoOverPiPadWords;
    const int first = start / 32;
    const int shift = start % 32;
    std::array<std::uint32_t, kWords> window{};  // least significant first
    for (int i = 0; i < kWords; ++i) {
        const std::uint64_t pair =
            (std::uint64_t{kTwoOverPi[first + i]} << 32) | kTwoOverPi[first + i + 1];
        window[kWords - 1 - i] = static_cast<std::uint32_t>(pair >> (32 - shift));
    }

    const auto m0 = static_cast<std::uint32_t>(m);
    const auto m1 = static_cast<std::uint32_t>(m >> 32);
    std::array<std::uint32_t, kWords> product{};  // m * window modulo 2^(32 kWords)
    std::uint64_t carry = 0;
    for (int i = 0; i < kWords; ++i) {
        const std::uint64_t t = std::uint64_t{m0} * window[i] + carry;
        product[i] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }
    carry = 0;
    for (int i = 0; i + 1 < kWords; ++i) {
        const std::uint64_t t = std::uint64_t{m1} * window[i] + product[i + 1] + carry;
        product[i + 1] = static_cast<std::uint32_t>(t);
        carry = t >> 32;
    }

    Reduction<kWords> out;
    std::uint32_t whole = product[kWords - 1];
    if ((product[kFractionWords - 1] >> 31) != 0) {
        // Fraction at least 1/2: the next quadrant is nearer, r = fraction - 1.
        whole += 1;
        out.negative = true;
        carry = 1;  // two's complement: invert, add one
        for (int i = 0; i < kFractionWords; ++i) {
            const std::uint64_t t = std::uint64_t{static_cast<std::uint32_t>(~product[i])} + carry;
            out.magnitude[i] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
    } else {
        for (int i = 0; i < kFractionWords; ++i) {
            out.magnitude[i] = product[i];
        }
    }
    out.quadrant = whole & 3;
    return out;
}

// ------------------------------------------------------------ fast path

// r = |x| - q pi/2 as a double-double, |r| <= pi/4 + 2^-31, with the quadrant
// q modulo 4; false when |r| is too small for the error bound (below 2^-32
// quarter turns, or below 2^-31 for moderate arguments).
bool FastReducedArgument(double ax, std::uint32_t& quadrant, Pair& r) {
    if (ax < 0x1p20) {
        // Moderate arguments: k = round(x 2/pi) < 2^20 and pi/2 = C1 + C2 +
        // C3 + C4 with 33-bit C1 and C2, so k C1 and k C2 are exact and
        // x - k C1 is exact (within a factor 2 of each other); the rest is
        // exact sums and products but for the last low-order additions,
        // 2^-103 of r when |r| >= 2^-31, and pi/2 beyond C4 (2^-154).
        constexpr double kShifter = 0x1.8p52;  // adding it rounds to an integer
        const double shifted = ax * trig_tables::kTwoOverPiDouble + kShifter;
        const double k = shifted - kShifter;
        const double t1 = ax - k * kHalfPiPieces[0];
        const Pair s = TwoSum(t1, -(k * kHalfPiPieces[1]));
        const Pair p3 = TwoProduct(k, kHalfPiPieces[2]);
        const Pair r1 = TwoSum(s.hi, -p3.hi);
        const double lo = ((r1.lo + s.lo) - p3.lo) - k * kHalfPiPieces[3];
        r = FastTwoSum(r1.hi, lo);
        quadrant = static_cast<std::uint32_t>(std::bit_cast<std::uint64_t>(shifted)) & 3;
        return !(r.hi < 0x1p-31 && r.hi > -0x1p-31);
    }
    // Large arguments: the window of 2/pi (224 bits) leaves less than 2^-139
    // quarter turns, 2^-107 of r as |r| >= 2^-32 quarter turns is required;
    // r's top 106 bits lose 2^-105 and the product with pi/2 as a
    // double-double 2^-103: 2^-102.3 in all.
    std::uint64_t m = 0;
    int e = 0;
    Decompose(ax, m, e);
    const Reduction<kFastWords> red = ReduceQuarterTurns<kFastWords>(m, e);
    const auto& w = red.magnitude;  // six words, w[5] of weight 2^-32 ... 2^-1
    if (w[5] == 0) {
        return false;
    }
    const int lz = std::countl_zero(w[5]);
    // The top 128 bits of w[5..1], normalised: top's bit 63 is r's leading 1.
    const std::uint64_t top =
        (((std::uint64_t{w[5]} << 32) | w[4]) << lz) | (std::uint64_t{w[3]} >> (32 - lz));
    const std::uint64_t next =
        (((std::uint64_t{w[3]} << 32) | w[2]) << lz) | (std::uint64_t{w[1]} >> (32 - lz));
    const std::uint64_t h53 = top >> 11;
    const std::uint64_t l53 = ((top & 0x7FF) << 42) | (next >> 22);
    // quarter turns = h53 2^(-53-lz) + l53 2^(-106-lz), short by < 2^-105 relative
    const double qh = static_cast<double>(static_cast<std::int64_t>(h53)) * PowerOfTwo(-53 - lz);
    const double ql = static_cast<double>(static_cast<std::int64_t>(l53)) * PowerOfTwo(-106 - lz);
    const Pair p = TwoProduct(qh, kHalfPiHi);
    const double lo = p.lo + (qh * kHalfPiLo + ql * kHalfPiHi);
    r = FastTwoSum(p.hi, lo);
    if (red.negative) {
        r = {-r.hi, -r.lo};
    }
    quadrant = red.quadrant;
    return true;
}

// A cos t + B sin t for r = rHi + rLo in [0, pi/4 + 2^-31], as hi + lo (see
// the outline for the formula and the error budget); `cosine` is 0 or 1.
Pair EvaluateNear(double rHi, double rLo, unsigned cosine) {
    // j = round(256 rHi), found without rounding anything (256 rHi and its
    // distance to its integer part are exact), so that |rHi - j/256| <= 1/512
    // and, for j >= 1, rHi >= j/512.
    const double scaled = rHi * 256.0;
    int j = scaled < kTableLast ? static_cast<int>(scaled) : kTableLast;
    if (j < kTableLast && scaled - j >= 0.5) {
        ++j;
    }
    // Rows are {sin hi, sin lo, cos hi, cos lo}: A is cos a for the cosine,
    // B is -sin a; indices rather than branches, as the choice is random.
    const double* row = kSinCos[j];
    const double aHi = row[2 * cosine];
    const double aLo = row[2 * cosine + 1];
    const double sign = 1.0 - 2.0 * cosine;
    const double bHi = sign * row[2 - 2 * cosine];
    const double bLo = sign * row[3 - 2 * cosine];

    // t = r - j/256: rHi - j/256 is exact (within a factor 2 of each other).
    const double point = static_cast<double>(j) * PowerOfTwo(-kSinCosStepLog2);
    const Pair t = TwoSum(rHi - point, rLo);

    // w = B t
    const Pair bt = TwoProduct(bHi, t.hi);
    const double wHi = bt.hi;
    const double wLo = bt.lo + (bHi * t.lo + bLo * t.hi);

    // z = t^2
    const Pair tt = TwoProduct(t.hi, t.hi);
    const double zHi = tt.hi;
    const double zLo = tt.lo + 2.0 * t.hi * t.lo;

    // g = A/2 + w/6, then z g
    const Pair w6 = TwoProduct(wHi, kSixthHi);
    const double w6Lo = w6.lo + (wHi * kSixthLo + wLo * kSixthHi);
    const Pair g = TwoSum(0.5 * aHi, w6.hi);
    const double gLo = g.lo + (0.5 * aLo + w6Lo);
    const Pair zg = TwoProduct(zHi, g.hi);
    const double zgLo = zg.lo + (zHi * gLo + zLo * g.hi);

    // z^2 (A U(z) + w V(z)), in doubles
    const double z2 = zHi * (zHi + 2.0 * zLo);
    const double u = 1.0 / 24 - zHi * (1.0 / 720 - zHi * (1.0 / 40320));
    const double v = 1.0 / 120 - zHi * (1.0 / 5040 - zHi * (1.0 / 362880));
    const double tail = z2 * (aHi * u + wHi * v);

    // A + w - z g + tail: the large parts exactly, then the small ones.
    const Pair s1 = TwoSum(aHi, wHi);
    const Pair s2 = TwoSum(s1.hi, -zg.hi);
    const double small = (((s1.lo + s2.lo) + aLo) + wLo) - zgLo;
    return FastTwoSum(s2.hi, small + tail);
}

// ------------------------------------------------------------ accurate path

// Fixed point with 352 fraction bits: value = sum word[i] 2^(32 i - 352).
constexpr int kFixedWords = 12;
using Fixed = std::array<std::uint32_t, kFixedWords>;

// a b for a, b <= 1, short by less than 11 units of 2^-352: the partial
// products below the word of weight 2^-384 are left out (they add up to less
// than 10 units) and the rest is truncated. a's words above `aWords` are zero.
Fixed Multiply(const Fixed& a, const Fixed& b, int aWords = kFixedWords) {
    std::array<std::uint32_t, 2 * kFixedWords> full{};
    for (int i = 0; i < aWords; ++i) {
        std::uint64_t carry = 0;
        for (int j = i < kFixedWords - 2 ? kFixedWords - 2 - i : 0; j < kFixedWords; ++j) {
            const std::uint64_t t = std::uint64_t{a[i]} * b[j] + full[i + j] + carry;
            full[i + j] = static_cast<std::uint32_t>(t);
            carry = t >> 32;
        }
        full[i + kFixedWords] = static_cast<std::uint32_t>(carry);
    }
    Fixed out{};
    for (int k = 0; k < kFixedWords; ++k) {
        out[k] = full[k + kFixedWords - 1];
    }
    return out;
}

// Number of words up to the highest nonzero one.
int UsedWords(const Fixed& a) {
    int n = kFixedWords;
    while (n > 0 && a[n - 1] == 0) {
        --n;
    }
    return n;
}

// a - b, for a >= b.
void SubtractFrom(Fixed& a, const Fixed& b) {
    std::uint64_t borrow = 0;
    for (int i = 0; i < kFixedWords; ++i) {
        const std::uint64_t t = std::uint64_t{a[i]} - b[i] - borrow;
        a[i] = static_cast<std::uint32_t>(t);
        borrow = (t >> 32) & 1;
    }
}

// sin r (cos r when `cosine`) for 0 <= r < 0.79, by the Taylor series up to
// r^73/73! (the rest is below 2^-360) in Horner's form, P = c_n - r^2 P with
// c_n = 1/n! from the table: every P lies in (0, c_n], so the subtraction
// never borrows out. Each step loses less than 12 units of 2^-352 (11 in the
// product, 1 in c_n), r^2 is 11 short at most, and the earlier error shrinks
// by r^2 < 0.62 per step: P stays within 61 units, sine's last product with r
// adds 11 more, so the sum is within 2^-345 of the exact value for this r.
Fixed SineCosineSeries(const Fixed& r, bool cosine) {
    const Fixed r2 = Multiply(r, r);
    const int last = cosine ? 72 : 73;
    Fixed p{};
    for (int i = 0; i < kFixedWords; ++i) {
        p[i] = trig_tables::kInverseFactorials[last][i];
    }
    for (int n = last - 2; n >= 0; n -= 2) {
        const Fixed product = Multiply(p, r2, UsedWords(p));
        for (int i = 0; i < kFixedWords; ++i) {
            p[i] = trig_tables::kInverseFactorials[n][i];
        }
        SubtractFrom(p, product);
    }
    return cosine ? p : Multiply(p, r);
}

// The double nearest to a fixed-point value below 2.
double RoundFixed(const Fixed& y) {
    int top = kFixedWords - 1;
    while (top >= 0 && y[top] == 0) {
        --top;
    }
    if (top < 0) {
        return 0.0;
    }
    const int msb = 32 * top + 31 - std::countl_zero(y[top]);  // leading 1's bit
    const int low = msb >= 52 ? msb - 52 : 0;                  // the result's last bit
    auto word = [&y](int i) { return i < kFixedWords ? std::uint64_t{y[i]} : std::uint64_t{0}; };
    const int w = low / 32;
    const int s = low % 32;
    const std::uint64_t pair = word(w) | (word(w + 1) << 32);
    std::uint64_t significand = (pair >> s) | (s != 0 ? word(w + 2) << (64 - s) : 0);
    significand &= (std::uint64_t{1} << 53) - 1;
    if (low > 0 && ((y[(low - 1) / 32] >> ((low - 1) % 32)) & 1) != 0) {
        // At or above the midpoint; exactly on it cannot happen (see the outline).
        significand += 1;
    }
    return static_cast<double>(static_cast<std::int64_t>(significand)) * PowerOfTwo(low - 352);
}

// The fast path for finite |x| >= 2^-27 (see trig_detail::FastSineCosine).
bool FastPath(double x, bool cosine, trig_detail::Approximation& out) {
    const double ax = x < 0 ? -x : x;
    std::uint32_t quadrant = 0;
    Pair r{ax, 0.0};
    if (ax > kQuarterPi && !FastReducedArgument(ax, quadrant, r)) {
        return false;
    }
    // cos s = sin(s + pi/2); then quadrant 1 and 3 take the cosine of r, and
    // 2 and 3 flip the sign.
    quadrant += cosine ? 1 : 0;
    const unsigned cosineOfR = quadrant & 1;
    // sin is odd (in r and in x), cos even: sign flips as bits, then one
    // factor of +-1 (exact).
    unsigned flip = (quadrant >> 1) & 1;
    flip ^= static_cast<unsigned>(r.hi < 0) & (cosineOfR ^ 1);
    flip ^= static_cast<unsigned>(x < 0) & static_cast<unsigned>(!cosine);
    const double sign = 1.0 - 2.0 * flip;
    const double rSign = r.hi < 0 ? -1.0 : 1.0;
    const Pair y = EvaluateNear(rSign * r.hi, rSign * r.lo, cosineOfR);
    out = {sign * y.hi, sign * y.lo};
    return true;
}

}  // namespace

namespace trig_detail {

bool FastSineCosine(double x, bool cosine, Approximation& out) {
    return FastPath(x, cosine, out);
}

double AccurateSineCosine(double x, bool cosine) {
    const double ax = x < 0 ? -x : x;
    std::uint32_t quadrant = 0;
    bool negative = false;
    Fixed r{};
    std::uint64_t m = 0;
    int e = 0;
    Decompose(ax, m, e);  // also right for 2^-27 <= ax < pi/4, all normal
    if (ax <= kQuarterPi) {
        // r = x exactly: m 2^(e + 352) with e + 352 >= 273.
        const int shift = e + 352;
        const int w = shift / 32;
        const int s = shift % 32;
        r[w] = static_cast<std::uint32_t>(m << s);
        r[w + 1] = static_cast<std::uint32_t>((m << s) >> 32);
        if (s > 11) {
            r[w + 2] = static_cast<std::uint32_t>(m >> (64 - s));
        }
    } else {
        // 416 bits of 2/pi: r off by < 2^-331 quarter turns; times pi/2
        // (384 bits, truncated) in 352-bit fixed point, off by < 2^-330.
        const Reduction<kAccurateWords> red = ReduceQuarterTurns<kAccurateWords>(m, e);
        constexpr int kMag = kAccurateWords - 1;  // 12 words, weight 2^-384 up
        std::array<std::uint32_t, kMag + 13> full{};
        for (int i = 0; i < kMag; ++i) {
            std::uint64_t carry = 0;
            for (int j = 0; j < 13; ++j) {
                const std::uint64_t t =
                    std::uint64_t{red.magnitude[i]} * kHalfPiFixed[j] + full[i + j] + carry;
                full[i + j] = static_cast<std::uint32_t>(t);
                carry = t >> 32;
            }
            full[i + 13] = static_cast<std::uint32_t>(carry);
        }
        // full has weight 2^-768 per unit; r wants 2^-352: drop 13 words.
        for (int k = 0; k < kFixedWords; ++k) {
            r[k] = full[k + 13];
        }
        quadrant = red.quadrant;
        negative = red.negative;
    }
    if (cosine) {
        quadrant += 1;
    }
    const bool cosineOfR = (quadrant & 1) != 0;
    bool flip = (quadrant & 2) != 0;
    if (negative && !cosineOfR) {
        flip = !flip;
    }
    if (x < 0 && !cosine) {
        flip = !flip;
    }
    const double y = RoundFixed(SineCosineSeries(r, cosineOfR));
    return flip ? -y : y;
}

}  // namespace trig_detail

namespace {

double SineCosine(double x, bool cosine) {
    trig_detail::Approximation y{};
    if (FastPath(x, cosine, y)) {
        const double allowance = (y.hi < 0 ? -y.hi : y.hi) * trig_detail::kFastRelativeError;
        const double up = y.hi + (y.lo + allowance);
        const double down = y.hi + (y.lo - allowance);
        if (up == down) {
            return up;
        }
    }
    return trig_detail::AccurateSineCosine(x, cosine);
}

}  // namespace

double Sine(double x) {
    const double ax = x < 0 ? -x : x;
    if (!(ax <= 0x1.fffffffffffffp+1023)) {
        return x - x;  // NaN for infinities and NaN
    }
    if (ax < kTiny) {
        return x;  // |sin x - x| < |x|^3/6, below half an ulp of x (keeps -0.0)
    }
    return SineCosine(x, false);
}

double Cosine(double x) {
    const double ax = x < 0 ? -x : x;
    if (!(ax <= 0x1.fffffffffffffp+1023)) {
        return x - x;
    }
    if (ax < kTiny) {
        return 1.0;  // 1 - cos x < x^2/2 < 2^-55, below half the gap under 1
    }
    return SineCosine(x, true);
}

}  // namespace tv
