/*
 * Checks the palette trees by turning them into indented text with Dump and comparing that with
 * text written out here, so a wrong label, type, value or order shows as a readable difference.
 * One test also encodes a tree and reads the label table from the bytes, since Dump cannot show
 * how labels are shared. The standard palette's expected text comes from StandardPalette, with
 * Entry supplying the parts that differ between projects.
 */
#include "package/Palettes.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "dsres/ByteReader.h"
#include "platform/Files.h"
#include "project/Project.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

const char* TypeName(GffType type) {
  switch (type) {
    case GffType::Byte: return "BYTE";
    case GffType::Word: return "WORD";
    case GffType::Dword: return "DWORD";
    case GffType::ExoString: return "CExoString";
    case GffType::ResRef: return "ResRef";
    case GffType::List: return "List";
    default: return "other";
  }
}

// One line per field, structs as "{type" ... "}", payload NULs as \0.
void Dump(const GffNode& field, std::string& out, int depth) {
  std::string indent(2 * static_cast<std::size_t>(depth), ' ');
  // A label may fill its array without a closing NUL, so strnlen stops at the end of the array.
  out += indent + std::string(field.label.data(), ::strnlen(field.label.data(), field.label.size())) + " " + TypeName(field.type) + " ";
  if (field.type == GffType::List) {
    out += std::to_string(field.elementType) + "\n";
    for (const auto& element : field.children) {
      out += indent + "  {\n";
      // Two levels deeper, because the braces of the element take the level between.
      for (const auto& child : element->children) Dump(*child, out, depth + 2);
      out += indent + "  }\n";
    }
  } else if (field.type == GffType::ExoString || field.type == GffType::ResRef) {
    out += '"';
    for (std::byte b : field.data) out += b == std::byte{0} ? std::string("\\0") : std::string(1, static_cast<char>(b));
    out += "\"\n";
  } else {
    out += std::to_string(field.value) + "\n";
  }
}

std::string Dump(const GffNode& root) {
  std::string out;
  for (const auto& field : root.children) Dump(*field, out, 0);
  return out;
}

Tile& AddTile(Project& project, std::string name, int isTerrain, int columns, int rows) {
  // The vector holds pointers, so the returned reference stays good when later tiles make it grow.
  auto& tile = *project.tiles.emplace_back(std::make_unique<Tile>());
  tile.name = std::move(name);
  tile.isTerrain = isTerrain;
  tile.columns = columns;
  tile.rows = rows;
  return tile;
}

TEST(Palettes, TilePaletteNamesTheCategoriesAndTheTileset) {
  // The category names are filled up with NULs to eight characters: Features needs none, Groups
  // two and Terrain one.
  EXPECT_EQ(Dump(*TilePaletteTree("tds10")),
            "MAIN List 1\n"
            "  {\n"
            "    STRREF DWORD 63261\n"
            "    ID BYTE 0\n"
            "    DELETE_ME CExoString \"Features\"\n"
            "  }\n"
            "  {\n"
            "    STRREF DWORD 63262\n"
            "    ID BYTE 1\n"
            "    DELETE_ME CExoString \"Groups\\0\\0\"\n"
            "  }\n"
            "  {\n"
            "    STRREF DWORD 8282\n"
            "    ID BYTE 2\n"
            "    DELETE_ME CExoString \"Terrain\\0\"\n"
            "  }\n"
            "RESTYPE WORD 2013\n"
            "TILESETRESREF ResRef \"tds10\"\n"
            "NEXT_USEABLE_ID BYTE 3\n");
}

// Both arguments are inserted as they are, so they must be text from Entry, which is already
// indented for a list at depth 2; an empty argument stands for a list with no elements.
std::string StandardPalette(const std::string& features, const std::string& groups) {
  return "MAIN List 0\n"
         "  {\n"
         "    STRREF DWORD 63261\n"
         "    ID BYTE 0\n"
         "    LIST List 0\n" +
         features +
         "  }\n"
         "  {\n"
         "    STRREF DWORD 63262\n"
         "    ID BYTE 1\n"
         "    LIST List 0\n" +
         groups +
         "  }\n"
         "  {\n"
         "    STRREF DWORD 8282\n"
         "    ID BYTE 2\n"
         "    LIST List 0\n"
         "      {\n"
         "        STRREF DWORD 63291\n"
         "        RESREF ResRef \"eraser\"\n"
         "      }\n"
         "      {\n"
         "        NAME CExoString \"grass\"\n"
         "        RESREF ResRef \"grass\"\n"
         "      }\n"
         "      {\n"
         "        STRREF DWORD 63292\n"
         "        RESREF ResRef \"raiselower\"\n"
         "      }\n"
         "  }\n";
}

std::string Entry(const std::string& name, const std::string& resRef) {
  return "      {\n        NAME CExoString \"" + name + "\"\n        RESREF ResRef \"" + resRef + "\"\n      }\n";
}

TEST(Palettes, OnlyTileZeroLeavesFeaturesAndGroupsEmpty) {
  Project project;
  AddTile(project, "Tgrass", 1, 1, 1);
  auto tree = StandardPaletteTree(project);
  EXPECT_EQ(Dump(*tree), StandardPalette("", ""));

  // Each label is stored once, in order of first use, though STRREF occurs five times.
  auto bytes = EncodeGff(*tree);
  ByteReader reader(bytes);
  // The GFF header holds the offset of the label table at byte 24 and the number of labels at byte
  // 28; a label takes 16 bytes.
  reader.Seek(24);
  std::uint32_t labelOffset = reader.U32();
  std::uint32_t labelCount = reader.U32();
  ASSERT_EQ(labelCount, 6u);
  reader.Seek(labelOffset);
  std::vector<std::string> labels;
  for (std::uint32_t i = 0; i < labelCount; ++i) labels.push_back(reader.FixedText(16));
  ASSERT_FALSE(reader.Failed());
  // RESREF comes before NAME because the eraser entry, which has no NAME, is reached first; a
  // feature or group would turn the two around.
  EXPECT_EQ(labels, (std::vector<std::string>{"MAIN", "STRREF", "ID", "LIST", "RESREF", "NAME"}));
}

// Terrain tiles never appear; feature tiles of at most one cell (none
// included) are features, larger ones groups, each named by its tile index.
TEST(Palettes, FeatureTilesAreSortedBySize) {
  Project project;
  AddTile(project, "Tgrass", 1, 1, 1);
  AddTile(project, "Tsand", 1, 1, 1);
  AddTile(project, "Well", 0, 1, 1);
  AddTile(project, "Hut", 0, 2, 1);
  AddTile(project, "Nothing", 0, 0, 0);
  AddTile(project, "Tower", 0, 1, 2);
  // The number in the name counts terrain tiles too: Well is the third tile and becomes tds10_2_0.
  // Hut has 2 * 1 = 2 cells and is a group, Nothing has no cell and is a feature, and within a
  // list the project's order is kept.
  EXPECT_EQ(Dump(*StandardPaletteTree(project)),
            StandardPalette(Entry("Well", "tds10_2_0") + Entry("Nothing", "tds10_4_0"),
                            Entry("Hut", "tds10_3_0") + Entry("Tower", "tds10_5_0")));
}

}  // namespace
}  // namespace kn
