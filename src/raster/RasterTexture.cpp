#include "raster/RasterTexture.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kn {

namespace {

// The exponent of the largest power of two not above n (n >= 1).
int FloorLog2(int n) {
  int bits = 0;
  while ((2 << bits) <= n) ++bits;
  return bits;
}

std::uint8_t Mean(std::uint32_t sum, std::uint32_t count) {
  return static_cast<std::uint8_t>((sum + count / 2) / count);
}

// The positions sampled in [lo, hi): all of them up to 4, otherwise 4 spread
// evenly, each at the middle of its quarter.
int Samples(int lo, int hi, int* at) {
  const int span = hi - lo;
  if (span <= 4) {
    for (int s = 0; s < span; ++s) at[s] = lo + s;
    return span;
  }
  for (int s = 0; s < 4; ++s) at[s] = lo + (2 * s + 1) * span / 8;
  return 4;
}

// The column (or row) of a repeating coordinate in a level side.
int Wrap(double t, int side) {
  if (!std::isfinite(t)) return 0;
  const double f = t - std::floor(t);  // 0 <= f <= 1 (1 only by rounding of a tiny negative t)
  const int i = static_cast<int>(f * side);
  return std::clamp(i, 0, side - 1);
}

}  // namespace

std::optional<RasterTexture> RasterTexture::FromBgra(int width, int height, std::span<const std::byte> texels,
                                                     int largestKeptSide) {
  if (width <= 0 || height <= 0) return std::nullopt;
  if (texels.size() / 4 / static_cast<std::size_t>(width) < static_cast<std::size_t>(height)) return std::nullopt;
  RasterTexture texture;
  texture.width_ = width;
  texture.height_ = height;

  const int bound = std::max(largestKeptSide, 1);
  Level first;
  first.widthBits = FloorLog2(std::min(width, bound));
  first.heightBits = FloorLog2(std::min(height, bound));
  first.shift = std::max(FloorLog2(width) - first.widthBits, FloorLog2(height) - first.heightBits);
  const int w = first.Width(), h = first.Height();
  first.texels.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(texels.data());
  int xs[4], ys[4];
  for (int j = 0; j < h; ++j) {
    const int ny = Samples(static_cast<int>(std::int64_t{j} * height / h),
                           static_cast<int>(std::int64_t{j + 1} * height / h), ys);
    for (int i = 0; i < w; ++i) {
      const int nx = Samples(static_cast<int>(std::int64_t{i} * width / w),
                             static_cast<int>(std::int64_t{i + 1} * width / w), xs);
      std::uint32_t sum[4] = {0, 0, 0, 0};
      for (int b = 0; b < ny; ++b) {
        const std::uint8_t* row = bytes + static_cast<std::size_t>(ys[b]) * static_cast<std::size_t>(width) * 4;
        for (int a = 0; a < nx; ++a) {
          const std::uint8_t* t = row + static_cast<std::size_t>(xs[a]) * 4;
          sum[0] += t[2];
          sum[1] += t[1];
          sum[2] += t[0];
          sum[3] += t[3];
        }
      }
      const auto n = static_cast<std::uint32_t>(nx * ny);
      first.texels[static_cast<std::size_t>(j) * static_cast<std::size_t>(w) + static_cast<std::size_t>(i)] = {
          Mean(sum[0], n), Mean(sum[1], n), Mean(sum[2], n), Mean(sum[3], n)};
    }
  }
  texture.levels_.push_back(std::move(first));

  while (texture.levels_.back().widthBits > 0 || texture.levels_.back().heightBits > 0) {
    const Level& last = texture.levels_.back();
    Level next;
    next.shift = last.shift + 1;
    next.widthBits = std::max(last.widthBits - 1, 0);
    next.heightBits = std::max(last.heightBits - 1, 0);
    const int nw = next.Width(), nh = next.Height(), lw = last.Width();
    const int fx = last.Width() / nw, fy = last.Height() / nh;  // 1 or 2
    next.texels.resize(static_cast<std::size_t>(nw) * static_cast<std::size_t>(nh));
    for (int j = 0; j < nh; ++j) {
      for (int i = 0; i < nw; ++i) {
        std::uint32_t sum[4] = {0, 0, 0, 0};
        for (int b = 0; b < fy; ++b) {
          for (int a = 0; a < fx; ++a) {
            const Rgba8 t = last.texels[static_cast<std::size_t>(j * fy + b) * static_cast<std::size_t>(lw) +
                                        static_cast<std::size_t>(i * fx + a)];
            sum[0] += t.r;
            sum[1] += t.g;
            sum[2] += t.b;
            sum[3] += t.a;
          }
        }
        const auto n = static_cast<std::uint32_t>(fx * fy);
        next.texels[static_cast<std::size_t>(j) * static_cast<std::size_t>(nw) + static_cast<std::size_t>(i)] = {
            Mean(sum[0], n), Mean(sum[1], n), Mean(sum[2], n), Mean(sum[3], n)};
      }
    }
    texture.levels_.push_back(std::move(next));
  }
  return texture;
}

int RasterTexture::LevelFor(double texelsPerPixel) const {
  int shift = 0;
  // Each level has a quarter of the texels of the one before.
  for (double r = texelsPerPixel; r > 2.0 && shift < 62; r /= 4.0) ++shift;
  for (std::size_t l = 0; l < levels_.size(); ++l)
    if (levels_[l].shift >= shift) return static_cast<int>(l);
  return static_cast<int>(levels_.size()) - 1;
}

Rgba8 RasterTexture::Sample(int level, double u, double v) const {
  const Level& l = levels_[static_cast<std::size_t>(std::clamp(level, 0, static_cast<int>(levels_.size()) - 1))];
  const int x = Wrap(u, l.Width()), y = Wrap(v, l.Height());
  return l.texels[static_cast<std::size_t>(y) * static_cast<std::size_t>(l.Width()) + static_cast<std::size_t>(x)];
}

}  // namespace kn
