#pragma once
// The pictures the software rasterizer draws into: RGBA pixels, row 0 at the
// top.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kn {

struct Rgba8 {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(const Rgba8&, const Rgba8&) = default;
};

class RasterImage {
public:
  RasterImage() = default;
  // Sides below 0 are taken as 0.
  RasterImage(int width, int height, Rgba8 fill = {});

  int Width() const { return width_; }
  int Height() const { return height_; }
  bool Contains(int x, int y) const { return x >= 0 && y >= 0 && x < width_ && y < height_; }
  // The pixel at (x, y), which must lie inside.
  Rgba8 At(int x, int y) const { return pixels_[Index(x, y)]; }
  Rgba8& At(int x, int y) { return pixels_[Index(x, y)]; }
  // Sets a pixel; one outside the picture is left out.
  void Put(int x, int y, Rgba8 colour) {
    if (Contains(x, y)) At(x, y) = colour;
  }
  std::span<const Rgba8> Pixels() const { return pixels_; }
  std::span<Rgba8> Pixels() { return pixels_; }

  // Fills the rectangle of w x h pixels at (x, y), cut to the picture.
  void FillRect(int x, int y, int w, int h, Rgba8 colour);
  // The rectangle's outline, `thickness` pixels wide inwards.
  void FrameRect(int x, int y, int w, int h, Rgba8 colour, int thickness = 1);
  // Copies source with its top-left pixel at (x, y), cut to the picture.
  void Paste(const RasterImage& source, int x, int y);
  // Lays every pixel of overlay whose alpha is not 0 over this picture at
  // (x, y), mixed as overlay alpha / 255 of the overlay's colour; the alpha
  // of this picture is kept.
  void BlendOver(const RasterImage& overlay, int x, int y);

private:
  std::size_t Index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) + static_cast<std::size_t>(x);
  }
  int width_ = 0;
  int height_ = 0;
  std::vector<Rgba8> pixels_;
};

}  // namespace kn
