// Host hooks: how a host program supplies the clock and the keyboard.
//
// A host that wants to decide the seed or the key state exports one or both of
// these functions from its executable, with C linkage and the C calling
// convention, under exactly these names. The module looks each one up by name
// the first time it needs it (dlsym(RTLD_DEFAULT) on POSIX, GetProcAddress on
// the executable's own module on Windows) and keeps what it found for the rest
// of the process. A hook that is not exported is replaced by the system's own
// answer: time() for the clock, and the keyboard state (GetAsyncKeyState on
// Windows, "no key held" elsewhere).
//
//   TerrainViewHostTime      called once per GetClass, before the palette band
//                            is drawn: seconds since 1970 modulo 2^32.
//   TerrainViewHostKeyHeld   called four times per Step, in the order left,
//                            right, up, down, with the virtual-key codes
//                            kKeyLeft, kKeyRight, kKeyUp, kKeyDown below
//                            (0x25, 0x27, 0x26, 0x28): non-zero when held.
//
// On Linux link the host with -Wl,--export-dynamic-symbol=TerrainViewHostTime
// and -Wl,--export-dynamic-symbol=TerrainViewHostKeyHeld (what pkg-config and
// the CMake package give) so that these two functions, and nothing else of
// the executable, are visible to dlsym; on Windows mark them
// __declspec(dllexport).
#pragma once

#include <cstdint>

extern "C" {
using TerrainViewHostTimeFn = std::uint32_t (*)();
using TerrainViewHostKeyHeldFn = int (*)(int virtualKey);
}

inline constexpr const char* kTerrainViewHostTimeName = "TerrainViewHostTime";
inline constexpr const char* kTerrainViewHostKeyHeldName = "TerrainViewHostKeyHeld";

namespace tv {

// Virtual-key codes of the four arrow keys, as the module's home platform
// numbers them: what TerrainViewHostKeyHeld is asked about.
inline constexpr int kKeyLeft = 0x25;
inline constexpr int kKeyUp = 0x26;
inline constexpr int kKeyRight = 0x27;
inline constexpr int kKeyDown = 0x28;

}  // namespace tv
