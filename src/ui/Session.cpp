#include "ui/Session.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "export/Grid.h"
#include "export/ModelWriter.h"
#include "package/ModelExport.h"
#include "package/BuildHak.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "preview/Camera.h"
#include "preview/Picking.h"
#include "project/ProjectFile.h"
#include "ui/UiState.h"
#include "ui/WindowLayout.h"
#include "ui/dialogs/FileNames.h"

namespace kn {

namespace fs = std::filesystem;

namespace {

void ForgetNodes(UiState& ui) {
  ui.pickedNode = nullptr;
  ui.pendingNode = nullptr;
}

void SetMode(Session& session, WindowView& view, ViewMode mode) {
  if (session.ui.viewMode == mode) return;
  session.ui.viewMode = mode;
  view.ShowModeControls(mode);
}

int DoorCount(const NodeMesh& mesh) { return static_cast<int>(mesh.doors.size()); }

// The chooser's folder: cur_path is the last file chosen.
std::string FolderOf(const std::string& curPath) {
  if (curPath.empty()) return {};
  std::error_code ec;
  if (fs::is_directory(curPath, ec)) return curPath;
  return fs::path(curPath).parent_path().string();
}

FileChoice ProjectChoice(const Settings& settings, std::string title) {
  FileChoice choice;
  choice.title = std::move(title);
  choice.filters = {{"Kestrel NWN (*.knw)", "*.knw"}, {"All Files (*.*)", "*.*"}};
  choice.defaultExtension = "knw";
  choice.initialFolder = FolderOf(settings.curPath);
  return choice;
}

std::optional<FacePick> PickAt(Session& session, int x, int y) {
  const UiState& ui = session.ui;
  if (ui.previewWidth <= 0 || ui.previewHeight <= 0) return std::nullopt;
  return PickFace(session.scene, PreviewProjection(ui.previewWidth, ui.previewHeight), ViewMatrix(ui.camera),
                  ui.previewWidth, ui.previewHeight, x, y);
}

AspectMesh* ShownAspect(Session& session) {
  if (session.scene.empty()) return nullptr;
  return session.scene.front().aspectMesh.get();
}

}  // namespace

void CommitEditedRecord(Session& session) {
  Project& project = session.project;
  if (project.currentTile)
    CommitEditedTile(*project.currentTile, session.scene, session.ui.kept);
  else if (project.currentPlaceable)
    CommitSceneToPlaceable(*project.currentPlaceable, session.scene);
}

void DropScene(Session& session) {
  ReleaseScene(session.scene);
  ForgetNodes(session.ui);
  session.ui.kept.Clear();
}

void SelectTile(Session& session, WindowView& view, Tile& tile) {
  CommitEditedRecord(session);
  DropScene(session);
  // A walkmesh view stays: painting goes on in the next tile.
  if (session.ui.viewMode == ViewMode::PlaceableView) SetMode(session, view, ViewMode::TileView);
  session.scene = LoadEditedTile(tile, session.archives, session.hook, session.ui.kept);
  session.project.currentTile = &tile;
  session.project.currentPlaceable = nullptr;
  view.EmptyDoorLists();
  view.Redraw();
  ReportUnreadNodes(session, tile);
}

void SelectPlaceable(Session& session, WindowView& view, Placeable& placeable) {
  CommitEditedRecord(session);
  DropScene(session);
  view.EmptyDoorLists();
  SetMode(session, view, ViewMode::PlaceableView);
  session.scene = LoadPlaceableScene(placeable, session.archives, session.hook);
  session.project.currentTile = nullptr;
  session.project.currentPlaceable = &placeable;
  view.Redraw();
}

namespace {

void SelectNodeEntry(Session& session, WindowView& view, const ResourceEntry& entry) {
  UiState& ui = session.ui;
  // A tile with nodes takes a new one only at a picked node's door.
  if (!session.scene.empty() && !ui.pickedNode) return;
  SetMode(session, view, ViewMode::TileView);
  std::optional<std::vector<std::byte>> bytes = ReadEntryShown(session.archives.terrain, &entry, session.shell);
  std::optional<NodeMesh> parsed;
  if (bytes) parsed = ParseNodeMesh(*bytes, entry.name.View());
  bytes.reset();
  if (!parsed) {
    view.Redraw();
    return;
  }
  auto mesh = std::make_shared<NodeMesh>(std::move(*parsed));
  ui.pendingNode = mesh.get();  // one pending before stays, as if attached
  if (ui.pickedNode) view.FillDoorList(ControlId::kPickedDoors, DoorCount(*ui.pickedNode));
  view.FillDoorList(ControlId::kSecondList, DoorCount(*mesh));
  ui.pickedDoor = 0;
  ui.pendingDoor = 0;
  PlaceNodeAtDoor(*mesh, ui.pickedNode, 0, 0);
  AppendToScene(session.scene, BuildNodeParts(std::move(mesh), 0, session.hook));
  view.Redraw();
}

void SelectAspectEntry(Session& session, WindowView& view, const ResourceEntry& entry) {
  std::optional<std::vector<std::byte>> bytes = ReadEntryShown(session.archives.objects, &entry, session.shell);
  if (!bytes) return;
  std::optional<AspectMesh> parsed = ParseAspectMesh(*bytes, entry.name.View());
  bytes.reset();
  if (!parsed) return;  // a damaged aspect changes nothing, like an unreadable one
  Project& project = session.project;
  if (project.currentTile) {
    CommitEditedTile(*project.currentTile, session.scene, session.ui.kept);
    project.currentTile = nullptr;
  } else if (project.currentPlaceable) {
    CommitSceneToPlaceable(*project.currentPlaceable, session.scene);
    project.currentPlaceable = nullptr;
  }
  ForgetNodes(session.ui);
  view.EmptyDoorLists();
  SetMode(session, view, ViewMode::PlaceableView);
  DropScene(session);
  session.scene.push_back(BuildAspectParts(std::make_shared<AspectMesh>(std::move(*parsed)), 0, session.hook));
  view.Redraw();
}

}  // namespace

void SelectResourceEntry(Session& session, WindowView& view, const ResourceEntry& entry, int kindMark) {
  if (kindMark == 's')
    SelectNodeEntry(session, view, entry);
  else if (kindMark == 'a')
    SelectAspectEntry(session, view, entry);
}

void ReportUnreadNodes(Session& session, const Tile& tile) {
  const KeptNodes& kept = session.ui.kept;
  const std::size_t unread = kept.tile == &tile ? kept.UnreadCount() : 0;
  if (unread == 0 || !session.ui.reportedTiles.insert(&tile).second) return;
  std::string text = "Tile \"" + tile.name + "\": " + std::to_string(unread) + " of its " +
                     std::to_string(kept.order.size()) +
                     " nodes could not be read from the terrain archive.\r\n"
                     "They are not shown and not built, but kept in the project unchanged and saved with it.";
  session.shell.Message(text, "Error", MessageIcon::Warning);
}

FileChoice ProjectOpenChoice(const Settings& settings) {
  FileChoice choice = ProjectChoice(settings, "Open");
  choice.mustExist = true;
  return choice;
}

FileChoice ProjectSaveChoice(const Settings& settings) {
  FileChoice choice = ProjectChoice(settings, "Save As");
  choice.confirmOverwrite = true;
  return choice;
}

FileChoice ModelExportChoice(const Settings& settings) {
  FileChoice choice = ProjectSaveChoice(settings);
  choice.filters.front() = {"NWN Model (*.mdl)", "*.mdl"};
  choice.defaultExtension = "mdl";
  return choice;
}

void NewCommand(Session& session, ProjectView& projectView) {
  DropScene(session);
  NewProject(session.project, session.scene, &projectView);
}

void OpenCommand(Session& session, ProjectView& projectView) {
  std::optional<std::string> path = session.shell.ChooseOpenFile(ProjectOpenChoice(session.settings));
  if (!path) return;
  session.settings.curPath = *path;
  // The scene may still show the old project: nothing may point into it
  // once the records are replaced.
  std::string reason;
  LoadResult result = LoadProject(*path, session.project, session.scene, session.shell, &projectView, &reason);
  if (result == LoadResult::CannotOpen)
    session.shell.Message("Cannot open " + *path + ": " + reason, "Error", MessageIcon::Error);
}

void SaveCommand(Session& session) {
  std::optional<std::string> path = session.shell.ChooseSaveFile(ProjectSaveChoice(session.settings));
  if (!path) return;
  session.settings.curPath = *path;
  // The placeable's dragged place and scale are saved too, not only the tile's edits.
  CommitEditedRecord(session);
  SaveProject(*path, session.project, session.shell);  // a failure names the file and the reason
}

std::string HakSummary(const BuildOutcome& outcome) {
  if (!outcome.written) return {};
  std::string text = "Wrote " + outcome.hakPath.string() + " (" + std::to_string(outcome.hakSize) + " bytes).";
  if (!outcome.problems.Empty()) text += "\r\n" + outcome.problems.Summary();
  return text;
}

void ExportModelCommand(Session& session) {
  Tile* tile = session.project.currentTile;
  if (!tile || session.scene.empty()) return;
  CommitEditedTile(*tile, session.scene, session.ui.kept);
  std::optional<std::string> path = session.shell.ChooseSaveFile(ModelExportChoice(session.settings));
  if (!path) return;
  // The models are named after the file: cut at its first '.', spaces as '_'.
  std::optional<ModelExportTarget> target = SplitModelPath(*path);
  if (!target) {
    session.shell.Message("The file name of " + *path +
                              " gives no model name: the models are named by the file name up to its first '.'.",
                          "Error", MessageIcon::Error);
    return;
  }
  session.settings.curPath = target->curPath;
  const fs::path folder = target->folder.empty() ? fs::path(".") : fs::path(target->folder);
  ShellReadLog log(session.shell);
  if (Status written = ExportTileModels(*tile, folder, target->modelName, session.archives, log); !written)
    session.shell.Message("Not every model of \"" + tile->name + "\" could be written into " + folder.string() +
                              ": " + written.error().Text(),
                          "Error", MessageIcon::Error);
}

void ViewTileCommand(Session& session, WindowView& view) {
  if (session.ui.viewMode != ViewMode::WalkmeshView) return;
  SetMode(session, view, ViewMode::TileView);
  view.Redraw();
}

void ViewWalkmeshCommand(Session& session, WindowView& view) {
  if (session.ui.viewMode != ViewMode::TileView) return;
  SetMode(session, view, ViewMode::WalkmeshView);
  ForgetNodes(session.ui);  // a pending node stays in the scene as if attached
  view.EmptyDoorLists();
  view.Redraw();
}

void ResetCameraCommand(Session& session, WindowView& view) {
  ResetCamera(session.ui.camera);
  view.Redraw();
}

bool ToggleScale(UiState& ui, WindowView& view) {
  ui.transformMode = !ui.transformMode;
  view.SetScaleText(ui.transformMode ? "Done" : "Scale");
  return ui.transformMode;
}

void EndTransformMode(UiState& ui, WindowView& view) {
  if (!ui.transformMode) return;
  ui.transformMode = false;
  view.SetScaleText("Scale");
}

void PickedDoorChosen(Session& session, WindowView& view, int index) {
  UiState& ui = session.ui;
  ui.pickedDoor = index;
  if (ui.pendingNode) PlaceNodeAtDoor(*ui.pendingNode, ui.pickedNode, ui.pickedDoor, ui.pendingDoor);
  view.Redraw();
}

void SecondListChosen(Session& session, WindowView& view, int index) {
  UiState& ui = session.ui;
  ui.pendingDoor = index;
  if (ui.pendingNode) PlaceNodeAtDoor(*ui.pendingNode, ui.pickedNode, ui.pickedDoor, ui.pendingDoor);
  view.Redraw();
}

void AttachCommand(Session& session, WindowView& view) {
  session.ui.pendingNode = nullptr;
  view.EmptySecondList();
}

void CancelCommand(Session& session, WindowView& view) {
  UiState& ui = session.ui;
  if (!ui.pendingNode) return;
  RemoveFromScene(session.scene, ui.pendingNode);
  ui.pendingNode = nullptr;
  view.EmptySecondList();
  view.Redraw();
}

void AutoCenterCommand(Session& session, WindowView& view) {
  if (AspectMesh* aspect = ShownAspect(session)) {
    const Bounds box = AspectBounds(*aspect);
    const float s = aspect->scale;
    aspect->offset.x = -0.5f * (box.min.x + box.max.x) * s;
    aspect->offset.y = -0.5f * (box.min.y + box.max.y) * s;
    aspect->offset.z = -(box.min.z * s);
    view.Redraw();
  }
}

Placeable* AddShownAspect(Session& session) {
  if (session.project.currentPlaceable || !ShownAspect(session)) return nullptr;
  Placeable& placeable = AppendPlaceable(session.project);
  CommitSceneToPlaceable(placeable, session.scene);
  return &placeable;
}

std::vector<PopupEntry> ProjectPopupEntries(const Project& project, const Tile* tile, const Placeable* placeable) {
  std::vector<PopupEntry> entries{{CommandId::kNewTile, "New Tile"}};
  if (placeable) {
    entries.push_back({CommandId::kDeleteRecord, "Delete Item"});
    entries.push_back({CommandId::kProperties, "Properties"});
  } else if (tile) {
    entries.push_back({CommandId::kDeleteRecord, "Delete Tile"});
    entries.push_back({CommandId::kCopyTile, "Copy Tile"});
    // The first tile stays a terrain tile.
    if (project.tiles.empty() || project.tiles.front().get() != tile)
      entries.push_back({CommandId::kOtherGroup, tile->isTerrain != 0 ? "To Features" : "To Terrain"});
    entries.push_back({CommandId::kProperties, "Properties"});
  }
  return entries;
}

namespace {

template <typename T>
std::optional<std::size_t> IndexOf(const std::vector<std::unique_ptr<T>>& list, const T& record) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == &record) return i;
  return std::nullopt;
}

}  // namespace

