// The clock and the keys inside a web page (WebAssembly). A page has no
// system keyboard to ask and no executable to look functions up in: the
// module and the page's host are linked into one program, so the host's
// hooks are found at link time instead, as weak symbols that stay null when
// the page does not define them.
#include <ctime>

#include "platform/platform.h"
#include "terrainview/host_hooks.h"

extern "C" {
__attribute__((weak)) std::uint32_t TerrainViewHostTime();
__attribute__((weak)) int TerrainViewHostKeyHeld(int virtualKey);
}

namespace tv {

std::uint32_t CalendarSeconds() {
    const TerrainViewHostTimeFn hook = TerrainViewHostTime;
    if (hook != nullptr) {
        return hook();
    }
    // The page's clock (Date.now); through an unsigned 64-bit value so that
    // any time_t reduces modulo 2^32 without overflow.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(std::time(nullptr)));
}

bool KeyHeld(int virtualKey) {
    const TerrainViewHostKeyHeldFn hook = TerrainViewHostKeyHeld;
    // Without a hook no key is held: the page's keyboard reaches the module
    // only through its host.
    return hook != nullptr && hook(virtualKey) != 0;
}

}  // namespace tv
