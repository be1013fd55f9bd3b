/*
 * Runs the module's view and the plain renderer over the same landscape, so that either can be
 * measured on equal work. The constructor seeds the random source afresh for each side; Place then
 * picks a camera position from the view's height map and writes it to both, and SetMotion gives
 * both the same speed and turn. Render and Step advance only the side they are given, so the two
 * match only while both get the same calls. Place must come before DrawDepthLines, which replays
 * the line list computed there.
 */
#include "bench/scene.h"

#include <cmath>

#include "common/random.h"
#include "render/depth_line.h"
#include "render/render_target.h"
#include "terrainview/get_class.h"

namespace tv::bench {
namespace {

// The position of the lowest or the highest cell of a height map.
struct Cell {
    MapPosition x, y;
};
// On a tie the first cell in row-major order wins, since only a strictly better height replaces
// it. Index 515 gives x = 3, y = 2, shifted to 16.16 with no fraction.
Cell Extreme(const std::uint8_t* heights, bool highest) {
    int best = 0;
    for (int i = 1; i < 65536; ++i) {
        if (highest ? heights[i] > heights[best] : heights[i] < heights[best]) {
            best = i;
        }
    }
    return {(best % 256) << 16, (best / 256) << 16};
}

// A cell whose height is the median of the map: middling ground.
Cell Middling(const std::uint8_t* heights) {
    int count[256] = {};
    for (int i = 0; i < 65536; ++i) {
        ++count[heights[i]];
    }
    int median = 0;
    // Stops at the first height whose running total reaches half the cells. With 30000 cells at
    // height 0 and 5000 at height 1, it passes 0 and stops at 1 (35000). That height has at least
    // one cell, so the search below finds it.
    for (int seen = 0; seen + count[median] < 32768; ++median) {
        seen += count[median];
    }
    for (int i = 0; i < 65536; ++i) {
        if (heights[i] == median) {
            return {(i % 256) << 16, (i / 256) << 16};
        }
    }
    return {0, 0};
}

constexpr float kTurnPerFrame = 0.01f;

}  // namespace

const char* SideName(Side side) {
    return side == Side::kModule ? "module" : "baseline";
}

const char* CameraName(CameraState camera) {
    switch (camera) {
        case CameraState::kLow:
            return "low";
        case CameraState::kHigh:
            return "high";
        case CameraState::kTurning:
            return "turning";
    }
    return "?";
}

Scene::Scene(std::uint32_t seed)
    : viewFrame_(64000),
      plainFrame_(64000),
      top_(320),
      shade_(320),
      height_(65536),
      shadeMap_(65536) {
    view_.reset(static_cast<TerrainView*>(GetClass()));
    SeedRandom(seed);
    view_->paletteBase = (NextRandom() % 4) * 64;
    view_->Start(viewFrame_.data());
    SeedRandom(seed);
    // Reseeding and repeating the one palette draw leaves the random source where it stood before
    // Start, so BuildTerrain begins from the same draw. The view holds raw pointers into the
    // vectors, which must therefore keep their size.
    plain_ = {
        plainFrame_.data(), plainFrame_.data() + 63999, top_.data(), shade_.data(), height_.data(),
        shadeMap_.data(),   (NextRandom() % 4) * 64};
    baseline::BuildTerrain(height_.data(), shadeMap_.data());
    flight_ = {0.0f, 0.0f, 0.0f, 4096.0f, 0, 0};
}

void Scene::Place(CameraState camera) {
    Cell at{};
    float heading = 0.0f;
    switch (camera) {
        case CameraState::kLow:
            at = Extreme(view_->heightMap, false);
            heading = 0.7f;
            break;
        case CameraState::kHigh:
            at = Extreme(view_->heightMap, true);
            heading = -2.2f;
            break;
        case CameraState::kTurning:
            at = Middling(view_->heightMap);
            heading = 2.9f;
            break;
    }
    turning_ = camera == CameraState::kTurning;
    // Both offsets are below 0x10000, so the camera stays in the chosen cell but off its corner,
    // about 0.26 across and 0.53 down.
    view_->posX = at.x + 0x4321;
    view_->posY = at.y + 0x8765;
    view_->heading = heading;
    view_->speed = 0.0f;
    view_->turnRate = 0.0f;
    flight_ = {0.0f, 0.0f, heading, 4096.0f, view_->posX, view_->posY};

    const double left = static_cast<double>(heading) - static_cast<double>(0.7853982f);
    const double right = static_cast<double>(heading) + static_cast<double>(0.7853982f);
    const std::int32_t eye = baseline::SampleHeight(height_.data(), view_->posX, view_->posY) - 30;
    std::size_t line = 0;
    // Steps by 1 up to 64, then by 2 up to 98: 64 + 18 = 82 lines, exactly the size of lines_. The
    // scale falls from 25600 at d = 0 to 258 at d = 98.
    for (int d = 0; d < 100; d = d + d / 64 + 1, ++line) {
        const double dist = d * 65536.0;
        lines_[line] = {PositionFromDouble(dist * std::cos(left) + view_->posX),
                        PositionFromDouble(dist * std::sin(left) + view_->posY),
                        PositionFromDouble(dist * std::cos(right) + view_->posX),
                        PositionFromDouble(dist * std::sin(right) + view_->posY),
                        eye,
                        25600 / (d + 1)};
    }
}

// Call after Place, which resets both values to zero.
void Scene::SetMotion(float speed, float turnRate) {
    view_->speed = speed;
    view_->turnRate = turnRate;
    flight_.speed = speed;
    flight_.turnRate = turnRate;
}

void Scene::Render(Side side) {
    if (side == Side::kModule) {
        if (turning_) {
            view_->heading += kTurnPerFrame;
        }
        view_->Render();
    } else {
        if (turning_) {
            flight_.heading += kTurnPerFrame;
        }
        baseline::Render(plain_, {flight_.posX, flight_.posY, flight_.heading});
    }
}

void Scene::Step(Side side, std::int32_t turnInput, std::int32_t speedInput) {
    if (side == Side::kModule) {
        view_->Step(turnInput, speedInput);
    } else {
        flight_ = baseline::Step(flight_, turnInput, speedInput);
    }
}

// Does not reseed, and leaves the cameras and lines_ as they were placed on the earlier landscape.
void Scene::BuildTerrain(Side side) {
    if (side == Side::kModule) {
        view_->BuildTerrain();
    } else {
        baseline::BuildTerrain(height_.data(), shadeMap_.data());
    }
}

void Scene::DrawDepthLines(Side side) {
    // Without this reset a repeated run would start from the columns the last one left. Both sides
    // are reset whichever is drawn, so the cost is the same for each.
    for (int i = 0; i < 320; ++i) {
        top_[static_cast<std::size_t>(i)] = 200;
        shade_[static_cast<std::size_t>(i)] = -1;
        view_->columnTop[i] = 200;
        view_->columnShade[i] = -1;
    }
    if (side == Side::kBaseline) {
        for (const auto& l : lines_) {
            baseline::DrawDepthLine(plain_, l[0], l[1], l[2], l[3], l[4], l[5]);
        }
        return;
    }
    // The module's lines as a frame draws them: through the column scratch,
    // carrying the skipped groups from line to line, and written out at the
    // end, where the lanes take the line at all.
    const TerrainView& view = *view_;
    RenderTarget target{view.frameStart, view.frameLast,    view.columnTop,   view.columnShade,
                        view.heightMap,  view.shadeMap,     view.paletteBase, view.cornerMap,
                        view.drawPath,   view.columnScratch};
    GroupSkips skips{};
    // One decision serves the whole frame, taken from the first line: the eye level is common to
    // all lines, and its scale is the largest.
    const bool throughColumns = PaintsThroughColumns(target, lines_[0][4], lines_[0][5]);
    if (throughColumns) {
        StartGroupSkips(skips);
        target.skips = &skips;
    } else {
        // Clears only the local target's pointer; the view keeps its scratch.
        target.columnScratch = nullptr;
    }
    for (const auto& l : lines_) {
        DrawDepthLine(target, l[0], l[1], l[2], l[3], l[4], l[5]);
    }
    if (throughColumns) {
        FinishColumnFrame(target);
    }
}

}  // namespace tv::bench
