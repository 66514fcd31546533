#pragma once
// A small bitmap font of our own for the labels of the pictures the
// rasterizer makes: 5 x 7 pixel glyphs on a 6-pixel advance, capitals (small
// letters are drawn as capitals), digits and the punctuation of resource
// names and messages.

#include <string_view>

#include "raster/RasterImage.h"

namespace kn {

inline constexpr int kGlyphWidth = 5;
inline constexpr int kGlyphHeight = 7;
inline constexpr int kGlyphAdvance = 6;

// Whether the font has a glyph for c (a small letter counts as its capital);
// any other character is drawn as a hollow box.
bool HasGlyph(char c);
// Draws text with its first glyph's top-left pixel at (x, y), each pixel of
// a glyph scale x scale; at most maxWidth pixels wide (whole glyphs only; a
// negative maxWidth: no limit). Returns the width drawn.
int DrawText(RasterImage& image, int x, int y, std::string_view text, Rgba8 colour, int scale = 1,
             int maxWidth = -1);
// The width text takes at a scale.
int TextWidth(std::string_view text, int scale = 1);

}  // namespace kn
