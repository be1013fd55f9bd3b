// Platform layer: the module's only window on the world outside it.
//
// The module asks two things of its surroundings: the calendar time, once per
// view object, to seed the random source; and whether each arrow key is held,
// four times per flight step. Both come from here and nowhere else; no other
// module file includes an operating-system header.
//
// A host may answer both questions itself, to fix the seed, to replay a
// recorded flight, or where the system has no keyboard state to ask. It does
// so by exporting, from its executable, functions with the names and types of
// terrainview/host_hooks.h, which also numbers the keys; the module looks them up by name at run
// time and falls back to the C run-time's clock and the system's keyboard ("no key held" where
// there is none). Nothing is exported from the module for this, so its one export stays GetClass.
//
// Called on the host's thread only, like every operation of the module.
#pragma once

#include <cstdint>

#include "terrainview/host_hooks.h"

namespace tv {

// Seconds since 1970-01-01 00:00:00 UTC, modulo 2^32. Called by the view
// object's constructor, once per object.
std::uint32_t CalendarSeconds();

// Whether the key is held down at the moment of the call. Called by the flight
// step, once per arrow key per step, in the order left, right, up, down.
bool KeyHeld(int virtualKey);

}  // namespace tv
