#pragma once
// The header of a TGA image: enough to check its size and kind without
// reading its pixels.

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/Result.h"

namespace kn {

inline constexpr std::size_t kTgaHeaderSize = 18;

struct TgaHeader {
  std::uint8_t idLength = 0;
  std::uint8_t colorMapType = 0;
  std::uint8_t imageType = 0;  // 1, 2, 3 uncompressed (colour-mapped, true-colour, grey); 9, 10, 11 run-length
  std::uint16_t colorMapLength = 0;
  std::uint8_t colorMapEntryBits = 0;
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::uint8_t bitsPerPixel = 0;
  std::uint8_t descriptor = 0;  // bit 5: rows from the top

  bool RunLength() const { return imageType >= 9; }
  // Where the pixels (or, for a colour map, the map) start.
  std::size_t DataOffset() const;
};

// The header, or why the bytes are no TGA image the game can load (an image
// type or pixel depth outside the format, no pixels, or, uncompressed, fewer
// bytes than its pixels need).
Result<TgaHeader> ReadTgaHeader(std::span<const std::byte> bytes, std::uint64_t fileSize);

}  // namespace kn
