#!/usr/bin/env bash
# Instructions per frame (and per landscape) under callgrind, for the module
# and the frozen plain renderer, from the native release build.
#   bench/count_instructions.sh                  every workload
#   bench/count_instructions.sh flight           only the named ones
#   DRAW_PATH=sse2 bench/count_instructions.sh   the module on one draw path
#                                                (scalar, sse2, avx2)
# Workloads: flight (Render + Step on a gliding, turning flight), low, high,
# turning (Render alone on those camera states), step (Step alone), terrain
# (BuildTerrain). Needs valgrind. Builds the default preset first.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target frame_driver >/dev/null

workloads=("$@")
[ ${#workloads[@]} -gt 0 ] || workloads=(flight low high turning step terrain)
count_of() {
  case "$1" in
    terrain) echo 4 ;;
    step) echo 10000 ;;
    *) echo 100 ;;
  esac
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '%-9s %14s %14s %7s\n' workload module baseline ratio
for w in "${workloads[@]}"; do
  n=$(count_of "$w")
  declare -A per=()
  for side in module baseline; do
    out="$tmp/$side.$w"
    path=()
    [ "$side" = module ] && [ -n "${DRAW_PATH:-}" ] && path=("$DRAW_PATH")
    valgrind --tool=callgrind --callgrind-out-file="$out" --toggle-collect=CountedWork \
      build/bin/frame_driver "$side" "$w" "$n" "${path[@]}" >/dev/null 2>"$tmp/log" ||
      { cat "$tmp/log" >&2; exit 1; }
    total=$(sed -n 's/^summary: *//p' "$out")
    per[$side]=$((total / n))
  done
  printf '%-9s %14d %14d %6.2fx\n' "$w" "${per[module]}" "${per[baseline]}" \
    "$(awk -v b="${per[baseline]}" -v m="${per[module]}" 'BEGIN { print b / m }')"
done
echo "(instructions per frame; per step for step, per landscape for terrain)"
