#!/usr/bin/env python3
"""Writes common/trig_tables.h, the constant tables of common/trig.cpp.

    python3 scripts/gen_trig_tables.py > common/trig_tables.h

Only exact integer and rational arithmetic is used. Pi comes from Machin's
formula, pi = 16 atan(1/5) - 4 atan(1/239), summed on integers scaled by 2^B
with every truncation counted, which gives integers lo <= pi * 2^B <= hi.
Every constant is derived from both ends of that interval (and sine and cosine
of j/256 from Taylor series on scaled integers, again as intervals), and the
script stops unless both ends give the same bits or round to the same double.
Doubles are rounded to nearest, ties to even, by integer division.
"""

import sys
from fractions import Fraction

PAD_WORDS = 3  # zero words in front of the bits of 2/pi (see ReduceQuarterTurns)
TWO_OVER_PI_WORDS = 48  # enough for the largest exponent and the widest window
HALF_PI_FIXED_WORDS = 13  # pi/2 * 2^384 needs 385 bits
TABLE_STEP_LOG2 = 8  # table points a = j / 256
TABLE_SIZE = 202  # j = 0 .. 201 covers [0, pi/4 + 1/512]
FIXED_WORDS = 12  # the accurate path's fixed point: 352 fraction bits
FACTORIALS = 74  # 1/n! for n = 0 .. 73: the series up to r^73/73!


def atan_inv_scaled(n, bits):
    """Integers (lo, hi) with lo <= atan(1/n) * 2^bits <= hi."""
    one = 1 << bits
    total = 0
    errors = 0
    # floor(floor(y) / n) == floor(y / n), so power is floor(2^bits / n^(2k+1))
    # and each term floor(2^bits / (n^(2k+1) (2k+1))): below one unit off.
    power = one // n
    k = 0
    while power:
        term = power // (2 * k + 1)
        total += -term if k % 2 else term
        errors += 1
        power //= n * n
        k += 1
    # The alternating series' tail is below the first omitted term (< 1).
    return total - errors - 1, total + errors + 1


def pi_scaled(bits):
    """Integers (lo, hi) with lo <= pi * 2^bits <= hi."""
    a_lo, a_hi = atan_inv_scaled(5, bits)
    b_lo, b_hi = atan_inv_scaled(239, bits)
    return 16 * a_lo - 4 * b_hi, 16 * a_hi - 4 * b_lo


def round_to_double(q):
    """The double nearest to the rational q (ties to even), as a Fraction."""
    if q == 0:
        return Fraction(0)
    sign = -1 if q < 0 else 1
    q = abs(q)
    n, d = q.numerator, q.denominator
    e = n.bit_length() - d.bit_length()
    if Fraction(n, d) < Fraction(2) ** e:
        e -= 1  # now 2^e <= q < 2^(e+1)
    assert -1022 <= e <= 1023
    scaled = q * Fraction(2) ** (52 - e)
    m, rem = divmod(scaled.numerator, scaled.denominator)
    twice = 2 * rem
    if twice > scaled.denominator or (twice == scaled.denominator and m % 2 == 1):
        m += 1
    return sign * Fraction(m) * Fraction(2) ** (e - 52)


def same_double(lo, hi):
    a, b = round_to_double(lo), round_to_double(hi)
    assert a == b, "interval does not decide the rounding"
    return a


def double_double(lo, hi):
    """(hi part, lo part) of a value known to lie in [lo, hi]."""
    big = same_double(lo, hi)
    small = same_double(lo - big, hi - big)
    return big, small


def hex_double(q):
    """C++ hexadecimal literal of the double q (a Fraction that is a double)."""
    if q == 0:
        return "0.0"
    sign = "-" if q < 0 else ""
    q = abs(q)
    e = q.numerator.bit_length() - q.denominator.bit_length()
    if q < Fraction(2) ** e:
        e -= 1
    m = q * Fraction(2) ** (52 - e)
    assert m.denominator == 1 and (1 << 52) <= m.numerator < (1 << 53)
    frac = m.numerator - (1 << 52)
    text = "%s0x1.%013xp%+d" % (sign, frac, e)
    assert float.fromhex(text) == float(sign + "1") * float(q)
    return text


