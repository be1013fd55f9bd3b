#include <windows.h>

#include <ctime>

#include "platform/platform.h"
#include "terrainview/host_hooks.h"

namespace tv {
namespace {

template <class Fn>
Fn FindHostHook(const char* name) {
    // The executable that loaded us, not this DLL.
    HMODULE host = GetModuleHandleW(nullptr);
    if (host == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(host, name)));
}

}  // namespace

std::uint32_t CalendarSeconds() {
    static const auto hook = FindHostHook<TerrainViewHostTimeFn>(kTerrainViewHostTimeName);
    if (hook != nullptr) {
        return hook();
    }
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));
}

bool KeyHeld(int virtualKey) {
    static const auto hook = FindHostHook<TerrainViewHostKeyHeldFn>(kTerrainViewHostKeyHeldName);
    if (hook != nullptr) {
        return hook(virtualKey) != 0;
    }
    // Held now: the most significant bit of the 16-bit result.
    return (static_cast<unsigned short>(GetAsyncKeyState(virtualKey)) & 0x8000u) != 0;
}

}  // namespace tv
