// The plain renderer: the first straightforward version of the module's
// per-frame and per-landscape work, frozen here as the yardstick that the
// benchmarks measure the module against.
//
// It is a direct transcription of the rules, one function per rule and one
// operation per line, and it is never tuned: making it faster would flatter
// nobody but would make the benchmark ratios meaningless.
// tests/module/baseline_test.cpp proves that it still gives the module's frames,
// maps and flight states, so the comparison stays honest.
//
// Data it works on (PlainView): a 64000-byte frame buffer of palette indices,
// 320 columns x 200 rows, stride 320, bottom-up (screen level L of column i
// is the byte frameLast - 320 * L - (319 - i)); 320 columnTop and 320
// columnShade values; two 256 x 256 maps, row-major, cell (x, y) at
// y * 256 + x, wrapping at every edge. Positions are 16.16 MapPositions. It
// shares the module's random source, sine and cosine, position conversion
// and key reading, which are not what is being measured.
#pragma once

#include <cstdint>

#include "common/fixed_point.h"

namespace tv::baseline {

struct PlainView {
    std::uint8_t* frameStart;
    std::uint8_t* frameLast;
    std::int32_t* columnTop;
    std::int32_t* columnShade;
    std::uint8_t* heightMap;
    std::uint8_t* shadeMap;
    std::int32_t paletteBase;
};

struct PlainCamera {
    MapPosition posX;
    MapPosition posY;
    float heading;
};

struct PlainFlight {
    float speed;
    float turnRate;
    float heading;
    float thrust;
    MapPosition posX;
    MapPosition posY;
};

inline std::int32_t SampleMap(const std::uint8_t* map, MapPosition x, MapPosition y) {
    const int cx = CellOf(x);
    const int fx = FractionOf(x);
    const int cy = CellOf(y);
    const int fy = FractionOf(y);
    const int cx1 = (cx + 1) & 255;
    const int cy1 = (cy + 1) & 255;
    const std::int32_t a = map[cy * 256 + cx];
    const std::int32_t b = map[cy * 256 + cx1];
    const std::int32_t c = map[cy1 * 256 + cx];
    const std::int32_t d = map[cy1 * 256 + cx1];
    const std::int32_t upper = (b - a) * fx + a * 256;
    const std::int32_t lower = (d - c) * fx + c * 256;
    return (lower - upper) * fy + upper * 256;
}

inline std::int32_t SampleHeight(const std::uint8_t* heightMap, MapPosition x, MapPosition y) {
    return SampleMap(heightMap, x, y) >> 16;
}

inline std::int32_t SampleShade(const std::uint8_t* shadeMap, MapPosition x, MapPosition y) {
    return SampleMap(shadeMap, x, y);
}

// Fills both maps from 65535 draws of the module's random source.
void BuildTerrain(std::uint8_t* heightMap, std::uint8_t* shadeMap);

// One depth line across the 320 columns.
void DrawDepthLine(const PlainView& view, MapPosition x0, MapPosition y0, MapPosition x1,
                   MapPosition y1, std::int32_t eyeLevel, std::int32_t scale);

// One whole frame: clear, 82 depth lines, one shade-map cell disturbed.
void Render(const PlainView& view, const PlainCamera& camera);

// One flight step, reading the four arrow keys.
PlainFlight Step(PlainFlight flight, std::int32_t turnInput, std::int32_t speedInput);

}  // namespace tv::baseline
