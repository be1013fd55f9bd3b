#!/usr/bin/env bash
# Instructions per frame of the module built for 32-bit x86, the processor
# of the Windows DLL, on the draw path the DLL takes at run time (AVX2 where
# the processor has it). valgrind runs no AVX in 32-bit programs, so the
# count comes from single-stepping under ptrace (bench/step_counter.cpp),
# which agrees with callgrind to a few instructions in a call on 64-bit
# builds. Slow (some 40,000 instructions a second): a few frames only.
#   bench/count_instructions_i686.sh [FRAMES [PATH]]   default: 5 frames, avx2
# FRAMES of Render + Step on frame_driver's gliding, turning flight; PATH one
# of scalar, sse2, avx2. Needs g++ with 32-bit support (Debian's
# g++-multilib).
set -euo pipefail
cd "$(dirname "$0")/.."
frames=${1:-5}
path=${2:-avx2}
out=build-i686
if ! echo 'int main() {}' | g++ -m32 -x c++ -o /dev/null - 2>/dev/null; then
  echo "count_instructions_i686: g++ cannot build 32-bit programs; install g++-multilib" >&2
  exit 2
fi
mkdir -p "$out"
# The default preset's configuration writes the list of the core's draw paths
# (module/CMakeLists.txt), the same as the Windows build's.
cmake --preset default >/dev/null
sources=(bench/frame_driver.cpp bench/scene.cpp bench/baseline/plain_renderer.cpp
  common/*.cpp terrain/*.cpp render/*.cpp flight/*.cpp platform/platform_posix.cpp
  module/terrain_view.cpp module/terrain_view_table.cpp module/get_class.cpp)
# The flags of the Windows build's module; no position independence, so the
# counted function has one address.
g++ -std=c++20 -O3 -DNDEBUG -ffp-contract=off -m32 -msse2 -mfpmath=sse -no-pie \
  -I. -Iinclude -Ibuild/module/terrainview_core_draw_paths -o "$out/frame_driver" "${sources[@]}" -ldl
cmake --build --preset default -j "$(nproc)" --target step_counter >/dev/null
entry=$(nm "$out/frame_driver" | awk '$3 == "CountedWork" { print $1 }')
total=$(build/bin/step_counter "$entry" "$out/frame_driver" module flight "$frames" "$path" \
  2>&1 >/dev/null) || { echo "count_instructions_i686: $total" >&2; exit 1; }
echo "32-bit x86, $path path: $((total / frames)) instructions per frame (Render + Step, $frames frames)"
