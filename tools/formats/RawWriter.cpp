/*
 * Builds a texture file in memory: a 16-byte header, then each level sampled directly from the
 * full-size pixels.
 */
#include "tools/formats/RawWriter.h"

#include <algorithm>

#include "tools/formats/MeshFileOut.h"

namespace kn {

std::vector<std::byte> RawBytes(std::uint16_t width, std::uint16_t height, std::span<const std::byte> pixels,
                                int levels) {
  levels = std::max(levels, 1);
  MeshFileOut out;
  out.Text("ipaR").Text("8888").U16(0).U16(static_cast<std::uint16_t>(levels)).U16(width).U16(height);
  auto pixel = [&](std::size_t x, std::size_t y, std::size_t byte) {
    std::size_t at = (y * width + x) * 4 + byte;
    // A pixel buffer that is too short reads as zero bytes.
    return at < pixels.size() ? pixels[at] : std::byte{0};
  };
  for (int level = 0; level < levels; ++level) {
    // An 8 x 2 image with three levels gives 8 x 2, 4 x 1 and 2 x 1.
    std::size_t w = std::max<std::size_t>(width >> level, 1);
    std::size_t h = std::max<std::size_t>(height >> level, 1);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x)
        for (std::size_t b = 0; b < 4; ++b)
          out.U8(std::to_integer<std::uint8_t>(pixel(x << level, y << level, b)));
  }
  return std::move(out.Bytes());
}

}  // namespace kn
