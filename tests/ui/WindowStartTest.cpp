// The interactive start and end: the archives' chooser, the window, the
// settings written at the close, and the exit codes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "app/WindowStart.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "project/ProjectFile.h"
#include "support/TempFolder.h"
#include "ui/MainWindow.h"
#include "ui/Trees.h"
#include "ui/support/WindowHarness.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

// Drives RunInteractive from its start description to its exit code, with a scripted shell
// answering the choosers and a recording preview standing in for the drawing surface. The fixture
// puts test archives in a temporary folder, and Run queues a callback that inspects and closes the
// window from inside the event loop. The cases then compare the exit code, what the shell recorded
// and the settings file. ReadText gives an empty string for an unreadable file, just as for an
// empty one.
std::string ReadText(const fs::path& path) {
  auto bytes = ReadWholeFile(path);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string();
}

class WindowStartTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    fs::create_directories(folder / "ds");
    test::WriteTestArchives(folder / "ds");
    start.settingsFile = folder / "config/settings.ini";
    start.makePreview = [this]() -> std::unique_ptr<PreviewSurface> {
      return std::make_unique<test::RecordingPreview>(&preview);
    };
  }
  // Runs the start; once the window is up, looks at it and closes it. The
  // timer belongs to a context that ends with the run, so a start that shows
  // no window (and runs no event loop) leaves nothing queued for the next test.
  int Run(std::function<void(MainWindow&)> look = {}) {
    QObject context;
    QTimer::singleShot(0, &context, [this, look] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<MainWindow*>(widget); window && window->isVisible()) {
          shown = true;
          if (look) look(*window);
          window->close();
        }
      }
    });
    return RunInteractive(start, shell, nullptr);
  }

  test::TempFolder folder{"uistart"};
  WindowStart start;
  ScriptedShell shell;
  test::RecordingPreview::Record preview;
  // Tells whether the callback met a visible window; without this check, expectations inside look
  // could be skipped unnoticed.
  bool shown = false;
};

TEST_F(WindowStartTest, ClosingTheWindowWritesTheSettingsAndEndsWithZero) {
  shell.files.push_back((folder / "ds/Objects.dsres").string());  // any file of the folder
  EXPECT_EQ(Run([](MainWindow& window) {
              EXPECT_EQ(window.windowTitle().toStdString(), "Untitled[*] \u2014 Kestrel NWN");
              EXPECT_EQ(window.Projects().SelectedItem()->text(0).toStdString(), "Tile #0");
            }),
            0);
  EXPECT_TRUE(shown);
  EXPECT_TRUE(preview.destroyed);
  ASSERT_EQ(shell.choices.size(), 1u);
  EXPECT_EQ(shell.choices[0].title, "Locate \"terrain.dsres\" and \"objects.dsres\"");
  EXPECT_EQ(ReadText(start.settingsFile), "ds_path=" + (folder / "ds").string() + "/\nhak_path=\ncur_path=\n");
}

TEST_F(WindowStartTest, CancellingTheArchivesChooserEndsWithOneAndWritesNothing) {
  EXPECT_EQ(Run(), 1);
  EXPECT_FALSE(shown);
  EXPECT_EQ(shell.choices.size(), 1u);
  EXPECT_EQ(shell.archivesProblems, std::vector<std::string>{""});  // the first start: nothing went wrong yet
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_NE(shell.messages[0].text.find("cannot work without the archives of Dungeon Siege"), std::string::npos);
  EXPECT_EQ(shell.messages[0].icon, MessageIcon::Information);
  EXPECT_FALSE(fs::exists(start.settingsFile));
}

TEST_F(WindowStartTest, AWrongFolderIsNamedInTheNextQuestion) {
  // Archives moved away since the last run, then a folder without them, then the right one.
  ASSERT_TRUE(WriteSettings(start.settingsFile, Settings{(folder / "gone").string() + "/", "", ""}));
  fs::create_directory(folder / "empty");
  shell.saysArchivesProblem = true;
  shell.files = {(folder / "empty").string(), (folder / "ds").string()};
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(shown);
  EXPECT_EQ(shell.archivesProblems,
            (std::vector<std::string>{"Terrain.dsres and Objects.dsres (or Demo.ds) not found in " +
                                          (folder / "gone").string() + "/",
                                      "Terrain.dsres and Objects.dsres (or Demo.ds) not found in " +
                                          (folder / "empty").string() + "/"}));
  EXPECT_TRUE(shell.messages.empty());  // said in the question, not in boxes of their own
}

TEST_F(WindowStartTest, APreviewThatCannotBeMadeEndsWith255) {
  // A stored archives path lets the start get past the chooser, so the preview is what fails.
  ASSERT_TRUE(WriteSettings(start.settingsFile, Settings{(folder / "ds").string() + "/", "", ""}));
  const std::string before = ReadText(start.settingsFile);
  start.makePreview = [] { return std::unique_ptr<PreviewSurface>(); };
  EXPECT_EQ(Run(), kExitNoPreview);
  EXPECT_FALSE(shown);
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0].text, "DirectX Initialization");
  EXPECT_EQ(shell.messages[0].caption, "Error");
  EXPECT_EQ(shell.messages[0].icon, MessageIcon::Error);
  EXPECT_EQ(ReadText(start.settingsFile), before);
}

// The project named by --open: loaded as the Open command loads a chosen
// file (its path becomes cur_path); a refused file leaves the empty project.
TEST_F(WindowStartTest, AProjectToOpenIsLoadedOnceTheWindowIsShown) {
  const std::string ds = (folder / "ds").string() + "/";
  Project project;
  AppendTile(project).name = "Opened";
  const fs::path good = test::WriteProject(folder, "p.knw", project);
  const fs::path bad = folder / "bad.knw";
  ASSERT_TRUE(WriteFileAtomically(bad, std::string_view("V9.9 not a project")));
  struct Row {
    fs::path path;
    const char* selected;
    std::size_t messages;
  };
  for (const Row& row : {Row{good, "Opened", 0}, Row{bad, "Tile #0", 1}}) {
    SCOPED_TRACE(row.path.string());
    ASSERT_TRUE(WriteSettings(start.settingsFile, Settings{ds, "", ""}));
    shell.messages.clear();
    shown = false;
    start.openProject = row.path.string();
    EXPECT_EQ(Run([&row](MainWindow& window) {
                EXPECT_EQ(window.Projects().SelectedItem()->text(0).toStdString(), row.selected);
              }),
              0);
    EXPECT_TRUE(shown);
    ASSERT_EQ(shell.messages.size(), row.messages);
    if (row.messages > 0) {
      EXPECT_EQ(shell.messages[0].text, "Invalid File: " + row.path.string() + ": not a Kestrel NWN project (it starts with \"V9.9\", a project with \"V0.1\" or \"V0.2\"): open a .knw file saved by Kestrel NWN");
      EXPECT_EQ(shell.messages[0].caption, "Error!");
    }
    EXPECT_EQ(ReadText(start.settingsFile), "ds_path=" + ds + "\nhak_path=\ncur_path=" + row.path.string() + "\n");
  }
}

}  // namespace
}  // namespace kn
