// The checker's readers of the game's formats: what they read, and the
// faults they name for inputs no writer of ours makes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "check/AsciiModel.h"
#include "check/ErfFile.h"
#include "check/GffReader.h"
#include "check/ModelSpace.h"
#include "check/SetFile.h"
#include "check/Tga.h"
#include "check/TwoDa.h"
#include "package/Gff.h"
#include "package/Palettes.h"

namespace kn {
namespace {

constexpr std::string_view kModel =
    "# a comment\r\nnewmodel box\r\nsetsupermodel box NULL\r\nclassification Tile\r\nbeginmodelgeom box\r\n"
    "node dummy box\r\n  parent NULL\r\nendnode\r\n"
    "node trimesh plane\r\n  parent box\r\n  position 1 2 3\r\n  orientation 0 0 1 1.5707963\r\n  bitmap grass\r\n"
    "  verts 3\r\n    0 0 0\r\n    1 0 0\r\n    0 1 0\r\n  faces 1\r\n    0 1 2 1 0 1 2 4\r\n"
    "  tverts 3\r\n    0 0 0\r\n    1 0 0\r\n    0 1 0\r\n  colors 1\r\n    1 1 1\r\nendnode\r\n"
    "node aabb walk\r\n  parent box\r\n  verts 3\r\n    0 0 0\r\n    1 0 0\r\n    0 1 0\r\n  faces 1\r\n    0 1 2 0 0 0 0 3\r\n"
    "  aabb 0 0 0 1 1 0 0\r\nendnode\r\nendmodelgeom box\r\n"
    "newanim idle box\r\n  length 1\r\n  node dummy box\r\n  endnode\r\ndoneanim idle box\r\ndonemodel box\r\n";

TEST(AsciiModel, ReadsNodesListsAndTheAabbTreeAndSkipsAnimations) {
  auto model = ParseAsciiModel(kModel);
  ASSERT_TRUE(model) << model.error().reason;
  EXPECT_EQ(model->name, "box");
  // The text says "Tile"; the reader hands the classification back in lower case.
  EXPECT_EQ(model->classification, "tile");
  EXPECT_EQ(model->animations, 1);
  // The nodes are the dummy, the plane and the walk mesh, in the order of the text. The animation
  // repeats "node dummy box", and a fourth entry here would mean its nodes had leaked into the
  // geometry.
  ASSERT_EQ(model->nodes.size(), 3u);
  const MdlNode& plane = model->nodes[1];
  EXPECT_EQ(plane.type, "trimesh");
  EXPECT_EQ(plane.parent, "box");
  EXPECT_EQ(plane.bitmap, "grass");
  ASSERT_EQ(plane.faces.size(), 1u);
  EXPECT_EQ(plane.faces[0].material, 4);
  EXPECT_EQ(plane.tverts.size(), 3u);
  const MdlNode* walk = model->Walkmesh();
  ASSERT_NE(walk, nullptr);
  ASSERT_EQ(walk->aabb.size(), 1u);
  // The aabb line holds seven numbers: six for the box, then the face, here the closing 0.
  EXPECT_EQ(walk->aabb[0].face, 0);
  // The node's quarter turn about z, then its position.
  const std::vector<Vec3> placed = ModelSpaceVerts(*model, plane);
  // Vertex 1 is (1, 0, 0). The turn of 1.5707963 about z makes it (0, 1, 0), and adding position
  // (1, 2, 3) gives (1, 3, 3). Moving before turning would give another point, so this pins the
  // order of the two steps. The tolerance is there because the angle is a rounded quarter turn.
  EXPECT_NEAR(placed[1].x, 1.0f, 1e-5);
  EXPECT_NEAR(placed[1].y, 3.0f, 1e-5);
  EXPECT_NEAR(placed[1].z, 3.0f, 1e-5);
}

// Every number of a list is the float from_chars makes of it, bit for bit:
// the decimals our writers make and what other exporters write.
TEST(AsciiModel, NumbersAreReadAsFromCharsReadsThem) {
  // Picked by hand for the edges: negative zero, a leading plus, a point with no digits after it,
  // leading zeros, exponents, and whole numbers about 2^24, past which a float can no longer hold
  // each integer.
  std::vector<std::string> words = {"0", "-0", "0.0", "-0.00000", "1", "+2.5", "16777215", "16777216", "16777217.0",
                                    "1.6777217", "0.1", "-0.30000", "123456.7", "1e5", "-2.5E-3", "0.0000000001",
                                    "0.00000000001", "99999.99999", "1.", "007.50", "-1677.7215", "3.4028234e38"};
  // The seed is fixed and the generator's output is set by the standard, so each run tests the
  // same words and a failure can be repeated.
  std::mt19937 random(7);
  for (int i = 0; i < 3000; ++i) {
    // Taking the random bits as a float spreads the values over all exponents, not just over a
    // range of sizes. It also yields infinities and NaNs, which the next line drops together with
    // values beyond 1e12. A dropped turn adds neither of its two words, so the list's count has to
    // come from words.size().
    const float v = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
    if (!std::isfinite(v) || std::fabs(v) > 1e12f) continue;
    char text[64];
    // The three formats take turns. A tiny negative value printed this way becomes "-0.00000" or
    // the like, whose sign must survive the reading.
    std::snprintf(text, sizeof text, i % 3 == 0 ? "%.5f" : i % 3 == 1 ? "%f" : "%.2f", static_cast<double>(v));
    words.emplace_back(text);
    // Runs from -100000 to about 185714 in sevenths, so the five decimals written are nearly
    // always all in use.
    std::snprintf(text, sizeof text, "%.5f", static_cast<double>(random() % 2000000) / 7.0 - 100000.0);
    words.emplace_back(text);
  }
  std::string text = "newmodel m\r\nbeginmodelgeom m\r\nnode trimesh m\r\n  verts " + std::to_string(words.size()) + "\r\n";
  // The word under test is the x of its own vertex, so vertex i answers to words[i].
  for (const std::string& w : words) text += "    " + w + " 0 0\r\n";
  text += "endnode\r\nendmodelgeom m\r\ndonemodel m\r\n";
  auto model = ParseAsciiModel(text);
  ASSERT_TRUE(model) << model.error().reason;
  ASSERT_EQ(model->nodes.size(), 1u);
  ASSERT_EQ(model->nodes[0].verts.size(), words.size());
  for (std::size_t i = 0; i < words.size(); ++i) {
    std::string_view w = words[i];
    // from_chars takes no leading plus. Left in, it would fail and leave expected at 0, while the
    // model reader does accept the sign.
    if (w.front() == '+') w.remove_prefix(1);
    float expected = 0;
    std::from_chars(w.data(), w.data() + w.size(), expected);
    // Compared as bits because 0 and -0 are equal as floats, and so a lost sign would go unseen.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(model->nodes[0].verts[i].x), std::bit_cast<std::uint32_t>(expected))
        << words[i];
  }
}

// A list's lines are read the same whatever their spelling: plain numbers
// straight from the text, anything else word by word; blank and comment
// lines between them and the words past what a list reads change nothing,
// and the lines are counted alike either way.
TEST(AsciiModel, ListLinesReadTheSameHoweverTheyAreSpelt) {
  const std::string head = "newmodel m\r\nbeginmodelgeom m\r\nnode aabb m\r\n";
  // Each list mixes plain rows with odd ones: tabs, signs, exponents, a bare line feed, words past
  // the last one read, and a comment stuck to a number as in "2#comment".
  const std::string lists =
      "  verts 5\r\n"
      "    1 2 3\r\n"
      "\t-1.5\t2.25 3 extra words\r\n"
      "  +4 5e0 6.\r\n"
      "\r\n# a comment line\r\n   7 8 9 # and a comment\r\n"
      "  0.00000000001 .5 -0000000000012.50\r\n"
      "  faces 6\r\n"
      "  0 1 2 1\r\n"
      "  0 1 2 1 9\n"
      "  0 1 2 1 3 4 5\r\n"
      "  0 1 2 1 3 4 5 6 junk\r\n"
      "  +0 1.0 0000000002 1 3 4 5 -6\r\n"
      "  4 3 2 1 0 0 0 2#comment\r\n"
      "  tverts 2\r\n    0.5 0.25\r\n    1 1 0\r\n"
      "  aabb 0 0 0 1 1 1 -1\r\n   0 0 0 1 1 0.5 0\r\n\r\n  0 0 0.5 1 1 1e0 1 # a leaf\r\n"
      "  +0 0 0 1 1 1 2 more\r\n";
  // The text ends without a line break here, so the last line must be read without one.
  auto model = ParseAsciiModel(head + lists + "endnode\r\nendmodelgeom m\r\ndonemodel m");
  ASSERT_TRUE(model) << model.error().reason;
  const MdlNode& node = model->nodes.at(0);
  const std::vector<Vec3> verts = {{1, 2, 3}, {-1.5f, 2.25f, 3}, {4, 5, 6}, {7, 8, 9}, {1e-11f, 0.5f, -12.5f}};
  ASSERT_EQ(node.verts.size(), verts.size());
  for (std::size_t i = 0; i < verts.size(); ++i) {
    EXPECT_EQ(node.verts[i].x, verts[i].x) << i;
    EXPECT_EQ(node.verts[i].y, verts[i].y) << i;
    EXPECT_EQ(node.verts[i].z, verts[i].z) << i;
  }
  using Face = std::array<std::int32_t, 8>;  // v, smooth group, t, material
  // What a face row leaves out is 0. With five words the lone 9 is dropped, since the texture
  // indices count as a set of three; with seven the set is taken and the material stays 0; the
  // eighth word is the material, and a negative one is kept. "1.0" is accepted as the index 1.
  const std::vector<Face> faces = {{0, 1, 2, 1, 0, 0, 0, 0}, {0, 1, 2, 1, 0, 0, 0, 0}, {0, 1, 2, 1, 3, 4, 5, 0},
                                   {0, 1, 2, 1, 3, 4, 5, 6}, {0, 1, 2, 1, 3, 4, 5, -6}, {4, 3, 2, 1, 0, 0, 0, 2}};
  ASSERT_EQ(node.faces.size(), faces.size());
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const MdlFace& f = node.faces[i];
    EXPECT_EQ((Face{f.v[0], f.v[1], f.v[2], f.smoothGroup, f.t[0], f.t[1], f.t[2], f.material}), faces[i]) << i;
  }
  ASSERT_EQ(node.tverts.size(), 2u);
  EXPECT_EQ(node.tverts[1].x, 1.0f);
  EXPECT_EQ(node.tverts[1].z, 0.0f);  // a texture vertex's third word is not read
  // Unlike the other lists, aabb gives no count. The first box stands on the keyword's own line,
  // and rows are taken until a line that is not one, so the blank line among them must not end the
  // list.
  ASSERT_EQ(node.aabb.size(), 4u);
  EXPECT_EQ(node.aabb[1].max.z, 0.5f);
  EXPECT_EQ(node.aabb[2].min.z, 0.5f);
  EXPECT_EQ(node.aabb[2].face, 1);
  EXPECT_EQ(node.aabb[3].face, 2);

