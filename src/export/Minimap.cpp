#include "export/Minimap.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <optional>

#include "dsres/RawImage.h"
#include "raster/Rasterizer.h"

namespace kn {

namespace {

constexpr std::size_t kResRefLimit = 16;
constexpr std::string_view kMinimapPrefix = "mi_";

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// A whole number written in decimal without leading zeros; none otherwise.
std::optional<std::uint64_t> Number(std::string_view digits) {
  if (digits.empty() || (digits.size() > 1 && digits[0] == '0')) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::string Base36(std::uint64_t value) {
  std::string digits;
  do {
    digits.insert(digits.begin(), "0123456789abcdefghijklmnopqrstuvwxyz"[value % 36]);
    value /= 36;
  } while (value > 0);
  return digits;
}

}  // namespace

std::string MinimapName(std::string_view modelName) {
  std::string name = std::string(kMinimapPrefix) + Lower(modelName);
  if (name.size() <= kResRefLimit) return name;
  const std::size_t cellAt = modelName.rfind('_');
  if (cellAt != std::string_view::npos && cellAt > 0) {
    const std::size_t tileAt = modelName.rfind('_', cellAt - 1);
    if (tileAt != std::string_view::npos) {
      const auto tile = Number(modelName.substr(tileAt + 1, cellAt - tileAt - 1));
      const auto cell = Number(modelName.substr(cellAt + 1));
      if (tile && cell) {
        std::string compact = std::string(kMinimapPrefix) + Lower(modelName.substr(0, tileAt)) + Base36(*tile) + "_" +
                              Base36(*cell);
        if (compact.size() <= kResRefLimit) return compact;
      }
    }
  }
  name.resize(kResRefLimit);
  return name;
}

RasterImage RenderMinimap(std::span<const TopDownTriangle> triangles) {
  RasterImage image(kMinimapSide, kMinimapSide, Rgba8{0, 0, 0, 255});
  Rasterizer rasterizer(image);
  TopDownView view;
  view.side = kMinimapSide;
  DrawTopDown(rasterizer, triangles, view);
  return image;
}

std::vector<std::byte> EncodeMinimapTga(const RasterImage& image) {
  RawImage header;
  header.width = static_cast<std::uint16_t>(std::clamp(image.Width(), 0, 0xffff));
  header.height = static_cast<std::uint16_t>(std::clamp(image.Height(), 0, 0xffff));
  std::vector<std::byte> tga = EncodeTga(header);  // the header, and the pixels black until set here
  std::byte* out = tga.data() + 18;
  for (int y = header.height - 1; y >= 0; --y) {
    for (int x = 0; x < header.width; ++x) {
      const Rgba8 p = image.At(x, y);
      *out++ = std::byte{p.b};
      *out++ = std::byte{p.g};
      *out++ = std::byte{p.r};
      *out++ = std::byte{p.a};
    }
  }
  return tga;
}

}  // namespace kn
