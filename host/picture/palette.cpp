/*
 * Turns palette text into 256 colours and back, and builds the built-in table on first use.
 * ParsePalette reads the first line to tell the format, then passes the same Lines cursor to
 * ParseGimp or ParseJasc, which therefore go on from the second line. They fill a local table that
 * reaches the caller's palette only on success, so a failed parse leaves that palette as it was.
 * FormatGimpPalette writes text that ParseGimp accepts, and shares its band names with BandName.
 */
#include "picture/palette.h"

#include <algorithm>
#include <cstdio>

#include "terrainview/palette.h"
#include "text/text_scanner.h"

namespace flyover {
namespace {

constexpr const char* kBandNames[4] = {"grass", "desert", "snow", "volcanic rock"};

// A component 0 ... 255: one word of digits.
bool TakeComponent(Words& words, std::uint8_t& value) {
    std::string_view word;
    std::uint64_t v = 0;
    // The limit of 255 is what makes the narrowing cast below lossless.
    if (!words.Next(word) || ParseUnsigned(word, 255, v) != Decimal::kOk) {
        return false;
    }
    value = static_cast<std::uint8_t>(v);
    return true;
}

// "R G B" then, where allowed, a colour name.
bool ParseColour(std::string_view line, bool nameAllowed, Rgb& colour) {
    Words words(line);
    // Stops at the first bad component, so on failure `colour` may be partly filled; both callers
    // then drop it.
    if (!TakeComponent(words, colour.r) || !TakeComponent(words, colour.g) ||
        !TakeComponent(words, colour.b)) {
        return false;
    }
    std::string_view name;
    // Where a name is allowed, the rest of the line is accepted unread, so "0 0 0 dark blue"
    // passes; otherwise a fourth word fails the line.
    return nameAllowed || !words.Next(name);
}

bool ParseGimp(Lines& lines, const std::string& name, Palette& palette, std::string& error) {
    std::size_t count = 0;
    std::string_view line;
    while (lines.Next(line)) {
        const std::string_view t = Trimmed(line);
        // rfind with position 0 is a prefix test. These lines are skipped wherever they stand,
        // also between colours.
        if (t.empty() || t.front() == '#' || t.rfind("Name:", 0) == 0 ||
            t.rfind("Columns:", 0) == 0) {
            continue;
        }
        Rgb colour;
        if (!ParseColour(t, true, colour)) {
            error = AtLine(name, lines.number(),
                           "expected a colour \"R G B [name]\" with components from 0 to 255");
            return false;
        }
        // Tested before the write: after 256 colours `count` is 256, and one more would land past
        // the end of the array.
        if (count == palette.size()) {
            error = AtLine(name, lines.number(), "more than 256 colours");
            return false;
        }
        palette[count++] = colour;
    }
    if (count == 0) {
        error = AtLine(name, lines.number(), "no colours in the palette");
        return false;
    }
    return true;
}

bool ParseJasc(Lines& lines, const std::string& name, Palette& palette, std::string& error) {
    std::string_view line;
    if (!lines.Next(line) || Trimmed(line) != "0100") {
        error = AtLine(name, lines.number(), "expected the version line \"0100\"");
        return false;
    }
    if (!lines.Next(line)) {
        error = AtLine(name, lines.number() + 1, "expected the number of colours");
        return false;
    }
    // At most four characters: the count is a number, not a run of zeros.
    const std::string_view countText = Trimmed(line);
    std::uint64_t countValue = 0;
    // The upper limit of 256 also keeps the loop below inside the palette, whose last index is
    // 255.
    if (countText.size() > 4 || ParseUnsigned(countText, 256, countValue) != Decimal::kOk ||
        countValue < 1) {
        error = AtLine(name, lines.number(), "the number of colours must be 1 to 256");
        return false;
    }
    const int count = static_cast<int>(countValue);
    for (int i = 0; i < count; ++i) {
        if (!lines.Next(line)) {
            error = AtLine(name, lines.number() + 1,
                           "the file ends after " + std::to_string(i) + " of " +
                               std::to_string(count) + " colours");
            return false;
        }
        Rgb colour;
        // A blank line or a '#' comment fails here, since no component can be read from it;
        // ParseGimp skips both.
        if (!ParseColour(line, false, colour)) {
            error = AtLine(name, lines.number(),
                           "expected a colour \"R G B\" with components from 0 to 255");
            return false;
        }
        palette[static_cast<std::size_t>(i)] = colour;
    }
    // Blank lines after the last colour are harmless; any other text means that the announced
    // count is wrong.
    while (lines.Next(line)) {
        if (!Trimmed(line).empty()) {
            error = AtLine(name, lines.number(),
                           "more lines than the " + std::to_string(count) + " colours announced");
            return false;
        }
    }
    return true;
}

}  // namespace

// The table hosts get from the public header is the one flyover paints with.
const Palette& BuiltInPalette() {
    // A function-local static is initialised once even when several threads call at the same time,
    // and later calls return the same object.
    static const Palette palette = [] {
        Palette built{};
        for (std::size_t i = 0; i < built.size(); ++i) {
            built[i] = {tv_builtin_palette[i][0], tv_builtin_palette[i][1],
                        tv_builtin_palette[i][2]};
        }
        return built;
    }();
    return palette;
}

bool ParsePalette(std::string_view text, const std::string& name, Palette& palette,
                  std::string& error) {
    if (const std::size_t nul = text.find('\0'); nul != std::string_view::npos) {
        const auto line =
            1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(nul), '\n');
        error =
            AtLine(name, static_cast<int>(line), "NUL byte in the line; a palette file is text");
        return false;
    }
    // A byte-order mark before the first line is not part of it.
    text = SkipByteOrderMark(text);
    Lines lines(text);
    std::string_view first;
    if (!lines.Next(first)) {
        error = ShownName(name) + ": empty file, not a palette";
        return false;
    }
    Palette parsed{};
    const std::string_view magic = Trimmed(first);
    bool ok = false;
    if (magic == "GIMP Palette") {
        ok = ParseGimp(lines, name, parsed, error);
    } else if (magic == "JASC-PAL") {
        ok = ParseJasc(lines, name, parsed, error);
    } else {
        error = AtLine(name, 1, "not a palette file: expected \"GIMP Palette\" or \"JASC-PAL\"");
    }
    if (ok) {
        palette = parsed;
    }
    return ok;
}

