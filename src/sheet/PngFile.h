#pragma once
// PNG files of the rasterizer's pictures, through libpng: 8-bit RGBA, rows
// from the top.

#include <cstddef>
#include <filesystem>
#include <span>
#include <vector>

#include "platform/Result.h"
#include "raster/RasterImage.h"

namespace kn {

// The PNG file's bytes; fails (with libpng's reason) when libpng does.
Result<std::vector<std::byte>> EncodePng(const RasterImage& image);
// Written beside path and renamed over it, so that a failure leaves no half
// picture; the error names the file and the reason.
Status WritePng(const RasterImage& image, const std::filesystem::path& path);
// The picture in PNG bytes, in any colour type libpng reads, as RGBA.
Result<RasterImage> DecodePng(std::span<const std::byte> bytes);

}  // namespace kn
