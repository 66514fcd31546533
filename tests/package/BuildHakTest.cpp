#include "package/BuildHak.h"

#include <gtest/gtest.h>

#include <csignal>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "package/HakReader.h"
#include "package/TilesetFile.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "project/Project.h"
#include "project/Scene.h"
#include "support/Aspects.h"
#include "support/FailingWriter.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/RawWriter.h"
#include "tools/formats/SnoWriter.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kBaseTable = "2DA V2.0\r\n\r\n   Label ModelName SoundAppType\r\n0  Chest plc_c01 0\r\n";

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    ::setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
  const char* name_;
  std::optional<std::string> old_;
};

// File axes are y up: node-space (x, y, z) is stored as (x, z, -y).
SnoVertex At(float x, float y) { return {{x, 0, -y}, {0, 1, 0}, 0xffffffff, 0, 0}; }

std::vector<std::byte> FloorNode() {
  SnoBuilder sno;
  for (Vec3 p : {Vec3{-6, -6}, Vec3{6, -6}, Vec3{-6, 6}, Vec3{6, 6}}) sno.AddVertex(At(p.x, p.y));
  sno.AddGroup({"b_t_grs01_floor", 0, 4, {0, 1, 2, 1, 3, 2}, std::nullopt});
  return sno.Bytes();
}

std::vector<std::byte> Texture() {
  const std::vector<std::byte> pixels(2 * 2 * 4, std::byte{0x7f});
  return RawBytes(2, 2, pixels);
}

std::vector<std::string> Listing(const fs::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

struct Recorded : BuildProgress {
  std::vector<std::array<int, 4>> steps;
  void Step(int t, int tc, int p, int pc) override { steps.push_back({t, tc, p, pc}); }
};

class BuildHakTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root);
    home = root / "home";
    tmp = root / "tmp";
    tables = root / "tables";
    for (const fs::path& p : {home, tmp, tables}) fs::create_directory(p);
    homeEnv = std::make_unique<ScopedEnv>("HOME", home.string());
    tmpEnv = std::make_unique<ScopedEnv>("TMPDIR", tmp.string());
    std::ofstream(tables / "placeables.2da", std::ios::binary) << kBaseTable;

    ArchiveBuilder terrainFile;
    terrainFile.AddFile("art/terrain/grass/t_grs01_floor.sno", FloorNode());
    terrainFile.AddFile("art/bitmaps/terrain/b_t_grs01_floor.raw", Texture());
    ASSERT_TRUE(terrainFile.Save(root / "terrain.dsres"));
    ArchiveBuilder objectsFile;
    objectsFile.AddFile("art/meshes/items/m_barrel.asp", test::OneTriangleAspect("m_i_barrel"));
    objectsFile.AddFile("art/bitmaps/items/m_i_barrel.raw", Texture());
    ASSERT_TRUE(objectsFile.Save(root / "objects.dsres"));
    terrain = OpenArchive(root / "terrain.dsres");
    objects = OpenArchive(root / "objects.dsres");
    archives = std::make_unique<ArchiveSet>(ArchiveSet{*terrain, *objects, shell});

    AddFloorTile(true);
  }

  void TearDown() override {
    tmpEnv.reset();
    homeEnv.reset();
  }

  Tile& AddFloorTile(bool painted) {
    Tile& tile = AppendTile(project);
    TileNode node;
    node.meshName = "t_grs01_floor";
    node.textureSet = "grs01";
    node.rotation = kIdentity3;
    node.faceCount = 2;
    node.surfaces = painted ? std::vector<std::uint32_t>{1, 1} : std::vector<std::uint32_t>{0, 0};
    tile.nodes.push_back(node);
    return tile;
  }

  Placeable& AddBarrel(std::string name) {
    Placeable& p = AppendPlaceable(project);
    p.name = std::move(name);
    p.aspectName = "m_barrel";
    p.rotation = kIdentity3;
    return p;
  }

  BuildOutcome Build(bool confirmCreate = true) {
    BuildContext context{project, settings, *archives, shell, scene, progress, tables, calls};
    if (keptBytes) context.keptBytes = *keptBytes;
    context.threads = threads;
    return BuildHak(context, confirmCreate);
  }

  test::TempFolder root{"buildhak"};
  fs::path home, tmp, tables;
  std::unique_ptr<ScopedEnv> homeEnv, tmpEnv;
  std::unique_ptr<ResourceArchive> terrain, objects;
  ScriptedShell shell;
  std::unique_ptr<ArchiveSet> archives;
  Project project;
  Settings settings;
  SceneList* scene = nullptr;
  BuildProgress* progress = nullptr;
  FileCalls* calls = nullptr;
  std::optional<std::size_t> keptBytes;  // none: the build's own
  unsigned threads = 0;
};

