#include "raster/Rasterizer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "raster/RasterTexture.h"

namespace kn {

namespace {

constexpr int kSubpixelBits = 8;
constexpr std::int64_t kOne = std::int64_t{1} << kSubpixelBits;
constexpr std::int64_t kHalf = kOne / 2;
constexpr double kNothing = -std::numeric_limits<double>::infinity();
// Texture coordinates (in texels, from the triangle's own whole-number
// offset) beyond this are not stepped texel by texel: the triangle is drawn
// in the texture's average colour.
constexpr double kMaxTexelCoordinate = 1099511627776.0;  // 2^40

struct Fixed {
  std::int64_t x, y;
};

Fixed Snap(const RasterVertex& v) {
  // x * 256 is exact; adding a half and flooring rounds to the nearest step.
  return {static_cast<std::int64_t>(std::floor(v.x * static_cast<double>(kOne) + 0.5)),
          static_cast<std::int64_t>(std::floor(v.y * static_cast<double>(kOne) + 0.5))};
}

// Twice the signed area of (a, b, p); positive when p lies to the right of
// a -> b on the screen (y down).
std::int64_t Edge(Fixed a, Fixed b, Fixed p) { return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x); }

// A top edge (horizontal, the triangle below it) or a left edge (going up):
// pixel centres on it belong to the triangle.
bool TopLeft(Fixed a, Fixed b) { return (a.y == b.y && b.x > a.x) || b.y < a.y; }

std::uint8_t Shaded(std::uint32_t c, std::uint32_t shade) { return static_cast<std::uint8_t>((c * shade + 128) >> 8); }

// An attribute as a plane over the snapped corners: value = base + dx * x + dy * y
// at pixel position (x, y).
struct Plane {
  double base = 0, dx = 0, dy = 0;
  double At(double x, double y) const { return base + dx * x + dy * y; }
};

Plane PlaneOf(const std::array<double, 3>& a, const std::array<double, 3>& x, const std::array<double, 3>& y,
              double det) {
  const double dx1 = x[1] - x[0], dy1 = y[1] - y[0], dx2 = x[2] - x[0], dy2 = y[2] - y[0];
  const double da1 = a[1] - a[0], da2 = a[2] - a[0];
  Plane p;
  p.dx = (da1 * dy2 - da2 * dy1) / det;
  p.dy = (da2 * dx1 - da1 * dx2) / det;
  p.base = a[0] - p.dx * x[0] - p.dy * y[0];
  return p;
}

}  // namespace

Rasterizer::Rasterizer(RasterImage& target)
    : target_(target),
      depth_(static_cast<std::size_t>(target.Width()) * static_cast<std::size_t>(target.Height()), kNothing) {}

bool Rasterizer::Drawn(int x, int y) const {
  return target_.Contains(x, y) &&
         depth_[static_cast<std::size_t>(y) * static_cast<std::size_t>(target_.Width()) + static_cast<std::size_t>(x)] >
             kNothing;
}

