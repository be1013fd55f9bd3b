// Input state: what the module sees of the clock and the keyboard.
//
// The module asks its host for the calendar time once per view object (the
// seed of its landscape and palette band) and for the four arrow keys four
// times per Step (terrainview/host_hooks.h). The host answers from this state,
// through the two hooks that host/loader/host_hooks.cpp exports from the executable:
// set the construction time before GetClass, and the held keys before each
// Step. All calls on the host's one thread.
#pragma once

#include <cstdint>
#include <optional>

namespace flyover {

// The four arrow keys held during one step.
struct KeySet {
    bool left = false;
    bool right = false;
    bool up = false;
    bool down = false;

    bool operator==(const KeySet&) const = default;
};

// The calendar time that view construction sees: `seconds` when given,
// otherwise the real clock at the moment the module asks.
void SetConstructionTime(std::optional<std::uint32_t> seconds);

// Seconds since 1970 modulo 2^32, by the real clock.
std::uint32_t RealCalendarSeconds();

// The keys the module finds held from now on, until the next call.
void SetHeldKeys(KeySet keys);

// The state behind the hooks must be one per process: the executable's,
// whose hooks the module finds. A program part (loader/program_part.h)
// carries a copy of this code of its own; it is handed the executable's
// state at its entry and keeps that in place of its own copy's, so that what
// the part sets is what the module is told.
struct InputState;
InputState& OwnInputState();
void UseInputState(InputState& shared);

}  // namespace flyover
