#pragma once
// The pixels of a TGA image as the contact sheet draws them: uncompressed or
// run-length true colour (24 or 32 bits) and grey (8 bits), turned into
// B G R A texels with the bottom row first (v = 0), whatever the image's
// origin.

#include <cstddef>
#include <span>
#include <vector>

#include "platform/Result.h"

namespace kn {

struct TgaPixels {
  int width = 0, height = 0;
  std::vector<std::byte> bgra;  // width * height * 4, bottom row first
};

// The pixels, or why there are none: no TGA image (see ReadTgaHeader), a
// colour-mapped one, a depth this does not read, or packets that run past
// the bytes.
Result<TgaPixels> ReadTgaPixels(std::span<const std::byte> bytes);

}  // namespace kn