  // The line of a fault after the lists is counted through all of them.
  const std::size_t lines = static_cast<std::size_t>(std::count(head.begin(), head.end(), '\n') +
                                                     std::count(lists.begin(), lists.end(), '\n'));
  auto broken = ParseAsciiModel(head + lists + "  position 1 2\r\nendnode\r\nendmodelgeom m\r\ndonemodel m\r\n");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().reason, "line " + std::to_string(lines + 1) + ": position is not three numbers");
  // A list line that is not a list's, read either way, is named by its line.
  for (std::string_view bad : {"    1 2 x\r\n", "    1 2\r\n", "    1 2 3e\r\n", "    1 2 #3\r\n"}) {
    std::string text = head + lists;
    // 11 is the length of the row replaced: four blanks, "1 2 3" and the two characters of the
    // line end.
    text.replace(text.find("    1 2 3\r\n"), 11, bad);
    auto read = ParseAsciiModel(text + "endnode\r\nendmodelgeom m\r\ndonemodel m\r\n");
    ASSERT_FALSE(read) << bad;
    // The fault names the row that failed, not the line of the keyword, and sets the count
    // promised against the rows read before it.
    EXPECT_EQ(read.error().reason, "line 5: verts 5 lists 0") << bad;
  }
}

// A list's count is held against the lines left in the text, counted over
// the whole of a long text: one more than are left cannot be met at all.
TEST(AsciiModel, AListLongerThanTheTextIsToldAsSuch) {
  const std::string head = "newmodel m\r\nbeginmodelgeom m\r\nnode trimesh m\r\n";
  std::string rest;
  for (int i = 0; i < 300; ++i) rest += "    " + std::to_string(i) + ".5 0 0\r\n";
  rest += "endnode\r\nendmodelgeom m\r\ndonemodel m\r\n";
  // The 300 rows and 3 closing lines make 303 line feeds. The one added stands for the empty line
  // after the last of them, so 304 lines are left.
  const std::size_t left = static_cast<std::size_t>(std::count(rest.begin(), rest.end(), '\n')) + 1;
  for (std::size_t count : {std::size_t{300}, left, left + 1}) {
    auto model = ParseAsciiModel(head + "  verts " + std::to_string(count) + "\r\n" + rest);
    if (count == 300) {
      ASSERT_TRUE(model) << model.error().reason;
      EXPECT_EQ(model->nodes.at(0).verts.at(299).x, 299.5f);
    } else {
      ASSERT_FALSE(model);
      // A count of 304 passes the check against the text and fails later, when "endnode" turns up
      // as a row, with another fault. A count of 305 is refused for the length of the text.
      EXPECT_EQ(model.error().reason.find("but the text ends first") != std::string::npos, count > left) << count;
    }
  }
}

