#include "project/ProjectFile.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <map>

#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

// Stores v at bytes[at, at + 4) as the file does: little-endian, whatever the machine.
void PutI32(std::vector<std::byte>& bytes, std::size_t at, std::int32_t v) {
  PutU32(bytes, at, static_cast<std::uint32_t>(v));
}

// Writes project files field by field, apart from the code under test, so that
// the tests pin the layout: offsets, field widths, which version has what.
// At(name) notes where the next field starts, for tests that change it.
class FileBuilder {
public:
  FileBuilder(bool v02, std::byte padding) : v02_(v02), padding_(padding) {}
  FileBuilder& I32(std::int32_t v) {
    bytes_.resize(bytes_.size() + 4);
    PutI32(bytes_, bytes_.size() - 4, v);
    return *this;
  }
  FileBuilder& F32(float v) { return I32(std::bit_cast<std::int32_t>(v)); }
  FileBuilder& Raw(std::string_view s) {
    for (char c : s) bytes_.push_back(static_cast<std::byte>(c));
    return *this;
  }
  // The text, a NUL when it does not fill the field, then padding.
  FileBuilder& Field(std::string_view text, std::size_t size) {
    Raw(text.substr(0, size));
    if (text.size() < size) bytes_.push_back(std::byte{0});
    while (bytes_.size() < mark_ + size) bytes_.push_back(padding_);
    return *this;
  }
  FileBuilder& Mark() {
    mark_ = bytes_.size();
    return *this;
  }
  FileBuilder& At(const std::string& field) {
    offsets_[field] = bytes_.size();
    return *this;
  }
  bool V02() const { return v02_; }
  std::vector<std::byte> bytes_;
  std::map<std::string, std::size_t> offsets_;

private:
  bool v02_;
  std::byte padding_;
  std::size_t mark_ = 0;
};

const std::string kHakName32 = "HakNameOfExactlyThirtyTwoLetters";  // fills its field
const std::string kAspect50 = "m_gen_aspect_name_that_is_exactly_fifty_characters";

struct SampleOptions {
  bool v02 = true;
  std::string hakName = kHakName32;
  std::int32_t reserved = 42;
  std::byte padding{0};
};

// Two tiles and one placeable: a first tile marked as a feature with a 2 x 1
// grid and one node, a 3 x 0 tile without heights and nodes, a placeable
// whose aspect name is longer than the stored 47 bytes. The builder knows
// where the counts and dimensions of the first tile lie.
FileBuilder SampleBuilder(const SampleOptions& o) {
  FileBuilder b(o.v02, o.padding);
  b.Raw(o.v02 ? "V0.2" : "V0.1");
  if (o.v02) b.Mark().Field(o.hakName, 32);
  b.Mark().Field("abcde", 5).I32(7).At("tile count").I32(2);
  // tile 0
  b.Mark().Field("Start", 20).At("node count").I32(1).I32(0).At("columns").I32(2).At("rows").I32(1).I32(1).I32(-1);
  for (int h : {0, 1, 2, -3, 4, 5}) b.I32(h);
  b.At("face count").I32(3).F32(1.5f).F32(-2.0f).F32(0.25f);
  for (float f : {0.f, 1.f, 0.f, -1.f, 0.f, 0.f, 0.f, 0.f, 1.f}) b.F32(f);
  b.Mark().Field("t_xxx_flr_04x04-v0", 50).Mark().Field("grs01", 10);
  if (o.v02) b.I32(o.reserved);
  b.I32(3).I32(0x00020005).I32(17);
  // tile 1: rows 0, so no heights
  b.Mark().Field("TwentyCharacterName!", 20).I32(0).I32(0).I32(3).I32(0).I32(0).I32(0);
  // placeables
  b.At("placeable count").I32(1);
  b.Mark().Field("Item #0", 20).F32(0.5f).F32(0.f).F32(-1.f);
  for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f}) b.F32(f);
  b.F32(1.25f).Mark().Field(kAspect50.substr(0, 47), 47);
  return b;
}

std::vector<std::byte> SampleFile(const SampleOptions& o) { return SampleBuilder(o).bytes_; }