TEST_F(BuildHakTest, EmptyHakPathMeansTheHomeFolderAndCreatingIsAskedFirst) {
  shell.answers = {true};
  const BuildOutcome outcome = Build();

  const fs::path expected = home / "KestrelHAK.hak";
  EXPECT_EQ(settings.hakPath, home.string() + "/");
  ASSERT_EQ(shell.questions.size(), 1u);
  EXPECT_EQ(shell.questions[0].text, "Create " + expected.string() + "?");
  EXPECT_EQ(shell.questions[0].caption, "Save");
  EXPECT_TRUE(shell.choices.empty());
  ASSERT_TRUE(outcome.written);
  EXPECT_EQ(outcome.hakPath, expected);
  EXPECT_EQ(outcome.hakSize, fs::file_size(expected));
  EXPECT_EQ(Listing(home), std::vector<std::string>{"KestrelHAK.hak"});  // no temporary file left beside it
  EXPECT_TRUE(Listing(tmp).empty());
}

TEST_F(BuildHakTest, WithoutConfirmationANewHakIsWrittenStraightAway) {
  settings.hakPath = home.string() + "/";
  EXPECT_TRUE(Build(false).written);
  EXPECT_TRUE(shell.questions.empty());
  EXPECT_TRUE(fs::exists(home / "KestrelHAK.hak"));
}

TEST_F(BuildHakTest, NoToCreateLeavesNoFileAndOpensTheChooserPrefilled) {
  settings.hakPath = home.string() + "/";
  shell.answers = {false};
  const BuildOutcome outcome = Build();

  EXPECT_FALSE(outcome.written);
  EXPECT_TRUE(Listing(home).empty());
  EXPECT_TRUE(Listing(tmp).empty());
  ASSERT_EQ(shell.choices.size(), 1u);
  const FileChoice& choice = shell.choices[0];
  EXPECT_EQ(choice.initialName, "KestrelHAK.hak");
  EXPECT_EQ(choice.initialFolder, home.string() + "/");
  EXPECT_EQ(choice.defaultExtension, "hak");
  EXPECT_TRUE(choice.confirmOverwrite);
  using Filters = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(choice.filters, (Filters{{"NWN Hak Pak (*.hak)", "*.hak"}, {"All Files (*.*)", "*.*"}}));
}

TEST_F(BuildHakTest, TheChosenFileIsWrittenAndNamesTheHakUpToItsFirstDot) {
  settings.hakPath = home.string() + "/";
  const fs::path out = root / "out";
  fs::create_directory(out);
  shell.answers = {false};
  shell.files = {(out / "my.hak.old").string()};
  const BuildOutcome outcome = Build();

  ASSERT_TRUE(outcome.written);
  EXPECT_EQ(outcome.hakPath, out / "my.hak.old");
  EXPECT_TRUE(ReadHak(out / "my.hak.old"));
  EXPECT_EQ(project.hakName, "my");
  EXPECT_EQ(settings.hakPath, out.string() + "/");
  EXPECT_TRUE(Listing(home).empty());

  // The name is cut to the 32 characters a HAK name holds.
  shell.answers = {false};
  shell.files = {(out / (std::string(40, 'n') + ".hak")).string()};
  ASSERT_TRUE(Build().written);
  EXPECT_EQ(project.hakName, std::string(32, 'n'));
}

TEST_F(BuildHakTest, AnExistingHakIsReplacedOnlyOnYes) {
  settings.hakPath = home.string() + "/";
  const fs::path target = home / "KestrelHAK.hak";
  std::ofstream(target, std::ios::binary) << "previous";

  shell.answers = {false};  // then the chooser is cancelled
  EXPECT_FALSE(Build().written);
  ASSERT_EQ(shell.questions.size(), 1u);
  EXPECT_EQ(shell.questions[0].text, target.string() + " exists.\r\nDo you want to replace it?");
  EXPECT_EQ(shell.questions[0].caption, "Save");
  EXPECT_EQ(shell.choices.size(), 1u);
  EXPECT_EQ(test::ReadText(target), "previous");

  shell.answers = {true};
  EXPECT_TRUE(Build().written);
  EXPECT_TRUE(ReadHak(target));
  EXPECT_EQ(Listing(home), std::vector<std::string>{"KestrelHAK.hak"});
}

