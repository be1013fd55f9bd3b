#!/usr/bin/env bash
# The main job: build flyover and its module (nothing else), then with a
# display fly in the window; without one, record the built-in demo flight
# (seed 1) to flyover.gif and its last frame to flyover.png here. The build's
# own output goes to build/run-build.log and is shown only when it fails.
set -euo pipefail
cd "$(dirname "$0")/.."

log=build/run-build.log
mkdir -p build
echo "run: building flyover (log: $log)" >&2
if ! { cmake --preset default && cmake --build --preset default --target flyover -j "${JOBS:-$(nproc 2>/dev/null || echo 2)}"; } >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "run: the build failed; the whole log is in $log" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  echo "run: flying in a window (arrow keys steer, Space pauses, Esc quits; 'build/bin/flyover help' for more)" >&2
  exec build/bin/flyover "$@"
fi
# The names are given, not left to demo's defaults, so that this line and the
# files agree whatever the defaults become.
echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); recording the demo flight to flyover.gif and flyover.png instead" >&2
exec build/bin/flyover demo --gif flyover.gif --png flyover.png "$@"
