// The terrain view's layout, and its state as a host may read it: its camera
// and palette band.
//
// GetClass returns a ViewObject whose concrete type, the terrain view, stays
// inside the module (its type information is not exported, so a host cannot
// cast to it). The object's layout is part of the boundary, and
// TerrainViewLayout below is where it is written: every member in order, from
// the operation-table pointer on, each at its natural alignment; on 32-bit
// platforms each a little-endian word but `ready` (one byte), at the offsets
// noted. Everything else that knows the layout derives from it: this header
// checks ViewObject's base members against it (and so the 32-bit table of
// terrainview/view_table.h), the module checks its class member for member
// with TV_LAYOUT_MEMBER_MATCHES when it is compiled, and a test checks the C
// view (terrainview/view_c.h) the same way, so none can drift apart
// unnoticed; a change to the layout raises kTerrainViewLayoutVersion.
// A host reads the view with ReadFlightState, never by casting.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "terrainview/view_object.h"

namespace tv {

inline constexpr int kTerrainViewLayoutVersion = 1;

// Plain data with the terrain view's layout: what offsetof may be taken of.
// The offsets are those of 32-bit platforms.
struct TerrainViewLayout {
    const void* operations;     //  0  the operation table (terrainview/view_object.h)
    std::uint32_t stamp;        //  4  0x0F0F0F0F, set once by the constructor
    std::uint8_t* frame;        //  8  frame address, set only by the base Start
    std::uint32_t extra;        // 12  0, untouched after construction
    std::int32_t parameter;     // 16  set by SetParameter, read by nobody in the module
    std::uint8_t ready;         // 20  one byte, 1 once a terrain view has been started
    float speed;                // 24  position units per step
    float turnRate;             // 28  radians per step
    float heading;              // 32  radians
    float thrust;               // 36  speed change per arrow-key step
    std::int32_t posX;          // 40  MapPosition: signed 16.16, 65536 a cell
    std::int32_t posY;          // 44
    std::int32_t frameSize;     // 48  the frame buffer as the view holds it
    std::uint8_t* frameStart;   // 52
    std::int32_t* columnTop;    // 56  per-column buffers, valid during Render
    std::int32_t* columnShade;  // 60
    std::uint8_t* heightMap;    // 64  256 x 256 bytes, cell (x, y) at y * 256 + x
    std::uint8_t* shadeMap;     // 68
    std::uint8_t* frameLast;    // 72  the frame buffer's last byte
    std::int32_t paletteBase;   // 76  0, 64, 128 or 192: the band it paints
};

// Whether `Class` holds `member` where the layout does, and as wide. Where
// Class is polymorphic offsetof is only conditionally supported; the
// compilers we build with support it (a use sits between pragmas that quiet
// -Winvalid-offsetof).
#define TV_LAYOUT_MEMBER_MATCHES(Class, member)                              \
    (offsetof(Class, member) == offsetof(::tv::TerrainViewLayout, member) && \
     sizeof(Class::member) == sizeof(::tv::TerrainViewLayout::member))

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(TV_LAYOUT_MEMBER_MATCHES(ViewObject, stamp));
static_assert(TV_LAYOUT_MEMBER_MATCHES(ViewObject, frame));
static_assert(TV_LAYOUT_MEMBER_MATCHES(ViewObject, extra));
static_assert(TV_LAYOUT_MEMBER_MATCHES(ViewObject, parameter));
static_assert(TV_LAYOUT_MEMBER_MATCHES(ViewObject, ready));
#if TV_VIEW_TABLE
static_assert(offsetof(ViewObject, table) == offsetof(TerrainViewLayout, operations));
#endif
#pragma GCC diagnostic pop
// On 32-bit platforms nothing but `ready` leaves a gap: the offsets above.
static_assert(sizeof(void*) != 4 || sizeof(TerrainViewLayout) == 80);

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
