/*
 * Generates the landscape maps, draws them as ground seen from a camera, and moves that camera.
 * Render resets the column buffers and then calls DrawDepthLine from near to far, so columnTop
 * holds the highest point reached so far and nearer ground hides what lies behind it. Pixels,
 * column buffers and maps are changed in place, while Step takes and returns its flight by value.
 * BuildTerrain and Render both draw from the shared random sequence, so the order and number of
 * calls affect later results.
 */
#include "bench/baseline/plain_renderer.h"

#include <cstring>

#include "common/random.h"
#include "common/trig.h"
#include "platform/platform.h"

namespace tv::baseline {
namespace {

int Clamp(int v) {
    if (v < 0) {
        return 0;
    }
    if (v > 255) {
        return 255;
    }
    return v;
}

int At(int x, int y) {
    // Masking wraps negative coordinates too: x = -1 becomes 255, and x = 256 becomes 0.
    return (y & 255) * 256 + (x & 255);
}

MapPosition EndCoordinate(double dist, double trig, MapPosition pos) {
    const double along = dist * trig;
    const double sum = along + static_cast<double>(pos);
    return PositionFromDouble(sum);
}

}  // namespace

void BuildTerrain(std::uint8_t* heightMap, std::uint8_t* shadeMap) {
    std::uint8_t* h = heightMap;
    h[0] = 128;
    // Midpoint displacement: each pass fills the points halfway between those already set and
    // halves the spacing. At s = 256 all four corners wrap to h[0]. The three draws per square
    // must stay in this order, or the same seed gives another landscape.
    for (int s = 256; s >= 2; s /= 2) {
        const int half = s / 2;
        const int range = 8 * s + 20;
        const int halfRange = range / 2;
        for (int y = 0; y < 256; y += s) {
            for (int x = 0; x < 256; x += s) {
                const int a = h[At(x, y)];
                const int b = h[At(x + s, y)];
                const int c = h[At(x, y + s)];
                const int d = h[At(x + s, y + s)];
                h[At(x + half, y)] = static_cast<std::uint8_t>(
                    Clamp((a + b) / 2 + NextRandom() % range - halfRange));
                h[At(x + half, y + half)] = static_cast<std::uint8_t>(
                    Clamp((a + b + c + d) / 4 + NextRandom() % range - halfRange));
                h[At(x, y + half)] = static_cast<std::uint8_t>(
                    Clamp((a + c) / 2 + NextRandom() % range - halfRange));
            }
        }
    }
    // The smoothing works in place, so the left and upper neighbours usually hold this pass's
    // values already. Writing to a second buffer would give a different map.
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                h[At(x, y)] = static_cast<std::uint8_t>(
                    (h[At(x + 1, y)] + h[At(x, y + 1)] + h[At(x, y - 1)] + h[At(x - 1, y)]) / 4);
            }
        }
    }
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // Shade is the diagonal slope around a middle value of 128: a rise of 10 gives 168,
            // and a rise of 32 or more is clamped to 255.
            shadeMap[At(x, y)] =
                static_cast<std::uint8_t>(Clamp(4 * (h[At(x + 1, y + 1)] - h[At(x, y)]) + 128));
        }
    }
}

void DrawDepthLine(const PlainView& view, MapPosition x0, MapPosition y0, MapPosition x1,
                   MapPosition y1, std::int32_t eyeLevel, std::int32_t scale) {
    const std::int32_t stepX = WrapSub(x1, x0) / 320;
    const std::int32_t stepY = WrapSub(y1, y0) / 320;
    MapPosition x = x0;
    MapPosition y = y0;
    for (int i = 0; i < 320; ++i) {
        const std::int32_t hgt = SampleHeight(view.heightMap, x, y);
        const std::int32_t shd = SampleShade(view.shadeMap, x, y);
        // Level 0 is the top of the screen and 100 is where a height equal to eyeLevel lands.
        // Larger heights land lower: 30 above eyeLevel at scale 25600 gives 375 + 100 = 475, below
        // the screen.
        const std::int32_t level = (((hgt - eyeLevel) * scale) >> 11) + 100;
        const std::int32_t reached = view.columnTop[i];
        if (level < reached) {
            // -1 marks a column without a previous shade. Its first strip starts at this line's
            // own shade, so the step is 0 and the strip is flat.
            if (view.columnShade[i] == -1) {
                view.columnShade[i] = shd;
            }
            std::int32_t c = view.columnShade[i];
            // The divisor is at least 1 because level < reached. It uses the unclipped level, so
            // clipping at the top of the screen does not steepen the gradient.
            const std::int32_t step = (shd - c) / (reached - level);
            std::int32_t top = reached;
            // Skipped rows must still advance the shade: reached = 200 skips one step. Drawing
            // then starts at level 198, so the row at level 199 keeps its cleared value.
            if (reached > 199) {
                c += step * (reached - 199);
                top = 199;
            }
            const std::int32_t bottom = level < 0 ? 0 : level;
            if (bottom < top) {
                std::uint8_t* const column = view.frameLast - (319 - i);
                for (std::int32_t l = top - 1; l >= bottom; --l) {
                    column[-320 * l] = static_cast<std::uint8_t>((c >> 18) + view.paletteBase);
                    c += step;
                }
            }
            view.columnTop[i] = bottom;
        }
        // Updated for hidden ground as well, so that a strip emerging behind a ridge blends from
        // the point just before it.
        view.columnShade[i] = shd;
        x = WrapAdd(x, stepX);
        y = WrapAdd(y, stepY);
    }
}

