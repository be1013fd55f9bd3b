#!/usr/bin/env python3
"""Finds the arguments that are hardest for sine and cosine, for the tests.

    python3 scripts/find_trig_hard_cases.py > tests/module/trig_hard_cases.h

Exact integer and rational arithmetic throughout (pi from the table
generator's bounded series). Three families:

1. For every binary exponent, the double nearest to a multiple of pi/2. With
   x = m 2^e, the distance of x 2/pi to the nearest integer is ||m a|| for
   a = frac(2^(e+1)/pi) when e >= 0, and (2/pi) 2^e ||k b|| (k the multiple,
   b = frac(pi 2^(-e-1))) when e < 0. The best approximations of a (or b) by
   continued fractions give the smallest of these over all m < 2^53 (or all
   multiples k that such an x can reach), so the smallest over all exponents
   bounds |x - k pi/2| from below for every double: the reduced argument of
   the accurate path is never smaller than that bound, printed on stderr.
2. Small x where sin x lies next to a midpoint between two doubles: with
   x = m 2^e, sin x = (m - h(m)) 2^e with h = x^3/6 - x^5/120 + ... in units
   of 2^e, which grows slowly with m; for every half-integer target h = k + 1/2
   in the binade the nearest m is solved for, and the closest kept.
3. The same for cos x = 1 - g 2^-53, g = (x^2/2 - x^4/24 + ...) 2^53.

The hardness is printed beside each case: how far, in units in the last place
of the result, the exact value lies from the midpoint.
"""

import math
import os
import sys
from fractions import Fraction

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import gen_trig_tables as gen  # noqa: E402  (pi, rounding, hex literals)

PI_BITS = 1500
PI_LO, PI_HI = gen.pi_scaled(PI_BITS)
PI = Fraction(PI_LO, 1 << PI_BITS)  # within 2^-1480 of pi
TWO_OVER_PI = 2 / PI


def convergents(q):
    """Convergents (p, d) of the continued fraction of the rational q >= 0."""
    p0, d0, p1, d1 = 0, 1, 1, 0
    n, d = q.numerator, q.denominator
    while d:
        a, rem = divmod(n, d)
        p0, p1 = p1, a * p1 + p0
        d0, d1 = d1, a * d1 + d0
        yield p1, d1
        n, d = d, rem


def best_multiple(alpha, limit):
    """(k, ||k alpha||) with ||k alpha|| the least over 1 <= k <= limit."""
    best = None
    for p, d in convergents(alpha):
        if d > limit:
            break
        best = (d, abs(d * alpha - p))
    return best


def nearest_quarter_turns():
    """Per exponent: a lower bound on the distance of x 2/pi to an integer over
    the doubles x = m 2^e >= pi/4 (2^52 <= m < 2^53), and the double that
    attains it when it lies in the binade (else None)."""
    cases = []
    for e in range(-53, 972):
        if e >= 0:
            # Every m < 2^53 gives a double at least 1, so the bound is attained.
            alpha = (2 ** (e + 1) / PI) % 1
            m, dist = best_multiple(alpha, (1 << 53) - 1)
            cases.append((dist, Fraction(m) * 2 ** e))
            continue
        beta = PI * 2 ** (-e - 1)
        limit = int(Fraction(1 << 53) / beta) + 1
        if limit < 1:
            continue
        k, near = best_multiple(beta % 1, limit)
        bound = TWO_OVER_PI * Fraction(2) ** e * near
        m = round(k * beta)
        x = Fraction(m) * Fraction(2) ** e
        attained = (1 << 52) <= m < (1 << 53) and x * 4 > PI
        if not attained and limit * beta < Fraction(1 << 52) + beta:
            # No multiple of pi/2 reaches this binade (x < pi/2): the
            # distance is at least that of pi/4 itself.
            continue
        cases.append((bound, x if attained else None))
    return cases


def sin_cos_fraction(x, terms=12):
    """sin x and cos x for a small rational x, with an error bound."""
    s = Fraction(0)
    c = Fraction(0)
    term = Fraction(1)
    for n in range(2 * terms):
        if n % 4 == 0:
            c += term
        elif n % 4 == 1:
            s += term
        elif n % 4 == 2:
            c -= term
        else:
            s -= term
        term = term * x / (n + 1)
    return s, c, abs(term)  # the next omitted term bounds both tails


