#!/usr/bin/env python3
"""Where the bytes of an animated GIF go.

    bench/gif_bytes.py FILE.gif [--frames]

Reads the file's blocks and the code widths of every image's LZW stream
(without building the strings themselves: only their lengths, which is all
the place of each code needs) and prints: bytes per shown pixel, the share of
the picture that frames redraw, bits per redrawn pixel, pixels per code and
bits per code, codes between clears, the bytes spent on picture rows that
repeat the row above (flyover's 4:3 shape and --scale repeat rows), and the
bytes per band of 20 picture rows. --frames adds one line per frame: its
rectangle, bytes, codes and clears.
"""

import struct
import sys


def sub_blocks(data, at):
    """The concatenated sub-blocks from `at`, and the offset after them."""
    out = bytearray()
    while data[at]:
        out += data[at + 1:at + 1 + data[at]]
        at += data[at] + 1
    return bytes(out), at + 1


def code_rows(stream, min_code_size, left, top, width):
    """(bits, picture row) of every code; the row is where its string starts."""
    clear = 1 << min_code_size
    end = clear + 1
    value = int.from_bytes(stream, "little")
    total = len(stream) * 8
    at = 0
    bits = min_code_size + 1
    lengths = [1] * (clear + 2)
    previous = None
    pixel = 0
    clears = 0
    codes = []
    while at + bits <= total:
        code = (value >> at) & ((1 << bits) - 1)
        at += bits
        width_used = bits
        if code == clear:
            clears += 1
            del lengths[clear + 2:]
            bits = min_code_size + 1
            previous = None
            codes.append((width_used, None))
            continue
        if code == end:
            codes.append((width_used, None))
            break
        if previous is not None and len(lengths) < 4096:
            lengths.append(lengths[previous] + 1)
            if len(lengths) == (1 << bits) and bits < 12:
                bits += 1
        codes.append((width_used, top + pixel // width))
        pixel += lengths[code]
        previous = code
    return codes, clears


def source_row(y, height):
    """The frame row (of 200) that picture row y of `height` rows shows."""
    return (2 * y + 1) * 200 // (2 * height)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    per_frame = "--frames" in sys.argv[2:]
    data = open(sys.argv[1], "rb").read()
    if data[:6] not in (b"GIF87a", b"GIF89a"):
        sys.exit(sys.argv[1] + ": not a GIF")
    screen_width, screen_height, flags = struct.unpack("<HHB", data[6:11])
    at = 13 + (3 * (2 << (flags & 7)) if flags & 0x80 else 0)
    row_bits = [0] * screen_height
    row_pixels = [0] * screen_height
    frames = 0
    redrawn = 0
    stream_bytes = 0
    all_codes = 0
    segments = []
    while at < len(data) and data[at] != 0x3B:
        kind = data[at]
        if kind == 0x21:
            _, at = sub_blocks(data, at + 2)
            continue
        if kind != 0x2C:
            sys.exit("unknown block 0x%02x at %d" % (kind, at))
        left, top, width, height, image_flags = struct.unpack("<HHHHB", data[at + 1:at + 10])
        at += 10 + (3 * (2 << (image_flags & 7)) if image_flags & 0x80 else 0)
        min_code_size = data[at]
        stream, at = sub_blocks(data, at + 1)
        codes, clears = code_rows(stream, min_code_size, left, top, width)
        since = 0
        for bits, row in codes:
            if row is None:
                segments.append(since)
                since = 0
                continue
            since += 1
            if row < screen_height:
                row_bits[row] += bits
        segments.append(since)
        for y in range(top, min(top + height, screen_height)):
            row_pixels[y] += width
        real = sum(1 for _, row in codes if row is not None)
        if per_frame:
            print("frame %d: %dx%d at (%d, %d), %d bytes, %d codes, %d clears"
                  % (frames, width, height, left, top, len(stream), real, clears))
        frames += 1
        redrawn += width * height
        stream_bytes += len(stream)
        all_codes += real
    shown = screen_width * screen_height * frames
    total_bits = sum(row_bits)
    print("%s: %d x %d, %d frames, %d bytes" % (sys.argv[1], screen_width, screen_height,
                                               frames, len(data)))
    print("  %.4f bytes per shown pixel; frames redraw %.1f %% of the picture"
          % (len(data) / shown, 100 * redrawn / shown))
    print("  %.3f bits per redrawn pixel, %.2f pixels per code, %.2f bits per code"
          % (8 * stream_bytes / redrawn, redrawn / all_codes, 8 * stream_bytes / all_codes))
    filled = [s for s in segments if s > 0]
    print("  %d code tables, %.0f codes each on average" % (len(filled),
                                                           sum(filled) / len(filled)))
    repeat_bits = repeat_pixels = 0
    for y in range(1, screen_height):
        if source_row(y, screen_height) == source_row(y - 1, screen_height):
            repeat_bits += row_bits[y]
            repeat_pixels += row_pixels[y]
    if repeat_pixels:
        first_bits = total_bits - repeat_bits
        first_pixels = sum(row_pixels) - repeat_pixels
        print("  rows repeating the row above: %.1f %% of the bytes, %.3f bits per pixel "
              "against %.3f in the others" % (100 * repeat_bits / total_bits,
                                               repeat_bits / repeat_pixels,
                                               first_bits / first_pixels))
    band = 20 * max(1, screen_height // 240)
    for y in range(0, screen_height, band):
        bits = sum(row_bits[y:y + band])
        pixels = sum(row_pixels[y:y + band])
        print("  rows %4d-%4d: %5.1f %% of the bytes, %.3f bits per redrawn pixel"
              % (y, min(y + band, screen_height) - 1, 100 * bits / total_bits,
                 bits / pixels if pixels else 0))


if __name__ == "__main__":
    main()
