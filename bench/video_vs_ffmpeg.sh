#!/bin/sh
# MP4 encoding by flyover beside the ffmpeg command with the same libx264
# settings on the same frames, alternating, in one run:
#   bench/video_vs_ffmpeg.sh [WxH] [runs] [flyover]
# Prints frames per second and the cores kept busy (user + system time over
# wall time) of each run, then the median rates. Needs Debian's `ffmpeg` (a
# tool for the comparison only; flyover does not use it).
set -eu
size=${1:-640x480}
runs=${2:-5}
flyover=${3:-build/bin/flyover}
frames=${FRAMES:-2100}
# The writer's settings at the default quality (host/output/video_writer.cpp);
# threads as the writer takes them: the usable cores, at most 12.
tuning="me=dia:subme=1:partitions=none:weightp=0:no-weightb=1:rc-lookahead=5:b-adapt=0:lookahead-threads=4:aq-strength=0.5:deblock=-2,-2"
threads=$(nproc)
[ "$threads" -gt 12 ] && threads=12
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The flight's frames as the encoder gets them: the exact video, then its
# pixels as 4:2:0 for ffmpeg's raw input.
"$flyover" record --seed 1 --frames $frames --video "$work/exact.mkv" --size "$size" --quiet
ffmpeg -v error -i "$work/exact.mkv" -f rawvideo -pix_fmt yuv420p "$work/frames.yuv"

timed() {
    # wall seconds and cores busy of the command
    /usr/bin/time -f "%e %U %S" -o "$work/time" "$@"
    awk -v n=$frames '{ printf "%.0f frames/s, %.2f cores\n", n / $1, ($2 + $3) / $1 }' "$work/time"
}
for run in $(seq "$runs"); do
    printf 'flyover %s: ' "$run"
    timed "$flyover" record --seed 1 --frames $frames --video "$work/flyover.mp4" --size "$size" --quiet
    printf 'ffmpeg  %s: ' "$run"
    timed ffmpeg -v error -y -f rawvideo -pix_fmt yuv420p -s "$size" -r 70 -i "$work/frames.yuv" \
        -c:v libx264 -preset veryfast -crf 30 -g 140 -threads "$threads" -x264-params "$tuning" \
        -movflags +faststart "$work/ffmpeg.mp4"
done 2>&1 | tee "$work/log"
for who in flyover ffmpeg; do
    grep "^$who" "$work/log" | awk '{ print $3 }' | sort -n |
        awk -v who=$who '{ r[NR] = $1 } END { printf "%s median: %s frames/s\n", who, r[int((NR + 1) / 2)] }'
done
ls -l "$work/flyover.mp4" "$work/ffmpeg.mp4" | awk '{ print $5, $NF }'
