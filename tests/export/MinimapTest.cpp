#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "dsres/NodeMesh.h"
#include "export/Minimap.h"
#include "export/TileModels.h"
#include "export/TrimeshBlock.h"
#include "project/Scene.h"
#include "raster/RasterTexture.h"
#include "support/NodeScene.h"

namespace kn {
namespace {

using test::SceneOf;

TEST(MinimapName, IsTheModelNameLowerCasedOrACompactFormThatFits) {
  struct Row {
    const char* model;
    const char* minimap;
  };
  const Row rows[] = {
      {"tds10_0_0", "mi_tds10_0_0"},
      {"TDS10_12_3", "mi_tds10_12_3"},
      {"tds10_999_999", "mi_tds10_999_999"},  // 16 characters: still the plain form
      {"tds10_1000_100", "mi_tds10rs_2s"},    // 17: tile and cell in base 36
      {"My Tile_36_1023", "mi_my tile10_sf"},  // a chosen model name of that form too
      {"a_very_long_model_name", "mi_a_very_long_m"},  // not of that form: cut as a resource name is
      {"x_01_2345678", "mi_x_01_2345678"},
      {"xyzw_01_23456789", "mi_xyzw_01_23456"},  // a leading zero is not the build's numbering
  };
  for (const Row& row : rows) EXPECT_EQ(MinimapName(row.model), row.minimap) << row.model;
}

// For every prefix length the project allows (1 to 5) and every pair of
// tile and cell numbers whose model name is a valid resource name, the
// minimap's name is one as well, and no two models share a minimap.
TEST(MinimapName, FitsWheneverTheModelNameFitsAndNamesEachModelOnce) {
  std::map<std::string, std::string> seen;
  for (std::string prefix : {"p", "pr", "pre", "pref", "prefi"}) {
    for (std::uint64_t tile = 1; tile <= 100000000000ull; tile *= 10) {
      for (std::uint64_t cell = 1; cell <= 100000000000ull; cell *= 10) {
        for (std::uint64_t t : {tile - 1, tile, 2 * tile - 1}) {
          for (std::uint64_t c : {cell - 1, cell, 7 * cell / 2}) {
            const std::string model = prefix + "_" + std::to_string(t) + "_" + std::to_string(c);
            if (model.size() > 16) continue;
            const std::string minimap = MinimapName(model);
            EXPECT_LE(minimap.size(), 16u) << model;
            auto [it, added] = seen.emplace(minimap, model);
            EXPECT_TRUE(added || it->second == model) << model << " and " << it->second << " give " << minimap;
          }
        }
      }
    }
  }
  EXPECT_GT(seen.size(), 1000u);
}

std::vector<std::byte> Bgra(const std::vector<Rgba8>& texels) {
  std::vector<std::byte> out;
  for (const Rgba8& t : texels)
    for (std::uint8_t c : {t.b, t.g, t.r, t.a}) out.push_back(std::byte{c});
  return out;
}

// A placed node (identity orientation, at the origin) of two texture groups.
// Node units are 12 to a cell: x and y from -6 to 6 are the cell's -5 … 5.
struct TwoTextureNode {
  NodeMesh mesh;
  TwoTextureNode() {
    mesh.orientation = kIdentity3;
    // West: flat ground at z 0 from x -6 to 0, y -6 to 3.6 (the cell's y 3),
    // textured with a 2 x 2 checker repeated twice across.
    AddQuad("checker", {{{-6, -6, 0, 0, 0}, {0, -6, 0, 2, 0}, {0, 3.6f, 0, 2, 2}, {-6, 3.6f, 0, 0, 2}}});
    // East: a ramp rising to the east from x 0 to 6 (z 0 to 10 m), plain.
    AddQuad("plain", {{{0, -6, 0, 0, 0}, {6, -6, 10, 1, 0}, {6, 3.6f, 10, 1, 1}, {0, 3.6f, 0, 0, 1}}});
  }
  void AddQuad(std::string texture, const std::array<std::array<float, 5>, 4>& c) {
    TextureGroup g;
    g.textureName = std::move(texture);
    g.firstVertex = static_cast<std::int32_t>(mesh.vertices.size());
    for (const auto& v : c) mesh.vertices.push_back({{v[0], v[1], v[2]}, {0, 0, 1}, 0, v[3], v[4]});
    g.indices = {0, 1, 2, 0, 2, 3};
    g.vertexCount = 4;
    g.indexCount = 6;
    mesh.groups.push_back(std::move(g));
    mesh.faceMaterials.insert(mesh.faceMaterials.end(), {0, 0});
  }
};

// The minimap of a cell of two textures, pixel by pixel: west a checker of
// red and yellow texels of 1.25 x 2 m (2 x 3.2 pixels), east the ramp's blue
// darkened by its slope, and black above y = 3 m, where the cell has no
// geometry.
TEST(Minimap, OfATileWithTwoTexturesGivesTheseExactPixels) {
  const Rgba8 red{200, 30, 20, 255}, yellow{230, 210, 40, 255}, blue{40, 60, 220, 255};
  const auto checker = RasterTexture::FromBgra(2, 2, Bgra({red, yellow, yellow, red}));
  const auto plain = RasterTexture::FromBgra(1, 1, Bgra({blue}));
  ASSERT_TRUE(checker && plain);
  const GroupTexture textureOf = [&](const NodeMesh&, const TextureGroup& group) -> const RasterTexture* {
    return group.textureName == "checker" ? &*checker : &*plain;
  };
  const TwoTextureNode node;
  const CellModel cell = BuildCellModel(SceneOf(node.mesh), {0, 0, 0, {0, 0, 0}, 15}, "tds10_0_0",
                                        [](const NodeMesh&, const TextureGroup&) { return std::string(); }, nullptr,
                                        &textureOf);
  ASSERT_TRUE(cell.minimap);
  ASSERT_EQ(cell.minimap->Width(), kMinimapSide);
  ASSERT_EQ(cell.minimap->Height(), kMinimapSide);

  // The ramp rises 10 m over 5 m: its normal (-2, 0, 1) / sqrt 5 gives the
  // shade 64 + round(192 / sqrt 5) = 150 of 256.
  const std::map<char, Rgba8> legend = {
      {'.', {0, 0, 0, 255}}, {'R', red}, {'Y', yellow}, {'b', {23, 35, 129, 255}}};
  const char* const expected[kMinimapSide] = {
      "................",  // y = 5 m at the top
      "................",
      "................",
      "YYRRYYRRbbbbbbbb",  // y = 3 m (3.2 pixels down): the quads' far edge
      "YYRRYYRRbbbbbbbb",
      "YYRRYYRRbbbbbbbb",
      "RRYYRRYYbbbbbbbb",
      "RRYYRRYYbbbbbbbb",
      "RRYYRRYYbbbbbbbb",
      "RRYYRRYYbbbbbbbb",
      "YYRRYYRRbbbbbbbb",
      "YYRRYYRRbbbbbbbb",
      "YYRRYYRRbbbbbbbb",
      "RRYYRRYYbbbbbbbb",
      "RRYYRRYYbbbbbbbb",
      "RRYYRRYYbbbbbbbb",  // y = -5 m at the bottom: v = 0, the checker's first row
  };
  std::string mismatches;
  for (int y = 0; y < kMinimapSide; ++y) {
    for (int x = 0; x < kMinimapSide; ++x) {
      const Rgba8 want = legend.at(expected[y][x]);
      const Rgba8 got = cell.minimap->At(x, y);
      if (got != want && mismatches.size() < 400)
        mismatches += "(" + std::to_string(x) + "," + std::to_string(y) + ") is " + std::to_string(got.r) + " " +
                      std::to_string(got.g) + " " + std::to_string(got.b) + " " + std::to_string(got.a) + "\n";
    }
  }
  EXPECT_EQ(mismatches, "");

  // The TGA as every texture of the build: 18 bytes of header, then the rows
  // from the bottom up, B G R A.
  const std::vector<std::byte> tga = EncodeMinimapTga(*cell.minimap);
  ASSERT_EQ(tga.size(), 18u + kMinimapSide * kMinimapSide * 4);
  EXPECT_EQ(tga[2], std::byte{2});
  EXPECT_EQ(tga[12], std::byte{kMinimapSide});
  EXPECT_EQ(tga[16], std::byte{32});
  EXPECT_EQ(tga[17], std::byte{0});
  const auto pixel = [&tga](int x, int row) { return 18 + (static_cast<std::size_t>(row) * kMinimapSide + x) * 4; };
  EXPECT_EQ(tga[pixel(0, 0) + 2], std::byte{red.r});  // the bottom row comes first
  EXPECT_EQ(tga[pixel(15, 0)], std::byte{129});          // blue, shaded
  EXPECT_EQ(tga[pixel(0, 15) + 3], std::byte{255});      // the black of the top row is opaque

  // Without a texture source there is no minimap, and the model's text is the same.
  const CellModel plainCell = BuildCellModel(SceneOf(node.mesh), {0, 0, 0, {0, 0, 0}, 15}, "tds10_0_0",
                                             [](const NodeMesh&, const TextureGroup&) { return std::string(); });
  EXPECT_FALSE(plainCell.minimap);
  EXPECT_EQ(plainCell.model, cell.model);
}

}  // namespace
}  // namespace kn