TEST_F(BuildHakTest, ABuildThatCannotFinishKeepsThePreviousHak) {
  settings.hakPath = home.string() + "/";
  const fs::path target = home / "KestrelHAK.hak";
  std::ofstream(target, std::ios::binary) << "previous";
  ScopedEnv noTemp("TMPDIR", (root / "no-such-folder").string());

  // Files kept in memory need no temporary folder; files staged do.
  shell.answers = {true};
  ASSERT_TRUE(Build().written);
  std::ofstream(target, std::ios::binary) << "previous";
  keptBytes = 0;
  shell = ScriptedShell{};
  shell.answers = {true};
  EXPECT_FALSE(Build().written);
  EXPECT_EQ(test::ReadText(target), "previous");
  EXPECT_EQ(Listing(home), std::vector<std::string>{"KestrelHAK.hak"});
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0].caption, "Error");
  EXPECT_EQ(shell.messages[0].icon, MessageIcon::Error);
  EXPECT_NE(shell.messages[0].text.find("no-such-folder"), std::string::npos);
}

TEST_F(BuildHakTest, AHakThatCannotBeCreatedIsReportedWithItsPathAndReason) {
  const fs::path missing = root / "missing";
  settings.hakPath = missing.string() + "/";
  shell.answers = {true, true};
  EXPECT_FALSE(Build().written);

  ASSERT_EQ(shell.messages.size(), 1u);
  const auto& shown = shell.messages[0];
  EXPECT_EQ(shown.caption, "Error");
  EXPECT_EQ(shown.icon, MessageIcon::Error);
  EXPECT_NE(shown.text.find((missing / "KestrelHAK.hak").string()), std::string::npos) << shown.text;
  EXPECT_NE(shown.text.find("No such file or directory"), std::string::npos) << shown.text;
  EXPECT_FALSE(fs::exists(missing));
  EXPECT_TRUE(Listing(tmp).empty());
  // The user may then choose another file; here the chooser was cancelled.
  ASSERT_EQ(shell.choices.size(), 1u);
  EXPECT_EQ(shell.choices[0].initialName, "KestrelHAK.hak");

  shell.messages.clear();
  shell.answers = {true};
  shell.files = {(home / "Elsewhere.hak").string()};
  const BuildOutcome outcome = Build();
  EXPECT_TRUE(outcome.written);
  EXPECT_EQ(outcome.hakPath, home / "Elsewhere.hak");
  EXPECT_EQ(settings.hakPath, home.string() + "/");
}

TEST_F(BuildHakTest, UnsafeNamesAreRefusedBeforeAnythingIsAskedOrWritten) {
  struct Case {
    const char* what;
    std::string prefix, hakName, placeable;
  };
  const Case cases[] = {
      {"prefix leaving the folder", "../x", "KestrelHAK", "Barrel"},
      {"HAK name with a separator", "tds10", "sub/hak", "Barrel"},
      {"HAK name climbing up", "tds10", "..", "Barrel"},
      {"placeable name ending the label", "tds10", "KestrelHAK", "Bar\"rel"},
  };
  settings.hakPath = home.string() + "/";
  AddBarrel("Barrel");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    project.prefix = c.prefix;
    project.hakName = c.hakName;
    project.placeables[0]->name = c.placeable;
    shell = ScriptedShell{};
    shell.answers = {true};
    EXPECT_FALSE(Build().written);
    ASSERT_EQ(shell.messages.size(), 1u);
    EXPECT_EQ(shell.messages[0].caption, "Error!");
    EXPECT_EQ(shell.messages[0].icon, MessageIcon::Warning);
    EXPECT_TRUE(shell.questions.empty());
    EXPECT_TRUE(Listing(home).empty());
    EXPECT_TRUE(Listing(tmp).empty());
    EXPECT_EQ(Listing(root), (std::vector<std::string>{"home", "objects.dsres", "tables", "terrain.dsres", "tmp"}));
  }
}

