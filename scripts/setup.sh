#!/usr/bin/env bash
# Installs the Debian packages that a job needs, when they are missing.
# As root it runs apt-get itself; otherwise it prints the exact command and
# fails, so that nothing half-configured is built.
#   scripts/setup.sh run    what building and running flyover needs
#   scripts/setup.sh test   that, plus everything the full test suite uses
set -euo pipefail

job=${1:-run}
build=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsdl2-dev libgif-dev libpng-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev)
test_extra=(clang libclang-rt-14-dev clang-format clang-tidy valgrind libmpfr-dev xvfb xdotool x11-apps imagemagick
  g++-mingw-w64-i686 googletest wine wine32:i386 lld llvm emscripten chromium dpkg-dev man-db groff-base)
# host_bench compares flyover's GIF coder with libcgif's where it is installed.
test_extra+=(libcgif-dev)

packages=("${build[@]}")
if [ "$job" = test ]; then
  packages+=("${test_extra[@]}")
fi

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

need_i386=no
for p in "${missing[@]}"; do
  case "$p" in *:i386) need_i386=yes ;; esac
done

if [ "$(id -u)" -ne 0 ]; then
  echo "setup: missing Debian packages: ${missing[*]}" >&2
  echo "setup: install them with:" >&2
  [ "$need_i386" = yes ] && echo "  sudo dpkg --add-architecture i386 && sudo apt-get update" >&2
  echo "  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi

echo "setup: installing ${missing[*]}" >&2
if [ "$need_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  dpkg --add-architecture i386
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq "${missing[@]}" >/dev/null
