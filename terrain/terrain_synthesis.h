// Terrain synthesis: a new random landscape on a wrapping 256 x 256 map.
//
// BuildTerrain rewrites every cell of both maps (65536 bytes each, row-major,
// cell (x, y) at y * 256 + x, wrapping at every edge): midpoint displacement
// fills the height map from exactly 65535 draws of the random source, three
// in-place smoothing passes follow, and the shade map is derived from the rise
// to each cell's diagonal neighbour (level ground 128). Called by Start.
#pragma once

#include <cstdint>

namespace tv {

void BuildTerrain(std::uint8_t* heightMap, std::uint8_t* shadeMap);

// The three phases, in the order BuildTerrain runs them.
void DisplaceHeights(std::uint8_t* heightMap);  // midpoint displacement: 65535 draws
void SmoothHeights(std::uint8_t* heightMap);    // three in-place passes
void ShadeFromHeights(const std::uint8_t* heightMap, std::uint8_t* shadeMap);

}  // namespace tv