void ExpectSampleContent(const Project& p, const std::string& hakName, std::int32_t reserved) {
  EXPECT_EQ(p.hakName, hakName);
  EXPECT_EQ(p.prefix, "abcde");
  EXPECT_EQ(p.transition, 7);
  ASSERT_EQ(p.tiles.size(), 2u);
  const Tile& t = *p.tiles[0];
  EXPECT_EQ(t.name, "Start");
  EXPECT_EQ(t.isTerrain, 0);  // kept as stored; the tree lists tile 0 as terrain anyway
  EXPECT_EQ(t.columns, 2);
  EXPECT_EQ(t.rows, 1);
  EXPECT_EQ(t.originColumn, 1);
  EXPECT_EQ(t.originRow, -1);
  EXPECT_EQ(t.heights, (std::vector<std::int32_t>{0, 1, 2, -3, 4, 5}));
  ASSERT_EQ(t.nodes.size(), 1u);
  const TileNode& n = t.nodes[0];
  EXPECT_EQ(n.faceCount, 3);
  EXPECT_EQ(n.position, (Vec3{1.5f, -2.0f, 0.25f}));
  EXPECT_EQ(n.rotation, (Mat3{0, 1, 0, -1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(n.meshName, "t_xxx_flr_04x04-v0");
  EXPECT_EQ(n.textureSet, "grs01");
  EXPECT_EQ(n.reserved, reserved);
  EXPECT_EQ(n.surfaces, (std::vector<std::uint32_t>{3, 0x00020005, 17}));
  const Tile& t1 = *p.tiles[1];
  EXPECT_EQ(t1.name, "TwentyCharacterName!");
  EXPECT_EQ(t1.columns, 3);
  EXPECT_TRUE(t1.heights.empty());
  EXPECT_TRUE(t1.nodes.empty());
  ASSERT_EQ(p.placeables.size(), 1u);
  const Placeable& pl = *p.placeables[0];
  EXPECT_EQ(pl.name, "Item #0");
  EXPECT_EQ(pl.position, (Vec3{0.5f, 0.f, -1.f}));
  EXPECT_EQ(pl.rotation, kIdentity3);
  EXPECT_EQ(pl.scale, 1.25f);
  EXPECT_EQ(pl.aspectName, kAspect50.substr(0, 47));
}

TEST(ProjectFileTest, SampleHasTheDocumentedSizes) {
  // 49-byte header, tiles of 44 + 24 + 116 + 12 and 44 bytes, count, one 119-byte placeable.
  EXPECT_EQ(SampleFile({}).size(), 49u + 196u + 44u + 4u + 119u);
  SampleOptions v01;
  v01.v02 = false;
  EXPECT_EQ(SampleFile(v01).size(), 17u + 192u + 44u + 4u + 119u);
}

TEST(ProjectFileTest, V02FileDecodesAndEncodesToTheSameBytes) {
  auto file = SampleFile({});
  auto project = DecodeProject(file);
  ASSERT_TRUE(project);
  ExpectSampleContent(*project, kHakName32, 42);
  EXPECT_EQ(EncodeProject(*project), file);
}

TEST(ProjectFileTest, V01FileLoadsWithDefaultHakNameAndIsSavedAsV02) {
  SampleOptions v01;
  v01.v02 = false;
  v01.padding = std::byte{0xCC};  // bytes after a field's NUL mean nothing
  auto project = DecodeProject(SampleFile(v01));
  ASSERT_TRUE(project);
  ExpectSampleContent(*project, "KestrelNWN", 0);

  SampleOptions expected;
  expected.hakName = "KestrelNWN";
  expected.reserved = 0;
  EXPECT_EQ(EncodeProject(*project), SampleFile(expected));
}

TEST(ProjectFileTest, EncodingCutsTextsToTheirFieldsAndSkipsHeightsOfEmptyGrids) {
  Project project;
  project.prefix = "toolong";
  project.hakName = kHakName32 + "extra";
  Tile& tile = AppendTile(project);
  tile.columns = 0;
  tile.rows = 2;
  tile.heights = {1, 2, 3};  // a grid of no cells is never stored
  Placeable& placeable = AppendPlaceable(project);
  placeable.aspectName = kAspect50;

  auto bytes = EncodeProject(project);
  ASSERT_EQ(bytes.size(), 49u + 44u + 4u + 119u);
  auto text = [&](std::size_t at, std::size_t n) { return std::string(reinterpret_cast<const char*>(&bytes[at]), n); };
  EXPECT_EQ(text(0, 4), "V0.2");
  EXPECT_EQ(text(4, 32), kHakName32);
  EXPECT_EQ(text(36, 5), "toolo");
  auto back = DecodeProject(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->prefix, "toolo");
  EXPECT_TRUE(back->tiles[0]->heights.empty());
  EXPECT_EQ(back->placeables[0]->aspectName, kAspect50.substr(0, 47));
}

TEST(ProjectFileTest, EmptyProjectIsHeaderAndTwoZeroCounts) {
  Project project;
  project.tiles.clear();
  auto bytes = EncodeProject(project);
  EXPECT_EQ(bytes.size(), 53u);
  auto back = DecodeProject(bytes);
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->tiles.empty());
  EXPECT_TRUE(back->placeables.empty());
  EXPECT_EQ(back->hakName, "KestrelHAK");
}

TEST(ProjectFileTest, EveryTruncationIsRefused) {
  for (bool v02 : {true, false}) {
    SampleOptions o;
    o.v02 = v02;
    auto file = SampleFile(o);
    for (std::size_t n = 0; n < file.size(); ++n) {
      SCOPED_TRACE(testing::Message() << (v02 ? "V0.2" : "V0.1") << " cut at " << n);
      EXPECT_FALSE(DecodeProject(std::span(file).first(n)));
    }
  }
}

TEST(ProjectFileTest, CountsAndDimensionsBeyondTheBytesAreRefused) {
  struct Patch {
    const char* what;
    std::initializer_list<const char*> fields;
    std::int32_t value;
  };
  const Patch patches[] = {
      {"tile count huge", {"tile count"}, 0x7fffffff},
      {"tile count negative", {"tile count"}, -1},
      {"one tile more than stored", {"tile count"}, 3},
      {"node count huge", {"node count"}, 0x7fffffff},
      {"node count negative", {"node count"}, -5},
      {"columns huge", {"columns"}, 0x7fffffff},
      {"columns negative", {"columns"}, -2},
      {"rows negative", {"rows"}, -2},
      {"grid of 65535 x 65535", {"columns", "rows"}, 65535},
      {"face count huge", {"face count"}, 0x7fffffff},
      {"face count negative", {"face count"}, -1},
      {"placeable count huge", {"placeable count"}, 0x7fffffff},
      {"placeable count negative", {"placeable count"}, -1},
      {"one placeable more than stored", {"placeable count"}, 2},
  };
  for (bool v02 : {true, false}) {
    SampleOptions o;
    o.v02 = v02;
    for (const Patch& p : patches) {
      SCOPED_TRACE(testing::Message() << (v02 ? "V0.2 " : "V0.1 ") << p.what);
      FileBuilder sample = SampleBuilder(o);
      for (const char* field : p.fields) PutI32(sample.bytes_, sample.offsets_.at(field), p.value);
      EXPECT_FALSE(DecodeProject(sample.bytes_));
    }
  }
}

TEST(ProjectFileTest, BadMagicIsRefused) {
  for (const char* magic : {"V0.3", "v0.2", "KNW1", "V0."}) {
    SCOPED_TRACE(magic);
    auto file = SampleFile({});
    std::memcpy(file.data(), magic, 4);
    EXPECT_FALSE(DecodeProject(file));
  }
}

class RecordingView : public ProjectView {
public:
  void ProjectLoaded(Project& project) override {
    ++loaded;
    tiles = project.tiles.size();
  }
  void ProjectCreated(Project& project) override {
    ++created;
    tiles = project.tiles.size();
  }
  int loaded = 0, created = 0;
  std::size_t tiles = 0;
};

class ProjectFileOnDiskTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_);
  }
  fs::path Write(const std::string& name, std::span<const std::byte> bytes) {
    fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return path;
  }
  // A project that is open before a load is tried.
  static Project OpenProject() {
    Project p;
    p.hakName = "Before";
    AppendTile(p).nodes.resize(2);
    AppendPlaceable(p);
    p.currentTile = p.tiles[0].get();
    return p;
  }
  test::TempFolder dir_{"project"};
};

