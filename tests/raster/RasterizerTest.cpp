#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "raster/BitmapFont.h"
#include "raster/RasterImage.h"
#include "raster/RasterTexture.h"
#include "raster/Rasterizer.h"
#include "raster/TopDown.h"

namespace kn {
namespace {

constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};

std::array<RasterVertex, 3> Tri(double x0, double y0, double x1, double y1, double x2, double y2, double depth = 0) {
  return {RasterVertex{x0, y0, depth}, RasterVertex{x1, y1, depth}, RasterVertex{x2, y2, depth}};
}

// The pixels a rasterizer drew, one row of '#' and '.' per picture row.
std::string Coverage(const Rasterizer& r, int width, int height) {
  std::string out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out += r.Drawn(x, y) ? '#' : '.';
    out += '\n';
  }
  return out;
}

std::vector<std::byte> Bgra(const std::vector<Rgba8>& texels) {
  std::vector<std::byte> out;
  for (const Rgba8& t : texels)
    for (std::uint8_t c : {t.b, t.g, t.r, t.a}) out.push_back(std::byte{c});
  return out;
}

// A square whose corners and diagonal run through pixel centres, drawn as
// two triangles: every centre on a shared or outer edge goes to exactly one
// triangle, the top and left edges' centres in, the bottom and right out.
TEST(Rasterizer, TrianglesSharingAnEdgeCoverEachPixelOnce) {
  RasterImage a(6, 6), b(6, 6);
  Rasterizer first(a), second(b);
  ASSERT_TRUE(first.Draw(Tri(0.5, 0.5, 4.5, 0.5, 4.5, 4.5), {nullptr, kRed}));
  ASSERT_TRUE(second.Draw(Tri(0.5, 0.5, 4.5, 4.5, 0.5, 4.5), {nullptr, kRed}));
  EXPECT_EQ(Coverage(first, 6, 6),
            "####..\n"
            ".###..\n"
            "..##..\n"
            "...#..\n"
            "......\n"
            "......\n");
  EXPECT_EQ(Coverage(second, 6, 6),
            "......\n"
            "#.....\n"
            "##....\n"
            "###...\n"
            "......\n"
            "......\n");
}

TEST(Rasterizer, EitherWindingDrawsTheSamePixels) {
  RasterImage a(8, 8), b(8, 8);
  Rasterizer cw(a), ccw(b);
  ASSERT_TRUE(cw.Draw(Tri(1.2, 0.7, 7.1, 3.3, 2.4, 7.9), {nullptr, kRed}));
  ASSERT_TRUE(ccw.Draw(Tri(1.2, 0.7, 2.4, 7.9, 7.1, 3.3), {nullptr, kRed}));
  EXPECT_EQ(Coverage(cw, 8, 8), Coverage(ccw, 8, 8));
  EXPECT_NE(Coverage(cw, 8, 8).find('#'), std::string::npos);
}

TEST(Rasterizer, TheNearerTriangleWinsWhateverTheOrderAndTiesKeepTheFirst) {
  for (bool nearFirst : {true, false}) {
    RasterImage image(4, 4);
    Rasterizer r(image);
    const auto nearTri = Tri(0, 0, 4, 0, 0, 4, 2.0);
    const auto farTri = Tri(0, 0, 4, 0, 0, 4, 1.0);
    r.Draw(nearFirst ? nearTri : farTri, {nullptr, nearFirst ? kRed : kBlue});
    r.Draw(nearFirst ? farTri : nearTri, {nullptr, nearFirst ? kBlue : kRed});
    EXPECT_EQ(image.At(0, 0), kRed) << nearFirst;
  }
  RasterImage image(4, 4);
  Rasterizer r(image);
  r.Draw(Tri(0, 0, 4, 0, 0, 4, 1.0), {nullptr, kRed});
  r.Draw(Tri(0, 0, 4, 0, 0, 4, 1.0), {nullptr, kBlue});
  EXPECT_EQ(image.At(0, 0), kRed);
}

TEST(Rasterizer, LeavesOutWhatCannotBeDrawnAndCutsTheRestToThePicture) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  RasterImage image(4, 4);
  Rasterizer r(image);
  EXPECT_FALSE(r.Draw(Tri(0, 0, inf, 0, 0, 4), {nullptr, kRed}));
  EXPECT_FALSE(r.Draw(Tri(0, 0, 4, 0, 0, 4, nan), {nullptr, kRed}));
  EXPECT_FALSE(r.Draw(Tri(0, 0, 20000, 0, 0, 4), {nullptr, kRed}));
  EXPECT_FALSE(r.Draw(Tri(0, 0, 2, 2, 4, 4), {nullptr, kRed}));           // no area
  EXPECT_FALSE(r.Draw(Tri(0, 0, 0.001, 0, 0, 0.001), {nullptr, kRed}));  // none once snapped
  EXPECT_EQ(Coverage(r, 4, 4), "....\n....\n....\n....\n");
  // Far larger than the picture and reaching outside it on every side.
  EXPECT_TRUE(r.Draw(Tri(-100, -100, 300, -100, -100, 300), {nullptr, kBlue}));
  EXPECT_EQ(Coverage(r, 4, 4), "####\n####\n####\n####\n");
}

