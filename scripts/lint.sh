#!/usr/bin/env bash
# clang-tidy on the module's and the host's sources, a clang-format check on
# every source, the host's floors (scripts/check_floors.py: no include climbs
# from a floor to one above it), and no host or page function over 80 lines
# (pmccabe). Needs the default preset configured (compile_commands.json in
# build/). Sources for Windows only are not in that build's compile commands
# and are left to the compiler's warnings. JOBS: parallel clang-tidy runs.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
mapfile -t sources < <(git ls-files 'common/*.cpp' 'terrain/*.cpp' 'render/*.cpp' 'flight/*.cpp' 'module/*.cpp' \
  'platform/platform_posix.cpp' 'host/*.cpp' | grep -v -e '_windows\.cpp$' -e 'win32_window\.cpp$' -e 'video_output_stub\.cpp$')
report=$(mktemp)
trap 'rm -f "$report"' EXIT
status=0
printf '%s\n' "${sources[@]}" | xargs -P "$jobs" -n 4 clang-tidy -p build --quiet >"$report" 2>&1 || status=$?
grep -v 'warnings generated' "$report" || true
if [ "$status" != 0 ]; then
  echo "lint: clang-tidy found problems in the module or the host" >&2
  exit 1
fi
unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep -c 'warning:' || true)
if [ "$unformatted" != 0 ]; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep 'warning:' | cut -d: -f1 | sort -u >&2
  echo "lint: the files above are not clang-formatted (run clang-format -i on them)" >&2
  exit 1
fi
/usr/bin/python3 scripts/check_floors.py >/dev/null
# A function longer than a screen hides its steps: none in the host or the
# page over 80 lines, as pmccabe counts them (its fifth column).
if ! command -v pmccabe >/dev/null; then
  echo "lint: pmccabe is missing (scripts/setup.sh test installs it)" >&2
  exit 1
fi
long=$(git ls-files 'host/*.cpp' 'web/*.cpp' | xargs pmccabe -v 2>/dev/null |
  awk -F'\t' 'NF >= 6 && $5 + 0 > 80 {print $6 ": " $5 " lines"}')
if [ -n "$long" ]; then
  printf '%s\n' "$long" >&2
  echo "lint: the functions above run over 80 lines; split them" >&2
  exit 1
fi
echo "lint: clean"