bool DeleteTile(Session& session, Tile& tile) {
  const std::optional<std::size_t> index = IndexOf(session.project.tiles, tile);
  if (!index) return false;
  if (*index == 0) {
    session.shell.Message("Can't Delete Primary Terrain", "Error!", MessageIcon::Warning);
    return false;
  }
  UiState& ui = session.ui;
  // A later tile may get the same address: nothing of this one may be taken for it.
  if (ui.kept.tile == &tile) ui.kept.Clear();
  ui.reportedTiles.erase(&tile);
  return RemoveTile(session.project, *index);
}

void DeletePlaceable(Session& session, Placeable& placeable) {
  if (const std::optional<std::size_t> index = IndexOf(session.project.placeables, placeable))
    RemovePlaceable(session.project, *index);
}

Tile& CopyTile(Session& session, const Tile& source) {
  Tile& copy = AppendTile(session.project);
  if (session.project.currentTile == &source) {
    KeptNodes kept = session.ui.kept;
    if (kept.tile == &source) kept.tile = &copy;
    CommitEditedTile(copy, session.scene, kept);
  } else {
    KeptNodes kept;
    SceneList scene = LoadEditedTile(source, session.archives, nullptr, kept);
    kept.tile = &copy;
    CommitEditedTile(copy, scene, kept);
    ReleaseScene(scene);
  }
  return copy;
}

