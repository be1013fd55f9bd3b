#!/usr/bin/env bash
# Installs the Debian packages that a job needs, when they are missing.
# As root it runs apt-get itself; otherwise it prints the exact command and
# fails, so that nothing half-configured is built.
#   scripts/setup.sh run       what building and running flyover needs
#   scripts/setup.sh web       what the web page needs, and nothing else
#   scripts/setup.sh win32     what the 32-bit Windows cross build needs
#   scripts/setup.sh package   what making and checking the Debian packages needs
#   scripts/setup.sh dist      what `make dist` and its checks need: the packages,
#                              the page, the Windows build, git, zip and unzip
#   scripts/setup.sh test      all of these, plus everything the test suite uses
set -euo pipefail

job=${1:-run}
# librsvg2-bin: rsvg-convert draws flyover's icons from data/icons/flyover.svg.
run=(cmake g++ make pkg-config libgtest-dev libbenchmark-dev libsdl2-dev libgif-dev libpng-dev zlib1g-dev
  libavformat-dev libavcodec-dev libswscale-dev libavutil-dev librsvg2-bin)
web=(cmake make emscripten)
win32=(cmake make g++-mingw-w64-i686 googletest librsvg2-bin)
package=("${run[@]}" dpkg-dev fakeroot lintian devscripts desktop-file-utils)
dist=("${package[@]}" "${web[@]}" "${win32[@]}" git zip unzip)
test_extra=(clang libclang-rt-14-dev clang-format clang-tidy valgrind libmpfr-dev xvfb xdotool x11-apps imagemagick
  googletest wine wine32:i386 lld llvm chromium man-db groff-base mandoc shellcheck pmccabe)
# The window's icon as the X server holds it: xprop.
test_extra+=(x11-utils)
# The desktop files' checks: xmllint and update-mime-database.
test_extra+=(libxml2-utils shared-mime-info)
# host_bench compares flyover's GIF coder with libcgif's where it is installed.
test_extra+=(libcgif-dev)
# bench/count_instructions_i686.sh builds the module for 32-bit x86 with g++ -m32.
test_extra+=(g++-multilib)

case "$job" in
  run) packages=("${run[@]}") ;;
  web) packages=("${web[@]}") ;;
  win32) packages=("${win32[@]}") ;;
  package) packages=("${package[@]}") ;;
  dist) packages=("${dist[@]}") ;;
  test) packages=("${dist[@]}" "${test_extra[@]}") ;;
  *)
    echo "setup: unknown job '$job' (run, web, win32, package, dist or test)" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [ "$status" = "install ok installed" ] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
# Listed by more than one job: ask for each once.
mapfile -t missing < <(printf '%s\n' "${missing[@]}" | sort -u)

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
