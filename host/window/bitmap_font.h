// A small bitmap font for the text that the window draws over the picture
// (host/window/overlay.h): printable ASCII, each glyph 5 pixels wide and 7
// high, drawn for this program. Glyph(c) is seven rows from the top, the
// leftmost pixel in bit 4 of each; characters outside ' ' ... '~' show as '?'.
// The letters with a descender (g p q y) are drawn GlyphDrop rows lower, so
// that their tails hang below the line: a line of text is kGlyphHeight +
// kGlyphDescent rows.
#pragma once

#include <array>
#include <cstdint>

namespace flyover {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphDescent = 2;

using GlyphRows = std::array<std::uint8_t, kGlyphHeight>;

const GlyphRows& Glyph(char c);
int GlyphDrop(char c);

}  // namespace flyover