def icbrt(n):
    """floor(n ** (1/3)) for an integer n >= 0."""
    if n == 0:
        return 0
    r = 1 << ((n.bit_length() + 2) // 3)
    while True:
        s = (2 * r + n // (r * r)) // 3
        if s >= r:
            break
        r = s
    while r * r * r > n:
        r -= 1
    while (r + 1) ** 3 <= n:
        r += 1
    return r


def solve(f, df, target, m):
    """A few Newton steps for f(m) = target from m, on rationals."""
    m = Fraction(m)
    for _ in range(3):
        m -= (f(m) - target) / df(m)
        m = Fraction(round(m * 1024), 1024)  # keep the numbers short
    return round(m)


def hard_sines(keep=3):
    """Small x with sin x next to a midpoint, a few per binade."""
    found = []
    for big_e in range(-26, -19):
        e = big_e - 52  # x = m 2^e, 2^52 <= m < 2^53
        scale = Fraction(2) ** e
        s2 = scale * scale
        # h(m) = (x - sin x) / 2^e to the x^5 term, and its derivative
        h = lambda m: m ** 3 * s2 / 6 - m ** 5 * s2 * s2 / 120
        dh = lambda m: m ** 2 * s2 / 2 - m ** 4 * s2 * s2 / 24
        k_first = math.floor(h(Fraction(1 << 52)) - Fraction(1, 2)) + 1
        k_last = math.floor(h(Fraction((1 << 53) - 1)) - Fraction(1, 2))
        best = []
        for k in range(max(k_first, 0), k_last + 1):
            target = Fraction(2 * k + 1, 2)
            m0 = solve(h, dh, target, icbrt(int(target * 6 / s2)))
            for m in range(m0 - 1, m0 + 2):
                if not (1 << 52) <= m < (1 << 53):
                    continue
                x = Fraction(m) * scale
                sx, _, err = sin_cos_fraction(x, 6)
                units = sx / scale  # sin x in units of 2^e
                if units < (1 << 52) + 1:
                    continue  # the result would fall into the binade below
                dist = abs(units - math.floor(units) - Fraction(1, 2))
                assert err / scale < dist / 1000
                best.append((dist, m))
        best.sort()
        for dist, m in best[:keep]:
            found.append((dist, Fraction(m) * scale))
    return found


def hard_cosines(keep=3):
    """Small x with cos x next to a midpoint, a few per binade."""
    found = []
    ulp = Fraction(1, 1 << 53)  # of results in [1/2, 1)
    for big_e in range(-27, -20):
        e = big_e - 52
        scale = Fraction(2) ** e
        s2 = scale * scale
        # g(m) = (1 - cos x) / 2^-53 to the x^4 term, and its derivative
        g = lambda m: (m * m * s2 / 2 - m ** 4 * s2 * s2 / 24) / ulp
        dg = lambda m: (m * s2 - m ** 3 * s2 * s2 / 6) / ulp
        k_first = math.floor(g(Fraction(1 << 52)) - Fraction(1, 2)) + 1
        k_last = math.floor(g(Fraction((1 << 53) - 1)) - Fraction(1, 2))
        best = []
        for k in range(max(k_first, 0), k_last + 1):
            target = Fraction(2 * k + 1, 2)
            m0 = solve(g, dg, target, math.isqrt(int(target * 2 * ulp / s2)))
            for m in range(m0 - 1, m0 + 2):
                if not (1 << 52) <= m < (1 << 53):
                    continue
                x = Fraction(m) * scale
                _, c, err = sin_cos_fraction(x, 6)
                units = (1 - c) / ulp
                dist = abs(units - math.floor(units) - Fraction(1, 2))
                assert err / ulp < dist / 1000
                best.append((dist, m))
        best.sort()
        for dist, m in best[:keep]:
            found.append((dist, Fraction(m) * scale))
    return found


def log2(q):
    return math.log2(q.numerator) - math.log2(q.denominator)


def main():
    quarter = nearest_quarter_turns()
    quarter.sort(key=lambda case: case[0])
    least, worst_x = quarter[0]
    sys.stderr.write("no double >= pi/4 comes closer to a multiple of pi/2 than 2^%.3f quarter"
                     " turns; nearest: %s\n" % (log2(least), gen.hex_double(worst_x)))
    seen = set()
    unique = []
    for dist, x in quarter:
        if x is not None and x not in seen:
            seen.add(x)
            unique.append((dist, x))
    quarter = unique
    sines = hard_sines()
    cosines = hard_cosines()

    out = []
    out.append("// Hard arguments for sine and cosine. Generated by scripts/find_trig_hard_cases.py")
    out.append("// (exact rational arithmetic); do not edit by hand.")
    out.append("#pragma once")
    out.append("")
    out.append("// clang-format off")
    out.append("namespace tv::trig_hard_cases {")
    out.append("")
    out.append("// For each binary exponent the double nearest to a multiple of pi/2, closest")
    out.append("// first; the comment gives log2 of the distance in quarter turns.")
    out.append("inline constexpr double kNearQuarterTurns[] = {")
    for dist, x in quarter:
        out.append("    %s,  // %.2f" % (gen.hex_double(x), log2(dist)))
    out.append("};")
    out.append("")
    out.append("// Small x whose sine lies next to a midpoint between doubles; the comment")
    out.append("// gives log2 of the distance to it in units in the last place.")
    out.append("inline constexpr double kHardSines[] = {")
    for dist, x in sorted(sines):
        out.append("    %s,  // %.2f" % (gen.hex_double(x), log2(dist)))
    out.append("};")
    out.append("")
    out.append("// The same for cosines.")
    out.append("inline constexpr double kHardCosines[] = {")
    for dist, x in sorted(cosines):
        out.append("    %s,  // %.2f" % (gen.hex_double(x), log2(dist)))
    out.append("};")
    out.append("")
    out.append("}  // namespace tv::trig_hard_cases")
    out.append("// clang-format on")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
