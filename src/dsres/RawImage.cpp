#include <algorithm>

#include "dsres/ByteReader.h"
#include "dsres/Textures.h"

namespace kn {

std::optional<RawImage> LoadRawImage(std::span<const std::byte> bytes) {
  ByteReader in(bytes);
  RawImage image;
  for (auto& word : image.header) word = in.U32();
  image.width = in.U16();
  image.height = in.U16();
  // Only the largest level is read; smaller levels follow it and are ignored.
  std::size_t size = std::size_t{image.width} * image.height * 4;
  auto pixels = in.Bytes(size);
  if (in.Failed()) return std::nullopt;
  image.pixels.assign(pixels.begin(), pixels.end());
  return image;
}

namespace {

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

std::optional<RawTga> TgaOfRaw(std::span<const std::byte> bytes) {
  // The same reads as LoadRawImage, so that both refuse the same entries.
  ByteReader in(bytes);
  for (int word = 0; word < 3; ++word) in.U32();
  const std::uint16_t width = in.U16();
  const std::uint16_t height = in.U16();
  auto pixels = in.Bytes(std::size_t{width} * height * 4);
  if (in.Failed()) return std::nullopt;
  return RawTga{TgaHeader(width, height), pixels};
}

}  // namespace kn