void PickClick(Session& session, WindowView& view, int x, int y) {
  UiState& ui = session.ui;
  std::optional<FacePick> pick = PickAt(session, x, y);
  ui.pickedNode = pick ? pick->mesh : nullptr;
  ui.pendingNode = nullptr;  // a pending node stays in the scene, as if attached
  view.EmptySecondList();
  if (ui.pickedNode)
    view.FillDoorList(ControlId::kPickedDoors, DoorCount(*ui.pickedNode));
  else
    view.EmptyDoorLists();
  view.Redraw();
}

void PaintClick(Session& session, WindowView& view, int x, int y) {
  UiState& ui = session.ui;
  std::optional<FacePick> pick = PickAt(session, x, y);
  if (pick && pick->mesh && pick->group >= 0 && static_cast<std::size_t>(pick->group) < pick->mesh->groups.size()) {
    NodeMesh& mesh = *pick->mesh;
    const TextureGroup& group = mesh.groups[static_cast<std::size_t>(pick->group)];
    const int first = ui.paintWholeGroup ? 0 : pick->face;
    const int last = ui.paintWholeGroup ? group.TriangleCount() : pick->face + 1;
    const std::uint32_t value =
        (static_cast<std::uint32_t>(pick->group) << 16) | (static_cast<std::uint32_t>(ui.currentMaterial) & 0xFFFF);
    // Only entries inside both the group and the face array are painted.
    for (int i = std::max(first, 0); i < last; ++i) {
      const long long entry = static_cast<long long>(group.firstFace) + i;
      if (entry < 0 || entry >= static_cast<long long>(mesh.faceMaterials.size())) continue;
      mesh.faceMaterials[static_cast<std::size_t>(entry)] = value;
    }
  }
  view.Redraw();
}

