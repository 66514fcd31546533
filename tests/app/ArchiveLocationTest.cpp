#include "app/ArchiveLocation.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

class ArchiveLocationTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_);
  }
  fs::path Folder(const std::string& name, std::initializer_list<const char*> files) {
    fs::path folder = dir_ / name;
    fs::create_directories(folder);
    for (const char* f : files) std::ofstream(folder / f) << "";
    return folder;
  }
  test::TempFolder dir_{"locate"};
};

TEST_F(ArchiveLocationTest, SearchIgnoresLetterCaseAndPrefersTheFullPair) {
  struct Row {
    std::initializer_list<const char*> files;
    bool found;
    bool demo;
    const char* terrain;
    const char* objects;
  };
  const Row rows[] = {
      {{"Terrain.dsres", "Objects.dsres"}, true, false, "Terrain.dsres", "Objects.dsres"},
      {{"TERRAIN.DSRES", "objects.DsRes", "other.dsres"}, true, false, "TERRAIN.DSRES", "objects.DsRes"},
      {{"Terrain.dsres", "Objects.dsres", "Demo.ds"}, true, false, "Terrain.dsres", "Objects.dsres"},
      {{"Terrain.dsres", "Demo.ds"}, true, true, "Demo.ds", "Demo.ds"},
      {{"Objects.dsres", "DEMO.DS"}, true, true, "DEMO.DS", "DEMO.DS"},
      {{"Objects.dsres"}, false, false, "", ""},
      {{"Terrain.dsres"}, false, false, "", ""},
      {{"terrain.dsres.bak", "objects", "demo.dsres"}, false, false, "", ""},
      {{}, false, false, "", ""},
  };
  int i = 0;
  for (const Row& row : rows) {
    SCOPED_TRACE(i);
    fs::path folder = Folder("case" + std::to_string(i++), row.files);
    std::string dsPath = folder.string();  // without the trailing '/'
    auto found = SearchArchives(dsPath);
    ASSERT_EQ(found.has_value(), row.found);
    if (!found) continue;
    EXPECT_EQ(found->demo, row.demo);
    EXPECT_EQ(found->terrain, folder / row.terrain);
    EXPECT_EQ(found->objects, folder / row.objects);
    EXPECT_EQ(dsPath, folder.string() + "/");
  }
}

TEST_F(ArchiveLocationTest, FolderNamedLikeAnArchiveIsNotOne) {
  fs::path folder = Folder("dirs", {"Objects.dsres"});
  fs::create_directory(folder / "Terrain.dsres");
  std::string dsPath = folder.string() + "/";
  EXPECT_FALSE(SearchArchives(dsPath));
}

TEST_F(ArchiveLocationTest, EmptySettingSearchesNothing) {
  // Not even the current folder, which may hold archives.
  Folder("cwd", {"Terrain.dsres", "Objects.dsres"});
  fs::path old = fs::current_path();
  fs::current_path(dir_ / "cwd");
  std::string dsPath;
  EXPECT_FALSE(SearchArchives(dsPath));
  fs::current_path(old);
}

TEST_F(ArchiveLocationTest, FoundArchivesNeedNoQuestion) {
  fs::path folder = Folder("full", {"terrain.dsres", "objects.dsres"});
  Settings settings;
  settings.dsPath = folder.string() + "/";
  ScriptedShell shell;
  auto found = LocateArchives(settings, shell);
  ASSERT_TRUE(found);
  EXPECT_TRUE(shell.choices.empty());
  EXPECT_EQ(settings.dsPath, folder.string() + "/");
}

TEST_F(ArchiveLocationTest, AsksWithAnEmptyNameUntilAFolderWithArchivesIsChosen) {
  fs::path empty = Folder("empty", {"readme.txt"});
  fs::path full = Folder("full", {"Terrain.dsres", "Objects.dsres"});
  Settings settings;
  settings.dsPath = (dir_ / "gone").string() + "/";  // a folder that no longer exists
  ScriptedShell shell;
  shell.files = {(empty / "readme.txt").string(), (full / "Objects.dsres").string()};
  auto found = LocateArchives(settings, shell);
  ASSERT_TRUE(found);
  EXPECT_FALSE(found->demo);
  EXPECT_EQ(found->terrain, full / "Terrain.dsres");
  EXPECT_EQ(settings.dsPath, full.string() + "/");

  ASSERT_EQ(shell.choices.size(), 2u);
  for (const FileChoice& c : shell.choices) {
    EXPECT_EQ(c.title, "Locate \"terrain.dsres\" and \"objects.dsres\"");
    ASSERT_EQ(c.filters.size(), 1u);
    EXPECT_EQ(c.filters[0].first, "DS Resource (*.ds*)");
    EXPECT_EQ(c.filters[0].second, "*.ds*");
    EXPECT_EQ(c.defaultExtension, "dsres");
    EXPECT_EQ(c.initialName, "");
    EXPECT_TRUE(c.mustExist);
  }
}