bool Rasterizer::Draw(const std::array<RasterVertex, 3>& corners, const RasterStyle& style) {
  for (const RasterVertex& c : corners) {
    for (double value : {c.x, c.y, c.depth, c.u, c.v})
      if (!std::isfinite(value)) return false;
    if (std::fabs(c.x) > kMaxCoordinate || std::fabs(c.y) > kMaxCoordinate) return false;
  }
  std::array<const RasterVertex*, 3> v = {&corners[0], &corners[1], &corners[2]};
  std::array<Fixed, 3> p = {Snap(*v[0]), Snap(*v[1]), Snap(*v[2])};
  std::int64_t area = Edge(p[0], p[1], p[2]);
  if (area == 0) return false;
  if (area < 0) {  // the other winding: the same triangle with two corners swapped
    std::swap(v[1], v[2]);
    std::swap(p[1], p[2]);
    area = -area;
  }

  // The pixels whose centres can lie inside.
  const auto firstPixel = [](std::int64_t lo) {
    // The smallest i with i * 256 + 128 >= lo.
    const std::int64_t t = lo - kHalf;
    return t >= 0 ? (t + kOne - 1) / kOne : -((-t) / kOne);
  };
  const auto lastPixel = [](std::int64_t hi) {
    // The largest i with i * 256 + 128 <= hi.
    const std::int64_t t = hi - kHalf;
    return t >= 0 ? t / kOne : -((-t + kOne - 1) / kOne);
  };
  const std::int64_t x0 = std::max<std::int64_t>(firstPixel(std::min({p[0].x, p[1].x, p[2].x})), 0);
  const std::int64_t x1 = std::min<std::int64_t>(lastPixel(std::max({p[0].x, p[1].x, p[2].x})), target_.Width() - 1);
  const std::int64_t y0 = std::max<std::int64_t>(firstPixel(std::min({p[0].y, p[1].y, p[2].y})), 0);
  const std::int64_t y1 = std::min<std::int64_t>(lastPixel(std::max({p[0].y, p[1].y, p[2].y})), target_.Height() - 1);
  if (x0 > x1 || y0 > y1) return true;  // drawn, outside the picture

  // Edge i is the one opposite corner i; its value at a point is corner i's weight.
  const std::array<std::pair<std::size_t, std::size_t>, 3> edges = {{{1, 2}, {2, 0}, {0, 1}}};
  std::array<std::int64_t, 3> rowStart{}, stepX{}, stepY{}, bias{};
  const Fixed start{x0 * kOne + kHalf, y0 * kOne + kHalf};
  for (std::size_t e = 0; e < 3; ++e) {
    const Fixed a = p[edges[e].first], b = p[edges[e].second];
    rowStart[e] = Edge(a, b, start);
    stepX[e] = -(b.y - a.y) * kOne;
    stepY[e] = (b.x - a.x) * kOne;
    bias[e] = TopLeft(a, b) ? 0 : -1;
  }

  // The planes, over the snapped corners in pixels (exact in double).
  const double one = static_cast<double>(kOne);
  const std::array<double, 3> xs = {static_cast<double>(p[0].x) / one, static_cast<double>(p[1].x) / one,
                                    static_cast<double>(p[2].x) / one};
  const std::array<double, 3> ys = {static_cast<double>(p[0].y) / one, static_cast<double>(p[1].y) / one,
                                    static_cast<double>(p[2].y) / one};
  const double det = static_cast<double>(area) / (one * one);  // twice the area in pixels, exactly
  const Plane depth = PlaneOf({v[0]->depth, v[1]->depth, v[2]->depth}, xs, ys, det);

  // The texture level: texels of the full-size texture per pixel, from the
  // two doubled areas. Its coordinates are planes in level texels, from a
  // whole-number offset that leaves them at or above 0 at the corners.
  const RasterTexture::Level* level = nullptr;
  Plane tu, tv;
  Rgba8 flat = style.colour;
  if (style.texture) {
    const double du1 = v[1]->u - v[0]->u, dv1 = v[1]->v - v[0]->v;
    const double du2 = v[2]->u - v[0]->u, dv2 = v[2]->v - v[0]->v;
    const double uvArea = std::fabs(du1 * dv2 - du2 * dv1) * style.texture->Width() * style.texture->Height();
    level = &style.texture->LevelAt(style.texture->LevelFor(uvArea / det));
    const double offsetU = std::floor(std::min({v[0]->u, v[1]->u, v[2]->u}));
    const double offsetV = std::floor(std::min({v[0]->v, v[1]->v, v[2]->v}));
    const double w = level->Width(), h = level->Height();
    const std::array<double, 3> us = {(v[0]->u - offsetU) * w, (v[1]->u - offsetU) * w, (v[2]->u - offsetU) * w};
    const std::array<double, 3> vs = {(v[0]->v - offsetV) * h, (v[1]->v - offsetV) * h, (v[2]->v - offsetV) * h};
    if (std::max({us[0], us[1], us[2], vs[0], vs[1], vs[2]}) > kMaxTexelCoordinate) {
      flat = style.texture->Average();
      flat.a = 255;
      level = nullptr;
    } else {
      tu = PlaneOf(us, xs, ys, det);
      tv = PlaneOf(vs, xs, ys, det);
    }
  }
  const auto shade = static_cast<std::uint32_t>(std::clamp(style.shade, 0, 256));
  flat = {Shaded(flat.r, shade), Shaded(flat.g, shade), Shaded(flat.b, shade), flat.a};

  const auto width = static_cast<std::size_t>(target_.Width());
  Rgba8* pixels = &target_.At(0, 0);
  for (std::int64_t y = y0; y <= y1; ++y) {
    const double cy = static_cast<double>(y) + 0.5;
    const double depthRow = depth.base + depth.dy * cy;
    const double uRow = tu.base + tu.dy * cy, vRow = tv.base + tv.dy * cy;
    std::array<std::int64_t, 3> w = rowStart;
    for (std::int64_t x = x0; x <= x1; ++x) {
      if (w[0] + bias[0] >= 0 && w[1] + bias[1] >= 0 && w[2] + bias[2] >= 0) {
        const double cx = static_cast<double>(x) + 0.5;
        const double z = depthRow + depth.dx * cx;
        const std::size_t at = static_cast<std::size_t>(y) * width + static_cast<std::size_t>(x);
        if (z > depth_[at]) {
          depth_[at] = z;
          if (level) {
            const auto column = static_cast<std::int64_t>(uRow + tu.dx * cx) & (level->Width() - 1);
            const auto row = static_cast<std::int64_t>(vRow + tv.dx * cx) & (level->Height() - 1);
            const Rgba8 texel = level->texels[static_cast<std::size_t>((row << level->widthBits) + column)];
            pixels[at] = {Shaded(texel.r, shade), Shaded(texel.g, shade), Shaded(texel.b, shade), 255};
          } else {
            pixels[at] = flat;
          }
        }
      }
      for (std::size_t e = 0; e < 3; ++e) w[e] += stepX[e];
    }
    for (std::size_t e = 0; e < 3; ++e) rowStart[e] += stepY[e];
  }
  return true;
}

}  // namespace kn
