#include "raster/TopDown.h"

#include <cmath>

#include "raster/RasterTexture.h"

namespace kn {

int TopDownShade(const std::array<TopDownCorner, 3>& c) {
  const double ax = double{c[1].x} - c[0].x, ay = double{c[1].y} - c[0].y, az = double{c[1].z} - c[0].z;
  const double bx = double{c[2].x} - c[0].x, by = double{c[2].y} - c[0].y, bz = double{c[2].z} - c[0].z;
  const double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
  const double length = std::sqrt(nx * nx + ny * ny + nz * nz);
  if (!(length > 0) || !std::isfinite(length)) return 0;
  return 64 + static_cast<int>(std::floor(192.0 * (std::fabs(nz) / length) + 0.5));
}

std::array<RasterVertex, 3> TopDownCorners(const std::array<TopDownCorner, 3>& corners, const TopDownView& view) {
  const double scale = view.side / 10.0;
  std::array<RasterVertex, 3> out;
  for (std::size_t k = 0; k < 3; ++k) {
    const TopDownCorner& c = corners[k];
    out[k] = {view.left + (double{c.x} + 5.0) * scale, view.top + (5.0 - double{c.y}) * scale, double{c.z},
              double{c.u}, double{c.v}};
  }
  return out;
}

void DrawTopDown(Rasterizer& rasterizer, std::span<const TopDownTriangle> triangles, const TopDownView& view) {
  for (const TopDownTriangle& t : triangles) {
    const int shade = TopDownShade(t.corners);
    if (shade == 0) continue;
    rasterizer.Draw(TopDownCorners(t.corners, view), {t.texture, view.untextured, shade});
  }
}

}  // namespace kn