def sin_cos_scaled(j, bits):
    """Intervals of sin(j/256) * 2^bits and cos(j/256) * 2^bits (Taylor series)."""
    den = 1 << TABLE_STEP_LOG2
    one = 1 << bits
    if j == 0:
        return [(0, 0), (one, one)]
    results = []
    for first, start in ((1, (one * j) // den), (0, one)):
        # Terms x^k / k! for k = first, first + 2, ...; each step one truncation.
        total = 0
        term = start
        k = first
        sign = 1
        count = 0
        while term:
            total += sign * term
            term = term * j * j // (den * den * (k + 1) * (k + 2))
            k += 2
            sign = -sign
            count += 1
        # Each step truncates once (below one unit) and carries the earlier
        # shortfall times its factor (below 1/3), so every term is less than
        # 1.5 units short; the alternating tail is below the last term (< 1).
        slack = 2 * count + 2
        results.append((total - slack, total + slack))
    return results


def words_of(value, count):
    """Little-endian 32-bit words of a non-negative integer."""
    assert 0 <= value < (1 << (32 * count))
    return [(value >> (32 * i)) & 0xFFFFFFFF for i in range(count)]


def format_words(words, per_line=6):
    lines = []
    for i in range(0, len(words), per_line):
        lines.append("    " + ", ".join("0x%08x" % w for w in words[i:i + per_line]) + ",")
    return "\n".join(lines)


def main():
    bits = 32 * (TWO_OVER_PI_WORDS - PAD_WORDS)  # bits of 2/pi in the table
    guard = bits + 128
    p_lo, p_hi = pi_scaled(guard)
    assert p_hi - p_lo < 1 << 20

    # floor(2/pi * 2^bits) from both ends of the interval.
    num = 1 << (bits + 1 + guard)
    t_lo, t_hi = num // p_hi, num // p_lo
    assert t_lo == t_hi, "pi interval too wide for the bits of 2/pi"
    two_over_pi = t_lo
    big_endian = [(two_over_pi >> (32 * (TWO_OVER_PI_WORDS - PAD_WORDS - 1 - i))) & 0xFFFFFFFF
                  for i in range(TWO_OVER_PI_WORDS - PAD_WORDS)]
    table_words = [0] * PAD_WORDS + big_endian

    # floor(pi/2 * 2^384), least significant word first.
    half_pi_lo = p_lo >> (guard + 1 - 384)
    half_pi_hi = p_hi >> (guard + 1 - 384)
    assert half_pi_lo == half_pi_hi
    half_pi_fixed = words_of(half_pi_lo, HALF_PI_FIXED_WORDS)

    scale = Fraction(1, 1 << guard)
    half_pi_dd = double_double(Fraction(p_lo, 2) * scale, Fraction(p_hi, 2) * scale)
    sixth_dd = double_double(Fraction(1, 6), Fraction(1, 6))
    two_over_pi_double = same_double(Fraction(1 << (guard + 1), p_hi), Fraction(1 << (guard + 1), p_lo))

    # pi/2 in four pieces for reducing moderate arguments: the first two with
    # 33 bits each (pi/2 cut after the bits of weight 2^-32 and 2^-65), so that
    # their products with an integer below 2^20 are exact; then the rest as a
    # double-double.
    def cut(lo, hi, after):
        a = (lo * (1 << after)) >> (guard + 1)
        b = (hi * (1 << after)) >> (guard + 1)
        assert a == b
        return Fraction(a, 1 << after)
    c1 = cut(p_lo, p_hi, 32)
    c12 = cut(p_lo, p_hi, 65)
    c2 = c12 - c1
    for c in (c1, c2):
        assert round_to_double(c) == c and (c * (1 << 65)).numerator.bit_length() <= 66
        assert c.numerator.bit_length() <= 33
    c3, c4 = double_double(Fraction(p_lo, 2) * scale - c12, Fraction(p_hi, 2) * scale - c12)

    table_bits = 330
    entries = []
    for j in range(TABLE_SIZE):
        (s_lo, s_hi), (c_lo, c_hi) = sin_cos_scaled(j, table_bits)
        unit = Fraction(1, 1 << table_bits)
        entries.append(double_double(s_lo * unit, s_hi * unit) +
                       double_double(c_lo * unit, c_hi * unit))

    inverse_factorials = []
    fact = 1
    for n in range(FACTORIALS):
        if n:
            fact *= n
        inverse_factorials.append(words_of((1 << (32 * (FIXED_WORDS - 1))) // fact, FIXED_WORDS))

    out = []
    out.append("// Constant tables of common/trig.cpp. Generated by scripts/gen_trig_tables.py")
    out.append("// (exact integer arithmetic; every value checked to round one way from an")
    out.append("// interval around the true one); do not edit by hand.")
    out.append("//")
    out.append("// kTwoOverPi: the binary digits of 2/pi, 32 to a word, most significant first:")
    out.append("// after kTwoOverPiPadWords zero words, word k holds the digits of weight")
    out.append("// 2^-(32 (k - pad) + 1) ... 2^-(32 (k - pad) + 32), its top bit the first.")
    out.append("// kHalfPiFixed: floor(pi/2 * 2^384), least significant word first.")
    out.append("// kHalfPiHi + kHalfPiLo, kSixthHi + kSixthLo: pi/2 and 1/6 as double-doubles.")
    out.append("// kHalfPiPieces: pi/2 as C1 + C2 + C3 + C4, C1 and C2 with 33 significant bits")
    out.append("// (pi/2 cut after the bits of weight 2^-32 and 2^-65), C3 + C4 the rest.")
    out.append("// kTwoOverPiDouble: the double nearest to 2/pi.")
    out.append("// kInverseFactorials[n]: floor(2^352 / n!), least significant word first.")
    out.append("// kSinCos[j]: sin(j/256) and cos(j/256) as {sin hi, sin lo, cos hi, cos lo},")
    out.append("// each hi the double nearest to the value and lo the double nearest to the rest.")
    out.append("#pragma once")
    out.append("")
    out.append("#include <cstdint>")
    out.append("")
    out.append("// clang-format off")
    out.append("namespace tv::trig_tables {")
    out.append("")
    out.append("inline constexpr int kTwoOverPiPadWords = %d;" % PAD_WORDS)
    out.append("inline constexpr std::uint32_t kTwoOverPi[%d] = {" % TWO_OVER_PI_WORDS)
    out.append(format_words(table_words))
    out.append("};")
    out.append("")
    out.append("inline constexpr std::uint32_t kHalfPiFixed[%d] = {" % HALF_PI_FIXED_WORDS)
    out.append(format_words(half_pi_fixed))
    out.append("};")
    out.append("")
    out.append("inline constexpr double kHalfPiHi = %s;" % hex_double(half_pi_dd[0]))
    out.append("inline constexpr double kHalfPiLo = %s;" % hex_double(half_pi_dd[1]))
    out.append("inline constexpr double kSixthHi = %s;" % hex_double(sixth_dd[0]))
    out.append("inline constexpr double kSixthLo = %s;" % hex_double(sixth_dd[1]))
    out.append("inline constexpr double kHalfPiPieces[4] = {%s, %s, %s, %s};" %
               tuple(hex_double(c) for c in (c1, c2, c3, c4)))
    out.append("inline constexpr double kTwoOverPiDouble = %s;" % hex_double(two_over_pi_double))
    out.append("")
    out.append("inline constexpr int kSinCosStepLog2 = %d;" % TABLE_STEP_LOG2)
    out.append("inline constexpr double kSinCos[%d][4] = {" % TABLE_SIZE)
    for e in entries:
        out.append("    {%s, %s, %s, %s}," % tuple(hex_double(v) for v in e))
    out.append("};")
    out.append("")
    out.append("inline constexpr std::uint32_t kInverseFactorials[%d][%d] = {" % (FACTORIALS, FIXED_WORDS))
    for words in inverse_factorials:
        out.append("    {")
        out.append(format_words(words).replace("    ", "        ", 1).replace("\n    ", "\n        "))
        out.append("    },")
    out.append("};")
    out.append("")
    out.append("}  // namespace tv::trig_tables")
    out.append("// clang-format on")
    sys.stdout.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
