#!/usr/bin/env bash
# Two builds of one commit give the same bytes (`make test-reproducible`):
# two clean clones of HEAD, in folders of different path lengths, each built
# one after the other (so at different times) with a different time zone,
# umask and locale: the release build of the module, flyover and its parts
# (no tests), the Debian packages, the page, the Windows DLL and programs,
# and `make dist`. Every file the release is made of is then compared byte
# for byte, and the differing ones are listed; the first clone's dist/ is
# checked too (tests/dist/check_dist.sh). Only committed changes take part.
# JOBS: parallel build jobs; KEEP=1 keeps the clones for a look afterwards.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
jobs=${JOBS:-$(nproc)}
# Each clone finds its own time, from its own history.
unset SOURCE_DATE_EPOCH
# The builds run make of their own, not as part of the make that runs this.
unset MAKEFLAGS MFLAGS MAKELEVEL

if [ -n "$(git -C "$root" status --porcelain --untracked-files=no)" ]; then
  echo "reproducible: note: HEAD is built; uncommitted changes are not" >&2
fi
scratch=$(mktemp -d "${TMPDIR:-/tmp}/terrainview-reproducible.XXXXXX")
if [ "${KEEP:-0}" = 1 ]; then
  trap 'echo "reproducible: the builds are in $scratch"' EXIT
else
  trap 'rm -rf "$scratch"' EXIT
fi
first=$scratch/a
second=$scratch/a-second-build-in-a-longer-folder/b

# build FOLDER TZ UMASK LOCALE
build() {
  local folder=$1 log=$1.log
  echo "reproducible: building in $folder (TZ=$2, umask $3, LC_ALL=$4)"
  mkdir -p "$(dirname "$folder")"
  git clone -q "$root" "$folder"
  # (&&: errexit does not reach into a subshell that an `if` tests.)
  if ! (
    cd "$folder" && umask "$3" && export TZ="$2" LC_ALL="$4" &&
      cmake --preset default -DBUILD_TESTING=OFF -DTV_BUILD_BENCH=OFF &&
      cmake --preset win32 -DBUILD_TESTING=OFF &&
      make dist JOBS="$jobs"
  ) >"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "reproducible: the build in $folder failed (whole log: $log, KEEP=1 keeps it)" >&2
    exit 1
  fi
}

build "$first" UTC0 022 C
build "$second" XYZ-14 077 C.UTF-8

# What a release is made of, relative to a clone.
release_files() {
  (
    cd "$1"
    for file in build/bin/libterrainview.so.* build/bin/flyover build/bin/*.so build/*.deb \
      build/man/* build/completion/* build-win32/bin/terrainview.dll build-win32/bin/flyover.exe \
      build-win32/bin/flyover.com; do
      if [ -f "$file" ] && [ ! -L "$file" ]; then
        echo "$file"
      fi
    done
    find build-web/site dist -type f
  ) | LC_ALL=C sort
}

differing=0
listed_first=$(release_files "$first")
listed_second=$(release_files "$second")
if [ "$listed_first" != "$listed_second" ]; then
  echo "reproducible: the builds made different files:"
  diff <(echo "$listed_first") <(echo "$listed_second") | sed 's/^/  /' || true
  differing=1
fi
count=0
while read -r file; do
  count=$((count + 1))
  if [ -f "$second/$file" ] && ! cmp -s "$first/$file" "$second/$file"; then
    echo "reproducible: $file differs: $(cmp "$first/$file" "$second/$file" 2>&1 | head -n 1)"
    differing=1
  fi
done <<<"$listed_first"
for must in build/bin/flyover build-win32/bin/terrainview.dll build-win32/bin/flyover.exe; do
  if ! grep -qx "$must" <<<"$listed_first"; then
    echo "reproducible: the build made no $must"
    differing=1
  fi
done

# The manual page is dated with the commit's day, not the build's.
day=$(date -u -d "@$(git -C "$first" log -1 --format=%ct)" +%Y-%m-%d)
if ! grep -q "^\.TH FLYOVER 1 \"$day\"" "$first/build/man/flyover.1"; then
  echo "reproducible: the manual page is not dated $day: $(grep '^\.TH' "$first/build/man/flyover.1")"
  differing=1
fi

"$first/tests/dist/check_dist.sh" "$first/dist" || differing=1

if [ "$differing" != 0 ]; then
  echo "reproducible: the two builds differ (KEEP=1 keeps them for diffoscope)"
  exit 1
fi
echo "reproducible: $count files are the same in both builds"
