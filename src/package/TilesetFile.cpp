#include "package/TilesetFile.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

#include "dsres/TextureResRef.h"
#include "export/Minimap.h"
#include "export/TextWriter.h"
#include "project/Project.h"

namespace kn {

namespace {

constexpr std::string_view kCountPlaceholder = "000000";

std::int64_t CellCount(const Tile& tile) {
  return static_cast<std::int64_t>(std::max(tile.columns, 0)) * std::max(tile.rows, 0);
}

// Corner (row, column) of the tile's heights, counting corner rows from the top
// of the tile; 0 when the tile carries no heights for its whole grid.
std::int32_t Corner(const Tile& tile, std::int64_t row, std::int64_t column) {
  std::int64_t stride = static_cast<std::int64_t>(tile.columns) + 1;
  if (static_cast<std::int64_t>(tile.heights.size()) < (static_cast<std::int64_t>(tile.rows) + 1) * stride) return 0;
  return tile.heights[static_cast<std::size_t>(row * stride + column)];
}

void WriteCorner(TextWriter& text, std::string_view side, std::string_view terrain, std::int32_t height) {
  text.Text(side).Char('=').Line(terrain);
  text.Text(side).Text("Height=").Int(height).EndLine();
}

void WriteTileSections(TextWriter& text, const Project& project, std::string_view prefix, std::string_view terrain) {
  static constexpr std::string_view kFixedLines[] = {
      "Top=",         "Right=",         "Bottom=",        "Left=",
      "MainLight1=1", "MainLight2=1",   "SourceLight1=1", "SourceLight2=1",
      "AnimLoop1=1",  "AnimLoop2=1",    "AnimLoop3=1",    "Doors=0",
      "Sounds=0",     "PathNode=A",     "Orientation=0"};
  std::int64_t section = 0;
  for (std::size_t t = 0; t < project.tiles.size(); ++t) {
    const Tile& tile = *project.tiles[t];
    for (std::int64_t row = 0; row < tile.rows; ++row) {
      // Cell models count rows from the lowest y, the heights grid counts its
      // corner rows from the highest: the cell in row `row` lies between corner
      // rows rows - 1 - row (its top) and rows - row (its bottom).
      std::int64_t topCorner = tile.rows - 1 - row;
      for (std::int64_t column = 0; column < tile.columns; ++column) {
        text.EndLine().Text("[TILE").Int(section++).Char(']').EndLine();
        TextWriter model;
        model.Text(prefix).Char('_').Int(static_cast<std::int64_t>(t)).Char('_');
        model.Int(tile.columns * row + column);
        text.Text("Model=").Line(model.Str());
        text.Line("WalkMesh=msb01");
        WriteCorner(text, "TopLeft", terrain, Corner(tile, topCorner, column));
        WriteCorner(text, "TopRight", terrain, Corner(tile, topCorner, column + 1));
        WriteCorner(text, "BottomLeft", terrain, Corner(tile, topCorner + 1, column));
        WriteCorner(text, "BottomRight", terrain, Corner(tile, topCorner + 1, column + 1));
        for (std::string_view line : kFixedLines) text.Line(line);
        text.Text("ImageMap2D=").Line(MinimapName(model.Str()));
      }
    }
  }
}

// Writes the groups and returns the number of tileset tiles, which is the
// number of TILE sections: every cell of every tile is one tileset tile, so a
// group line names the section of its own cell.
std::int64_t WriteGroups(TextWriter& text, const Project& project) {
  std::int64_t groupCount = 0;
  for (std::size_t t = 1; t < project.tiles.size(); ++t)
    if (project.tiles[t]->isTerrain == 0) ++groupCount;
  text.EndLine().Line("[GROUPS]").Text("Count=").Int(groupCount).EndLine();

  std::int64_t reference = project.tiles.empty() ? 0 : CellCount(*project.tiles[0]);
  std::int64_t group = 0;
  for (std::size_t t = 1; t < project.tiles.size(); ++t) {
    const Tile& tile = *project.tiles[t];
    if (tile.isTerrain != 0) {
      reference += CellCount(tile);
      continue;
    }
    text.EndLine().Text("[GROUP").Int(group++).Char(']').EndLine();
    text.Text("Name=").Line(tile.name);
    text.Line("StrRef=63636");
    text.Text("Rows=").Int(tile.rows).EndLine();
    text.Text("Columns=").Int(tile.columns).EndLine();
    for (std::int64_t k = 0; k < CellCount(tile); ++k) text.Text("Tile").Int(k).Char('=').Int(reference++).EndLine();
  }
  return reference;
}

// "%6i": right-aligned in six characters (wider numbers are written whole).
std::string Padded6(std::int64_t value) {
  TextWriter number;
  number.Int(value);
  std::string digits = number.Take();
  if (digits.size() < 6) digits.insert(0, 6 - digits.size(), ' ');
  return digits;
}

}  // namespace

std::string TilesetText(const Project& project) {
  // Names of resources in lower case; the terrain names keep theirs.
  const std::string prefix = LowerResRef(project.prefix);
  const std::string terrain = TerrainName(project);
  TextWriter text;
  text.Line("[GENERAL]").Text("Name=").Line(prefix).Line("Type=SET").Line("Version=V1.0");
  text.Line("Interior=0").Line("HasHeightTransition=1");
  text.Text("EnvMap=").Text(prefix).Line("__ref01");
  text.Text("Transition=").Int(project.transition).EndLine();
  text.Line("DisplayName=-1").Line("UnlocalizedName=Kestrel NWN");
  text.Text("Border=").Line(terrain).Text("Default=").Line(terrain).Text("Floor=").Line(terrain);
  text.EndLine().Line("[TERRAIN TYPES]").Line("Count=1");
  text.EndLine().Line("[TERRAIN0]").Text("Name=").Line(terrain).Line("StrRef=63635");
  text.EndLine().Line("[CROSSER TYPES]").Line("Count=0");
  text.EndLine().Line("[PRIMARY RULES]").Line("Count=0");
  text.EndLine().Line("[SECONDARY RULES]").Line("Count=0");
  text.EndLine().Line("[TILES]").Text("Count=");
  const std::size_t countAt = text.Size();
  text.Text(kCountPlaceholder).EndLine();

  WriteTileSections(text, project, prefix, terrain);
  std::int64_t tilesetTiles = WriteGroups(text, project);

  std::string out = text.Take();
  out.replace(countAt, kCountPlaceholder.size(), Padded6(tilesetTiles));
  return out;
}

}  // namespace kn