TEST_F(ProjectFileOnDiskTest, LoadReplacesTheProjectAndClearsTheSelection) {
  Project project = OpenProject();
  SceneList scene(2);
  ScriptedShell shell;
  RecordingView view;
  auto path = Write("sample.knw", SampleFile({}));
  ASSERT_EQ(LoadProject(path, project, scene, shell, &view), LoadResult::Loaded);
  ExpectSampleContent(project, kHakName32, 42);
  EXPECT_EQ(project.currentTile, nullptr);
  EXPECT_EQ(project.currentPlaceable, nullptr);
  EXPECT_TRUE(scene.empty());
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_EQ(view.loaded, 1);
  EXPECT_EQ(view.tiles, 2u);
}

TEST_F(ProjectFileOnDiskTest, RefusedFileSaysInvalidFileAndLeavesTheProjectUntouched) {
  SampleOptions o;
  o.v02 = false;
  auto file = SampleFile(o);
  std::vector<std::vector<std::byte>> bad;
  for (std::size_t n = 0; n < file.size(); ++n) bad.emplace_back(file.begin(), file.begin() + static_cast<long>(n));
  bad.push_back(file);
  std::memcpy(bad.back().data(), "XXXX", 4);

  Project project = OpenProject();
  const auto before = EncodeProject(project);
  Tile* current = project.currentTile;
  SceneList scene(1);
  RecordingView view;
  for (std::size_t i = 0; i < bad.size(); ++i) {
    SCOPED_TRACE(i);
    ScriptedShell shell;
    auto path = Write("bad.knw", bad[i]);
    ASSERT_EQ(LoadProject(path, project, scene, shell, &view), LoadResult::Invalid);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].text.rfind("Invalid File: " + path.string() + ": ", 0), 0u) << shell.messages[0].text;
    EXPECT_EQ(shell.messages[0].caption, "Error!");
    EXPECT_EQ(shell.messages[0].icon, MessageIcon::Warning);
  }
  EXPECT_EQ(EncodeProject(project), before);
  EXPECT_EQ(project.currentTile, current);
  EXPECT_EQ(scene.size(), 1u);
  EXPECT_EQ(view.loaded, 0);
}

