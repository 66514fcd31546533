#pragma once
// A texture prepared for pictures drawn small (minimaps, contact sheets): the
// averages of its texels over blocks, in levels whose sides are powers of
// two, from the first that fits a bound down to 1 x 1. A picture that shows a
// texture at a few pixels per metre never reads its full-size texels, and
// reading block averages instead of single texels keeps it free of sampling
// noise.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "raster/RasterImage.h"

namespace kn {

class RasterTexture {
public:
  // The sides of the largest level kept: the largest powers of two that are
  // no larger than the texture's sides and this.
  static constexpr int kLargestKeptSide = 16;

  struct Level {
    int shift = 0;              // its sides are the texture's divided by about 2^shift
    int widthBits = 0;          // width 2^widthBits
    int heightBits = 0;         // height 2^heightBits
    std::vector<Rgba8> texels;  // row by row, the first row at v = 0
    int Width() const { return 1 << widthBits; }
    int Height() const { return 1 << heightBits; }
  };

  // From width x height texels of 4 bytes each in B, G, R, A order, rows in
  // the order they stand (the first row is v = 0, as in a bottom-left TGA).
  // Each texel of the largest level kept averages an evenly spread grid of
  // at most 4 x 4 texels of its block of the full-size texture (the whole
  // block when it is that small); each smaller level averages 2 x 2 texels of
  // the one before. Averages round to the nearest, halves up. None when a
  // side is not positive or the bytes are fewer than the texels.
  static std::optional<RasterTexture> FromBgra(int width, int height, std::span<const std::byte> texels,
                                               int largestKeptSide = kLargestKeptSide);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int LevelCount() const { return static_cast<int>(levels_.size()); }
  const Level& LevelAt(int level) const { return levels_[static_cast<std::size_t>(level)]; }

  // The level drawn where one pixel of the picture covers texelsPerPixel
  // texels of the full-size texture: the first k at which a pixel covers at
  // most 2 level texels, but never a level that is not kept.
  int LevelFor(double texelsPerPixel) const;
  // The texel at texture coordinates (u, v) of a level, repeating outside
  // 0 … 1: column floor(frac(u) * level width), row floor(frac(v) * level
  // height). A coordinate that is not finite reads column or row 0.
  Rgba8 Sample(int level, double u, double v) const;
  // The texture's average colour (its 1 x 1 level).
  Rgba8 Average() const { return levels_.back().texels.front(); }

private:
  RasterTexture() = default;
  int width_ = 0, height_ = 0;
  std::vector<Level> levels_;  // largest kept first, 1 x 1 last
};

}  // namespace kn
