#include "check/Tga.h"

#include <string>

#include "dsres/ByteReader.h"

namespace kn {

std::size_t TgaHeader::DataOffset() const {
  return kTgaHeaderSize + idLength + (colorMapType == 1 ? std::size_t{colorMapLength} * ((colorMapEntryBits + 7u) / 8u) : 0);
}

Result<TgaHeader> ReadTgaHeader(std::span<const std::byte> bytes, std::uint64_t fileSize) {
  ByteReader r(bytes);
  TgaHeader h;
  h.idLength = r.U8();
  h.colorMapType = r.U8();
  h.imageType = r.U8();
  r.Skip(2);  // first colour map entry
  h.colorMapLength = r.U16();
  h.colorMapEntryBits = r.U8();
  r.Skip(4);  // x and y origin
  h.width = r.U16();
  h.height = r.U16();
  h.bitsPerPixel = r.U8();
  h.descriptor = r.U8();
  if (r.Failed()) return Error{"shorter than a TGA header", {}, {}};
  const std::uint8_t kind = h.imageType & 7;
  if (h.imageType == 0 || kind > 3 || (h.imageType > 3 && h.imageType < 9) || h.imageType > 11)
    return Error{"image type " + std::to_string(h.imageType) + " is no TGA image", {}, 2};
  if (h.colorMapType > 1) return Error{"colour map type " + std::to_string(h.colorMapType), {}, 1};
  const std::uint8_t bpp = h.bitsPerPixel;
  if (bpp != 8 && bpp != 15 && bpp != 16 && bpp != 24 && bpp != 32)
    return Error{std::to_string(bpp) + " bits per pixel", {}, 16};
  if (h.width == 0 || h.height == 0) return Error{"no pixels (" + std::to_string(h.width) + " x " + std::to_string(h.height) + ")", {}, 12};
  if (!h.RunLength()) {
    const std::uint64_t needed = h.DataOffset() + std::uint64_t{h.width} * h.height * ((bpp + 7u) / 8u);
    if (needed > fileSize)
      return Error{std::to_string(fileSize) + " bytes, but " + std::to_string(h.width) + " x " + std::to_string(h.height) +
                       " pixels of " + std::to_string(bpp) + " bits need " + std::to_string(needed),
                   {}, {}};
  }
  return h;
}

}  // namespace kn