TEST_F(BuildHakTest, TheHakHoldsEveryFileOfTheTilesetAndThePlaceables) {
  AddFloorTile(false).isTerrain = 0;  // a feature tile without walkable faces
  AddBarrel("Barrel");
  settings.hakPath = home.string() + "/";
  Recorded steps;
  progress = &steps;
  shell.answers = {true};
  const BuildOutcome outcome = Build();
  ASSERT_TRUE(outcome.written);
  EXPECT_TRUE(shell.messages.empty());

  auto hak = ReadHak(outcome.hakPath);
  ASSERT_TRUE(hak) << hak.error().Text();
  std::vector<std::pair<std::string, int>> names;
  for (const HakResource& r : hak->resources) names.emplace_back(r.resRef, r.type);
  std::sort(names.begin(), names.end());
  const std::vector<std::pair<std::string, int>> expected = {
      {"barrel", 3},          // the barrel's texture
      {"grs01_floor_raw", 3}, // the floor's texture
      {"mi_tds10_0_0", 3},    // the cells' minimaps
      {"mi_tds10_1_0", 3},
      {"placeables", 2017},  {"tds10", 7},        {"tds10", 2013},  {"tds10_0_0", 2002},
      {"tds10_0_0", 2016},   {"tds10_1_0", 2002}, {"tds10_i0", 2002}, {"tds10_i0", 2053}, {"tds10pal", 2030},
      {"tds10palstd", 2030},
  };
  EXPECT_EQ(names, expected);

  EXPECT_EQ(hak->Text(*hak->Find("tds10", 7)), "0 tds10_dtype00");
  EXPECT_EQ(hak->Text(*hak->Find("placeables", 2017)),
            std::string(kBaseTable) + "201 \"_Barrel\" **** tds10_i0 **** **** **** **** 18 1 0 ****\r\n");
  // The tileset file reads the grids the model export brought up to date.
  EXPECT_EQ(project.tiles[0]->columns, 1);
  EXPECT_EQ(project.tiles[0]->rows, 1);
  EXPECT_EQ(hak->Text(*hak->Find("tds10", 2013)), TilesetText(project));
  EXPECT_EQ(test::LinesStarting(std::string(hak->Text(*hak->Find("tds10_0_0", 2002))), "newmodel"),
            (std::vector<std::string>{"newmodel tds10_0_0"}));

  EXPECT_TRUE(Listing(tmp).empty());
  ASSERT_FALSE(steps.steps.empty());
  EXPECT_EQ(steps.steps.back(), (std::array<int, 4>{2, 2, 1, 1}));
  EXPECT_EQ(steps.steps.size(), 4u);  // the start, two tiles, one placeable
}

