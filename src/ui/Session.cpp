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
#include "export/PlaceableModel.h"
#include "package/ModelExport.h"
#include "package/BuildHak.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "preview/Camera.h"
#include "preview/Framing.h"
#include "preview/Picking.h"
#include "project/ProjectFile.h"
#include "project/ProjectText.h"
#include "ui/UiState.h"
#include "ui/ViewFraming.h"
#include "ui/dialogs/FileNames.h"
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
  if (update.pickedDoors) view.ShowList(FootList::PickedDoors, *update.pickedDoors);
  if (update.secondList) view.ShowList(FootList::SecondList, *update.secondList);
  // A node placed at a door stays in view together with the node it joins.
  if (update.redraw) KeepPlacedNodesInView(session);
  if (update.redraw) view.Redraw();
}

}  // namespace

void CommitEditedRecord(Session& session) {
  Project& project = session.project;
  if (project.currentTile)
    CommitEditedTile(*project.currentTile, session.scene, session.document.kept);
  else if (project.currentPlaceable)
    CommitSceneToPlaceable(*project.currentPlaceable, session.scene);
}

EditScope EditedRecordScope(const Session& session) {
  EditScope scope;
  if (session.project.currentTile)
    scope.tiles.push_back(session.project.currentTile->id);
  else if (session.project.currentPlaceable)
    scope.placeables.push_back(session.project.currentPlaceable->id);
  return scope;
}

EditStep::EditStep(Session& session, EditScope scope) : session_(session) {
  if (session.document.history) before_ = Capture(session.project, scope);
}

void EditStep::Finish(std::string text, std::uint64_t mergeKey) {
  Finish([&text](const ProjectDelta&) { return std::move(text); }, mergeKey);
}

void EditStep::Finish(const std::function<std::string(const ProjectDelta&)>& textOf, std::uint64_t mergeKey) {
  // A node new in the scene becomes a record of its own.
  if (session_.project.currentTile) {
    for (const ScenePart& part : session_.scene)
      if (part.partIndex == 0 && part.nodeMesh && part.nodeMesh->placedId == 0)
        part.nodeMesh->placedId = NewRecordId(session_.project);
  }
  CommitEditedRecord(session_);
  if (!before_ || !session_.document.history) return;
  ProjectDelta delta = Diff(*before_, session_.project);
  before_.reset();
  if (delta.Empty()) return;
  std::string text = textOf(delta);
  session_.document.history->Push(std::move(text), std::move(delta), mergeKey);
}

EditScope BuildScope(const Project& project) {
  EditScope scope;
  scope.header = true;
  for (const auto& tile : project.tiles) scope.tiles.push_back(tile->id);
  return scope;
}

std::string BuildStepText(const ProjectDelta& delta) {
  const std::string grids = delta.tiles.size() == 1 ? "Update Tile Grid" : "Update Tile Grids";
  if (!delta.headerBefore) return grids;
  return delta.tiles.empty() ? "Set HAK Name" : "Set HAK Name and " + grids;
}

void DropScene(Session& session) {
  ReleaseScene(session.scene);
  if (session.hook) session.hook->ForgetUnused();
  if (session.nodes) session.nodes->ForgetUnused();
  ForgetNodes(session.ui);
  session.document.kept.Clear();
}

void SelectTile(Session& session, WindowView& view, Tile& tile) {
  CommitEditedRecord(session);
  DropScene(session);
  // A walkmesh view stays: painting goes on in the next tile.
  if (session.ui.viewMode == ViewMode::PlaceableView) SetMode(session, view, ViewMode::TileView);
  session.scene = LoadEditedTile(tile, session.archives, session.hook, session.document.kept, session.nodes);
  session.project.currentTile = &tile;
  session.project.currentPlaceable = nullptr;
  view.EmptyDoorLists();
  FrameAllCommand(session, view);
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
  FrameAllCommand(session, view);
}

