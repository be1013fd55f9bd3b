// A fake host for the tests: answers the module's clock and key hooks.
//
// Every test program exports TerrainViewHostTime and TerrainViewHostKeyHeld
// from fake_host.cpp, so the module's platform layer finds them exactly as it
// finds a real host's. Tests set the answers through this interface.
#pragma once

#include <cstdint>
#include <string>

namespace tv::test {

// The calendar time the next view object's constructor sees.
void SetClock(std::uint32_t seconds);

// Keys held from now on, as letters L R U D (any order, "" for none).
void HoldKeys(const std::string& keys);

// The virtual-key codes asked since the last call, as letters in asking order.
std::string TakeKeyQueries();

}  // namespace tv::test
