// libFuzzer target of the raw texture reader and the TGA encoder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "dsres/RawImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::as_bytes(std::span(data, size));
  auto image = kn::LoadRawImage(bytes);
  if (!image) return 0;
  auto tga = kn::EncodeTga(*image);
  if (tga.size() != 18 + std::size_t{image->width} * image->height * 4) std::abort();
  return 0;
}
