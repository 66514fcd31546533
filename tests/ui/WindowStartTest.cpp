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
  // Runs the start; once the window is up, looks at it and closes it.
  int Run(std::function<void(MainWindow&)> look = {}) {
    QTimer::singleShot(0, [this, look] {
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
  bool shown = false;
};

TEST_F(WindowStartTest, ClosingTheWindowWritesTheSettingsAndEndsWithZero) {
  shell.files.push_back((folder / "ds/Objects.dsres").string());  // any file of the folder
  EXPECT_EQ(Run([](MainWindow& window) {
              EXPECT_EQ(window.windowTitle().toStdString(), "Kestrel NWN");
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
  EXPECT_FALSE(fs::exists(start.settingsFile));
}

TEST_F(WindowStartTest, APreviewThatCannotBeMadeEndsWith255) {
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

TEST_F(WindowStartTest, AProjectToOpenIsLoadedOnceTheWindowIsShown) {
  ASSERT_TRUE(WriteSettings(start.settingsFile, Settings{(folder / "ds").string() + "/", "", ""}));
  Project project;
  AppendTile(project).name = "Opened";
  start.openProject = test::WriteProject(folder, "p.knw", project).string();
  EXPECT_EQ(Run([](MainWindow& window) {
              EXPECT_EQ(window.Projects().SelectedItem()->text(0).toStdString(), "Opened");
            }),
            0);
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace kn
