/*
 * Holds a terrain view's working buffers and camera, and hands them to free functions that build
 * the landscape, draw it and move the camera. The constructor obtains the buffers and picks the
 * palette band, Start attaches a frame and fills the maps, and Render draws from the current
 * camera, so a Step shows only in the next Render.
 */
#include "module/terrain_view.h"

#include <algorithm>
#include <new>

#include "common/random.h"
#include "flight/steering.h"
#include "platform/platform.h"
#include "render/depth_line.h"
#include "render/frame_pass.h"
#include "terrain/corner_map.h"
#include "terrain/terrain_synthesis.h"

namespace tv {
namespace {

// A failed allocation is a null pointer, never an exception, whatever the
// host's operator new does.
template <class T>
T* AllocateArray(std::size_t count) noexcept {
    try {
        return new (std::nothrow) T[count];
    } catch (...) {
        return nullptr;
    }
}

template <class T>
void Release(T* array) noexcept {
    if (array != nullptr) {
        delete[] array;
    }
}

}  // namespace

TerrainView::TerrainView() noexcept
#if TV_VIEW_TABLE
    : ViewObject(TerrainViewTable())
#endif
{
    columnTop = AllocateArray<std::int32_t>(kScreenWidth);
    // Each allocation waits for the one before it, so after a failure the later pointers keep
    // their null initializers. If heightMap fails, the two column arrays are held, the rest stay
    // null, and the destructor frees just those two.
    if (columnTop != nullptr) {
        columnShade = AllocateArray<std::int32_t>(kScreenWidth);
    }
    if (columnShade != nullptr) {
        heightMap = AllocateArray<std::uint8_t>(65536);
    }
    if (heightMap != nullptr) {
        shadeMap = AllocateArray<std::uint8_t>(65536);
    }
    if (shadeMap != nullptr) {
        cornerMap = AllocateArray<std::int16_t>(kCornerMapBufferWords);
    }
    if (cornerMap != nullptr) {
        // Zeroed once so that no byte of it is ever read unwritten.
        columnScratch = AllocateArray<std::uint8_t>(kColumnScratchBytes);
        if (columnScratch != nullptr) {
            std::fill_n(columnScratch, kColumnScratchBytes, std::uint8_t{0});
        }
    }
    // A view without its buffers is discarded by GetClass before anyone sees
    // it, so it leaves the random source alone.
    if (!HasBuffers()) {
        return;
    }
    // Seeding must precede the draw for the clock to decide the band: a draw of 7 gives 7 % 4 = 3,
    // hence band 192. The source is shared, so a new view also restarts the sequence for existing
    // ones.
    SeedRandom(CalendarSeconds());
    paletteBase = (NextRandom() % 4) * 64;
}

TerrainView::~TerrainView() {
    Release(columnTop);
    Release(columnShade);
    Release(heightMap);
    Release(shadeMap);
    Release(cornerMap);
    Release(columnScratch);
    columnTop = nullptr;
    columnShade = nullptr;
    heightMap = nullptr;
    shadeMap = nullptr;
    cornerMap = nullptr;
    columnScratch = nullptr;
}

bool TerrainView::HasBuffers() const {
    return columnTop != nullptr && columnShade != nullptr && heightMap != nullptr &&
           shadeMap != nullptr && cornerMap != nullptr && columnScratch != nullptr;
}

// The base Start is not called, so the base member frame is left alone and drawing relies on
// frameStart. The palette band survives a restart.
void TerrainView::Start(std::uint8_t* frameAddress) {
    frameStart = frameAddress;
    frameSize = kFrameBytes;
    frameLast = frameAddress == nullptr ? nullptr : frameAddress + (kFrameBytes - 1);
    BuildTerrain();
    posX = 0;
    posY = 0;
    heading = 0.0f;
    thrust = 4096.0f;
    ready = 1;
    speed = 0.0f;
    turnRate = 0.0f;
}

void TerrainView::BuildTerrain() {
    // The tv:: prefix reaches the free function, which this member's name would otherwise hide.
    tv::BuildTerrain(heightMap, shadeMap);
    RefreshCornerMap();
}

void TerrainView::RefreshCornerMap() {
    BuildCornerMap(heightMap, shadeMap, cornerMap);
}

void TerrainView::DrawDepthLine(MapPosition x0, MapPosition y0, MapPosition x1, MapPosition y1,
                                std::int32_t eyeLevel, std::int32_t scale) {
    if (frameStart == nullptr) {
        return;
    }
    tv::DrawDepthLine({frameStart, frameLast, columnTop, columnShade, heightMap, shadeMap,
                       paletteBase, cornerMap, drawPath},
                      x0, y0, x1, y1, eyeLevel, scale);
}

void TerrainView::Render() {
    if (frameStart == nullptr) {
        return;
    }
    RenderFrame({frameStart, frameLast, columnTop, columnShade, heightMap, shadeMap, paletteBase,
                 cornerMap, drawPath, columnScratch},
                {posX, posY, heading});
}

void TerrainView::Step(std::int32_t turnInput, std::int32_t speedInput) {
    // The list stops before paletteBase, which therefore goes in as its default 0. Neither it nor
    // thrust is copied back below, so the view keeps its own band and thrust.
    const FlightState next =
        StepFlight({speed, turnRate, heading, thrust, posX, posY}, turnInput, speedInput);
    speed = next.speed;
    turnRate = next.turnRate;
    heading = next.heading;
    posX = next.posX;
    posY = next.posY;
}

void TerrainView::StepIdle() {
    // Through the operation table, so that an override of Step is the one reached.
    ViewObject& self = *this;
    self.Step(0, 0);
}

}  // namespace tv
