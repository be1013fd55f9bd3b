#!/usr/bin/env bash
# Writes the release files into dist/ (`make dist`, after `make package`,
# `make web` and `make build-win32`):
#   terrainview-VERSION.tar.gz          the source, `git archive` of HEAD
#   *.deb                               the Debian packages, from build/
#   terrainview-web-VERSION.tar.gz      the page (build-web/site/) and LICENSE
#   terrainview-win32-VERSION.zip       terrainview.dll, flyover.exe and its
#                                       console twin flyover.com, the public
#                                       headers, README.md and LICENSE
#   SHA256SUMS                          for `sha256sum -c SHA256SUMS`
# Every archive lists its files sorted, owned by 0, with one mode per kind and
# the time of the last commit (cmake/source_date_epoch.cmake), so that two
# checkouts of one commit give the same bytes. dist/ is written in a scratch
# folder and put in place whole, or not at all.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() {
  echo "dist: $*" >&2
  exit 1
}

version=$(sed -n 's/^project(terrainview VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no project(terrainview VERSION ...) line in CMakeLists.txt"
git rev-parse --is-inside-work-tree >/dev/null 2>&1 || fail "the source archive needs a git checkout"
epoch=$(cmake -P cmake/source_date_epoch.cmake)
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  echo "dist: note: the source archive is HEAD's; uncommitted changes are not in it" >&2
fi

site=build-web/site
win=build-win32/bin
debs=(build/*.deb)
[ -e "${debs[0]}" ] || fail "no Debian package in build/ (make package)"
[ -f "$site/index.html" ] || fail "no page in $site/ (make web)"
for file in "$win/terrainview.dll" "$win/flyover.exe" "$win/flyover.com" LICENSE README.md; do
  [ -f "$file" ] || fail "$file is missing (make build-win32)"
done

# Archive members are named and sorted alike in every locale, and zip writes
# local times: both fixed here.
export LC_ALL=C TZ=UTC
staging=$(mktemp -d "$root/.dist.XXXXXX")
trap 'rm -rf "$staging"' EXIT
out=$staging/dist
mkdir "$out"

# Folders 755, files MODE (Windows and browsers have no use for the execute
# bit), all at the commit's time: normalize FOLDER MODE.
normalize() {
  find "$1" -type d -exec chmod 755 {} +
  find "$1" -type f -exec chmod "$2" {} +
  find "$1" -exec touch -h -d "@$epoch" {} +
}

git -c tar.umask=0022 archive --format=tar --prefix="terrainview-$version/" HEAD | gzip -9n >"$out/terrainview-$version.tar.gz"

cp "${debs[@]}" "$out/"

web=terrainview-web-$version
mkdir "$staging/$web"
cp -R "$site/." "$staging/$web/"
cp LICENSE "$staging/$web/"
normalize "$staging/$web" 644
tar --format=gnu --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
  -C "$staging" -cf - "$web" | gzip -9n >"$out/$web.tar.gz"

windows=terrainview-win32-$version
mkdir "$staging/$windows"
cp "$win/terrainview.dll" "$win/flyover.exe" "$win/flyover.com" "$staging/$windows/"
# The public headers that are committed, not whatever else lies beside them.
git ls-files -z include/terrainview | xargs -0 cp --parents -t "$staging/$windows/"
cp README.md LICENSE "$staging/$windows/"
normalize "$staging/$windows" 644
(cd "$staging" && find "$windows" -type f | sort | zip -q -X -9 -@ "$out/$windows.zip")

(cd "$out" && sha256sum -- * >"$staging/SHA256SUMS")
mv "$staging/SHA256SUMS" "$out/"
rm -rf dist
mv "$out" dist
echo "dist: $(cd dist && echo *)"
