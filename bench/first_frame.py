#!/usr/bin/env python3
"""Start-up to the first frame of `flyover record`, measured from outside.

Starts `FLYOVER record --frames 1 --raw FIFO` and times from the moment it is
started to the first byte of the first frame arriving in the FIFO (the raw
output writes each frame as it is rendered). Beside it, the same for the
yardstick, `first_frame_host` (built beside flyover from
bench/first_frame_host.c: a C program that loads the module, calls GetClass,
Start and Render and writes the frame, and nothing else), and for the floor,
a program that writes a byte at once (`dd`): what starting any process costs
on this machine. Prints the medians of RUNS interleaved runs, in
milliseconds, and flyover's time over the yardstick's.

    bench/first_frame.py build/bin/flyover [RUNS]
"""
import os
import statistics
import subprocess
import sys
import tempfile
import time


def first_byte_ms(command, fifo):
    start = time.perf_counter()
    child = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    with open(fifo, "rb", buffering=0) as reader:
        reader.read(1)
        elapsed = (time.perf_counter() - start) * 1000.0
        while reader.read(65536):
            pass
    child.wait()
    return elapsed


def main():
    flyover = sys.argv[1]
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 101
    with tempfile.TemporaryDirectory() as folder:
        fifo = os.path.join(folder, "frames")
        os.mkfifo(fifo)
        record = [flyover, "record", "--frames", "1", "--seed", "1", "--raw", fifo]
        folder_of_flyover = os.path.dirname(os.path.abspath(flyover))
        yardstick = [os.path.join(folder_of_flyover, "first_frame_host"),
                     os.path.join(folder_of_flyover, "libterrainview.so.1"), fifo]
        floor = ["dd", "if=/dev/zero", "of=" + fifo, "bs=1", "count=1", "status=none"]
        first, least, spawn = [], [], []
        for _ in range(runs):
            first.append(first_byte_ms(record, fifo))
            least.append(first_byte_ms(yardstick, fifo))
            spawn.append(first_byte_ms(floor, fifo))
    ratio = statistics.median(first) / statistics.median(least)
    print(f"first frame: median {statistics.median(first):.2f} ms over {runs} runs; "
          f"a C program that only loads the module and renders: {statistics.median(least):.2f} ms "
          f"({ratio:.2f}x); starting a process that writes at once: "
          f"{statistics.median(spawn):.2f} ms")


if __name__ == "__main__":
    main()
