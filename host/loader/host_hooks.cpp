// The host's answers to the module's two questions (terrainview/host_hooks.h),
// exported from the executable, and the state behind them.
#include "terrainview/host_hooks.h"

#include <cstdint>
#include <ctime>
#include <type_traits>

#include "loader/host_hooks.h"

#if defined(_WIN32)
#define FLYOVER_HOOK extern "C" __declspec(dllexport)
#else
#define FLYOVER_HOOK extern "C" __attribute__((visibility("default")))
#endif

namespace flyover {

struct InputState {
    std::optional<std::uint32_t> constructionTime;
    KeySet heldKeys;
};

namespace {

InputState ownState;
InputState* state = &ownState;

}  // namespace

InputState& OwnInputState() {
    return ownState;
}

void UseInputState(InputState& shared) {
    state = &shared;
}

void SetConstructionTime(std::optional<std::uint32_t> seconds) {
    state->constructionTime = seconds;
}

std::uint32_t RealCalendarSeconds() {
    // Through an unsigned 64-bit value, so that any time_t reduces modulo 2^32.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));
}

void SetHeldKeys(KeySet keys) {
    state->heldKeys = keys;
}

}  // namespace flyover

FLYOVER_HOOK std::uint32_t TerrainViewHostTime() {
    return flyover::state->constructionTime.value_or(flyover::RealCalendarSeconds());
}

FLYOVER_HOOK int TerrainViewHostKeyHeld(int virtualKey) {
    const flyover::KeySet& keys = flyover::state->heldKeys;
    switch (virtualKey) {
        case tv::kKeyLeft:
            return keys.left ? 1 : 0;
        case tv::kKeyRight:
            return keys.right ? 1 : 0;
        case tv::kKeyUp:
            return keys.up ? 1 : 0;
        case tv::kKeyDown:
            return keys.down ? 1 : 0;
        default:
            return 0;
    }
}

// The module calls the hooks through exactly these types.
static_assert(std::is_same_v<decltype(&TerrainViewHostTime), TerrainViewHostTimeFn>);
static_assert(std::is_same_v<decltype(&TerrainViewHostKeyHeld), TerrainViewHostKeyHeldFn>);