TEST(AsciiModel, NamesTheLineOfWhatCannotBeRead) {
  struct Case {
    std::string from, to, fault;
  };
  const std::vector<Case> cases = {
      {"  verts 3\r\n    0 0 0\r\n    1 0 0\r\n    0 1 0\r\n  faces 1\r\n    0 1 2 1", "  verts 3\r\n    0 0 0\r\n    1 0 0\r\n    0 x 0\r\n  faces 1\r\n    0 1 2 1",
       "line 17: verts 3 lists 2"},
      {"  faces 1\r\n    0 1 2 1 0 1 2 4", "  faces 9999999\r\n    0 1 2 1 0 1 2 4", "but the text ends first"},
      {"    0 1 2 1 0 1 2 4", "    0 1", "line 19: faces 1 lists 0"},
      {"  colors 1\r\n    1 1 1\r\nendnode\r\n", "", "is not closed by endnode"},
      {"endmodelgeom box\r\n", "", "animation inside the geometry block"},
      {"doneanim idle box\r\n", "", "animation is not closed"},
      {"  aabb 0 0 0 1 1 0 0", "  aabb 0 0 0 1 1 0", "aabb entry is not a box and a face"},
      {"beginmodelgeom box", "beginmodel box", "line 6: node outside the geometry block"},
      {"donemodel box\r\n", "", "no donemodel"},
      {"  verts 3\r\n    0 0 0\r\n    1 0 0\r\n    0 1 0\r\n  faces 1\r\n    0 1 2 0", "  verts 3\r\n    0 0 0\r\n", "line 32: verts 3 lists 2"},
  };
  for (const Case& c : cases) {
    std::string text(kModel);
    const std::size_t at = text.find(c.from);
    // A piece no longer found in the model has to stop the test here, as replace would throw on
    // npos.
    ASSERT_NE(at, std::string::npos) << c.from;
    text.replace(at, c.from.size(), c.to);
    auto model = ParseAsciiModel(text);
    ASSERT_FALSE(model) << c.fault;
    EXPECT_NE(model.error().reason.find(c.fault), std::string::npos) << model.error().reason;
  }
  // The length is given because the text starts with null characters, at which a plain literal
  // would end as an empty string.
  EXPECT_FALSE(ParseAsciiModel(std::string_view("\0\0\0\0binary", 10)));
}

