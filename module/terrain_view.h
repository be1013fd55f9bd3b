// TerrainView: the fly-over of a fractal landscape, the one concrete view.
//
// Lifecycle: constructed by GetClass (buffers allocated, random source seeded
// from the clock, palette band drawn); Start attaches the host's frame buffer,
// builds a landscape and puts the camera at rest at (0, 0), heading 0; then
// Render and Step / StepIdle in any order; deleted through ViewObject.
//
// Data it owns: columnTop and columnShade, 320 signed 32-bit values each (per
// screen column, valid during one Render); heightMap and shadeMap, 256 x 256
// bytes each, row-major, cell (x, y) at y * 256 + x, wrapping at every edge;
// cornerMap, their derived copy for sampling; columnScratch, where the drawer
// paints a frame before writing it into the host's buffer. Whoever rewrites heightMap or
// shadeMap outside BuildTerrain and Render calls RefreshCornerMap.
// Positions are MapPositions (common/fixed_point.h); speed is in position units
// per step, angles in radians, all four floats stored in single precision.
//
// Before the first Start there is no frame buffer and the camera is at rest at
// (0, 0): Render then draws nothing and changes nothing, and Step only reads
// the keys into the (harmless) flight state. A null frame address given to
// Start is treated as no frame buffer.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/fixed_point.h"
#include "render/draw_path.h"
#include "terrainview/view_object.h"
#include "terrainview/view_state.h"

namespace tv {

class TerrainView : public ViewObject {
  public:
    TerrainView() noexcept;
    ~TerrainView() TV_VIEW_OPERATION;

    void Render() TV_VIEW_OPERATION;
    void Step(std::int32_t turnInput, std::int32_t speedInput) TV_VIEW_OPERATION;
    void StepIdle() TV_VIEW_OPERATION;
    void Start(std::uint8_t* frameAddress) TV_VIEW_OPERATION;

    // Whether the constructor obtained all its buffers (the four arrays, the
    // corner map and the column scratch); GetClass discards an object for which it did not.
    bool HasBuffers() const;

    void BuildTerrain();
    void RefreshCornerMap();
    void DrawDepthLine(MapPosition x0, MapPosition y0, MapPosition x1, MapPosition y1,
                       std::int32_t eyeLevel, std::int32_t scale);

    float speed = 0.0f;
    float turnRate = 0.0f;
    float heading = 0.0f;
    float thrust = 4096.0f;
    MapPosition posX = 0;
    MapPosition posY = 0;
    std::int32_t frameSize = 0;
    std::uint8_t* frameStart = nullptr;
    std::int32_t* columnTop = nullptr;
    std::int32_t* columnShade = nullptr;
    std::uint8_t* heightMap = nullptr;
    std::uint8_t* shadeMap = nullptr;
    std::uint8_t* frameLast = nullptr;
    std::int32_t paletteBase = 0;

    // The buffer of the maps' corner map (terrain/corner_map.h), owned like
    // the maps and kept in step with them by BuildTerrain and Render; and the
    // way to draw, the fastest this processor supports unless a test says
    // otherwise.
    std::int16_t* cornerMap = nullptr;
    DrawPath drawPath = FastestDrawPath();
    // The drawer's column scratch (render/depth_line.h), owned like the maps.
    std::uint8_t* columnScratch = nullptr;
};

#if TV_VIEW_TABLE
// The table of every TerrainView (module/terrain_view_table.cpp): its
// operations, its destructor and the base class's SetParameter and Notify.
const ViewTable* TerrainViewTable();
#endif

#if UINTPTR_MAX == 0xFFFFFFFFu
// On 32-bit platforms the view's own members follow the base members in the
// order declared, each a 4-byte word at natural alignment (see view_object.h
// for why offsetof is fine here).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(TerrainView, speed) == 24);
static_assert(offsetof(TerrainView, turnRate) == 28);
static_assert(offsetof(TerrainView, heading) == 32);
static_assert(offsetof(TerrainView, thrust) == 36);
static_assert(offsetof(TerrainView, posX) == 40);
static_assert(offsetof(TerrainView, posY) == 44);
static_assert(offsetof(TerrainView, frameSize) == 48);
static_assert(offsetof(TerrainView, frameStart) == 52);
static_assert(offsetof(TerrainView, columnTop) == 56);
static_assert(offsetof(TerrainView, columnShade) == 60);
static_assert(offsetof(TerrainView, heightMap) == 64);
static_assert(offsetof(TerrainView, shadeMap) == 68);
static_assert(offsetof(TerrainView, frameLast) == 72);
static_assert(offsetof(TerrainView, paletteBase) == 76);
#pragma GCC diagnostic pop
#endif

// Every build: the class is laid out as the published description says
// (terrainview/view_state.h), which is how hosts read it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(kTerrainViewLayoutVersion == 1, "check the members below against the new layout");
#define TV_PUBLISHED_AS(member)                                                           \
    static_assert(offsetof(TerrainView, member) == offsetof(TerrainViewLayout, member) && \
                  sizeof(TerrainView::member) == sizeof(TerrainViewLayout::member))
TV_PUBLISHED_AS(stamp);
TV_PUBLISHED_AS(frame);
TV_PUBLISHED_AS(extra);
TV_PUBLISHED_AS(parameter);
TV_PUBLISHED_AS(ready);
TV_PUBLISHED_AS(speed);
TV_PUBLISHED_AS(turnRate);
TV_PUBLISHED_AS(heading);
TV_PUBLISHED_AS(thrust);
TV_PUBLISHED_AS(posX);
TV_PUBLISHED_AS(posY);
TV_PUBLISHED_AS(frameSize);
TV_PUBLISHED_AS(frameStart);
TV_PUBLISHED_AS(columnTop);
TV_PUBLISHED_AS(columnShade);
TV_PUBLISHED_AS(heightMap);
TV_PUBLISHED_AS(shadeMap);
TV_PUBLISHED_AS(frameLast);
TV_PUBLISHED_AS(paletteBase);
#undef TV_PUBLISHED_AS
#pragma GCC diagnostic pop

}  // namespace tv