// Whether text holds a letter A-Z.
bool HasCapital(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

TEST_F(BuildHakTest, ResourceNamesAndReferencesAreLowerCaseTerrainNamesKeepTheirCase) {
  project.prefix = "TdS10";
  project.tiles[0]->name = "TGrass";
  ArchiveBuilder objectsFile;
  objectsFile.AddFile("art/meshes/items/m_barrel.asp", test::OneTriangleAspect("b_i_glb_Crate-Lid"));
  objectsFile.AddFile("art/bitmaps/items/b_i_glb_crate-lid.raw", Texture());
  ASSERT_TRUE(objectsFile.Save(root / "objects.dsres"));
  objects = OpenArchive(root / "objects.dsres");
  archives = std::make_unique<ArchiveSet>(ArchiveSet{*terrain, *objects, shell});
  AddBarrel("Barrel");
  settings.hakPath = home.string() + "/";
  shell.answers = {true};
  const BuildOutcome outcome = Build();
  ASSERT_TRUE(outcome.written);
  EXPECT_TRUE(outcome.problems.Empty()) << outcome.problems.Summary();

  auto hak = ReadHak(outcome.hakPath);
  ASSERT_TRUE(hak) << hak.error().Text();
  std::vector<std::string> names;
  for (const HakResource& r : hak->resources) {
    names.push_back(r.resRef);
    EXPECT_FALSE(HasCapital(r.resRef)) << r.resRef;
  }
  EXPECT_NE(std::find(names.begin(), names.end(), "glb_crate-lid"), names.end());
  EXPECT_NE(std::find(names.begin(), names.end(), "tds10_0_0"), names.end());

  // Every name inside the models.
  for (const HakResource& r : hak->resources) {
    if (r.type != 2002) continue;
    const std::string text(hak->Text(r));
    for (std::string_view key : {"filedependancy", "newmodel", "setsupermodel", "beginmodelgeom", "node ",
                                 "  parent", "  bitmap", "endmodelgeom", "donemodel"})
      for (const std::string& line : test::LinesStarting(text, std::string(key)))
        EXPECT_FALSE(HasCapital(line.substr(key.size(), line.rfind(" NULL") - key.size()))) << r.resRef << ": " << line;
  }
  EXPECT_EQ(test::LinesStarting(std::string(hak->Text(*hak->Find("tds10_i0", 2002))), "  bitmap"),
            (std::vector<std::string>{"  bitmap glb_crate-lid"}));

  // The tileset file: its resources lower case, its terrain names as they are.
  const std::string set(hak->Text(*hak->Find("tds10", 2013)));
  for (std::string_view line : {"Name=tds10\r\n", "EnvMap=tds10__ref01\r\n", "Model=tds10_0_0\r\n",
                                "Border=Grass\r\n", "[TERRAIN0]\r\nName=Grass\r\n", "TopLeft=Grass\r\n"})
    EXPECT_NE(set.find(line), std::string::npos) << line;
  // The table's model column; the label keeps the placeable's name.
  EXPECT_EQ(hak->Text(*hak->Find("placeables", 2017)),
            std::string(kBaseTable) + "201 \"_Barrel\" **** tds10_i0 **** **** **** **** 18 1 0 ****\r\n");
  EXPECT_EQ(hak->Text(*hak->Find("tds10", 7)), "0 TdS10_dtype00");
  // The palettes' resrefs: the tileset's and the terrain's.
  const std::string palette(hak->Text(*hak->Find("tds10pal", 2030)));
  EXPECT_NE(palette.find("tds10"), std::string::npos);
  EXPECT_EQ(palette.find("TdS10"), std::string::npos);
  const std::string standard(hak->Text(*hak->Find("tds10palstd", 2030)));
  EXPECT_NE(standard.find("grass"), std::string::npos);
  EXPECT_NE(standard.find("Grass"), std::string::npos);
}

TEST_F(BuildHakTest, WithoutABaseTableThe2daIsLeftOutAndTheUserIsTold) {
  AddBarrel("Barrel");
  const fs::path empty = root / "empty";
  fs::create_directory(empty);
  tables = empty;
  settings.hakPath = home.string() + "/";
  shell.answers = {true};
  const BuildOutcome outcome = Build();
  ASSERT_TRUE(outcome.written);

  auto hak = ReadHak(outcome.hakPath);
  ASSERT_TRUE(hak);
  EXPECT_EQ(hak->Find("placeables", 2017), nullptr);
  EXPECT_NE(hak->Find("tds10_i0", 2002), nullptr);  // the placeable's model is still there
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0].caption, "Warning");
  EXPECT_EQ(shell.messages[0].icon, MessageIcon::Warning);
  EXPECT_NE(shell.messages[0].text.find(empty.string()), std::string::npos) << shell.messages[0].text;
  EXPECT_NE(shell.messages[0].text.find("Copy the game's placeables.2da"), std::string::npos);
  EXPECT_TRUE(Listing(tmp).empty());
}

TEST_F(BuildHakTest, TheSceneBeingEditedIsCommittedIntoTheCurrentTileFirst) {
  // The scene holds the floor node; the tile itself has not been given it yet.
  Tile& edited = *project.tiles[0];
  SceneList list = LoadTileScene(edited, *archives);
  ASSERT_FALSE(list.empty());
  edited.nodes.clear();
  project.currentTile = &edited;
  scene = &list;
  settings.hakPath = home.string() + "/";
  shell.answers = {true};
  const BuildOutcome outcome = Build();
  ASSERT_TRUE(outcome.written);
  EXPECT_EQ(edited.nodes.size(), 1u);
  auto hak = ReadHak(outcome.hakPath);
  ASSERT_TRUE(hak);
  EXPECT_NE(hak->Find("tds10_0_0", 2002), nullptr);
}

