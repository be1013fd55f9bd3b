#!/usr/bin/env bash
# The main job: with a display, fly in the window; without one, record the
# built-in demo flight to flyover.gif and its last frame to flyover.png here.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec build/bin/flyover "$@"
fi
echo "run: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); recording the demo flight instead" >&2
exec build/bin/flyover demo "$@"
