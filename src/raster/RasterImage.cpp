#include "raster/RasterImage.h"

#include <algorithm>

namespace kn {

RasterImage::RasterImage(int width, int height, Rgba8 fill)
    : width_(std::max(width, 0)), height_(std::max(height, 0)),
      pixels_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), fill) {}

void RasterImage::FillRect(int x, int y, int w, int h, Rgba8 colour) {
  const int x0 = std::max(x, 0), y0 = std::max(y, 0);
  const int x1 = std::min(x + std::max(w, 0), width_), y1 = std::min(y + std::max(h, 0), height_);
  for (int j = y0; j < y1; ++j)
    for (int i = x0; i < x1; ++i) At(i, j) = colour;
}

void RasterImage::FrameRect(int x, int y, int w, int h, Rgba8 colour, int thickness) {
  const int t = std::max(0, std::min({thickness, w, h}));
  FillRect(x, y, w, t, colour);
  FillRect(x, y + h - t, w, t, colour);
  FillRect(x, y + t, t, h - 2 * t, colour);
  FillRect(x + w - t, y + t, t, h - 2 * t, colour);
}

void RasterImage::Paste(const RasterImage& source, int x, int y) {
  for (int j = 0; j < source.height_; ++j)
    for (int i = 0; i < source.width_; ++i) Put(x + i, y + j, source.At(i, j));
}

namespace {

std::uint8_t Mix(std::uint8_t under, std::uint8_t over, unsigned alpha) {
  return static_cast<std::uint8_t>((under * (255u - alpha) + over * alpha + 127u) / 255u);
}

}  // namespace

void RasterImage::BlendOver(const RasterImage& overlay, int x, int y) {
  for (int j = 0; j < overlay.height_; ++j) {
    for (int i = 0; i < overlay.width_; ++i) {
      const Rgba8 over = overlay.At(i, j);
      if (over.a == 0 || !Contains(x + i, y + j)) continue;
      Rgba8& under = At(x + i, y + j);
      under = {Mix(under.r, over.r, over.a), Mix(under.g, over.g, over.a), Mix(under.b, over.b, over.a), under.a};
    }
  }
}

}  // namespace kn
