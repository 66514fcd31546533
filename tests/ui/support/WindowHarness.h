#pragma once
// A main window over small archives of our own writers, a scripted shell and
// a recording preview; the state the program keeps (settings, project,
// scene list) lives here, as Application holds it.

#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dsres/ResourceArchive.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "project/Project.h"
#include "project/Scene.h"
#include "ui/support/RecordingPreview.h"
#include "ui/MainWindow.h"

namespace kn::test {

// A one-triangle node with doorCount doors.
std::vector<std::byte> TriangleNode(int doorCount = 2);
// A small aspect of one box.
std::vector<std::byte> BoxAspect();

// The archives the window tests use. Terrain: art/terrain/grass with two
// nodes and a note, art/terrain/empty (no node), art/terrain/rock with one
// node, and unrelated entries outside art/terrain. Objects: art/meshes/items
// with two aspects and a text file.
void WriteTestArchives(const std::filesystem::path& folder);
inline constexpr const char* kNodeA = "t_grs01_floor-a";
inline constexpr const char* kNodeB = "t_grs01_floor-b";
inline constexpr const char* kNodeC = "t_rck01_wall-a";

class WindowHarness {
public:
  // Opens the archives of folder (Terrain.dsres and Objects.dsres).
  // With an autosave folder, the window keeps its recovery copies there.
  // With a window state file, the window keeps its size and splitters there.
  explicit WindowHarness(const std::filesystem::path& folder, bool withPreview = true,
                         std::filesystem::path autosave = {}, std::filesystem::path windowState = {});
  // With the given preview (the OpenGL widget) in place of the recording one.
  WindowHarness(const std::filesystem::path& folder, std::unique_ptr<PreviewSurface> ownPreview);
  ~WindowHarness();

  MainWindow& Window() { return *window_; }
  // Shows the window and waits until it is on the (offscreen) screen.
  void Show();

  std::filesystem::path autosaveFolder;
  std::filesystem::path windowStateFile;
  Settings settings;
  Project project;
  SceneList scene;
  ScriptedShell shell;
  RecordingPreview::Record preview;
  RecordingPreview* surface = nullptr;  // owned by the window
  QWidget* previewWidget = nullptr;     // the preview's widget, whichever it is
  int shutdowns = 0;
  // The project tree's popups as they were offered, the entries' texts, and
  // the text of the entry chosen from each (dismissed when it is not offered
  // or once they run out).
  std::vector<std::vector<std::string>> popups;
  std::deque<std::string> popupAnswers;

private:
  void Open(std::unique_ptr<PreviewSurface> ownPreview);

  std::unique_ptr<ResourceArchive> terrain_;
  std::unique_ptr<ResourceArchive> objects_;
  std::unique_ptr<MainWindow> window_;
};

// The distinct node meshes the scene shows, in order.
std::vector<const NodeMesh*> SceneNodes(const SceneList& scene);

}  // namespace kn::test

namespace kn::test {

// A placed node of the test archives' one-face nodes, painted with material.
TileNode PlacedNode(const std::string& meshName, float x, std::uint32_t material);
// Writes the project to folder / name and returns the path.
std::filesystem::path WriteProject(const std::filesystem::path& folder, const std::string& name, const Project& project);

}  // namespace kn::test
