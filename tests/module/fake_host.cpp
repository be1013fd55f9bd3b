/*
 * File-level variables join the two sides: tests write the clock and the held letters, the
 * exported hooks read them, and each key question is logged until a test takes it.
 */
#include "tests/module/fake_host.h"

#include "platform/platform.h"
#include "terrainview/host_hooks.h"

namespace tv::test {
namespace {

std::uint32_t clockSeconds = 0;
std::string held;
std::string queries;

char Letter(int virtualKey) {
    switch (virtualKey) {
        case kKeyLeft:
            return 'L';
        case kKeyRight:
            return 'R';
        case kKeyUp:
            return 'U';
        case kKeyDown:
            return 'D';
        default:
            return '?';
    }
}

}  // namespace

void SetClock(std::uint32_t seconds) {
    clockSeconds = seconds;
}
void HoldKeys(const std::string& keys) {
    held = keys;
}

std::string TakeKeyQueries() {
    std::string taken;
    // The swap leaves the log empty, so the next call returns only later queries.
    taken.swap(queries);
    return taken;
}

}  // namespace tv::test

extern "C" __attribute__((visibility("default"))) std::uint32_t TerrainViewHostTime() {
    return tv::test::clockSeconds;
}

extern "C" __attribute__((visibility("default"))) int TerrainViewHostKeyHeld(int virtualKey) {
    const char letter = tv::test::Letter(virtualKey);
    // Logged whether or not the key is held; a code outside the four arrows becomes '?'.
    tv::test::queries.push_back(letter);
    return tv::test::held.find(letter) != std::string::npos ? 1 : 0;
}
