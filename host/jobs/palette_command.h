// flyover palette: the palette a seed flies with, as a GIMP .gpl file on
// stdout, to edit and give back with --palette.
//
// The built-in palette is one set of 256 colours: the sky at index 0 and four
// bands of 64 shades, of which each view paints one (its paletteBase, drawn
// from the seed when the view is made). With a seed, RunPalette loads the
// module, makes one view with that seed to learn its band, and names the band
// in the file's comment; without one it loads nothing and the comment lists
// the four bands. The colours are the same either way, all 256 of them, so
// that the file given back with --palette colours every band.
// Exit code 0, or 2 when the module cannot be loaded or gives no view.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace flyover {

struct PaletteOptions {
    std::optional<std::uint32_t> seed;  // nullopt: the palette without a seed's band
    std::optional<std::string> modulePath;
    bool quiet = false;  // changes nothing: the palette goes to stdout, errors to stderr
};

int RunPalette(const PaletteOptions& options);

}  // namespace flyover