void Render(const PlainView& view, const PlainCamera& camera) {
    std::memset(view.frameStart, 0, 64000);
    for (int i = 0; i < 320; ++i) {
        view.columnTop[i] = 200;
        view.columnShade[i] = -1;
    }
    const std::int32_t eyeLevel = SampleHeight(view.heightMap, camera.posX, camera.posY) - 30;
    const float halfFieldOfView = 0.7853982f;
    // Distances go up by 1 as far as 64, then by 2 up to 98, which puts more lines close to the
    // camera.
    for (int d = 0; d < 100; d = d + d / 64 + 1) {
        const std::int32_t scale = 25600 / (d + 1);
        const double dist = static_cast<double>(d) * 65536.0;
        const double left =
            static_cast<double>(camera.heading) - static_cast<double>(halfFieldOfView);
        const double right =
            static_cast<double>(camera.heading) + static_cast<double>(halfFieldOfView);
        const MapPosition x0 = EndCoordinate(dist, Cosine(left), camera.posX);
        const MapPosition y0 = EndCoordinate(dist, Sine(left), camera.posY);
        const MapPosition x1 = EndCoordinate(dist, Cosine(right), camera.posX);
        const MapPosition y1 = EndCoordinate(dist, Sine(right), camera.posY);
        DrawDepthLine(view, x0, y0, x1, y1, eyeLevel, scale);
    }
    // The fractions of the position choose the cell, not the cell under the camera. Since the map
    // changes after drawing, a later frame from the same position can differ.
    const std::int32_t r = NextRandom();
    view.shadeMap[FractionOf(camera.posY) * 256 + FractionOf(camera.posX)] =
        static_cast<std::uint8_t>(r % 256);
}

PlainFlight Step(PlainFlight s, std::int32_t turnInput, std::int32_t speedInput) {
    const float inputFactor = 0.001f;
    const float keyTurnStep = 0.005f;
    const double heading = s.heading;
    const double speed = s.speed;
    // The move uses the old heading and speed, and the heading uses the old turn rate, so input
    // and keys take effect on the next step.
    const double movedX = Cosine(heading) * speed + static_cast<double>(s.posX);
    const double movedY = Sine(heading) * speed + static_cast<double>(s.posY);
    s.posX = PositionFromDouble(movedX);
    s.posY = PositionFromDouble(movedY);
    s.heading = static_cast<float>(static_cast<double>(s.turnRate) + heading);
    s.turnRate =
        static_cast<float>(static_cast<double>(s.turnRate) +
                           static_cast<double>(turnInput) * static_cast<double>(inputFactor));
    s.speed =
        static_cast<float>(static_cast<double>(s.speed) +
                           static_cast<double>(speedInput) * static_cast<double>(inputFactor));
    if (KeyHeld(kKeyLeft)) {
        s.turnRate =
            static_cast<float>(static_cast<double>(s.turnRate) - static_cast<double>(keyTurnStep));
    }
    if (KeyHeld(kKeyRight)) {
        s.turnRate =
            static_cast<float>(static_cast<double>(s.turnRate) + static_cast<double>(keyTurnStep));
    }
    if (KeyHeld(kKeyUp)) {
        s.speed = static_cast<float>(static_cast<double>(s.thrust) + static_cast<double>(s.speed));
    }
    if (KeyHeld(kKeyDown)) {
        s.speed = static_cast<float>(static_cast<double>(s.speed) - static_cast<double>(s.thrust));
    }
    return s;
}

}  // namespace tv::baseline
