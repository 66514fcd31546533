#pragma once
// A tile model seen from straight above, as the minimaps and the contact
// sheet draw it: the tile's square -5 … 5 in x and y (x to the right, y up,
// z towards the viewer) fills a square of pixels, each triangle textured and
// shaded by how much it faces up (a light straight above the tile).

#include <array>
#include <span>

#include "raster/Rasterizer.h"

namespace kn {

class RasterTexture;

struct TopDownCorner {
  float x = 0, y = 0, z = 0;  // model coordinates
  float u = 0, v = 0;
};

struct TopDownTriangle {
  std::array<TopDownCorner, 3> corners;
  const RasterTexture* texture = nullptr;  // none: drawn in the view's untextured colour
};

struct TopDownView {
  double left = 0, top = 0;  // the pixel position of the square's corner (-5, 5)
  double side = 32;          // the square's side in pixels
  Rgba8 untextured{128, 128, 128, 255};
};

// The shade of a triangle lit from straight above: 256 for one that faces
// straight up or down, falling to 64 for one seen edge-on; 0 when its
// corners make no triangle.
int TopDownShade(const std::array<TopDownCorner, 3>& corners);

// The triangle's corners in the view's pixels, depth its z.
std::array<RasterVertex, 3> TopDownCorners(const std::array<TopDownCorner, 3>& corners, const TopDownView& view);

// Draws every triangle, in order, with the nearest (highest) one in front.
void DrawTopDown(Rasterizer& rasterizer, std::span<const TopDownTriangle> triangles, const TopDownView& view);

}  // namespace kn
