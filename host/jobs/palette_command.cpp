/*
 * Prints the built-in palette to standard output as GIMP palette text. When a seed is given,
 * RunPalette first has SeedBand make a view and report the band's base index, which BandName and
 * Range turn into words for the comment. A failure there returns 2 before any palette text is
 * printed. The seed alters only the name and the comment, not the colours.
 */
#include "jobs/palette_command.h"

#include <cstdio>
#include <memory>

#include "console/messages.h"
#include "loader/host_hooks.h"
#include "loader/module_loader.h"
#include "picture/palette.h"
#include "terrainview/view_state.h"

namespace flyover {
namespace {

struct ViewDeleter {
    void operator()(tv::ViewObject* view) const { delete view; }
};

// The band a view made with `seed` paints; false with `error` set when the
// module gives none.
bool SeedBand(const std::optional<std::string>& modulePath, std::uint32_t seed, int& band,
              std::string& error) {
    // Locals are destroyed in reverse order, so the view is deleted while this library still
    // exists.
    ModuleLibrary library;
    if (!library.Open(modulePath, error)) {
        return false;
    }
    // The seed has to be in place while NewView runs; it is taken back before the null test, so a
    // failed construction leaves none behind either.
    SetConstructionTime(seed);
    const std::unique_ptr<tv::ViewObject, ViewDeleter> view(library.NewView(error));
    SetConstructionTime(std::nullopt);
    if (view == nullptr) {
        return false;
    }
    band = tv::ReadFlightState(*view).paletteBase;
    return true;
}

std::string Range(int base) {
    // Both ends are included: base 64 gives "64 to 127".
    return std::to_string(base) + " to " + std::to_string(base + 63);
}

}  // namespace

int RunPalette(const PaletteOptions& options) {
    std::string name = "terrainview";
    std::string comment;
    if (options.seed) {
        int band = 0;
        std::string error;
        if (!SeedBand(options.modulePath, *options.seed, band, error)) {
            PrintMessage(error);
            return 2;
        }
        name += " seed " + std::to_string(*options.seed);
        comment = "Seed " + std::to_string(*options.seed) + " paints the sky (index 0) and the " +
                  BandName(band) + " band, indices " + Range(band) + ".\n";
    } else {
        comment = "Each seed paints the sky (index 0) and one band: grass " + Range(0) +
                  ", desert " + Range(64) + ",\nsnow " + Range(128) + ", volcanic rock " +
                  Range(192) + " ('flyover palette --seed N' says which).\n";
    }
    comment += "Edit the colours and fly with: flyover --palette FILE";
    const std::string text = FormatGimpPalette(BuiltInPalette(), name, comment);
    // A failure to write it is the program's to report, as for every result.
    PrintResult(text);
    return 0;
}

}  // namespace flyover
