#!/usr/bin/env python3
"""Expected float texts for StateWriterTest (host_writers_test.cpp), computed
without the C++ library: the exact value as a hex constant (float.hex of the
float widened to double, trailing zeros dropped), then the shortest decimal
that reads back as the same float: the fewest characters, fixed notation
unless the exponent form is shorter, and among equally short texts the one
nearest the value. Prints one "value -> text" line per case."""
import math
import struct


def f32(x):
    try:
        return struct.unpack("<f", struct.pack("<f", x))[0]
    except OverflowError:
        return math.copysign(math.inf, x)


def hex_text(v):
    mantissa, exponent = float.hex(abs(v)).split("p")
    if "." in mantissa:
        mantissa = mantissa.rstrip("0").rstrip(".")
    return ("-" if math.copysign(1.0, v) < 0 else "") + mantissa + "p" + exponent


def decimal_text(v):
    sign = "-" if math.copysign(1.0, v) < 0 else ""
    v = abs(v)
    if v == 0:
        return sign + "0"
    # The fewest significant digits that read back; %e rounds correctly, so
    # at that length its digits are the nearest ones.
    for digits in range(1, 10):
        text = "%.*e" % (digits - 1, v)
        if f32(float(text)) == v:
            break
    mantissa, exponent = text.split("e")
    e = int(exponent)
    scientific = mantissa + "e" + ("-" if e < 0 else "+") + "%02d" % abs(e)
    significant = mantissa.replace(".", "")
    if e < 0:
        fixed = "0." + "0" * (-e - 1) + significant
    elif len(significant) > e + 1:
        fixed = significant[: e + 1] + "." + significant[e + 1 :]
    else:
        # Every digit is before the point, so the exact whole value is just
        # as short, and nearer.
        fixed = str(int(v))
    return sign + (fixed if len(fixed) <= len(scientific) else scientific)


def text(v):
    if math.isnan(v):
        return "nan (nan)"
    if math.isinf(v):
        return "-inf (-inf)" if v < 0 else "inf (inf)"
    return hex_text(v) + " (" + decimal_text(v) + ")"


CASES = ["0.0", "-0.0", "4096", "-4096.5", "3.14159274", "0.005", "1e-9", "2147483.75",
         "123456792", "-1e10", "3.4028234663852886e38", "0x1p-149", "75.13500213623047",
         "-0.005", "18576", "4198400", "-12288", "inf", "-inf", "nan"]

if __name__ == "__main__":
    for case in CASES:
        print(case, "->", text(f32(float.fromhex(case) if case.startswith("0x") else float(case))))