void PreviewMove(Session& session, WindowView& view, int x, int y) {
  UiState& ui = session.ui;
  PreviewDrag drag = ui.input.Move(x, y);
  if (ui.transformMode && (drag.count == 1 || drag.count == 2)) {
    if (AspectMesh* aspect = ShownAspect(session)) {
      if (drag.count == 1) {
        const float yaw = ui.camera.yaw;
        const float k = ui.camera.distance * 0.002f;
        const auto dx = static_cast<float>(drag.dx), dy = static_cast<float>(drag.dy);
        aspect->offset.x += dx * std::cos(yaw) * k;
        aspect->offset.y -= dx * std::sin(yaw) * k;
        aspect->offset.x += dy * std::sin(yaw) * k;
        aspect->offset.y += dy * std::cos(yaw) * k;
      } else {
        aspect->scale -= static_cast<float>(drag.dy) * 0.02f;
        if (aspect->scale < 0) aspect->scale = 0;
      }
    }
  } else {
    CameraDrag(ui.camera, drag.count, drag.dx, drag.dy);
  }
  view.Redraw();
}

void DeleteKey(Session& session, WindowView& view) {
  UiState& ui = session.ui;
  if (!ui.pickedNode || ui.pendingNode) return;
  RemoveFromScene(session.scene, ui.pickedNode);
  ui.pickedNode = nullptr;
  view.EmptyDoorLists();
  view.Redraw();
}

}  // namespace kn