TEST(SetFile, ReadsSectionsAndKeysWithoutRegardToCaseAndCountsBareLineFeeds) {
  const SetFile file = ParseSetFile(
      "; header\r\n[GENERAL]\r\nname = ttr01 \r\n[tiles]\r\ncount=2\n; late\r\n[TILE0]\r\nModel=a\r\nTopLeft=Grass\r\n"
      "TopLeftHeight=1\r\n[TILE1]\r\nstray line\r\n[GROUPS]\r\nCount=1\r\n[GROUP0]\r\nRows=1\r\nColumns=2\r\nTile0=1\r\n");
  EXPECT_EQ(file.bareLineFeeds, 1);
  EXPECT_EQ(file.firstBareLineFeed, 5);
  EXPECT_EQ(file.lateComments, std::vector<int>{6});
  EXPECT_EQ(file.strayLines, std::vector<int>{12});
  const Tileset set = ReadTileset(file);
  EXPECT_EQ(set.name, "ttr01");
  // The number of tiles follows the count: TILE1 holds nothing but a stray line and still gets its
  // place, so that indices match section numbers.
  ASSERT_EQ(set.tiles.size(), 2u);
  EXPECT_EQ(set.tiles[0].corners[0], "Grass");
  EXPECT_EQ(set.tiles[0].heights[0], 1);
  ASSERT_EQ(set.groups.size(), 1u);
  EXPECT_EQ(set.groups[0].tiles, (std::vector<int>{1, -1}));  // Tile1 is missing
}

