#include <algorithm>
#include <string>

#include "dsres/ByteReader.h"
#include "dsres/RawImage.h"

namespace kn {

namespace {

constexpr std::size_t kRawHeaderSize = 16;

// The header and the largest level of a .raw entry, its pixels a view of the
// bytes; smaller levels follow it and are ignored.
struct RawLevel {
  std::uint32_t header[3] = {0, 0, 0};
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::span<const std::byte> pixels;
};

Result<RawLevel> ReadLevel(std::span<const std::byte> bytes) {
  ByteReader in(bytes);
  RawLevel level;
  for (auto& word : level.header) word = in.U32();
  level.width = in.U16();
  level.height = in.U16();
  if (in.Failed()) return Error{"shorter than the 16-byte header of a raw texture", {}, 0};
  level.pixels = in.Bytes(std::size_t{level.width} * level.height * 4);
  if (in.Failed())
    return Error{"shorter than the " + std::to_string(level.width) + " x " + std::to_string(level.height) +
                     " pixels of its first level",
                 {}, kRawHeaderSize};
  return level;
}

// Uncompressed true-colour, 32 bits per pixel, bottom-left origin: the
// image's first row becomes the TGA's bottom row.
std::array<std::byte, 18> TgaHeader(std::uint16_t width, std::uint16_t height) {
  std::array<std::byte, 18> out{};
  out[2] = std::byte{2};
  out[12] = std::byte(static_cast<std::uint8_t>(width & 0xff));
  out[13] = std::byte(static_cast<std::uint8_t>(width >> 8));
  out[14] = std::byte(static_cast<std::uint8_t>(height & 0xff));
  out[15] = std::byte(static_cast<std::uint8_t>(height >> 8));
  out[16] = std::byte{32};
  return out;
}

}  // namespace

Result<RawImage> LoadRawImage(std::span<const std::byte> bytes) {
  Result<RawLevel> level = ReadLevel(bytes);
  if (!level) return level.error();
  RawImage image;
  std::copy(std::begin(level->header), std::end(level->header), std::begin(image.header));
  image.width = level->width;
  image.height = level->height;
  image.pixels.assign(level->pixels.begin(), level->pixels.end());
  return image;
}

std::vector<std::byte> EncodeTga(const RawImage& image) {
  std::size_t size = std::size_t{image.width} * image.height * 4;
  // An image whose pixel array does not match its size is written as its
  // size demands, missing pixels black and transparent.
  std::vector<std::byte> out(18 + size, std::byte{0});
  const auto header = TgaHeader(image.width, image.height);
  std::copy(header.begin(), header.end(), out.begin());
  std::copy_n(image.pixels.begin(), std::min(size, image.pixels.size()), out.begin() + 18);
  return out;
}

Result<RawTga> TgaOfRaw(std::span<const std::byte> bytes) {
  Result<RawLevel> level = ReadLevel(bytes);
  if (!level) return level.error();
  return RawTga{TgaHeader(level->width, level->height), level->pixels};
}

}  // namespace kn
