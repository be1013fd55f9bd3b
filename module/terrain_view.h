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

// Every build: the class is laid out as the terrain view's layout says
// (terrainview/view_state.h), which is how hosts read it; on 32-bit platforms
// that gives the boundary's offsets.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(kTerrainViewLayoutVersion == 1, "check the members below against the new layout");
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, stamp));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, frame));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, extra));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, parameter));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, ready));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, speed));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, turnRate));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, heading));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, thrust));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, posX));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, posY));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, frameSize));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, frameStart));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, columnTop));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, columnShade));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, heightMap));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, shadeMap));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, frameLast));
static_assert(TV_LAYOUT_MEMBER_MATCHES(TerrainView, paletteBase));
#pragma GCC diagnostic pop

}  // namespace tv
