/*
 * Fills a height map by midpoint displacement, softens it and derives shades from its slopes.
 * BuildTerrain runs the phases in order because each reads what the one before left behind. At
 * joins the edges of the map, so the loops need no edge cases, and Clamp keeps heights and shades
 * within a byte.
 */
#include "terrain/terrain_synthesis.h"

#include "common/random.h"

namespace tv {
namespace {

constexpr int Clamp(int v) {
    return v < 0 ? 0 : (v > 255 ? 255 : v);
}
constexpr int At(int x, int y) {
    return (y & 255) * 256 + (x & 255);
}

}  // namespace

void DisplaceHeights(std::uint8_t* h) {
    h[0] = 128;
    // Each pass reads only corners at multiples of s, already set by h[0] or a coarser pass, so
    // the old contents never matter. At s = 256 all four corners are h[0]; range falls from 2068
    // there to 36 at s = 2.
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
                // Three draws per square, always in this order.
                h[At(x + half, y)] = static_cast<std::uint8_t>(
                    Clamp((a + b) / 2 + NextRandom() % range - halfRange));
                h[At(x + half, y + half)] = static_cast<std::uint8_t>(
                    Clamp((a + b + c + d) / 4 + NextRandom() % range - halfRange));
                h[At(x, y + half)] = static_cast<std::uint8_t>(
                    Clamp((a + c) / 2 + NextRandom() % range - halfRange));
            }
        }
    }
}

void SmoothHeights(std::uint8_t* h) {
    for (int pass = 0; pass < 3; ++pass) {
        // In place: each cell sees its neighbours as they stand at that moment.
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                // Four bytes sum to at most 1020, so the quarter fits a byte without Clamp.
                h[At(x, y)] = static_cast<std::uint8_t>(
                    (h[At(x + 1, y)] + h[At(x, y + 1)] + h[At(x, y - 1)] + h[At(x - 1, y)]) / 4);
            }
        }
    }
}

void ShadeFromHeights(const std::uint8_t* h, std::uint8_t* s) {
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // A rise of 10 gives 168; a rise of 32 gives 256, held at 255.
            s[At(x, y)] =
                static_cast<std::uint8_t>(Clamp(4 * (h[At(x + 1, y + 1)] - h[At(x, y)]) + 128));
        }
    }
}

void BuildTerrain(std::uint8_t* heightMap, std::uint8_t* shadeMap) {
    DisplaceHeights(heightMap);
    SmoothHeights(heightMap);
    ShadeFromHeights(heightMap, shadeMap);
}

}  // namespace tv
