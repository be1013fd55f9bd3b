// The terrain view's state as a host may read it: its camera and palette band.
//
// GetClass returns a ViewObject whose concrete type, the terrain view, stays
// inside the module (its type information is not exported, so a host cannot
// cast to it). Its own members follow ViewObject's in memory, in a layout that
// is part of the boundary and that TerrainViewLayout below describes member
// for member, from the operation-table pointer on. The module checks its own
// class against this description when it is compiled, so the two cannot drift
// apart unnoticed; a change to the layout raises kTerrainViewLayoutVersion.
// A host reads the view with ReadFlightState, never by casting.
//
// Members, in order after ViewObject's (on 32-bit platforms each a 4-byte
// little-endian word, the first at offset 24):
//   speed, turnRate, heading, thrust   float: position units per step, radians
//                                      per step, radians, speed change per key
//   posX, posY                         MapPosition: signed 16.16, 65536 a cell
//   frameSize, frameStart              the frame buffer as the view holds it
//   columnTop, columnShade             per-column buffers, valid during Render
//   heightMap, shadeMap                256 x 256 bytes, cell (x, y) at y*256 + x
//   frameLast                          the frame buffer's last byte
//   paletteBase                        0, 64, 128 or 192: the band it paints
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "terrainview/view_object.h"

namespace tv {

inline constexpr int kTerrainViewLayoutVersion = 1;

// Plain data with the terrain view's layout: what offsetof may be taken of.
struct TerrainViewLayout {
    const void* operations;  // the operation table
    std::uint32_t stamp;
    std::uint8_t* frame;
    std::uint32_t extra;
    std::int32_t parameter;
    std::uint8_t ready;
    float speed;
    float turnRate;
    float heading;
    float thrust;
    std::int32_t posX;
    std::int32_t posY;
    std::int32_t frameSize;
    std::uint8_t* frameStart;
    std::int32_t* columnTop;
    std::int32_t* columnShade;
    std::uint8_t* heightMap;
    std::uint8_t* shadeMap;
    std::uint8_t* frameLast;
    std::int32_t paletteBase;
};

// The camera's flight, as a step moves it, and the band the view paints
// (which no step changes). The module's flight step works on this type too.
struct FlightState {
    float speed = 0.0f;     // position units per step
    float turnRate = 0.0f;  // radians per step
    float heading = 0.0f;   // radians, never brought back into one turn; 0 looks along +x
    float thrust = 0.0f;    // speed change per arrow-key step
    std::int32_t posX = 0;  // MapPosition
    std::int32_t posY = 0;
    std::int32_t paletteBase = 0;
};

namespace view_state_detail {

template <class T>
T Member(const ViewObject& view, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&view) + offset, sizeof value);
    return value;
}

}  // namespace view_state_detail

// The state of `view`, which must be a terrain view (what GetClass gives).
inline FlightState ReadFlightState(const ViewObject& view) {
    using view_state_detail::Member;
    FlightState state;
    state.speed = Member<float>(view, offsetof(TerrainViewLayout, speed));
    state.turnRate = Member<float>(view, offsetof(TerrainViewLayout, turnRate));
    state.heading = Member<float>(view, offsetof(TerrainViewLayout, heading));
    state.thrust = Member<float>(view, offsetof(TerrainViewLayout, thrust));
    state.posX = Member<std::int32_t>(view, offsetof(TerrainViewLayout, posX));
    state.posY = Member<std::int32_t>(view, offsetof(TerrainViewLayout, posY));
    state.paletteBase = Member<std::int32_t>(view, offsetof(TerrainViewLayout, paletteBase));
    return state;
}

}  // namespace tv
