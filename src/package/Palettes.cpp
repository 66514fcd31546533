#include "package/Palettes.h"

#include <string>

#include "dsres/TextureResRef.h"
#include "export/TextWriter.h"
#include "project/Project.h"

namespace kn {

namespace {

constexpr std::int32_t kFeaturesStrRef = 63261;
constexpr std::int32_t kGroupsStrRef = 63262;
constexpr std::int32_t kTerrainStrRef = 8282;
constexpr std::int32_t kEraserStrRef = 63291;
constexpr std::int32_t kRaiseLowerStrRef = 63292;
constexpr std::int32_t kSetResType = 2013;

std::unique_ptr<GffNode> Value(GffType type, std::int32_t value, std::string_view label) {
  return CreateGffNode(type, value, {}, label);
}

// A text field holding exactly the text's bytes.
std::unique_ptr<GffNode> Text(GffType type, std::string_view text, std::string_view label) {
  return CreateGffNode(type, static_cast<std::int32_t>(text.size()), GffText(text), label);
}

std::unique_ptr<GffNode> List(std::uint32_t elementType, std::string_view label) {
  return CreateGffNode(GffType::List, static_cast<std::int32_t>(elementType), {}, label);
}

std::unique_ptr<GffNode> Struct() { return List(0, {}); }

// A category of the palettes: its string reference and ID, then the rest.
std::unique_ptr<GffNode> Category(std::int32_t strRef, std::int32_t id) {
  auto category = Struct();
  AppendGffChild(*category, Value(GffType::Dword, strRef, "STRREF"));
  AppendGffChild(*category, Value(GffType::Byte, id, "ID"));
  return category;
}

// The feature tiles (after tile 0, not terrain) of one or of several cells.
std::unique_ptr<GffNode> FeatureList(const Project& project, bool groups) {
  auto list = List(0, "LIST");
  for (std::size_t i = 1; i < project.tiles.size(); ++i) {
    const Tile& tile = *project.tiles[i];
    if (tile.isTerrain != 0 || (tile.columns > 1 || tile.rows > 1) != groups) continue;
    TextWriter resRef;
    resRef.Text(LowerResRef(project.prefix)).Char('_').Int(static_cast<std::int64_t>(i)).Text("_0");
    auto entry = Struct();
    AppendGffChild(*entry, Text(GffType::ExoString, tile.name, "NAME"));
    AppendGffChild(*entry, Text(GffType::ResRef, resRef.Str(), "RESREF"));
    AppendGffChild(*list, std::move(entry));
  }
  return list;
}

}  // namespace

std::unique_ptr<GffNode> TilePaletteTree(std::string_view prefix) {
  // The DELETE_ME names are fixed 8-byte strings, NUL-filled.
  static constexpr struct {
    std::int32_t strRef;
    std::string_view name;
  } kCategories[] = {{kFeaturesStrRef, "Features"}, {kGroupsStrRef, "Groups"}, {kTerrainStrRef, "Terrain"}};
  auto root = Struct();
  auto main = List(1, "MAIN");
  for (std::int32_t id = 0; id < 3; ++id) {
    auto category = Category(kCategories[id].strRef, id);
    AppendGffChild(*category, CreateGffNode(GffType::ExoString, 8, GffText(kCategories[id].name), "DELETE_ME"));
    AppendGffChild(*main, std::move(category));
  }
  AppendGffChild(*root, std::move(main));
  AppendGffChild(*root, Value(GffType::Word, kSetResType, "RESTYPE"));
  AppendGffChild(*root, Text(GffType::ResRef, LowerResRef(prefix), "TILESETRESREF"));
  AppendGffChild(*root, Value(GffType::Byte, 3, "NEXT_USEABLE_ID"));
  return root;
}

std::unique_ptr<GffNode> StandardPaletteTree(const Project& project) {
  auto main = List(0, "MAIN");
  auto features = Category(kFeaturesStrRef, 0);
  AppendGffChild(*features, FeatureList(project, false));
  AppendGffChild(*main, std::move(features));
  auto groups = Category(kGroupsStrRef, 1);
  AppendGffChild(*groups, FeatureList(project, true));
  AppendGffChild(*main, std::move(groups));

  const std::string terrainName = TerrainName(project);
  auto tools = List(0, "LIST");
  auto eraser = Struct();
  AppendGffChild(*eraser, Value(GffType::Dword, kEraserStrRef, "STRREF"));
  AppendGffChild(*eraser, Text(GffType::ResRef, "eraser", "RESREF"));
  AppendGffChild(*tools, std::move(eraser));
  auto terrain = Struct();
  AppendGffChild(*terrain, Text(GffType::ExoString, terrainName, "NAME"));
  // The palette's own description has the terrain's RESREF a resource
  // name like the others: lower case, while NAME keeps the terrain's case.
  AppendGffChild(*terrain, Text(GffType::ResRef, LowerResRef(terrainName), "RESREF"));
  AppendGffChild(*tools, std::move(terrain));
  auto raiseLower = Struct();
  AppendGffChild(*raiseLower, Value(GffType::Dword, kRaiseLowerStrRef, "STRREF"));
  AppendGffChild(*raiseLower, Text(GffType::ResRef, "raiselower", "RESREF"));
  AppendGffChild(*tools, std::move(raiseLower));
  auto terrainCategory = Category(kTerrainStrRef, 2);
  AppendGffChild(*terrainCategory, std::move(tools));
  AppendGffChild(*main, std::move(terrainCategory));

  auto root = Struct();
  AppendGffChild(*root, std::move(main));
  return root;
}


}  // namespace kn