// A 2 x 2 texture over a 4 x 4 square: each texel fills a 2 x 2 corner, v = 0
// being the texture's first row; the shade darkens every channel but alpha.
TEST(Rasterizer, TexturedPixelsTakeTheirTexelShaded) {
  const auto texture = RasterTexture::FromBgra(2, 2, Bgra({kRed, kBlue, {0, 255, 0, 7}, {255, 255, 255, 255}}));
  ASSERT_TRUE(texture);
  RasterImage image(4, 4);
  Rasterizer r(image);
  const RasterStyle style{&*texture, {}, 128};
  r.Draw({RasterVertex{0, 0, 0, 0, 0}, RasterVertex{4, 0, 0, 1, 0}, RasterVertex{4, 4, 0, 1, 1}}, style);
  r.Draw({RasterVertex{0, 0, 0, 0, 0}, RasterVertex{4, 4, 0, 1, 1}, RasterVertex{0, 4, 0, 0, 1}}, style);
  EXPECT_EQ(image.At(0, 0), (Rgba8{128, 0, 0, 255}));
  EXPECT_EQ(image.At(3, 1), (Rgba8{0, 0, 128, 255}));
  EXPECT_EQ(image.At(1, 3), (Rgba8{0, 128, 0, 255}));
  EXPECT_EQ(image.At(2, 2), (Rgba8{128, 128, 128, 255}));
}

TEST(RasterTexture, LevelsAverageBlocksAndOnlyTheSmallOnesAreKept) {
  std::vector<Rgba8> texels;
  for (int i = 0; i < 4 * 4; ++i) texels.push_back({static_cast<std::uint8_t>(10 * i), 0, 255, 255});
  const auto texture = RasterTexture::FromBgra(4, 4, Bgra(texels), 2);
  ASSERT_TRUE(texture);
  EXPECT_EQ(texture->Width(), 4);
  ASSERT_EQ(texture->LevelCount(), 2);  // 2 x 2 and 1 x 1: the full 4 x 4 is not kept
  // One texel per pixel reads the 2 x 2 level, whose texels average 2 x 2 blocks.
  EXPECT_EQ(texture->LevelFor(1.0), 0);
  EXPECT_EQ(texture->Sample(0, 0.1, 0.2).r, 25);   // (0 + 10 + 40 + 50) / 4, rounded
  EXPECT_EQ(texture->Sample(0, 0.6, 0.9).r, 125);  // (100 + 110 + 140 + 150) / 4
  EXPECT_EQ(texture->Average().r, 75);
  EXPECT_EQ(texture->LevelFor(100.0), 1);
  // Repeating coordinates, and ones that are not finite, read a texel inside.
  EXPECT_EQ(texture->Sample(0, -0.4, 3.0).r, 45);
  EXPECT_EQ(texture->Sample(0, std::nan(""), 0).r, 25);

  // A block wider than 4 texels is averaged over 4 of them spread evenly:
  // texels 1, 3, 5 and 7 of the first 8.
  texels.clear();
  for (int i = 0; i < 16; ++i) texels.push_back({static_cast<std::uint8_t>(10 * i), 0, 0, 255});
  const auto wide = RasterTexture::FromBgra(16, 1, Bgra(texels), 2);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->Sample(0, 0.2, 0).r, 40);
  EXPECT_EQ(wide->Sample(0, 0.7, 0).r, 120);

  EXPECT_FALSE(RasterTexture::FromBgra(0, 2, {}));
  EXPECT_FALSE(RasterTexture::FromBgra(4, 2, std::vector<std::byte>(4 * 2 * 4 - 1)));
}

TEST(TopDown, ShadeFollowsHowMuchAFaceLooksUp) {
  const auto shade = [](float z) {
    return TopDownShade({TopDownCorner{0, 0, 0}, TopDownCorner{1, 0, z}, TopDownCorner{0, 1, 0}});
  };
  EXPECT_EQ(shade(0), 256);
  EXPECT_EQ(shade(1), 64 + 136);  // normal (-1, 0, 1) / sqrt 2: 192 x 0.7071 = 135.8
  EXPECT_EQ(TopDownShade({TopDownCorner{0, 0, 0}, TopDownCorner{1, 0, 0}, TopDownCorner{2, 0, 5}}), 64);  // edge-on
  EXPECT_EQ(TopDownShade({TopDownCorner{0, 0, 0}, TopDownCorner{1, 1, 1}, TopDownCorner{2, 2, 2}}), 0);  // a line
}

// The font's glyphs on a 6-pixel advance: "L1" draws an L (a column and a
// foot) and a 1; small letters as capitals; a character without a glyph is
// a box; a width too small for a whole glyph stops before it.
TEST(BitmapFont, DrawsItsGlyphsWholeAndBoxesTheOthers) {
  const auto ink = [](const RasterImage& image) {
    std::string out;
    for (int y = 0; y < image.Height(); ++y) {
      for (int x = 0; x < image.Width(); ++x) out += image.At(x, y).r ? '#' : '.';
      out += '\n';
    }
    return out;
  };
  RasterImage image(11, 7, Rgba8{0, 0, 0, 255});
  EXPECT_EQ(DrawText(image, 0, 0, "l1", kRed), 11);
  EXPECT_EQ(ink(image),
            "#.......#..\n"
            "#......##..\n"
            "#.......#..\n"
            "#.......#..\n"
            "#.......#..\n"
            "#.......#..\n"
            "#####..###.\n");
  RasterImage box(5, 7, Rgba8{0, 0, 0, 255});
  EXPECT_FALSE(HasGlyph('~'));
  DrawText(box, 0, 0, "~", kRed);
  EXPECT_EQ(ink(box), "#####\n#...#\n#...#\n#...#\n#...#\n#...#\n#####\n");
  RasterImage cut(11, 7, Rgba8{0, 0, 0, 255});
  EXPECT_EQ(DrawText(cut, 0, 0, "l1", kRed, 1, 10), 5);
  EXPECT_EQ(TextWidth("l1"), 11);
  EXPECT_EQ(TextWidth("l1", 2), 22);
}

}  // namespace
}  // namespace kn
