#include <dlfcn.h>

#include <cstring>
#include <ctime>

#include "platform/platform.h"
#include "terrainview/host_hooks.h"

namespace tv {
namespace {

template <class Fn>
Fn FindHostHook(const char* name) {
    void* symbol = dlsym(RTLD_DEFAULT, name);
    Fn fn = nullptr;
    static_assert(sizeof fn == sizeof symbol);
    std::memcpy(&fn, &symbol, sizeof fn);
    return fn;
}

}  // namespace

std::uint32_t CalendarSeconds() {
    static const auto hook = FindHostHook<TerrainViewHostTimeFn>(kTerrainViewHostTimeName);
    if (hook != nullptr) {
        return hook();
    }
    // Through an unsigned 64-bit value so that any time_t, even a negative
    // one, reduces modulo 2^32 without overflow.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));
}

bool KeyHeld(int virtualKey) {
    static const auto hook = FindHostHook<TerrainViewHostKeyHeldFn>(kTerrainViewHostKeyHeldName);
    // POSIX has no system-wide keyboard state to ask.
    return hook != nullptr && hook(virtualKey) != 0;
}

}  // namespace tv
