#include "render/depth_line.h"

#include <bit>

#include "render/depth_line_lanes.h"
#include "terrain/map_sampling.h"

namespace tv {
namespace {

// Where a column's levels lie: level l of column i is the byte
// levelZero + i * columnStep + l * levelStep.
struct Pixels {
    std::uint8_t* levelZero;
    std::ptrdiff_t columnStep;
    std::ptrdiff_t levelStep;
};

// The scratch wins whenever the target has one, even for the scalar loop. Level 0 of column 10 is
// then cell byte 16 + 10 * 224 = 2256.
Pixels PixelsOf(const RenderTarget& target) {
    if (target.columnScratch != nullptr) {
        return {ColumnScratchCells(target.columnScratch) + kColumnScratchPad, kColumnScratchStride,
                1};
    }
    // Level l of column i is the byte frameLast - 320 * l - (319 - i).
    return {target.frameLast - (kScreenWidth - 1), 1, -kScreenWidth};
}

// One column at a time, straight from the maps.
void DrawDepthLineScalar(const RenderTarget& target, MapPosition x0, MapPosition y0,
                         std::int32_t stepX, std::int32_t stepY, std::int32_t eyeLevel,
                         std::int32_t scale) {
    const Pixels pixels = PixelsOf(target);
    MapPosition x = x0;
    MapPosition y = y0;
    for (int i = 0; i < kScreenWidth; ++i) {
        const std::int32_t hgt = SampleHeight(target.heightMap, x, y);
        const std::int32_t shd = SampleShade(target.shadeMap, x, y);
        // |hgt - eyeLevel| < 2^9 and scale <= 25600, so the product fits.
        const std::int32_t level = (((hgt - eyeLevel) * scale) >> 11) + 100;
        const std::int32_t reached = target.columnTop[i];
        if (level < reached) {
            // -1 marks a column without an earlier shade; taking this line's own makes the step 0
            // and the span flat.
            if (target.columnShade[i] == -1) {
                target.columnShade[i] = shd;
            }
            std::int32_t c = target.columnShade[i];
            // The divisor is at least 1 because level < reached. From shade 0 to 1000 between
            // levels 150 and 100 the step is 20.
            const std::int32_t step = (shd - c) / (reached - level);
            std::int32_t top = reached;
            // Level 199 is not painted, but its gradient step is still taken, so a column starting
            // at 200 enters level 198 one step on.
            if (reached > kLastLevel) {
                c += step * (reached - kLastLevel);
                top = kLastLevel;
            }
            // Only the painted range is clamped; the step above used the unclamped level, so the
            // slope stays right for terrain running past level 0.
            const std::int32_t bottom = level < 0 ? 0 : level;
            if (bottom < top) {
                std::uint8_t* const column = pixels.levelZero + pixels.columnStep * i;
                for (std::int32_t l = top - 1; l >= bottom; --l) {
                    column[pixels.levelStep * l] =
                        static_cast<std::uint8_t>((c >> 18) + target.paletteBase);
                    c += step;
                }
            }
            target.columnTop[i] = bottom;
        }
        // Stored for hidden samples too, so the next visible span starts from the line directly
        // before it.
        target.columnShade[i] = shd;
        x = WrapAdd(x, stepX);
        y = WrapAdd(y, stepY);
    }
}

// The scalar path's row: the drawer above leaves no group out.
void DrawLineScalar(const RenderTarget& target, GroupSkips& skips, MapPosition x0, MapPosition y0,
                    std::int32_t stepX, std::int32_t stepY, std::int32_t eyeLevel,
                    std::int32_t scale) {
    DrawDepthLineScalar(target, x0, y0, stepX, stepY, eyeLevel, scale);
    EndGroupLine(skips, kAllGroups, x0, y0, stepX, stepY);
}

void StoreLastShadesScalar(const RenderTarget& target, const GroupSkips& skips, int group) {
    for (int i = 8 * group; i < 8 * group + 8; ++i) {
        const auto along = static_cast<std::uint32_t>(i);
        const MapPosition x = WrapAdd(skips.lastX0, WrapTimes(skips.lastStepX, along));
        const MapPosition y = WrapAdd(skips.lastY0, WrapTimes(skips.lastStepY, along));
        target.columnShade[i] = SampleShade(target.shadeMap, x, y);
    }
}

// The write-out one byte at a time.
void WriteColumnFrameScalar(const RenderTarget& target) {
    const std::uint8_t* const cells = ColumnScratchCells(target.columnScratch) + kColumnScratchPad;
    for (int l = 0; l < kScreenHeight; ++l) {
        std::uint8_t* const row = target.frameLast - (kScreenWidth - 1) - kScreenWidth * l;
        for (int i = 0; i < kScreenWidth; ++i) {
            const bool painted = l < kLastLevel && l >= target.columnTop[i];
            row[i] = painted ? cells[kColumnScratchStride * i + l] : 0;
        }
    }
}

// The shades of the groups the last line skipped, into columnShade.
void SettleShades(const RenderTarget& target, GroupSkips& skips, const DrawPathFunctions& path) {
    for (int base = 0; base < kColumnGroups; base += 32) {
        for (auto rest = static_cast<std::uint32_t>(skips.staleShades >> base); rest != 0;
             rest &= rest - 1) {
            path.storeLastShades(target, skips, base + std::countr_zero(rest));
        }
    }
    skips.staleShades = 0;
}

}  // namespace

extern const DrawPathFunctions kScalarDrawPath = {
    .path = DrawPath::kScalar,
    .runsHere = [] { return true; },
    .drawLine = DrawLineScalar,
    .storeLastShades = StoreLastShadesScalar,
    .finishFrame = WriteColumnFrameScalar,
};

bool PaintsThroughColumns(const RenderTarget& target, std::int32_t eyeLevel,
                          std::int32_t largestScale) {
    return target.columnScratch != nullptr && target.cornerMap != nullptr &&
           FitsLanes(eyeLevel, largestScale) && SupportedDrawPath(target.path) != DrawPath::kScalar;
}

void FinishColumnFrame(const RenderTarget& target) {
    const DrawPathFunctions& path = DrawPathFunctionsOf(target.path);
    // The frame ends with the shades its last line left unsampled.
    if (target.skips != nullptr) {
        SettleShades(target, *target.skips, path);
    }
    path.finishFrame(target);
}

void DrawDepthLine(const RenderTarget& target, MapPosition x0, MapPosition y0, MapPosition x1,
                   MapPosition y1, std::int32_t eyeLevel, std::int32_t scale) {
    const std::int32_t stepX = WrapSub(x1, x0) / kScreenWidth;
    const std::int32_t stepY = WrapSub(y1, y0) / kScreenWidth;
    const DrawPathFunctions& path = target.cornerMap != nullptr && FitsLanes(eyeLevel, scale)
                                        ? DrawPathFunctionsOf(target.path)
                                        : kScalarDrawPath;
    // A line of a frame carries on with the frame's skips. A line on its own
    // takes a fresh state, which assumes no more than the drawer's invariant
    // (no top above 200), and the shades of the groups it skips are sampled
    // before it returns.
    if (target.skips != nullptr) {
        path.drawLine(target, *target.skips, x0, y0, stepX, stepY, eyeLevel, scale);
        return;
    }
    GroupSkips line{};
    StartGroupSkips(line);
    path.drawLine(target, line, x0, y0, stepX, stepY, eyeLevel, scale);
    SettleShades(target, line, path);
}

}  // namespace tv
