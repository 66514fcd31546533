#pragma once
// Raw textures (.raw) and their TGA export.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/Result.h"

namespace kn {

struct RawImage {
  std::uint32_t header[3] = {0, 0, 0};
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::byte> pixels;  // width * height * 4, B G R A
};

// The image, or why there is none: the entry is shorter than its header or
// its first level (with the offset where that starts).
Result<RawImage> LoadRawImage(std::span<const std::byte> bytes);

// The TGA file bytes of an image: an 18-byte header (uncompressed
// true-colour, 32 bits, bottom-left origin) and the rows as they stand.
std::vector<std::byte> EncodeTga(const RawImage& image);

// The TGA of a .raw entry's largest level without copying its pixels: the
// header and a view of the pixels in bytes, together the same bytes as
// EncodeTga(*LoadRawImage(bytes)). Fails where LoadRawImage fails.
struct RawTga {
  std::array<std::byte, 18> header{};
  std::span<const std::byte> pixels;
};
Result<RawTga> TgaOfRaw(std::span<const std::byte> bytes);

}  // namespace kn