// A disk that fills up at any byte of the build, or a flush that fails: no
// HAK, the previous one as it was, nothing left behind, and one message
// naming the file and the reason.
// Wherever the build's files are kept (in memory, or staged because memory
// is full), and however many threads export them.
TEST_F(BuildHakTest, AWriteThatFailsAnywhereEndsTheBuildWithoutAHak) {
  AddBarrel("Barrel");
  settings.hakPath = home.string() + "/";
  const fs::path target = home / "KestrelHAK.hak";
  for (std::optional<std::size_t> kept : {std::optional<std::size_t>(), std::optional<std::size_t>(0)}) {
    for (unsigned count : {1u, 3u}) {
      SCOPED_TRACE(testing::Message() << "kept " << (kept ? *kept : 99) << ", threads " << count);
      keptBytes = kept;
      threads = count;
      test::FailingWriter counting;
      calls = &counting;
      shell = ScriptedShell{};
      shell.answers = {true};
      ASSERT_TRUE(Build().written);
      const std::string complete = test::ReadText(target);
      const std::uint64_t total = counting.asked;  // any staged files, then the HAK
      if (kept)
        ASSERT_GT(total, complete.size());
      else
        ASSERT_EQ(total, complete.size());  // the HAK's bytes are written once

      std::vector<std::uint64_t> budgets;
      for (std::uint64_t n = 0; n < total; n += 1 + total / 150) budgets.push_back(n);
      for (std::uint64_t n : {total - complete.size(), total - 1}) budgets.push_back(n);
      if (total > complete.size()) budgets.push_back(total - complete.size() - 1);
      for (std::uint64_t n : budgets) {
        SCOPED_TRACE(n);
        std::ofstream(target, std::ios::binary) << "previous";
        test::FailingWriter full(n);
        full.nameless = n % 2 == 0;  // every other build as where files cannot be made without a name
        calls = &full;
        shell = ScriptedShell{};
        shell.answers = {true};
        const BuildOutcome outcome = Build();
        EXPECT_FALSE(outcome.written);
        EXPECT_EQ(test::ReadText(target), "previous");
        EXPECT_EQ(Listing(home), std::vector<std::string>{"KestrelHAK.hak"});
        EXPECT_TRUE(Listing(tmp).empty());
        ASSERT_EQ(shell.messages.size(), 1u);
        const std::string& text = shell.messages[0].text;
        EXPECT_EQ(text.rfind("Cannot write ", 0), 0u) << text;
        EXPECT_NE(text.find(": No space left on device"), std::string::npos) << text;
        // The staged file that failed, or the HAK itself.
        EXPECT_TRUE(text.find(" (staged in " + tmp.string() + ")") != std::string::npos ||
                    text.find(target.string()) != std::string::npos)
            << text;
        EXPECT_EQ(shell.messages[0].caption, "Error");
        if (HasFailure()) return;
      }

      test::FailingWriter unflushed;
      unflushed.failSync = true;
      calls = &unflushed;
      shell = ScriptedShell{};
      shell.answers = {true};
      EXPECT_FALSE(Build().written);
      EXPECT_EQ(test::ReadText(target), "previous");
      ASSERT_EQ(shell.messages.size(), 1u);
      EXPECT_EQ(shell.messages[0].text, "Cannot write " + target.string() + ": Input/output error");

      // A staged file that cannot be read back (the check before packing
      // reads the first model) stops it too.
      if (kept) {
        test::FailingWriter unreadable;
        unreadable.failReads = true;
        calls = &unreadable;
        shell = ScriptedShell{};
        shell.answers = {true};
        EXPECT_FALSE(Build().written);
        EXPECT_EQ(test::ReadText(target), "previous");
        ASSERT_EQ(shell.messages.size(), 1u);
        EXPECT_EQ(shell.messages[0].text,
                  "Cannot write tds10_0_0.mdl (staged in " + tmp.string() + "): Input/output error");
        EXPECT_TRUE(Listing(tmp).empty());
      }

      // Given room again, the same build writes the same HAK.
      calls = nullptr;
      shell = ScriptedShell{};
      shell.answers = {true};
      ASSERT_TRUE(Build().written);
      EXPECT_EQ(test::ReadText(target), complete);
    }
  }
}

