#!/usr/bin/env bash
# Runs one 32-bit Windows program under wine, quietly and without a display:
#   scripts/wine-run.sh program.exe [arguments...]
#   scripts/wine-run.sh cmd /c LINE          (wine's own console shell)
# The program's exit status is this script's. TV_WINE_DISPLAY=:N gives it
# that X display (the window's tests); otherwise it has none.
#
# Wine keeps its state in a private prefix under the Windows build folder
# (build-win32/wineprefix; TV_WINEPREFIX overrides it), never in the user's
# ~/.wine. The first run creates it with wineboot, once, under a lock so that
# parallel tests wait for one another instead of racing; the .NET and HTML
# engines are switched off so that no installer dialog is offered, and no
# desktop menu entries are written.
set -euo pipefail

if [ $# -lt 1 ]; then
    echo "usage: $0 program.exe [arguments...]" >&2
    exit 2
fi
if [ "$1" != cmd ] && [ ! -f "$1" ]; then
    echo "wine-run: no such program: $1" >&2
    exit 2
fi
if ! command -v wine >/dev/null 2>&1 || ! command -v wineserver >/dev/null 2>&1; then
    echo "wine-run: wine is not installed (Debian packages wine and wine32:i386; as root run scripts/setup.sh test)" >&2
    exit 127
fi
if ! command -v flock >/dev/null 2>&1; then
    echo "wine-run: flock is missing (Debian package util-linux)" >&2
    exit 127
fi

root=$(cd "$(dirname "$0")/.." && pwd)
export WINEPREFIX=${TV_WINEPREFIX:-$root/build-win32/wineprefix}
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY
# The window's tests give the X display to use.
if [ -n "${TV_WINE_DISPLAY:-}" ]; then
    export DISPLAY=$TV_WINE_DISPLAY
fi

mkdir -p "$(dirname "$WINEPREFIX")"
(
    flock 9
    if [ ! -f "$WINEPREFIX/.initialised" ]; then
        # Also finishes a prefix whose creation was interrupted.
        if ! wineboot --init </dev/null >"$WINEPREFIX.log" 2>&1 || ! wineserver --wait; then
            echo "wine-run: could not create the wine prefix $WINEPREFIX; see $WINEPREFIX.log" >&2
            exit 1
        fi
        touch "$WINEPREFIX/.initialised"
    fi
) 9>"$WINEPREFIX.lock"

exec wine "$@"
