#!/bin/sh
# Writes a Windows icon file from PNG images, one entry each:
#   write_ico.sh OUT.ico IMAGE.png...
# Every entry keeps its PNG as it stands (icon files may hold PNG images since
# Windows Vista), so the file is the same bytes whenever the PNGs are.
# Written here rather than by an image tool because the icon's bytes must not
# depend on which version of that tool did it, and a shell can write the
# header's zero bytes where CMake cannot.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 OUT.ico IMAGE.png..." >&2
  exit 2
fi
out=$1
shift

# One byte of value $1 (0 to 255), through an octal escape.
byte() {
  # shellcheck disable=SC2059 # the format is the escape itself
  printf "\\$(printf '%03o' "$1")"
}
le16() {
  byte $(($1 & 255))
  byte $((($1 >> 8) & 255))
}
le32() {
  le16 $(($1 & 65535))
  le16 $((($1 >> 16) & 65535))
}
# The width or height of a PNG: big-endian, at offset 16 or 20 of IHDR.
png_dimension() {
  # shellcheck disable=SC2046 # the four bytes are four words
  set -- "$1" "$2" $(od -An -tu1 -j "$2" -N4 "$1")
  echo $(($3 * 16777216 + $4 * 65536 + $5 * 256 + $6))
}

tmp="$out.tmp$$"
trap 'rm -f "$tmp"' EXIT
{
  le16 0 # reserved
  le16 1 # type: icon
  le16 $#
  offset=$((6 + 16 * $#))
  for png in "$@"; do
    signature=$(od -An -tx1 -N8 "$png" | tr -d ' \n')
    if [ "$signature" != 89504e470d0a1a0a ]; then
      echo "write_ico: $png is not a PNG file" >&2
      exit 1
    fi
    width=$(png_dimension "$png" 16)
    height=$(png_dimension "$png" 20)
    if [ "$width" -lt 1 ] || [ "$width" -gt 256 ] || [ "$height" -lt 1 ] || [ "$height" -gt 256 ]; then
      echo "write_ico: $png is ${width}x$height; an icon entry is at most 256x256" >&2
      exit 1
    fi
    size=$(wc -c <"$png")
    byte $((width & 255)) # 256 is written as 0
    byte $((height & 255))
    byte 0  # no colour table
    byte 0  # reserved
    le16 1  # colour planes
    le16 32 # bits per pixel
    le32 "$size"
    le32 "$offset"
    offset=$((offset + size))
  done
  cat "$@"
} >"$tmp"
mv "$tmp" "$out"
trap - EXIT
