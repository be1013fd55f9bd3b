// Palettes: the 256 colours that turn the module's palette indices into RGB.
//
// The module paints index 0 for the background (the sky) and indices
// paletteBase + 0 ... 63 for the landscape, the darker the index the steeper
// the ground faces away, with paletteBase one of 0, 64, 128, 192. The
// built-in palette, the public header terrainview/palette.h that hosts get
// too, gives index 0 a sky blue and each of the four 64-entry bands a smooth
// dark-to-light ramp: grass, desert, snow, volcanic rock. The first entry of
// the grass band is also the background, and the sky wins: the grass ramp
// starts at index 1.
//
// Palette files: GIMP ".gpl" (first line "GIMP Palette", optional "Name:" and
// "Columns:" lines, '#' comments, then one "R G B [name]" line per colour)
// and JASC ".pal" ("JASC-PAL", "0100", the colour count, then one "R G B" line
// per colour). The format is told by the first line, not by the file name.
// Components are decimal 0 to 255. At most 256 colours; a file with fewer
// sets the first entries and leaves the rest black. Errors are one line:
// "FILE:LINE: what is wrong" (a file without colours names its last line),
// or "FILE: ..." for an empty file and for failures to read it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace flyover {

struct Rgb {
    std::uint8_t r = 0;
    std::uint8_t g = 0;
    std::uint8_t b = 0;

    bool operator==(const Rgb&) const = default;
};

using Palette = std::array<Rgb, 256>;

inline constexpr std::size_t kMaxPaletteFileBytes = 1024 * 1024;

const Palette& BuiltInPalette();

// Parses palette text; `name` is the file name for error lines.
bool ParsePalette(std::string_view text, const std::string& name, Palette& palette,
                  std::string& error);

// The palette as a GIMP .gpl file that ParsePalette reads back as the same
// 256 colours: a "Name:" line, then `comment` (each of its lines after "# "),
// then one "R G B<TAB>name" line per index, named "sky" for index 0 and after
// the built-in palette's band and the place in it ("desert 17") otherwise.
std::string FormatGimpPalette(const Palette& palette, std::string_view name,
                              std::string_view comment);

// The built-in band that index `base` (0, 64, 128 or 192) starts: "grass",
// "desert", "snow" or "volcanic rock".
const char* BandName(int base);

// Reads and parses the file at `path` (at most kMaxPaletteFileBytes;
// picture/palette_file.cpp), or standard input for "-".
inline constexpr const char* kPaletteFromStandardInput = "-";
bool LoadPaletteFile(const std::string& path, Palette& palette, std::string& error);

}  // namespace flyover
