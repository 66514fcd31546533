#include <gtest/gtest.h>

#include "ui/support/WindowHarness.h"

#include <QMenu>
#include <QTest>

#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/AspWriter.h"
#include "tools/formats/SnoWriter.h"

namespace kn::test {

std::vector<std::byte> TriangleNode(int doorCount) {
  SnoBuilder node;
  // File axes: y up.
  node.AddVertex({{0, 0, 0}, {0, 1, 0}, 0xffffffff, 0, 0});
  node.AddVertex({{4, 0, 0}, {0, 1, 0}, 0xffffffff, 1, 0});
  node.AddVertex({{0, 0, -4}, {0, 1, 0}, 0xffffffff, 0, 1});
  SnoGroup group;
  group.textureName = "b_t_grs01_floor";
  group.vertexCount = 3;
  group.indices = {0, 1, 2};
  node.AddGroup(group);
  for (int d = 0; d < doorCount; ++d) {
    SnoDoor door;
    door.id = static_cast<std::uint32_t>(d + 1);
    door.position = {static_cast<float>(d) * 4, 0, 0};
    node.AddDoor(door);
  }
  return node.Bytes();
}

std::vector<std::byte> BoxAspect() {
  AspBuilder aspect;
  aspect.textureNames = {"b_i_box"};
  AspSubMeshSpec sub;
  sub.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  sub.corners = {{0}, {1}, {2}};
  sub.materials = {{0, 0, 3, {{0, 1, 2}}}};
  aspect.subMeshes.push_back(sub);
  return aspect.Bytes();
}

void WriteTestArchives(const std::filesystem::path& folder) {
  ArchiveBuilder terrain;
  terrain.AddFile("sounds/ambient/wind.gas", std::string_view("[wind]"));
  terrain.AddFile(std::string("art/terrain/grass/") + kNodeA + ".sno", TriangleNode(2));
  terrain.AddFile("art/terrain/grass/notes.gas", std::string_view("[notes]"));
  terrain.AddFile(std::string("art/terrain/grass/") + kNodeB + ".sno", TriangleNode(3), ArchiveFileOptions::Zlib());
  terrain.AddDirectory("art/terrain/empty");
  terrain.AddFile(std::string("art/terrain/rock/") + kNodeC + ".sno", TriangleNode(1));
  terrain.AddFile("art/bitmaps/b_t_grs01_floor.raw", std::string_view("not a texture"));
  terrain.Save(folder / "Terrain.dsres");

  ArchiveBuilder objects;
  objects.AddFile("art/meshes/items/m_box.asp", BoxAspect());
  objects.AddFile("art/meshes/items/readme.txt", std::string_view("text"));
  objects.AddFile("art/meshes/items/m_crate.asp", BoxAspect());
  objects.AddFile("world/maps/entry.gas", std::string_view("[map]"));
  objects.Save(folder / "Objects.dsres");
}

WindowHarness::WindowHarness(const std::filesystem::path& folder, bool withPreview,
                             std::filesystem::path autosave, std::filesystem::path windowState)
    : autosaveFolder(std::move(autosave)),
      windowStateFile(std::move(windowState)),
      terrain_(OpenArchive(folder / "Terrain.dsres")), objects_(OpenArchive(folder / "Objects.dsres")) {
  std::unique_ptr<PreviewSurface> surfaceOwner;
  if (withPreview) {
    auto made = std::make_unique<RecordingPreview>(&preview);
    surface = made.get();
    surfaceOwner = std::move(made);
  }
  Open(std::move(surfaceOwner));
}

WindowHarness::WindowHarness(const std::filesystem::path& folder, std::unique_ptr<PreviewSurface> ownPreview)
    : terrain_(OpenArchive(folder / "Terrain.dsres")), objects_(OpenArchive(folder / "Objects.dsres")) {
  Open(std::move(ownPreview));
}

void WindowHarness::Open(std::unique_ptr<PreviewSurface> ownPreview) {
  previewWidget = ownPreview ? ownPreview->Widget() : nullptr;
  window_ = std::make_unique<MainWindow>(WindowInputs{settings, project, scene, *terrain_, *objects_, shell,
                                                      std::move(ownPreview), [this] {
                                                        ++shutdowns;
                                                        ReleaseProject(project);
                                                        ReleaseScene(scene);
                                                      },
                                                      autosaveFolder, 60, windowStateFile});
  window_->SetPopupChooser([this](QMenu& menu, QPoint) {
    std::vector<std::string> entries;
    for (const QAction* action : menu.actions()) entries.push_back(action->text().toStdString());
    popups.push_back(std::move(entries));
    if (popupAnswers.empty()) return;
    const QString answer = QString::fromStdString(popupAnswers.front());
    popupAnswers.pop_front();
    for (QAction* action : menu.actions())
      if (action->text() == answer && action->isEnabled()) return action->trigger();
  });
}

WindowHarness::~WindowHarness() { window_.reset(); }

void WindowHarness::Show() {
  window_->show();
  (void)QTest::qWaitForWindowExposed(window_.get());
}

std::vector<const NodeMesh*> SceneNodes(const SceneList& scene) {
  std::vector<const NodeMesh*> nodes;
  for (const ScenePart& part : scene)
    if (part.partIndex == 0 && part.nodeMesh) nodes.push_back(part.nodeMesh.get());
  return nodes;
}

}  // namespace kn::test

#include "platform/Files.h"
#include "project/ProjectFile.h"

namespace kn::test {

TileNode PlacedNode(const std::string& meshName, float x, std::uint32_t material) {
  TileNode node;
  node.faceCount = 1;
  node.position = {x, 0, 0};
  node.rotation = kIdentity3;
  node.meshName = meshName;
  node.textureSet = "grs01";
  node.surfaces = {material};
  return node;
}

std::filesystem::path WriteProject(const std::filesystem::path& folder, const std::string& name, const Project& project) {
  const std::filesystem::path path = folder / name;
  if (Status written = WriteFileAtomically(path, EncodeProject(project)); !written)
    ADD_FAILURE() << written.error().Text();
  return path;
}

}  // namespace kn::test
