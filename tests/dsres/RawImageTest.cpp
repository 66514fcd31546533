/*
 * Builds raw textures in memory, loads them and encodes them as TGA, comparing headers, pixel
 * bytes and error texts. Loading keeps just the first, largest level, and the encoder puts an
 * 18-byte header before those pixels without reordering them.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "dsres/RawImage.h"
#include "platform/Files.h"
#include "support/TempFolder.h"
#include "tools/formats/RawWriter.h"

namespace kn {
namespace {

std::vector<std::byte> Pixels(std::size_t count) {
  std::vector<std::byte> p(count * 4);
  // The bytes repeat only after 256, and a 300-pixel row is 1200 bytes, no multiple of that, so
  // swapped rows would differ.
  for (std::size_t i = 0; i < p.size(); ++i) p[i] = std::byte(static_cast<std::uint8_t>(i * 7 + 1));
  return p;
}

std::vector<std::byte> Bytes(std::initializer_list<int> values) {
  std::vector<std::byte> out;
  for (int v : values) out.push_back(std::byte(static_cast<std::uint8_t>(v)));
  return out;
}

TEST(RawImage, ReadsTheHeaderAndOnlyTheLargestLevel) {
  auto pixels = Pixels(4 * 2);
  auto file = RawBytes(4, 2, pixels, 3);
  ASSERT_GT(file.size(), 16 + pixels.size());  // the smaller levels are there
  auto image = LoadRawImage(file);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->header[0], 0x52617069u);  // "ipaR"
  EXPECT_EQ(image->header[1], 0x38383838u);  // "8888"
  EXPECT_EQ(image->header[2], 0x00030000u);  // flags 0, 3 levels
  EXPECT_EQ(image->width, 4);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->pixels, pixels);
}

TEST(RawImage, RejectsEntriesShorterThanTheirFirstLevel) {
  auto file = RawBytes(3, 3, Pixels(9));
  ASSERT_TRUE(LoadRawImage(file));
  // The full size is 16 + 3 * 3 * 4 = 52 bytes, so even 51 must fail. Below 16 the header is
  // blamed, at byte 0; from 16 on the pixels are, at byte 16.
  for (std::size_t size = 0; size < file.size(); ++size) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(LoadRawImage(std::span(file).first(size)));
  }
  EXPECT_EQ(LoadRawImage(std::span(file).first(15)).error().Text(),
            "at byte 0: shorter than the 16-byte header of a raw texture");
  EXPECT_EQ(LoadRawImage(std::span(file).first(50)).error().Text(),
            "at byte 16: shorter than the 3 x 3 pixels of its first level");
  // A width of zero needs no pixel bytes, so the header alone is a valid, empty image.
  auto empty = LoadRawImage(RawBytes(0, 5, {}));
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->pixels.empty());
}

TEST(RawImage, TgaOfOnePixelIsTwentyTwoBytes) {
  RawImage image;
  image.width = 1;
  image.height = 1;
  image.pixels = Bytes({0x10, 0x20, 0x30, 0x40});
  // 18 + 4 = 22 bytes: type 2 is uncompressed true colour, width and height are little-endian, and
  // 32 is the bits per pixel.
  EXPECT_EQ(EncodeTga(image),
            Bytes({0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 32, 0, 0x10, 0x20, 0x30, 0x40}));
}

TEST(RawImage, TgaKeepsTheRowsInTheirOrder) {
  // 300 x 2: the width needs both bytes of its field.
  auto pixels = Pixels(300 * 2);
  auto image = LoadRawImage(RawBytes(300, 2, pixels, 2));
  ASSERT_TRUE(image);
  auto tga = EncodeTga(*image);
  ASSERT_EQ(tga.size(), 18 + pixels.size());
  // 300 is 0x012c, stored low byte first.
  EXPECT_EQ(tga[12], std::byte{0x2c});
  EXPECT_EQ(tga[13], std::byte{0x01});
  EXPECT_EQ(tga[14], std::byte{2});
  EXPECT_EQ(tga[15], std::byte{0});
  EXPECT_EQ(tga[17], std::byte{0});  // bottom-left origin: row 0 is the bottom row
  EXPECT_TRUE(std::equal(pixels.begin(), pixels.end(), tga.begin() + 18));
}

}  // namespace
}  // namespace kn
