// The LZW coder of GIF image data.
//
// Codes one image's pixels, given in raster order (width x height values,
// each value repeated `scale` times across and row y repeated rowRepeats[y]
// times down: the image enlarged by nearest neighbour), into what follows a
// GIF
// image descriptor: the minimum code size byte, the variable-length codes
// packed least significant bit first into sub-blocks of at most 255 bytes,
// and the zero-length block that ends them. Codes grow from minCodeSize + 1
// bits to 12; when the table's last code is given out, a clear code starts a
// fresh table.
//
// Each pixel may have two acceptable values (an unchanged pixel can be drawn
// in its own colour or left transparent): pixel i is coded as first[i] or
// second[i], whichever continues the string being matched (first[i] when
// both do); where there is no choice the two are equal. A new string starts
// with second[i] when startWithSecond, else with first[i]: which of the two
// gives the shorter stream depends on the picture, so callers may try both.
// The output is a pure function of the input.
//
// Every value must be below 1 << minCodeSize; minCodeSize is 2 ... 8. One
// coder is used by one thread at a time; it keeps its table between images
// only to save allocating it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace flyover {

class LzwCoder {
  public:
    LzwCoder();

    // Appends the coded image to `out`.
    void Code(const std::uint8_t* first, const std::uint8_t* second, int width, int height,
              int scale, const std::uint8_t* rowRepeats, int minCodeSize, bool startWithSecond,
              std::vector<std::uint8_t>& out);

  private:
    // Open addressing over (prefix code << 8 | value) -> code, packed as
    // key << 12 | code; 0 is an empty slot, since no string gets code 0.
    // At most 4096 - 6 strings in 2^13 slots: short probes, and the table
    // stays in the first-level cache.
    static constexpr int kSlotBits = 13;
    static constexpr std::size_t kSlots = std::size_t{1} << kSlotBits;
    std::vector<std::uint32_t> table_;
    // Each string's first continuation, (value + 1) << 12 | code, beside
    // the table: most strings have one, and this look-up needs no probing.
    std::vector<std::uint32_t> child_;
};

}  // namespace flyover