TEST(SetFile, GroupsTogetherListNoMoreCellsThanTheFileHasLines) {
  // 40 groups that each claim as many cells as the file has lines.
  std::string text = "[GROUPS]\r\nCount=40\r\n";
  for (int g = 0; g < 40; ++g) text += "[GROUP" + std::to_string(g) + "]\r\nRows=400\r\nColumns=1\r\n";
  // The blank lines lift the file to 422 lines, enough for one group of 400 cells but not for two.
  for (int k = 0; k < 300; ++k) text += "\r\n";
  const SetFile file = ParseSetFile(text);
  ASSERT_GE(file.lineCount, 400);
  const Tileset set = ReadTileset(file);
  // A group whose cells are refused keeps its entry, so the later groups keep their numbers.
  ASSERT_EQ(set.groups.size(), 40u);
  std::size_t cells = 0;
  for (const SetGroup& group : set.groups) cells += group.tiles.size();
  EXPECT_EQ(set.groups[0].tiles.size(), 400u);
  // Taken at their word, the 40 groups would list 16000 cells. The limit is on their sum: after
  // the first group 22 lines remain, too few for another 400.
  EXPECT_LE(cells, static_cast<std::size_t>(file.lineCount));
  EXPECT_TRUE(set.groups[1].tiles.empty());  // told as larger than the file could list
}

TEST(TwoDa, RowsAreNumberedByOrderAndQuotedValuesKeepTheirBlanks) {
  auto table = ParseTwoDa("2DA V2.0\r\nDEFAULT: ****\r\n\r\n   Label  ModelName\r\n7 \"Big rock\" plc_a01\r\n\r\n0 x\r\n");
  ASSERT_TRUE(table) << table.error().reason;
  EXPECT_EQ(table->defaultValue, "****");
  // Column names are matched without regard to case, and the first name, Label, is column 0.
  EXPECT_EQ(table->Column("modelname"), 1);
  ASSERT_EQ(table->rows.size(), 2u);
  // The written row number is kept as text and does not place the row: the one marked 7 is still
  // row 0.
  EXPECT_EQ(table->rows[0].label, "7");
  EXPECT_EQ(table->rows[0].values, (std::vector<std::string>{"Big rock", "plc_a01"}));
  // A row shorter than the header keeps its own length, so a caller must check the size before it
  // takes a column's value.
  EXPECT_EQ(table->rows[1].values.size(), 1u);
  EXPECT_FALSE(ParseTwoDa("2DA V1.0\r\n\r\nA B\r\n"));
  // The version line is right, but no line of column names follows.
  EXPECT_FALSE(ParseTwoDa("2DA V2.0\r\n\r\n"));
}

TEST(GffReader, ReadsOurPaletteBackAndRefusesBrokenOffsets) {
  const std::vector<std::byte> bytes = EncodeGff(*TilePaletteTree("tds10"));
  auto doc = ReadGff(bytes);
  ASSERT_TRUE(doc) << doc.error().Text();
  // The type fills four characters, so the blank at its end belongs to it.
  EXPECT_EQ(doc->fileType, "ITP ");
  EXPECT_EQ(doc->root.type, 1000u);
  ASSERT_NE(doc->root.Find("MAIN"), nullptr);
  ASSERT_EQ(doc->root.Find("MAIN")->structs.size(), 3u);
  EXPECT_EQ(doc->root.Find("MAIN")->structs[2].Find("ID")->integer, 2);
  EXPECT_EQ(doc->root.Find("TILESETRESREF")->text, "tds10");
  EXPECT_EQ(doc->root.Find("RESTYPE")->integer, 2013);

  // These header fields say where the structs, fields, labels, field data and list indices start.
  // Each turn breaks a new copy, so a refusal comes from that one offset.
  for (std::size_t offset : {8u, 16u, 24u, 32u, 48u}) {
    std::vector<std::byte> broken = bytes;
    const std::uint32_t far = 0x7fffffff;
    std::memcpy(broken.data() + offset, &far, 4);
    EXPECT_FALSE(ReadGff(broken)) << "offset field at " << offset;
  }
  // Cut within the header, which is 56 bytes long in this format.
  EXPECT_FALSE(ReadGff(std::span(bytes).first(40)));
}

