#pragma once
// What the window's handlers work on, and what they ask of the widgets. Each
// command and selection of the window is a function of these, so that tests
// call it without widgets; the widgets only route their signals here.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/ViewMode.h"
#include "project/Document.h"
#include "project/Project.h"
#include "project/Scene.h"

namespace kn {

class NodeMeshMemo;
class PartDeviceHook;
class ProjectView;
class Shell;
struct ArchiveSet;
struct BuildOutcome;
struct ListContents;
struct ResourceEntry;
struct Settings;
struct UiState;

struct Session {
  Document& document;
  Project& project;  // the document's
  SceneList& scene;  // the document's
  UiState& ui;
  Settings& settings;
  const ArchiveSet& archives;  // read errors go to the window's shell
  Shell& shell;
  PartDeviceHook* hook = nullptr;  // none while no preview device exists
  // The parsed nodes of the tile shown and the two before, so that the next
  // tile reads only the nodes it does not share with them; none: every tile
  // reads all of its nodes.
  NodeMeshMemo* nodes = nullptr;
};

// The tile view's two lists: the picked node's doors, and the new node's
// doors or the picked node's texture sets.
enum class FootList { PickedDoors, SecondList };

// The widgets' side: the window implements it. Calls made before the foot
// controls exist do nothing.
class WindowView {
public:
  virtual ~WindowView() = default;
  virtual void ShowModeControls(ViewMode mode) = 0;
  // Both lists, or the second one only.
  virtual void EmptyDoorLists() = 0;
  virtual void EmptySecondList() = 0;
  // The list shows these entries and this selection.
  virtual void ShowList(FootList list, const ListContents& contents) = 0;
  virtual void SetScaleText(std::string_view text) = 0;
  virtual void Redraw() = 0;
};

// Writes the preview back into the record being edited: the tile (with the
// nodes that could not be read put back in their places) or the placeable.
void CommitEditedRecord(Session& session);

// One edit of the records, as one step of the document's history: the
// records of scope are captured when it is made, and Finish commits the
// edited record and records what changed (nothing when nothing did).
class EditStep {
public:
  EditStep(Session& session, EditScope scope);
  void Finish(std::string text, std::uint64_t mergeKey = 0);
  // The same, the step named by what changed.
  void Finish(const std::function<std::string(const ProjectDelta&)>& textOf, std::uint64_t mergeKey = 0);

private:
  Session& session_;
  std::optional<Snapshot> before_;
};
// The record being edited (tile or placeable), or nothing.
EditScope EditedRecordScope(const Session& session);
// Create HAK and Export Model measure the grid of every tile they export
// anew (columns, rows, origin, and the corner heights moved with them), and
// Create HAK's chooser may name another HAK: all of it is saved in the
// project file, so it is a step of the history like any edit. The records
// such a build may change, and the step's name for what it did change.
EditScope BuildScope(const Project& project);
std::string BuildStepText(const ProjectDelta& delta);
// Releases the scene list and forgets everything that pointed into it. The
// hook keeps the scene's shared device objects (textures) and the node memo
// its parsed nodes for the next one.
void DropScene(Session& session);

// A tile or placeable of the project tree was selected, or clicked again.
void SelectTile(Session& session, WindowView& view, Tile& tile);
void SelectPlaceable(Session& session, WindowView& view, Placeable& placeable);
// A resource-tree entry was selected or clicked again: by its kind mark a
// terrain node becomes the pending node, an aspect is shown; directories do nothing.
void SelectResourceEntry(Session& session, WindowView& view, const ResourceEntry& entry, int kindMark);

// The report of the edited tile's unread nodes: once per tile while the
// same project is open. Call after the tile was loaded.
void ReportUnreadNodes(Session& session, const Tile& tile);

// Menu commands. Save and Export commit the edited record first; a save or
// model file that cannot be written is reported. Create HAK runs in the
// window, which shows the build's progress: it commits with
// CommitEditedRecord.
// New and Open do not ask about unsaved changes; the window asks first.
void NewCommand(Session& session, ProjectView& projectView);
void OpenCommand(Session& session, ProjectView& projectView);
// Opens path as Open does with it chosen: its document's file from then on.
void OpenProjectFile(Session& session, ProjectView& projectView, const std::string& path);
// Save writes the document's file at once, without a question; the first
// save of a new document asks for the file as Save As does. Save As asks
// with the Save chooser, and the file chosen is the document's from then
// on. True when the project was written (the window marks it saved).
bool SaveCommand(Session& session);
bool SaveAsCommand(Session& session);
// File > Export > Model: the current tile's cell models, named by the file
// chosen. The line the status bar keeps when they were written, else none.
std::optional<std::string> ExportModelCommand(Session& session);
void ViewTileCommand(Session& session, WindowView& view);
void ViewWalkmeshCommand(Session& session, WindowView& view);
void ResetCameraCommand(Session& session, WindowView& view);

// "Scale" / "Done". True when the click turned the mode on (that click does
// not end it again).
bool ToggleScale(UiState& ui, WindowView& view);
// After every handled command, resize, close and tree notification.
void EndTransformMode(UiState& ui, WindowView& view);

// The foot controls and, below, the preview's input: each hands the UI
// state to an editing operation of ui/edit and shows what it asks for. The
// second list's entry text is a door number or a texture set's name.
void PickedDoorChosen(Session& session, WindowView& view, int index);
void SecondListChosen(Session& session, WindowView& view, int index, std::string_view text);
void AttachCommand(Session& session, WindowView& view);
void CancelCommand(Session& session, WindowView& view);
void AutoCenterCommand(Session& session, WindowView& view);
// "Add": the shown aspect becomes a new placeable; the caller lists and
// selects it. None when a placeable is being edited or no aspect is shown.
Placeable* AddShownAspect(Session& session);

// The project tree's popup: its entries in order, for a right click on a
// tile or a placeable (both none: on a group or on empty space).
enum class PopupCommand { NewTile, Delete, CopyTile, OtherGroup, Properties };
struct PopupEntry {
  PopupCommand command = PopupCommand::NewTile;
  std::string_view text;
  friend bool operator==(const PopupEntry&, const PopupEntry&) = default;
};
std::vector<PopupEntry> ProjectPopupEntries(const Project& project, const Tile* tile, const Placeable* placeable);

// The popup's commands on the records; the window keeps the tree in step.
// The project's first tile is never deleted: a message says why,
// and false. Otherwise the last tile moves into its slot; when it was the
// edited tile, none is edited now, and the scene keeps showing its nodes
// without committing them anywhere.
bool DeleteTile(Session& session, Tile& tile);
void DeletePlaceable(Session& session, Placeable& placeable);
// A new terrain tile, "Tile #<count>", with the source's nodes, placements,
// texture sets and surfaces (the edited tile's from the live scene, so edits
// not yet committed and the nodes that could not be read come along); not
// its name, grid or corner heights.
Tile& CopyTile(Session& session, const Tile& source);

// The preview's input.
void PickClick(Session& session, WindowView& view, int x, int y);
void PaintClick(Session& session, WindowView& view, int x, int y);
void PreviewMove(Session& session, WindowView& view, int x, int y);
void DeleteKey(Session& session, WindowView& view);

// The project's file choosers.
struct FileChoice;
FileChoice ProjectOpenChoice(const Settings& settings);
FileChoice ProjectSaveChoice(const Settings& settings);
FileChoice ModelExportChoice(const Settings& settings);

}  // namespace kn
