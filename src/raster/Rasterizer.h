#pragma once
// A small software rasterizer for the pictures that must come out the same on
// every machine: the tiles' minimaps and the contact sheet of a HAK.
//
// Which pixels a triangle covers is decided in integers: corners are snapped
// to 1/256 pixel, the edge functions are exact 64-bit products, a pixel is
// sampled at its centre and a pixel centre on an edge belongs to the
// triangle only on a top or left edge, so triangles sharing an edge cover
// each pixel once. Depth and texture coordinates are planes over the snapped
// corners, evaluated at each pixel centre in double precision with every
// operation rounded on its own (the library is compiled without fusing
// a * b + c), so the same triangles give the same pixels everywhere.

#include <array>
#include <vector>

#include "raster/RasterImage.h"

namespace kn {

class RasterTexture;

struct RasterVertex {
  double x = 0, y = 0;  // in pixels, x to the right, y down; pixel (i, j) is sampled at (i + 0.5, j + 0.5)
  double depth = 0;     // larger is nearer the viewer
  double u = 0, v = 0;  // texture coordinates, repeating
};

struct RasterStyle {
  const RasterTexture* texture = nullptr;  // none: the colour alone
  Rgba8 colour{};                          // without a texture, the triangle's colour and alpha
  int shade = 256;                         // 0 … 256: colours are multiplied by shade / 256
};

class Rasterizer {
public:
  // Corners further than this from the picture's origin leave the triangle out.
  static constexpr double kMaxCoordinate = 16384.0;

  // Draws into target, which must outlive the rasterizer; nothing is drawn
  // yet, whatever the target holds.
  explicit Rasterizer(RasterImage& target);

  // Draws the triangle (either winding) into every pixel it covers where it
  // is nearer than what was drawn there before (ties keep the earlier one).
  // A textured pixel takes the texel's colour, alpha 255. False when nothing
  // could be drawn: a value that is not finite, a corner beyond
  // kMaxCoordinate, or no area once snapped.
  bool Draw(const std::array<RasterVertex, 3>& corners, const RasterStyle& style);

  // Whether a triangle was drawn into the pixel.
  bool Drawn(int x, int y) const;

private:
  RasterImage& target_;
  std::vector<double> depth_;  // -infinity where nothing was drawn
};

}  // namespace kn
