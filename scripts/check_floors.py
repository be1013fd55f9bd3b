#!/usr/bin/env python3
"""Fails when a file in host/ includes one from a floor above its own.

The floors are the `floors` block of docs/architecture.md: one line a room,
`FLOOR ROOM  what it holds`, where ROOM is a folder of host/ or a file at its
top. An include names a room by its first path component ("window/overlay.h"
lives in the room `window`); includes of other trees (terrainview/...,
system headers) are not the host's and are not checked.
"""
import pathlib
import re
import sys

root = pathlib.Path(__file__).resolve().parent.parent
doc = (root / "docs" / "architecture.md").read_text(encoding="utf-8")
block = re.search(r"^```floors\n(.*?)^```", doc, re.S | re.M)
if not block:
    sys.exit("check_floors: docs/architecture.md has no floors block")
floors = {}
for line in block.group(1).splitlines():
    words = line.split()
    if len(words) >= 2:
        floors[words[1]] = int(words[0])

host = root / "host"
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
problems = []
for path in sorted(host.rglob("*")):
    if path.suffix not in (".h", ".cpp") or not path.is_file():
        continue
    relative = path.relative_to(host)
    room = relative.parts[0] if len(relative.parts) > 1 else relative.name
    if room not in floors:
        problems.append(f"host/{relative}: its room '{room}' is on no floor (docs/architecture.md)")
        continue
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        match = include.match(line)
        if not match:
            continue
        target = match.group(1).split("/")
        if len(target) < 2 or target[0] not in floors:
            continue
        if floors[target[0]] > floors[room]:
            problems.append(
                f"host/{relative}:{number}: includes {match.group(1)} from floor "
                f"{floors[target[0]]} ({target[0]}), above its own floor {floors[room]} ({room})")
for problem in problems:
    print(problem, file=sys.stderr)
if problems:
    sys.exit(f"check_floors: {len(problems)} include(s) climb a floor")
print("check_floors: no include in host/ climbs a floor")