const char* BandName(int base) {
    // Any index inside a band works too: 130 / 64 is 2, "snow". The % 4 keeps the subscript inside
    // the table, so 256 wraps round to "grass".
    return kBandNames[static_cast<std::size_t>(base / 64) % 4];
}

std::string FormatGimpPalette(const Palette& palette, std::string_view name,
                              std::string_view comment) {
    std::string text = "GIMP Palette\nName: " + std::string(name) + "\nColumns: 16\n";
    Lines lines(comment);
    std::string_view line;
    while (lines.Next(line)) {
        // The leading '#' makes ParseGimp skip the line even if its text reads like a colour.
        text += line.empty() ? std::string("#\n") : "# " + std::string(line) + "\n";
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        const Rgb& c = palette[i];
        // Three numbers of three digits, two spaces, a tab and the terminator take 13 bytes, so
        // nothing is cut off.
        char entry[32];
        std::snprintf(entry, sizeof entry, "%3u %3u %3u\t", unsigned{c.r}, unsigned{c.g},
                      unsigned{c.b});
        text += entry;
        // Index 81 gives 81 / 64 = 1 and 81 % 64 = 17, "desert 17". Index 0 is taken by the sky,
        // so the first grass name is "grass 1".
        text += i == 0 ? std::string("sky")
                       : std::string(kBandNames[i / 64]) + " " + std::to_string(i % 64);
        text += "\n";
    }
    return text;
}

}  // namespace flyover