TEST(TgaHeader, AcceptsTheKindsOfTheFormatOnly) {
  // Builds a header of zeros with the kind at byte 2, the width at 12, the height at 14 and the
  // bits per pixel at 16. No pixels are needed, since the size of the file is passed to the reader
  // on its own.
  auto header = [](std::uint8_t type, std::uint8_t bits, std::uint16_t w, std::uint16_t h) {
    std::vector<std::byte> b(kTgaHeaderSize);
    b[2] = std::byte{type};
    std::memcpy(b.data() + 12, &w, 2);
    std::memcpy(b.data() + 14, &h, 2);
    b[16] = std::byte{bits};
    return b;
  };
  // 8 by 8 pixels of 4 bytes are 256, and the header takes 18: exactly enough, where one byte less
  // is refused below.
  EXPECT_TRUE(ReadTgaHeader(header(2, 32, 8, 8), 18 + 256));
  EXPECT_TRUE(ReadTgaHeader(header(10, 24, 512, 256), 100));  // run-length: any size
  EXPECT_FALSE(ReadTgaHeader(header(2, 32, 8, 8), 18 + 255));  // pixels cut short
  // A size of 1000 is more than these small images need, so the refusals here come from the kind,
  // the bits or the zero width.
  EXPECT_FALSE(ReadTgaHeader(header(4, 32, 8, 8), 1000));
  EXPECT_FALSE(ReadTgaHeader(header(2, 12, 8, 8), 1000));
  EXPECT_FALSE(ReadTgaHeader(header(2, 32, 0, 8), 1000));
  const std::vector<std::byte> whole = header(2, 32, 8, 8);
  // One byte short of the header, although the size given claims a longer file.
  EXPECT_FALSE(ReadTgaHeader(std::span(whole).first(17), 1000));
}

TEST(ErfIndex, KeepsEntriesOutsideTheFileAndMarksThem) {
  // A header of 160 bytes, two keys of 24, two resource entries of 8 and 4 bytes of data, 228 in
  // all.
  std::vector<std::byte> bytes(160 + 24 * 2 + 8 * 2 + 4);
  auto put = [&](std::size_t at, std::uint32_t v) { std::memcpy(bytes.data() + at, &v, 4); };
  std::memcpy(bytes.data(), "HAK V1.0", 8);
  // The number of entries, then where the keys start (160) and where the resource entries start
  // (208).
  put(16, 2);
  put(24, 160);
  put(28, 160 + 48);
  std::memcpy(bytes.data() + 160, "inside", 6);
  // The second key's name fills its field with no null after it, so the reader must stop at 16
  // characters by itself.
  std::memcpy(bytes.data() + 184, "abcdefghijklmnop", 16);  // all 16 bytes
  // The first resource starts at 224 and is 4 long, ending exactly at the file's 228 bytes, which
  // still counts as inside. The second starts at 100 and claims 1000 bytes, which runs past the
  // end.
  put(160 + 48, 160 + 64);
  put(160 + 52, 4);
  put(160 + 56, 100);
  put(160 + 60, 1000);
  auto index = ParseErfIndex(bytes, bytes.size());
  ASSERT_TRUE(index) << index.error().reason;
  ASSERT_EQ(index->entries.size(), 2u);
  EXPECT_TRUE(index->entries[0].inFile);
  // An entry that points outside is marked and does not make the whole index fail, so whoever uses
  // an entry must look at inFile before reading its bytes.
  EXPECT_FALSE(index->entries[1].inFile);
  EXPECT_TRUE(index->entries[1].resRefFull);
  EXPECT_EQ(index->entries[1].resRef, "abcdefghijklmnop");

  // 1000 keys would take 24000 bytes. Here the table itself does not fit, so the index is refused
  // outright.
  put(16, 1000);  // more keys than the file holds
  EXPECT_FALSE(ParseErfIndex(bytes, bytes.size()));
  std::memcpy(bytes.data(), "GFF ", 4);
  EXPECT_FALSE(ParseErfIndex(bytes, bytes.size()));
}

}  // namespace
}  // namespace kn