// Each question after the first says what was looked for where; half of
// the pair names the missing archive, in the question when the shell can say
// it there, else in a box of its own before it.
TEST_F(ArchiveLocationTest, EachQuestionSaysWhyTheFolderBeforeDidNotDo) {
  fs::path empty = Folder("empty", {"readme.txt"});
  fs::path half = Folder("half", {"Terrain.dsres"});
  fs::path full = Folder("full", {"Terrain.dsres", "Objects.dsres"});
  for (bool inQuestion : {true, false}) {
    SCOPED_TRACE(inQuestion);
    Settings settings;
    ScriptedShell shell;
    shell.saysArchivesProblem = inQuestion;
    // The second answer has a typing slip: it names nothing.
    const fs::path slip = dir_ / "fulll";
    shell.files = {empty.string(), slip.string(), (half / "Terrain.dsres").string(), full.string()};
    ASSERT_TRUE(LocateArchives(settings, shell));
    const std::string halfText = "Objects.dsres not found in " + half.string() + "/ (Terrain.dsres is there, Demo.ds is not)";
    EXPECT_EQ(shell.archivesProblems,
              (std::vector<std::string>{"", "Terrain.dsres and Objects.dsres (or Demo.ds) not found in " + empty.string() + "/",
                                        "Terrain.dsres and Objects.dsres (or Demo.ds) not found: " + slip.string() +
                                            " does not exist",
                                        halfText}));
    ASSERT_EQ(shell.messages.size(), inQuestion ? 0u : 1u);
    if (!inQuestion) {
      EXPECT_EQ(shell.messages[0].text, halfText);
    }
  }
}

TEST_F(ArchiveLocationTest, ChosenFolderIsSearchedAsItIs) {
  fs::path demo = Folder("demo", {"demo.ds"});
  Settings settings;
  ScriptedShell shell;
  shell.files = {demo.string()};
  auto found = LocateArchives(settings, shell);
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->demo);
  EXPECT_EQ(settings.dsPath, demo.string() + "/");
}

TEST_F(ArchiveLocationTest, CancelGivesNone) {
  Settings settings;
  ScriptedShell shell;
  shell.files = {(Folder("empty", {"a.ds"}) / "a.ds").string()};  // then cancel
  EXPECT_FALSE(LocateArchives(settings, shell));
  EXPECT_EQ(shell.choices.size(), 2u);
}

// Answers from a pipe would repeat for ever: one answer that leads nowhere
// ends the search with one message naming what was looked for and where.
TEST_F(ArchiveLocationTest, AShellThatCannotAskAgainIsAskedOnce) {
  fs::path empty = Folder("empty", {"readme.txt"});
  fs::path full = Folder("full", {"terrain.DSRES", "Objects.dsres"});
  struct Row {
    std::string answer;
    bool found;
    std::string message;
  };
  const Row rows[] = {
      {(empty / "readme.txt").string(), false,
       "Terrain.dsres and Objects.dsres (or Demo.ds) not found in " + empty.string() + "/"},
      {(dir_ / "y").string(), false,
       "Terrain.dsres and Objects.dsres (or Demo.ds) not found: " + (dir_ / "y").string() + " does not exist"},
      {full.string(), true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.answer);
    Settings settings;
    ScriptedShell shell;
    shell.canAskAgain = false;
    shell.files = {row.answer, row.answer, row.answer};
    auto found = LocateArchives(settings, shell);
    EXPECT_EQ(found.has_value(), row.found);
    EXPECT_EQ(shell.choices.size(), 1u);
    if (row.found) {
      EXPECT_EQ(settings.dsPath, full.string() + "/");
      EXPECT_TRUE(shell.messages.empty());
    } else {
      ASSERT_EQ(shell.messages.size(), 1u);
      EXPECT_EQ(shell.messages[0].text, row.message);
      EXPECT_EQ(shell.messages[0].caption, "Error");
    }
  }
}

}  // namespace
}  // namespace kn
