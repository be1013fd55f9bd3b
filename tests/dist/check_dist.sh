#!/usr/bin/env bash
# The release files that `make dist` wrote:
#   tests/dist/check_dist.sh DIST
# SHA256SUMS verifies and names every file; the source archive holds HEAD's
# tracked files under terrainview-VERSION/, at the commit's time, and when
# unpacked (no git) still knows that time; the page's archive holds the site
# and LICENSE, the Windows zip the programs, the public headers, README.md
# and LICENSE: sorted, owned by 0, at the commit's time. Exit code 1 with a
# line per fault.
set -euo pipefail
dist=$(cd "${1:?usage: check_dist.sh DIST}" && pwd)
cd "$(dirname "$0")/../.."
export LC_ALL=C TZ=UTC
unset SOURCE_DATE_EPOCH

faults=0
fault() {
  echo "FAIL: $*"
  faults=$((faults + 1))
}
# Fails unless the two lists (one name a line) are the same.
same_list() {
  local what=$1 got=$2 want=$3
  if [ "$got" != "$want" ]; then
    fault "$what:"
    diff <(echo "$want") <(echo "$got") | sed 's/^/  /' || true
  fi
}

version=$(sed -n 's/^project(terrainview VERSION \([0-9][0-9.]*\) .*/\1/p' CMakeLists.txt)
epoch=$(git log -1 --format=%ct)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The checksums: every file, and they verify.
if ! (cd "$dist" && sha256sum --quiet -c SHA256SUMS); then
  fault "SHA256SUMS does not verify"
fi
# The files in dist/ but SHA256SUMS, and its Debian packages.
files=$(cd "$dist" && for file in *; do if [ "$file" != SHA256SUMS ]; then echo "$file"; fi; done)
debs=$(grep '\.deb$' <<<"$files" || true)
same_list "the files SHA256SUMS names" "$(sed 's/^[0-9a-f]*  //' "$dist/SHA256SUMS" | sort)" "$files"
same_list "the files in dist/" "$(printf '%s\n' "$files" SHA256SUMS | sort)" \
  "$(printf '%s\n' "$debs" SHA256SUMS "terrainview-$version.tar.gz" "terrainview-web-$version.tar.gz" \
    "terrainview-win32-$version.zip" | grep . | sort)"
[ -n "$debs" ] || fault "no Debian package in dist/"

# gzip: no file name and no time in the header (FLG and MTIME all zero).
for archive in "terrainview-$version.tar.gz" "terrainview-web-$version.tar.gz"; do
  header=$(od -An -tx1 -j3 -N5 "$dist/$archive" | tr -d ' \n')
  [ "$header" = 0000000000 ] || fault "$archive: the gzip header holds a name or a time ($header)"
done

# Fails when LISTING (one member a line) has lines without PATTERN, showing
# the first few.
all_members() {
  local what=$1 pattern=$2 listing=$3 odd
  odd=$(grep -v -e "$pattern" <<<"$listing" || true)
  if [ -n "$odd" ]; then
    fault "$what ($(wc -l <<<"$odd") members), such as:"
    head -n 3 <<<"$odd" | sed 's/^/  /'
  fi
}
# Every member of a tar archive at the commit's time, owned by 0.
check_tar_members() {
  local stamp
  stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M:%S')
  all_members "$1: members not owned by 0/0 or not at $stamp" " 0/0 .* $stamp " \
    "$(tar --numeric-owner --full-time -tvzf "$dist/$1")"
}

# The source: HEAD's tracked files, which build without git.
source=terrainview-$version
same_list "$source.tar.gz's files" \
  "$(tar -tzf "$dist/$source.tar.gz" | grep -v '/$' | sed "s|^$source/||" | sort)" \
  "$(git ls-tree -r --name-only HEAD | sort)"
check_tar_members "$source.tar.gz"
tar -xzf "$dist/$source.tar.gz" -C "$scratch" || fault "$source.tar.gz does not unpack"
unpacked=$(cmake -P "$scratch/$source/cmake/source_date_epoch.cmake")
[ "$unpacked" = "$epoch" ] || fault "the unpacked source's time is $unpacked, not the commit's $epoch"

# The page: the site and LICENSE, in sorted order.
web=terrainview-web-$version
listed=$(tar -tzf "$dist/$web.tar.gz") || fault "$web.tar.gz does not unpack"
same_list "$web.tar.gz's files" "$(echo "$listed" | grep -v '/$')" \
  "$(printf "$web/%s\n" LICENSE favicon.svg flights/keys.txt flyover-simd.wasm flyover.js flyover.wasm index.html)"
same_list "$web.tar.gz's order" "$listed" "$(echo "$listed" | sort)"
check_tar_members "$web.tar.gz"
tar -xzf "$dist/$web.tar.gz" -C "$scratch" || fault "$web.tar.gz does not unpack"
cmp -s "$scratch/$web/LICENSE" LICENSE || fault "$web.tar.gz's LICENSE is not LICENSE"
if [ -d build-web/site ] && ! diff -r build-web/site "$scratch/$web" -x LICENSE >/dev/null; then
  fault "$web.tar.gz's page differs from build-web/site/"
fi

# Windows: the programs, the public headers, README.md, LICENSE.
windows=terrainview-win32-$version
listed=$(unzip -Z1 "$dist/$windows.zip") || fault "$windows.zip does not unpack"
wanted=$(
  printf "$windows/%s\n" LICENSE README.md flyover.com flyover.exe terrainview.dll
  git ls-files include/terrainview | sed "s|^|$windows/|"
)
same_list "$windows.zip's files" "$listed" "$(echo "$wanted" | sort)"
# zip keeps local times to two seconds, rounded up: the commit's, in UTC.
stamp=$(date -u -d "@$((epoch + epoch % 2))" '+%Y%m%d.%H%M%S')
all_members "$windows.zip: members not at $stamp" " $stamp " \
  "$(zipinfo -T "$dist/$windows.zip" | grep -E '^[-d]')"
if zipinfo -v "$dist/$windows.zip" | grep 'length of extra field' | grep -qv ' 0 bytes'; then
  fault "$windows.zip keeps extra fields (owners, more times)"
fi
unzip -q "$dist/$windows.zip" -d "$scratch" || fault "$windows.zip does not unpack"
for file in LICENSE README.md; do
  cmp -s "$scratch/$windows/$file" "$file" || fault "$windows.zip's $file is not $file"
done

# The packages: whole, with their members at the commit's time.
stamp=$(date -u -d "@$epoch" '+%b %e %H:%M %Y')
for deb in $debs; do
  dpkg-deb --info "$dist/$deb" >/dev/null || fault "$deb is not a Debian package"
  all_members "$deb: members not at $stamp" "$stamp" "$(ar tv "$dist/$deb")"
done

if [ "$faults" != 0 ]; then
  echo "dist: $faults check(s) failed"
  exit 1
fi
echo "dist: $(tr '\n' ' ' <<<"$files")and SHA256SUMS verified"