TEST_F(ProjectFileOnDiskTest, FileThatCannotBeOpenedFailsSilentlyWithItsReason) {
  Project project = OpenProject();
  SceneList scene;
  ScriptedShell shell;
  std::string error;
  EXPECT_EQ(LoadProject(dir_ / "missing.knw", project, scene, shell, nullptr, &error), LoadResult::CannotOpen);
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(LoadProject(dir_, project, scene, shell, nullptr, &error), LoadResult::CannotOpen);
  EXPECT_EQ(error, "Is a directory");
  // A device never ends: it is refused instead of read until memory runs out.
  EXPECT_EQ(LoadProject("/dev/zero", project, scene, shell, nullptr, &error), LoadResult::CannotOpen);
  EXPECT_EQ(error, "not a regular file");
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_EQ(project.hakName, "Before");
}

TEST_F(ProjectFileOnDiskTest, SaveWritesV02AndReplacesAnOldFile) {
  auto project = DecodeProject(SampleFile({}));
  ASSERT_TRUE(project);
  ScriptedShell shell;
  auto path = Write("out.knw", std::vector<std::byte>(1000, std::byte{1}));
  ASSERT_TRUE(SaveProject(path, *project, shell));
  EXPECT_EQ(ReadWholeFile(path), SampleFile({}));
  EXPECT_TRUE(shell.messages.empty());
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1);  // no temporary left
}

TEST_F(ProjectFileOnDiskTest, FailedSaveIsReportedNamingTheFile) {
  Project project;
  ScriptedShell shell;
  fs::path path = dir_ / "no such folder" / "out.knw";
  EXPECT_FALSE(SaveProject(path, project, shell));
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0].caption, "Error");
  EXPECT_EQ(shell.messages[0].icon, MessageIcon::Error);
  EXPECT_NE(shell.messages[0].text.find(path.string()), std::string::npos) << shell.messages[0].text;
}

TEST(NewProjectTest, ResetsTheHeaderAndStartsWithOneTile) {
  Project project = *DecodeProject(SampleFile({}));
  project.currentTile = project.tiles[1].get();
  project.currentPlaceable = project.placeables[0].get();
  SceneList scene(3);
  RecordingView view;
  NewProject(project, scene, &view);
  EXPECT_EQ(project.hakName, "KestrelNWN");
  EXPECT_EQ(project.prefix, "tds10");
  EXPECT_EQ(project.transition, 4);
  ASSERT_EQ(project.tiles.size(), 1u);
  EXPECT_EQ(project.tiles[0]->name, "Tile #0");
  EXPECT_TRUE(project.placeables.empty());
  EXPECT_EQ(project.currentTile, nullptr);
  EXPECT_EQ(project.currentPlaceable, nullptr);
  EXPECT_TRUE(scene.empty());
  EXPECT_EQ(view.created, 1);
  EXPECT_EQ(view.tiles, 1u);
}

}  // namespace
}  // namespace kn
