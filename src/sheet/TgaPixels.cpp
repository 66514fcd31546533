#include "sheet/TgaPixels.h"

#include <string>

#include "check/Tga.h"

namespace kn {

Result<TgaPixels> ReadTgaPixels(std::span<const std::byte> bytes) {
  auto header = ReadTgaHeader(bytes, bytes.size());
  if (!header) return header.error();
  const int type = header->imageType & 7;
  const int bits = header->bitsPerPixel;
  if (type != 2 && type != 3) return Error{"a colour-mapped TGA image", {}, {}};
  if (!((type == 2 && (bits == 24 || bits == 32)) || (type == 3 && bits == 8)))
    return Error{"a TGA image of " + std::to_string(bits) + " bits a pixel", {}, {}};
  const std::size_t depth = static_cast<std::size_t>(bits / 8);
  TgaPixels out;
  out.width = header->width;
  out.height = header->height;
  const std::size_t count = static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height);
  std::size_t at = header->DataOffset();
  const Error shortData{"the TGA image's pixels run past its end", {}, {}};
  // A packet is at least its count byte and one pixel, and gives at most 128
  // pixels: bytes too few for the stated size are refused before the pixels
  // are made (a header may state 65535 x 65535).
  if (header->RunLength() && (at > bytes.size() || (bytes.size() - at) / (1 + depth) * 128 < count))
    return shortData;
  out.bgra.resize(count * 4);
  const auto put = [&](std::size_t pixel, std::size_t from) {
    std::byte* p = out.bgra.data() + pixel * 4;
    if (depth == 1) {
      p[0] = p[1] = p[2] = bytes[from];
      p[3] = std::byte{255};
    } else {
      p[0] = bytes[from];
      p[1] = bytes[from + 1];
      p[2] = bytes[from + 2];
      p[3] = depth == 4 ? bytes[from + 3] : std::byte{255};
    }
  };
  if (!header->RunLength()) {
    if (at > bytes.size() || (bytes.size() - at) / depth < count) return shortData;
    for (std::size_t i = 0; i < count; ++i) put(i, at + i * depth);
  } else {
    for (std::size_t i = 0; i < count;) {
      if (at >= bytes.size()) return shortData;
      const auto packet = std::to_integer<unsigned>(bytes[at++]);
      const std::size_t n = (packet & 0x7f) + 1;
      if (n > count - i) return Error{"a run of the TGA image runs past its pixels", {}, {}};
      if (packet & 0x80) {
        if (bytes.size() - at < depth) return shortData;
        for (std::size_t k = 0; k < n; ++k) put(i + k, at);
        at += depth;
      } else {
        if ((bytes.size() - at) / depth < n) return shortData;
        for (std::size_t k = 0; k < n; ++k) put(i + k, at + k * depth);
        at += n * depth;
      }
      i += n;
    }
  }
  // Bit 5 of the descriptor: the first row stored is the top one.
  if (header->descriptor & 0x20) {
    const std::size_t row = static_cast<std::size_t>(out.width) * 4;
    for (int y = 0; y < out.height / 2; ++y)
      std::swap_ranges(out.bgra.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y) * row),
                       out.bgra.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(y + 1) * row),
                       out.bgra.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(out.height - 1 - y) * row));
  }
  return out;
}

}  // namespace kn
