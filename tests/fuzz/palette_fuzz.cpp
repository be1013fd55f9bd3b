// Fuzz target: the palette-file parser. The input is the file.
//
// A rejected file gets one printable line that names the file and a line of
// it that exists (or the line just after the last, where the file ends too
// soon); only an empty file (a byte-order mark at most) is refused as a
// whole. A rejected file leaves the palette as it was. An accepted palette,
// written out again with all 256 colours in either format, reads back the
// same.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "picture/palette.h"

namespace {

std::string Component(std::uint8_t v) {
    return std::to_string(static_cast<int>(v));
}

std::string AsGimp(const flyover::Palette& palette) {
    std::string text = "GIMP Palette\nName: again\nColumns: 16\n#\n";
    for (const flyover::Rgb& c : palette) {
        text += Component(c.r) + " " + Component(c.g) + "\t" + Component(c.b) + " colour\n";
    }
    return text;
}

std::string AsJasc(const flyover::Palette& palette) {
    std::string text = "JASC-PAL\r\n0100\r\n256\r\n";
    for (const flyover::Rgb& c : palette) {
        text += Component(c.r) + " " + Component(c.g) + " " + Component(c.b) + "\r\n";
    }
    return text;
}

std::int64_t LineCount(std::string_view text) {
    std::int64_t lines = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || i + 1 == text.size()) {
            ++lines;
        }
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    flyover::Palette palette{};
    palette[7] = {1, 2, 3};
    const flyover::Palette before = palette;
    std::string error;
    if (!flyover::ParsePalette(text, "fuzz.pal", palette, error)) {
        FUZZ_REQUIRE(palette == before, "a rejected file changed the palette");
        FUZZ_REQUIRE(!error.empty() && error.size() < 400, "error of %zu bytes", error.size());
        for (const char c : error) {
            FUZZ_REQUIRE(c >= 0x20 && c < 0x7F, "unprintable byte %d in the error '%s'",
                         static_cast<unsigned char>(c), error.c_str());
        }
        const std::string name = "fuzz.pal:";
        FUZZ_REQUIRE(error.compare(0, name.size(), name) == 0, "error '%s' names no file",
                     error.c_str());
        std::size_t i = name.size();
        std::int64_t line = 0;
        while (i < error.size() && error[i] >= '0' && error[i] <= '9' && line < 1000000000) {
            line = line * 10 + (error[i++] - '0');
        }
        const bool empty = text.empty() || text == "\xEF\xBB\xBF";
        if (empty) {
            FUZZ_REQUIRE(error == "fuzz.pal: empty file, not a palette", "error '%s'",
                         error.c_str());
            return 0;
        }
        FUZZ_REQUIRE(line >= 1 && line <= LineCount(text) + 1 && error.compare(i, 2, ": ") == 0,
                     "error '%s' names no line of the %lld", error.c_str(),
                     static_cast<long long>(LineCount(text)));
        return 0;
    }
    for (const std::string& again : {AsGimp(palette), AsJasc(palette)}) {
        flyover::Palette back{};
        std::string backError;
        FUZZ_REQUIRE(flyover::ParsePalette(again, "again.pal", back, backError) && back == palette,
                     "an accepted palette does not read back: %s", backError.c_str());
    }
    return 0;
}
