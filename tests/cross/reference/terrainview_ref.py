#!/usr/bin/env python3
"""An independent model of the module, written from the written rules alone.

It shares no code with the C++ module: Python integers and floats (IEEE
doubles, no fused multiply-add, libm sine and cosine) stand in for the
module's fixed-point and floating arithmetic. The tests' expected frame and
flight hashes come from here; rerun it to check them:

    python3 tests/cross/reference/terrainview_ref.py
"""
import math
import struct

M32 = 0xFFFFFFFF


def s32(v):
    v &= M32
    return v - (1 << 32) if v & 0x80000000 else v


def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


class Rng:
    def __init__(self, seed=1):
        self.state = seed & M32

    def next(self):
        self.state = (self.state * 214013 + 2531011) & M32
        return (self.state >> 16) & 0x7FFF


def clamp(v):
    return 0 if v < 0 else (255 if v > 255 else v)


def build_terrain(rng):
    H = [0] * 65536

    def at(x, y):
        return (y % 256) * 256 + (x % 256)

    H[0] = 128
    s = 256
    while s >= 2:
        h, R = s // 2, 8 * s + 20
        for y in range(0, 256, s):
            for x in range(0, 256, s):
                A, B, C, D = H[at(x, y)], H[at(x + s, y)], H[at(x, y + s)], H[at(x + s, y + s)]
                H[at(x + h, y)] = clamp((A + B) // 2 + rng.next() % R - R // 2)
                H[at(x + h, y + h)] = clamp((A + B + C + D) // 4 + rng.next() % R - R // 2)
                H[at(x, y + h)] = clamp((A + C) // 2 + rng.next() % R - R // 2)
        s //= 2
    for _ in range(3):
        for y in range(256):
            for x in range(256):
                H[at(x, y)] = (H[at(x + 1, y)] + H[at(x, y + 1)] + H[at(x, y - 1)] + H[at(x - 1, y)]) // 4
    S = [clamp(4 * (H[at(x + 1, y + 1)] - H[at(x, y)]) + 128) for y in range(256) for x in range(256)]
    return H, S


def sample(M, x, y):
    cx, fx = (x >> 16) & 255, (x >> 8) & 255
    cy, fy = (y >> 16) & 255, (y >> 8) & 255
    a, b = M[cy * 256 + cx], M[cy * 256 + (cx + 1) % 256]
    c, d = M[((cy + 1) % 256) * 256 + cx], M[((cy + 1) % 256) * 256 + (cx + 1) % 256]
    up = (b - a) * fx + a * 256
    lo = (d - c) * fx + c * 256
    return (lo - up) * fy + up * 256


def to_pos(v):
    return s32(int(v))  # int() truncates toward zero; keep the low 32 bits


class View:
    def __init__(self, rng, seed):
        rng.state = seed & M32
        self.rng = rng
        self.palette_base = (rng.next() % 4) * 64

    def start(self):
        self.H, self.S = build_terrain(self.rng)
        self.posX = self.posY = 0
        self.heading = self.speed = self.turn = 0.0
        self.thrust = 4096.0

    def render(self):
        F = bytearray(64000)
        top = [200] * 320
        shade = [-1] * 320
        eye = (sample(self.H, self.posX, self.posY) >> 16) - 30
        hv = f32(0.7853982)
        d = 0
        while d < 100:
            scale = 25600 // (d + 1)
            dist = float(d * 65536)
            l, r = self.heading - hv, self.heading + hv
            x0 = to_pos(dist * math.cos(l) + self.posX)
            y0 = to_pos(dist * math.sin(l) + self.posY)
            x1 = to_pos(dist * math.cos(r) + self.posX)
            y1 = to_pos(dist * math.sin(r) + self.posY)
            sx, sy = tdiv(s32(x1 - x0), 320), tdiv(s32(y1 - y0), 320)
            x, y = x0, y0
            for i in range(320):
                hgt = sample(self.H, x, y) >> 16
                shd = sample(self.S, x, y)
                A = (((hgt - eye) * scale) >> 11) + 100
                u = top[i]
                if A < u:
                    if shade[i] == -1:
                        shade[i] = shd
                    c = shade[i]
                    st = tdiv(shd - c, u - A)
                    t = u
                    if u > 199:
                        c += st * (u - 199)
                        t = 199
                    a2 = max(A, 0)
                    for L in range(t - 1, a2 - 1, -1):
                        F[(199 - L) * 320 + i] = ((c >> 18) + self.palette_base) & 255
                        c += st
                    top[i] = a2
                shade[i] = shd
                x, y = s32(x + sx), s32(y + sy)
            d += d // 64 + 1
        r = self.rng.next()
        self.S[((self.posY >> 8) & 255) * 256 + ((self.posX >> 8) & 255)] = r % 256
        return bytes(F)

    def step(self, turn_in, speed_in, keys=''):
        h, sp = self.heading, self.speed
        self.posX = to_pos(math.cos(h) * sp + self.posX)
        self.posY = to_pos(math.sin(h) * sp + self.posY)
        self.heading = f32(self.turn + h)
        fac, kt = f32(0.001), f32(0.005)
        self.turn = f32(self.turn + turn_in * fac)
        self.speed = f32(self.speed + speed_in * fac)
        if 'L' in keys:
            self.turn = f32(self.turn - kt)
        if 'R' in keys:
            self.turn = f32(self.turn + kt)
        if 'U' in keys:
            self.speed = f32(self.thrust + self.speed)
        if 'D' in keys:
            self.speed = f32(self.speed - self.thrust)


def fnv1a64(data):
    h = 0xcbf29ce484222325
    for b in data:
        h = ((h ^ b) * 0x100000001b3) & 0xFFFFFFFFFFFFFFFF
    return h


# The flight that the tests replay: (turn input, speed input, keys) per step.
FLIGHT = [(0, 0, 'U')] * 3 + [(0, 0, 'R')] * 4 + [(5000, 0, '')] * 2 + [(0, -2000000, 'UL')] * 3 + [(0, 0, '')] * 4


def main():
    for seed in (1, 0, 1234567890):
        rng = Rng()
        v = View(rng, seed)
        v.start()
        print(f'seed {seed}: paletteBase {v.palette_base} heightMap {fnv1a64(bytes(v.H)):#018x} '
              f'shadeMap {fnv1a64(bytes(v.S)):#018x}')
        if seed != 1:
            continue
        hashes = []
        for turn_in, speed_in, keys in FLIGHT:
            hashes.append(fnv1a64(v.render()))
            v.step(turn_in, speed_in, keys)
        print('frames', ', '.join(f'{h:#018x}' for h in hashes))
        print(f'camera posX {v.posX} posY {v.posY} heading {v.heading!r} speed {v.speed!r} turnRate {v.turn!r}')
        print(f'next draw {rng.next()}')


if __name__ == '__main__':
    main()
