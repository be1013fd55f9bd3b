#!/usr/bin/env python3
"""Expected values for double_precision_test.cpp, computed independently of
the module: sine and cosine correctly rounded to double (mpmath at 300 bits),
then every product and every sum rounded to double on its own (Python floats
are IEEE doubles), then truncated toward zero keeping the low 32 bits.
Prints the C++ table rows. Needs python3-mpmath."""
import struct

import mpmath

mpmath.mp.prec = 300


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


HALF_FOV = f32(0.7853982)


def rounded(fn, x):
    return float(fn(mpmath.mpf(x)))


def to_position(v):
    n = int(v) & 0xFFFFFFFF
    return n - (1 << 32) if n >= 1 << 31 else n


def end_points(px, py, heading, d):
    left, right = heading - HALF_FOV, heading + HALF_FOV  # exact: both are floats
    dist = d * 65536.0
    return (to_position(dist * rounded(mpmath.cos, left) + px),
            to_position(dist * rounded(mpmath.sin, left) + py),
            to_position(dist * rounded(mpmath.cos, right) + px),
            to_position(dist * rounded(mpmath.sin, right) + py))


def move(speed, heading, px, py):
    return (to_position(rounded(mpmath.cos, heading) * speed + px),
            to_position(rounded(mpmath.sin, heading) * speed + py))


END_POINT_CASES = [  # posX, posY, heading (a float), depth
    (245, 39383710, "0x1.921faep-1", 3),
    (80899311, 30314, "0x1.921fb4p-1", 66),
    (3953441, -134434380, "-0x1.921fb2p-1", 80),
    (-554783, -1837449393, "0x1.2d97c8p+1", 3),
    (0, 0, "0x1.921fb6p+1", 1),  # heading pi: truncation toward zero
    (2147483647, 0, "0x0p+0", 98),  # the low 32 bits kept
    (0, -1318058, "0x1.c95416p+1", 58),  # no fused product in y0
    (-27000000, 0, "0x1.2d97c8p+1", 98),  # no wider sum in x1
]
MOVE_CASES = [  # speed, heading (floats), posX, posY
    ("0x1.dap+7", "0x1.921fb6p+0", 29523, 1947),
    ("0x1.ddp+9", "-0x1.921fb6p+0", -13072, -15163),
    ("0x1.8p+13", "0x1.921fb2p+2", 65119995, -959193216),
    ("0x1.d58p+26", "0x1.921fb6p+0", 566745374, 1027737998),
    ("0x1.afe8cep+30", "0x1p-1", -1589792849, 0),  # no fused multiply-add
    ("0x1p+12", "0x1.12e0bep-30", 0, 0),  # cos(heading) * speed rounds to 4096
]

for px, py, h, d in END_POINT_CASES:
    e = end_points(px, py, float.fromhex(h), d)
    print(f"        {{{px}, {py}, {h}f, {d}, {{{e[0]}, {e[1]}, {e[2]}, {e[3]}}}}},")
print()
for sp, h, px, py in MOVE_CASES:
    m = move(float.fromhex(sp), float.fromhex(h), px, py)
    print(f"        {{{sp}f, {h}f, {px}, {py}, {m[0]}, {m[1]}}},")
