#include <algorithm>

#include "dsres/ByteReader.h"
#include "dsres/Textures.h"
#include "platform/Files.h"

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

std::vector<std::byte> EncodeTga(const RawImage& image) {
  // Uncompressed true-colour, 32 bits per pixel, bottom-left origin: the
  // image's first row becomes the TGA's bottom row.
  std::size_t size = std::size_t{image.width} * image.height * 4;
  // An image whose pixel array does not match its size is written as its
  // size demands, missing pixels black and transparent.
  std::vector<std::byte> out(18 + size, std::byte{0});
  out[2] = std::byte{2};
  out[12] = std::byte(static_cast<std::uint8_t>(image.width & 0xff));
  out[13] = std::byte(static_cast<std::uint8_t>(image.width >> 8));
  out[14] = std::byte(static_cast<std::uint8_t>(image.height & 0xff));
  out[15] = std::byte(static_cast<std::uint8_t>(image.height >> 8));
  out[16] = std::byte{32};
  std::copy_n(image.pixels.begin(), std::min(size, image.pixels.size()), out.begin() + 18);
  return out;
}

bool WriteTga(const RawImage& image, const std::filesystem::path& path) {
  return WriteFileAtomically(path, EncodeTga(image));
}

}  // namespace kn