// What the archives lack is left out of a HAK that is still written, and the
// outcome counts it with what the check before packing finds missing.
TEST_F(BuildHakTest, WhatCouldNotBeFoundIsCountedInTheOutcome) {
  // A tile with a grid from an earlier build, whose node is gone from the archive.
  Tile& gone = AddFloorTile(true);
  gone.nodes[0].meshName = "t_gone01_floor";
  gone.columns = gone.rows = 1;
  gone.heights.assign(4, 0);
  AddFloorTile(true).nodes[0].textureSet = "zzz09";
  AddBarrel("Barrel");
  AddBarrel("Ghost").aspectName = "m_ghost";
  settings.hakPath = home.string() + "/";
  shell.answers = {true};
  const BuildOutcome outcome = Build();
  ASSERT_TRUE(outcome.written);
  using Kind = BuildProblems::Kind;
  EXPECT_EQ(outcome.problems.Names(Kind::NodeNotFound), std::vector<std::string>{"t_gone01_floor"});
  EXPECT_EQ(outcome.problems.Names(Kind::AspectNotFound), std::vector<std::string>{"m_ghost"});
  EXPECT_EQ(outcome.problems.Names(Kind::ModelMissing), std::vector<std::string>{"tds10_1_0"});
  EXPECT_EQ(outcome.problems.Count(Kind::TextureNotFound), 0u);  // any set finds the floor's texture
  EXPECT_EQ(outcome.problems.Summary(),
            "Built with problems: 1 node not found (t_gone01_floor), 1 placeable aspect not found (m_ghost), "
            "1 model named by the .set missing (tds10_1_0)");
  EXPECT_TRUE(shell.messages.empty());  // nothing is shown for it on the way
  auto hak = ReadHak(outcome.hakPath);
  ASSERT_TRUE(hak);
  EXPECT_NE(hak->Find("tds10_2_0", 2002), nullptr);
  EXPECT_EQ(hak->Find("tds10_i1", 2002), nullptr);
}

// Two textures whose names become one resource name: the game would show one
// for both, so no HAK is written, and the message names both.
TEST_F(BuildHakTest, TexturesThatWouldShareAResourceNameEndTheBuild) {
  ArchiveBuilder objectsFile;
  // The node's texture b_t_grs01_floor.raw is written as grs01_floor_raw.tga.
  objectsFile.AddFile("art/meshes/items/m_crate.asp", test::OneTriangleAspect("b_i_grs01_floor_raw"));
  objectsFile.AddFile("art/bitmaps/items/b_i_grs01_floor_raw.raw", Texture());
  ASSERT_TRUE(objectsFile.Save(root / "objects.dsres"));
  objects = OpenArchive(root / "objects.dsres");
  archives = std::make_unique<ArchiveSet>(ArchiveSet{*terrain, *objects, shell});
  AddBarrel("Crate").aspectName = "m_crate";
  settings.hakPath = home.string() + "/";
  shell.answers = {true};
  const BuildOutcome outcome = Build();
  EXPECT_FALSE(outcome.written);
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0].text,
            "The textures b_t_grs01_floor.raw and b_i_grs01_floor_raw.raw would both be the resource "
            "grs01_floor_raw.tga in the HAK, and the game would show one of them for both.");
  EXPECT_FALSE(fs::exists(home / "KestrelHAK.hak"));
  EXPECT_TRUE(fs::is_empty(home));
}

// A damaged node placed many times is read at every placement, and told once.
TEST_F(BuildHakTest, ADamagedNodeIsToldOnceHoweverOftenItIsPlaced) {
  ArchiveBuilder terrainFile;
  terrainFile.AddFile("art/terrain/grass/t_grs01_floor.sno", FloorNode(), ArchiveFileOptions::Zlib(64));
  terrainFile.AddFile("art/bitmaps/terrain/b_t_grs01_floor.raw", Texture());
  ArchiveImage image = terrainFile.Build();
  const std::uint32_t chunk = image.entries.at("art/terrain/grass/t_grs01_floor.sno").chunkOffsets.at(1);
  image.bytes[chunk] = image.bytes[chunk + 1] = std::byte{0xFF};
  ASSERT_TRUE(WriteFileAtomically(root / "terrain.dsres", std::span<const std::byte>(image.bytes)));
  terrain = OpenArchive(root / "terrain.dsres");
  archives = std::make_unique<ArchiveSet>(ArchiveSet{*terrain, *objects, shell});
  for (int i = 0; i < 3; ++i) AddFloorTile(true);
  settings.hakPath = home.string() + "/";
  shell.answers = {true};
  (void)Build();
  std::size_t told = 0;
  for (const auto& m : shell.messages) {
    if (m.text.rfind("terrain.dsres: art/terrain/grass/t_grs01_floor.sno: 1 of ", 0) == 0) ++told;
  }
  EXPECT_EQ(told, 1u);
}

