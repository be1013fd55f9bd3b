#!/usr/bin/env bash
# The main job: until the host lands, a demo that builds one landscape.
set -euo pipefail
exec build/bin/terrainview_demo
