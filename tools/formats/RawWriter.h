#pragma once
// Writes raw textures (.raw) for test fixtures and the sample world.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kn {

// A .raw file: "ipaR", "8888", u16 flags 0, u16 level count, u16 width,
// u16 height, then the levels from the largest down, each half the size of
// the one before (at least 1 x 1), 4 bytes per pixel in B G R A order.
// pixels holds width * height * 4 bytes of the largest level; the smaller
// levels are point-sampled from it. levels below 1 are written as 1.
std::vector<std::byte> RawBytes(std::uint16_t width, std::uint16_t height, std::span<const std::byte> pixels,
                                int levels = 1);

}  // namespace kn
