#!/usr/bin/env python3
"""Start-up to the first frame of `flyover record`, measured from outside.

Starts `FLYOVER record --frames 1 --raw FIFO` and times from the moment it is
started to the first byte of the first frame arriving in the FIFO (the raw
output writes each frame as it is rendered). For the floor, the same for a
program that writes a byte at once (`dd`): what starting any process costs on
this machine. Prints the medians of RUNS interleaved runs, in milliseconds.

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
        floor = ["dd", "if=/dev/zero", "of=" + fifo, "bs=1", "count=1", "status=none"]
        first, spawn = [], []
        for _ in range(runs):
            first.append(first_byte_ms(record, fifo))
            spawn.append(first_byte_ms(floor, fifo))
    print(f"first frame: median {statistics.median(first):.2f} ms over {runs} runs "
          f"(starting a process that writes at once: {statistics.median(spawn):.2f} ms)")


if __name__ == "__main__":
    main()