// Once the HAK is in place the termination signals wait for the caller to
// report it: one that comes is held, and may be swallowed.
TEST_F(BuildHakTest, AWrittenHakHoldsTheTerminationSignalsUntilReported) {
  settings.hakPath = home.string() + "/";
  shell.answers = {true};
  {
    const BuildOutcome outcome = Build();
    ASSERT_TRUE(outcome.written);
    ASSERT_TRUE(outcome.signalsHeld);
    ASSERT_EQ(::raise(SIGTERM), 0);  // held: were it not, this test would end here
    sigset_t pending;
    ::sigpending(&pending);
    EXPECT_TRUE(sigismember(&pending, SIGTERM));
    outcome.signalsHeld->Swallow();
    ::sigpending(&pending);
    EXPECT_FALSE(sigismember(&pending, SIGTERM));
  }
  sigset_t blocked;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  EXPECT_FALSE(sigismember(&blocked, SIGTERM));  // the hold went with the outcome

  // A build that writes nothing holds nothing.
  shell.answers = {false};
  EXPECT_FALSE(Build().signalsHeld);
}

TEST(BuildProblems, SummaryNamesEachKindOnceWithItsFirstNames) {
  BuildProblems problems;
  EXPECT_TRUE(problems.Empty());
  EXPECT_EQ(problems.Summary(), "");
  for (const char* name : {"t_a", "t_b", "t_a", "t_c", "t_d"}) problems.Add(BuildProblems::Kind::NodeNotFound, name);
  problems.Add(BuildProblems::Kind::ChunkNotInflated, "t_x.sno chunk 2");
  problems.Add(BuildProblems::Kind::BitmapMissing, "grass");
  problems.Add(BuildProblems::Kind::TextureNotFound, "b_t_grs01_floor");
  EXPECT_FALSE(problems.Empty());
  EXPECT_EQ(problems.Count(BuildProblems::Kind::NodeNotFound), 4u);
  EXPECT_EQ(problems.Summary(),
            "Built with problems: 4 nodes not found (t_a, t_b, t_c, \u2026), 1 texture not found (b_t_grs01_floor), "
            "1 chunk failed to inflate (t_x.sno chunk 2), 1 bitmap named by a model missing (grass)");
}

}  // namespace
}  // namespace kn

namespace kn {
namespace {

// The build checks what it wrote as kn-hak-check does: its counts go into the
// summary, and an error is a problem of the build.
TEST_F(BuildHakTest, TheWrittenHakIsCheckedAndItsErrorsAreProblems) {
  AddBarrel("Barrel");
  settings.hakPath = home.string() + "/";
  shell.answers = {true};
  const BuildOutcome clean = Build();
  ASSERT_TRUE(clean.written);
  EXPECT_TRUE(clean.problems.Empty()) << clean.problems.Summary();
  EXPECT_TRUE(clean.checked.starts_with("Checked: 0 errors, ")) << clean.checked;
  EXPECT_TRUE(clean.checked.ends_with(" \u2014 run kn-hak-check for details")) << clean.checked;

  // A base table without the column of the models the game reads.
  std::ofstream(tables / "placeables.2da", std::ios::binary) << "2DA V2.0\r\n\r\n   Label Model SoundAppType\r\n0  Chest plc_c01 0\r\n";
  shell.answers = {true};
  const BuildOutcome faulty = Build();
  ASSERT_TRUE(faulty.written);
  EXPECT_EQ(faulty.problems.Names(BuildProblems::Kind::CheckError),
            std::vector<std::string>{"twoda-columns placeables.2da"});
  EXPECT_EQ(faulty.problems.Summary(), "Built with problems: 1 error found by the check (twoda-columns placeables.2da)");
  EXPECT_TRUE(faulty.checked.starts_with("Checked: 1 error, ")) << faulty.checked;
}

}  // namespace
}  // namespace kn
