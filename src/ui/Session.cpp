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
#include "export/TileModels.h"
#include "package/BuildHak.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "preview/Camera.h"
#include "preview/Picking.h"
#include "project/ProjectFile.h"
#include "ui/UiState.h"
#include "ui/WindowLayout.h"
#include "ui/edit/PlaceableEdit.h"
#include "ui/edit/TileAssembly.h"
#include "ui/edit/WalkmeshPaint.h"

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

// The assembly state of the tile view, lent to one editing operation.
AssemblyState Assembly(UiState& ui) { return {ui.pickedNode, ui.pendingNode, ui.pickedDoor, ui.pendingDoor}; }

// Shows what an editing operation asks of the widgets.
void Show(Session& session, WindowView& view, const AssemblyUpdate& update) {
  if (update.showModeControls) view.ShowModeControls(session.ui.viewMode);
  if (update.pickedDoors) view.ShowList(ControlId::kPickedDoors, *update.pickedDoors);
  if (update.secondList) view.ShowList(ControlId::kSecondList, *update.secondList);
  if (update.redraw) view.Redraw();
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
  Show(session, view,
       ChooseNodeEntry(entry, session.project.currentTile, session.scene, session.ui.viewMode, Assembly(session.ui),
                       session.archives, session.hook));
}

void SelectAspectEntry(Session& session, WindowView& view, const ResourceEntry& entry) {
  std::optional<std::vector<std::byte>> bytes = ReadEntry(session.archives.objects, &entry, session.shell);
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
  if (session.project.currentTile)
    CommitEditedTile(*session.project.currentTile, session.scene, session.ui.kept);
  SaveProject(*path, session.project, session.shell);
}

void CreateHakCommand(Session& session) {
  // Committed here, so that the tile's unread nodes go back in their places;
  // the build then needs no scene of its own.
  if (session.project.currentTile)
    CommitEditedTile(*session.project.currentTile, session.scene, session.ui.kept);
  BuildContext context{session.project, session.settings, session.archives, session.shell, nullptr, nullptr, {}};
  BuildHak(context, true);
}

void ExportModelCommand(Session& session) {
  Tile* tile = session.project.currentTile;
  if (!tile || session.scene.empty()) return;
  CommitEditedTile(*tile, session.scene, session.ui.kept);
  std::optional<std::string> path = session.shell.ChooseSaveFile(ModelExportChoice(session.settings));
  if (!path) return;
  // The model is named after the file: cut at its first '.', spaces as '_'.
  const std::size_t slash = path->rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path->substr(0, slash + 1);
  std::string name = slash == std::string::npos ? *path : path->substr(slash + 1);
  name = name.substr(0, name.find('.'));
  std::replace(name.begin(), name.end(), ' ', '_');
  session.settings.curPath = folder + name;
  WriteTileModels(*tile, folder.empty() ? fs::path(".") : fs::path(folder), name, session.archives);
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
  view.SetScaleText(ToggleTransformMode(ui.transformMode));
  return ui.transformMode;
}

void EndTransformMode(UiState& ui, WindowView& view) {
  if (!ui.transformMode) return;
  ui.transformMode = false;
  view.SetScaleText("Scale");
}

void PickedDoorChosen(Session& session, WindowView& view, int index) {
  Show(session, view, PickedDoorChosen(index, Assembly(session.ui)));
}

void SecondListChosen(Session& session, WindowView& view, int index, std::string_view text) {
  Show(session, view, SecondListChosen(index, text, session.scene, Assembly(session.ui), session.hook));
}

void AttachCommand(Session& session, WindowView& view) { Show(session, view, AttachPending(Assembly(session.ui))); }

void CancelCommand(Session& session, WindowView& view) {
  Show(session, view, CancelPending(session.scene, Assembly(session.ui)));
}

void AutoCenterCommand(Session& session, WindowView& view) {
  if (AutoCenter(session.scene)) view.Redraw();
}

Placeable* AddShownAspect(Session& session) { return AddPlaceable(session.project, session.scene); }

void PickClick(Session& session, WindowView& view, int x, int y) {
  Show(session, view, PickNode(PickAt(session, x, y), Assembly(session.ui), session.archives.terrain));
}

void PaintClick(Session& session, WindowView& view, int x, int y) {
  PaintClick(PickAt(session, x, y), session.ui.currentMaterial, session.ui.paintWholeGroup);
  view.Redraw();  // also after a miss
}

void PreviewMove(Session& session, WindowView& view, int x, int y) {
  UiState& ui = session.ui;
  const PreviewDrag drag = ui.input.Move(x, y);
  if (IsTransformDrag(drag, ui.transformMode))
    TransformDrag(session.scene, ui.camera, drag);
  else
    CameraDrag(ui.camera, drag.count, drag.dx, drag.dy);
  view.Redraw();
}

void DeleteKey(Session& session, WindowView& view) {
  Show(session, view, DeletePicked(session.scene, Assembly(session.ui)));
}

}  // namespace kn