namespace {

void SelectNodeEntry(Session& session, WindowView& view, const ResourceEntry& entry) {
  EditStep step(session, EditedRecordScope(session));
  const NodeMesh* pending = session.ui.pendingNode;
  AssemblyUpdate update = ChooseNodeEntry(entry, session.project.currentTile, session.scene, session.ui.viewMode,
                                          Assembly(session.ui), session.archives, session.hook);
  // The new pending node's steps, until it is attached or dropped, are one.
  if (session.ui.pendingNode && session.ui.pendingNode != pending) session.ui.pendingKey = ++session.ui.lastMergeKey;
  step.Finish("Attach Node", session.ui.pendingKey);
  Show(session, view, update);
}

void SelectAspectEntry(Session& session, WindowView& view, const ResourceEntry& entry) {
  std::optional<std::vector<std::byte>> bytes = ReadEntryShown(session.archives.objects, &entry, session.shell);
  if (!bytes) return;
  std::optional<AspectMesh> parsed = ParseAspectMesh(*bytes, entry.name.View());
  bytes.reset();
  if (!parsed) return;  // a damaged aspect changes nothing, like an unreadable one
  Project& project = session.project;
  if (project.currentTile) {
    CommitEditedTile(*project.currentTile, session.scene, session.document.kept);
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
  FrameAllCommand(session, view);
}

}  // namespace

void SelectResourceEntry(Session& session, WindowView& view, const ResourceEntry& entry, int kindMark) {
  if (kindMark == 's')
    SelectNodeEntry(session, view, entry);
  else if (kindMark == 'a')
    SelectAspectEntry(session, view, entry);
}

void ReportUnreadNodes(Session& session, const Tile& tile) {
  const KeptNodes& kept = session.document.kept;
  const std::size_t unread = kept.tileId == tile.id ? kept.UnreadCount() : 0;
  if (unread == 0 || !session.ui.reportedTiles.insert(tile.id).second) return;
  std::string text = "Tile \"" + ProjectTextToUtf8(tile.name) + "\": " + std::to_string(unread) + " of its " +
                     std::to_string(kept.order.size()) +
                     " nodes could not be read from the terrain archive.\n"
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
  session.document.file.clear();
  NewProject(session.project, session.scene, &projectView);
}

void OpenProjectFile(Session& session, ProjectView& projectView, const std::string& path) {
  // The scene may still show the old project: nothing may point into it
  // once the records are replaced.
  std::string reason;
  const fs::path before = session.document.file;
  // The document is the file's while the view lists it.
  session.document.file = path;
  LoadResult result = LoadProject(path, session.project, session.scene, session.shell, &projectView, &reason);
  if (result == LoadResult::Loaded) return;
  session.document.file = before;
  if (result == LoadResult::CannotOpen)
    session.shell.Message("Cannot open " + path + ": " + reason, "Error", MessageIcon::Error);
}

void OpenCommand(Session& session, ProjectView& projectView) {
  std::optional<std::string> path = session.shell.ChooseOpenFile(ProjectOpenChoice(session.settings));
  if (!path) return;
  session.settings.curPath = *path;
  OpenProjectFile(session, projectView, *path);
}

namespace {

bool SaveTo(Session& session, const fs::path& path) {
  // The placeable's dragged place and scale are saved too, not only the tile's edits.
  CommitEditedRecord(session);
  if (!SaveProject(path, session.project, session.shell)) return false;  // the failure names the file and the reason
  session.document.file = path;
  return true;
}

}  // namespace

bool SaveAsCommand(Session& session) {
  std::optional<std::string> path = session.shell.ChooseSaveFile(ProjectSaveChoice(session.settings));
  if (!path) return false;
  session.settings.curPath = *path;
  return SaveTo(session, *path);
}

bool SaveCommand(Session& session) {
  if (session.document.file.empty()) return SaveAsCommand(session);
  return SaveTo(session, session.document.file);
}

std::optional<std::string> ExportModelCommand(Session& session) {
  Tile* tile = session.project.currentTile;
  if (!tile || session.scene.empty()) return std::nullopt;
  CommitEditedTile(*tile, session.scene, session.document.kept);
  std::optional<std::string> path = session.shell.ChooseSaveFile(ModelExportChoice(session.settings));
  if (!path) return std::nullopt;
  EditScope scope;
  scope.tiles = {tile->id};
  EditStep step(session, std::move(scope));
  // The models are named after the file: cut at its first '.', spaces as '_'.
  std::optional<ModelExportTarget> target = SplitModelPath(*path);
  if (!target) {
    session.shell.Message("The file name of " + *path +
                              " gives no model name: the models are named by the file name up to its first '.'.",
                          "Error", MessageIcon::Error);
    return std::nullopt;
  }
  session.settings.curPath = target->curPath;
  const fs::path folder = target->folder.empty() ? fs::path(".") : fs::path(target->folder);
  ShellReadLog log(session.shell);
  const Status written = ExportTileModels(*tile, folder, target->modelName, session.archives, log);
  step.Finish(BuildStepText);
  if (!written) {
    session.shell.Message("Not every model of \"" + ProjectTextToUtf8(tile->name) + "\" could be written into " + folder.string() +
                              ": " + written.error().Text(),
                          "Error", MessageIcon::Error);
    return std::nullopt;
  }
  return "Exported \"" + ProjectTextToUtf8(tile->name) + "\" as " + target->modelName + "_*.mdl into " + folder.string();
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
  EditStep step(session, EditedRecordScope(session));
  AssemblyUpdate update = PickedDoorChosen(index, Assembly(session.ui));
  step.Finish("Attach Node", session.ui.pendingKey);
  Show(session, view, update);
}

void SecondListChosen(Session& session, WindowView& view, int index, std::string_view text) {
  EditStep step(session, EditedRecordScope(session));
  const bool pending = session.ui.pendingNode != nullptr;
  AssemblyUpdate update = SecondListChosen(index, text, session.scene, Assembly(session.ui), session.hook);
  if (pending)
    step.Finish("Attach Node", session.ui.pendingKey);
  else
    step.Finish("Texture Set");
  Show(session, view, update);
}

void AttachCommand(Session& session, WindowView& view) {
  Show(session, view, AttachPending(Assembly(session.ui)));
  session.ui.pendingKey = 0;
}

void CancelCommand(Session& session, WindowView& view) {
  EditStep step(session, EditedRecordScope(session));
  AssemblyUpdate update = CancelPending(session.scene, Assembly(session.ui));
  // Dropping the pending node takes its step back with it.
  step.Finish("Cancel Node", session.ui.pendingKey);
  session.ui.pendingKey = 0;
  Show(session, view, update);
}

void AutoCenterCommand(Session& session, WindowView& view) {
  EditStep step(session, EditedRecordScope(session));
  const bool centred = AutoCenter(session.scene);
  step.Finish("AutoCenter");
  if (!centred) return;
  // The centred aspect stays in view.
  UiState& ui = session.ui;
  if (ui.previewWidth > 0 && ui.previewHeight > 0)
    ui.camera = KeepInView(ui.camera, SceneDisplayBox(session.scene), ui.previewWidth, ui.previewHeight);
  view.Redraw();
}

Placeable* AddShownAspect(Session& session) {
  EditScope scope;
  scope.placeableList = true;
  EditStep step(session, std::move(scope));
  Placeable* added = AddPlaceable(session.project, session.scene);
  step.Finish("Add Placeable");
  return added;
}

std::vector<PopupEntry> ProjectPopupEntries(const Project& project, const Tile* tile, const Placeable* placeable) {
  std::vector<PopupEntry> entries{{PopupCommand::NewTile, "New Tile"}};
  if (placeable) {
    entries.push_back({PopupCommand::Delete, "Delete Item"});
    entries.push_back({PopupCommand::Properties, "Properties"});
  } else if (tile) {
    entries.push_back({PopupCommand::Delete, "Delete Tile"});
    entries.push_back({PopupCommand::CopyTile, "Copy Tile"});
    // The first tile stays a terrain tile.
    if (project.tiles.empty() || project.tiles.front().get() != tile)
      entries.push_back({PopupCommand::OtherGroup, tile->isTerrain != 0 ? "To Features" : "To Terrain"});
    entries.push_back({PopupCommand::Properties, "Properties"});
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
    session.shell.Message("\"" + ProjectTextToUtf8(tile.name) +
                              "\" is the tileset's primary terrain tile (the first tile) and cannot be deleted. "
                              "Change its nodes instead, or delete the other tiles.",
                          "Can't Delete Primary Terrain", MessageIcon::Warning);
    return false;
  }
  EditScope scope;
  scope.tileList = true;
  scope.tiles = {tile.id};
  EditStep step(session, std::move(scope));
  // An undo brings the tile back with its unread nodes in its record; the
  // kept ones of the scene it leaves behind are no longer its.
  if (session.document.kept.tileId == tile.id) session.document.kept.Clear();
  const bool removed = RemoveTile(session.project, *index);
  step.Finish("Delete Tile");
  return removed;
}

void DeletePlaceable(Session& session, Placeable& placeable) {
  const std::optional<std::size_t> index = IndexOf(session.project.placeables, placeable);
  if (!index) return;
  EditScope scope;
  scope.placeableList = true;
  scope.placeables = {placeable.id};
  EditStep step(session, std::move(scope));
  RemovePlaceable(session.project, *index);
  step.Finish("Delete Item");
}

Tile& CopyTile(Session& session, const Tile& source) {
  EditScope scope;
  scope.tileList = true;
  EditStep step(session, std::move(scope));
  Tile& copy = AppendTile(session.project);
  if (session.project.currentTile == &source) {
    KeptNodes kept = session.document.kept;
    if (kept.tileId == source.id) kept.tileId = copy.id;
    CommitEditedTile(copy, session.scene, kept);
  } else {
    KeptNodes kept;
    SceneList scene = LoadEditedTile(source, session.archives, nullptr, kept);
    kept.tileId = copy.id;
    CommitEditedTile(copy, scene, kept);
    ReleaseScene(scene);
  }
  // The copy's nodes are records of their own.
  for (TileNode& node : copy.nodes) node.id = NewRecordId(session.project);
  step.Finish("Copy Tile");
  return copy;
}

void PickClick(Session& session, WindowView& view, int x, int y) {
  Show(session, view, PickNode(PickAt(session, x, y), Assembly(session.ui), session.archives.terrain));
}

void PaintClick(Session& session, WindowView& view, int x, int y) {
  EditStep step(session, EditedRecordScope(session));
  PaintClick(PickAt(session, x, y), session.ui.currentMaterial, session.ui.paintWholeGroup);
  step.Finish(session.ui.paintWholeGroup ? "Paint Surface" : "Paint Face");
  view.Redraw();  // also after a miss
}

void PreviewMove(Session& session, WindowView& view, int x, int y) {
  UiState& ui = session.ui;
  const PreviewDrag drag = ui.input.Move(x, y);
  if (IsTransformDrag(drag, ui.transformMode)) {
    // One drag, from press to release, is one step.
    EditStep step(session, EditedRecordScope(session));
    TransformDrag(session.scene, ui.camera, drag);
    step.Finish(drag.count == 2 ? "Scale Placeable" : "Move Placeable", ui.dragKey);
  } else {
    CameraDrag(ui.camera, drag.count, drag.dx, drag.dy);
  }
  view.Redraw();
}

void DeleteKey(Session& session, WindowView& view) {
  EditStep step(session, EditedRecordScope(session));
  AssemblyUpdate update = DeletePicked(session.scene, Assembly(session.ui));
  step.Finish("Delete Node");
  Show(session, view, update);
}

}  // namespace kn
