/*
 * Draws one line of terrain across the screen's columns and, when frames go through the column
 * scratch, turns that scratch into the finished frame. DrawDepthLine derives the per-column map
 * step and hands the line to the AVX2 or SSE2 lanes or to the scalar loop. Lines depend on each
 * other through columnTop and columnShade, so they must come nearest first: a span is painted only
 * below the level already reached. With a scratch, FinishColumnFrame has to follow the last line,
 * since until then the frame lacks the picture.
 */
#include "render/depth_line.h"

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

}  // namespace

// The write-out one byte at a time, for the scalar path.
void FinishColumnFrameScalar(const RenderTarget& target) {
    const std::uint8_t* const cells = ColumnScratchCells(target.columnScratch) + kColumnScratchPad;
    for (int l = 0; l < kScreenHeight; ++l) {
        std::uint8_t* const row = target.frameLast - (kScreenWidth - 1) - kScreenWidth * l;
        for (int i = 0; i < kScreenWidth; ++i) {
            // The columnTop test also drops stray bytes the lanes' wide stores left below a span.
            // With a top of 120, levels 120 to 198 are copied and the rest become 0.
            const bool painted = l < kLastLevel && l >= target.columnTop[i];
            row[i] = painted ? cells[kColumnScratchStride * i + l] : 0;
        }
    }
}

// Testing the largest scale settles the choice once for the whole frame.
bool PaintsThroughColumns(const RenderTarget& target, std::int32_t eyeLevel,
                          std::int32_t largestScale) {
    const DrawPath path = SupportedDrawPath(target.path);
    return target.columnScratch != nullptr && target.cornerMap != nullptr &&
           FitsLanes(eyeLevel, largestScale) &&
           (path == DrawPath::kAvx2 || path == DrawPath::kSse2);
}

void FinishColumnFrame(const RenderTarget& target) {
#if defined(__SSE2__)
    switch (SupportedDrawPath(target.path)) {
        case DrawPath::kAvx2:
            FinishColumnFrameAvx2(target);
            return;
        case DrawPath::kSse2:
            FinishColumnFrameSse2(target);
            return;
        default:
            break;
    }
#endif
    FinishColumnFrameScalar(target);
}

void DrawDepthLine(const RenderTarget& target, MapPosition x0, MapPosition y0, MapPosition x1,
                   MapPosition y1, std::int32_t eyeLevel, std::int32_t scale) {
    // Division truncates, and column 319 samples x0 + 319 * stepX: a difference of 6400 gives step
    // 20 and a last offset of 6380.
    const std::int32_t stepX = WrapSub(x1, x0) / kScreenWidth;
    const std::int32_t stepY = WrapSub(y1, y0) / kScreenWidth;
    const DrawPath path = target.cornerMap != nullptr && FitsLanes(eyeLevel, scale)
                              ? SupportedDrawPath(target.path)
                              : DrawPath::kScalar;

    switch (path) {
#if defined(__SSE2__)
        case DrawPath::kAvx2:
            DrawDepthLineAvx2(target, x0, y0, stepX, stepY, eyeLevel, scale);
            return;
        case DrawPath::kSse2:
            DrawDepthLineSse2(target, x0, y0, stepX, stepY, eyeLevel, scale);
            return;
#endif
        default:
            DrawDepthLineScalar(target, x0, y0, stepX, stepY, eyeLevel, scale);
            return;
    }
}

}  // namespace tv
