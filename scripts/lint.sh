#!/usr/bin/env bash
# clang-tidy on the module's sources and a clang-format check on every source.
# Needs the default preset configured (compile_commands.json in build/).
set -euo pipefail
cd "$(dirname "$0")/.."
module_sources=$(git ls-files 'common/*.cpp' 'terrain/*.cpp' 'render/*.cpp' 'flight/*.cpp' 'module/*.cpp' \
  'platform/platform_posix.cpp')
clang-tidy -p build --quiet $module_sources 2>&1 | grep -v 'warnings generated' || true
clang-tidy -p build --quiet $module_sources >/dev/null 2>&1 || { echo "lint: clang-tidy found problems in the module" >&2; exit 1; }
unformatted=$(git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep -c 'warning:' || true)
if [ "$unformatted" != 0 ]; then
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run 2>&1 | grep 'warning:' | cut -d: -f1 | sort -u >&2
  echo "lint: the files above are not clang-formatted (run clang-format -i on them)" >&2
  exit 1
fi
echo "lint: clean"
