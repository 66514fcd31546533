#pragma once
// The main window: the preview beside the two trees and the foot controls,
// in splitters and layouts, the menu, the toolbar and the status bar. It owns
// the UI state; its slots only route to the handlers of Session.h. Its
// children have objectNames ("preview", "attach", "materials", ...).

#include <QMainWindow>
#include <QPoint>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "dsres/Archives.h"
#include "preview/PreviewSurface.h"
#include "preview/Render.h"
#include "project/ProjectFile.h"
#include "ui/Session.h"
#include "ui/UiState.h"
#include "ui/WindowInputs.h"

class QAction;
class QTimer;
class QButtonGroup;
class QSplitter;
class QMessageBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QTreeWidgetItem;

namespace kn {

class NodeMeshMemo;
class PreviewPartHook;
class ProjectTree;
class ResourceTree;
class UndoHistory;


// The window's commands: each menu item (and its toolbar button and keys) is
// one of these, connected to its handler; every one has an objectName
// ("actionSave") by which tests and tools find it.
struct MainActions {
  QAction* newProject = nullptr;
  QAction* open = nullptr;
  QAction* save = nullptr;
  QAction* saveAs = nullptr;
  QAction* createHak = nullptr;
  QAction* exportModel = nullptr;
  QAction* exit = nullptr;
  QAction* undo = nullptr;
  QAction* redo = nullptr;
  QAction* deleteNode = nullptr;  // the picked node, while no new node waits
  QAction* viewTile = nullptr;
  QAction* viewWalkmesh = nullptr;
  QAction* frameAll = nullptr;
  QAction* frameSelected = nullptr;
  QAction* resetCamera = nullptr;
  QAction* tilesetProperties = nullptr;
  QAction* controlsHelp = nullptr;
  QAction* about = nullptr;
};

class MainWindow : public QMainWindow, public ProjectView, public WindowView, public PreviewEvents {
  Q_OBJECT
public:
  explicit MainWindow(WindowInputs inputs);
  ~MainWindow() override;

  QSplitter* MainSplitter() const { return mainSplitter_; }
  QSplitter* TreeSplitter() const { return treeSplitter_; }
  // File > Open Recent, filled as it opens; the files' paths, the latest first.
  QMenu* RecentMenu() const { return recentMenu_; }
  const QStringList& RecentFiles() const { return recent_; }
  ProjectTree& Projects() const { return *projectTree_; }
  ResourceTree& Resources() const { return *resourceTree_; }
  UiState& Ui() { return ui_; }
  Session& CurrentSession() { return session_; }
  Document& CurrentDocument() { return document_; }
  UndoHistory& History() { return *history_; }
  const MainActions& Actions() const { return actions_; }
  // Whether the document holds changes that were not saved.
  bool Modified() const;
  // Asks "Save changes to NAME?" when the document is modified: true when
  // the caller may go on (saved, discarded, or nothing to ask), false when
  // the user cancelled or the save did not happen.
  bool MaySetDocumentAside();
  // At the start: offers the recovery copy a crashed run left ("Kestrel NWN
  // was not closed properly. Restore the unsaved changes to NAME from
  // 14:02?"). Restore opens it as a modified project whose file is the
  // original one; Discard deletes it; a damaged copy is refused as any bad
  // project is ("Invalid File") and deleted.
  void OfferRecovery();
  // Writes the recovery copy now, when there are unsaved changes.
  void WriteRecoveryCopyNow();
  // Opens a project as File > Open does with that file chosen (asking about
  // unsaved changes first); nothing when it is the document's own file and
  // that holds unsaved changes (restored after a crash).
  void OpenProject(const std::string& path);

  // Shows the project tree's popup at a screen position; the action chosen
  // is triggered, none when the menu is dismissed. By default the menu runs
  // modally; tests look at the menu and trigger an action in its place. The
  // command runs once the menu is gone.
  using PopupChooser = std::function<void(QMenu& menu, QPoint globalPosition)>;
  void SetPopupChooser(PopupChooser chooser) { popupChooser_ = std::move(chooser); }

  // ProjectView
  void ProjectLoaded(Project& project) override;
  void ProjectCreated(Project& project) override;

  // WindowView
  void ShowModeControls(ViewMode mode) override;
  void EmptyDoorLists() override;
  void EmptySecondList() override;
  void ShowList(FootList list, const ListContents& contents) override;
  void SetScaleText(std::string_view text) override;
  void Redraw() override;

  // PreviewEvents
  void PreviewPressed(MouseButton button, int x, int y, bool ctrl) override;
  void PreviewReleased(MouseButton button) override;
  void PreviewMoved(int x, int y) override;
  void PreviewLeft() override;
  void PreviewDeleteKey() override;
  void PreviewWheel(int x, int y, int delta) override;
  void PreviewResized(int width, int height) override;
  void PreviewPaint(Device& device) override;

protected:
  void closeEvent(QCloseEvent* event) override;
  // Ends the transform mode, as every resize does.
  void resizeEvent(QResizeEvent* event) override;

private:
  void BuildChildren();
  // The captions and the commands that follow the attach state: Attach and
  // Cancel only with a pending node, Delete Node only with a picked node and
  // none pending; the second list's caption says what it chooses.
  void UpdateAttachControls();
  // Help > Controls: a page of its own beside the window, not modal.
  void ShowControlsHelp();
  void BuildMenu();
  // A menu item whose trigger routes to run.
  QAction* AddCommand(QMenu* menu, const QString& text, const char* name, std::function<void()> run);
  // The Scale button: the click that turns the transform mode on keeps it.
  void ScaleClicked();
  void BuildToolBar();
  void ShowAbout();
  // The document's file goes first in the recent files once it is opened or saved.
  void NoteRecentFile();
  void FillRecentMenu();
  void SetToolTips();
  void ShowModeHint();
  // The picked node's name and door count (and the new node's) in the status bar.
  void ShowPicked();
  // The tile cell under the mouse, when the preview shows a tile there.
  void ShowCellUnderCursor();
  // The last result in the status bar ("Saved tiles.knw").
  void ShowResult(const QString& text);
  // The window's size, place, toolbar and splitters from the window state
  // file (the first start: 1100 x 750, centred), and back into it.
  void RestoreWindowState();
  void SaveWindowState();
  void ProjectItemChosen(QTreeWidgetItem* item);
  void ResourceItemChosen(QTreeWidgetItem* item);
  // Selects item without a signal and runs its selection handling once.
  void SelectProjectItem(QTreeWidgetItem* item);
  void RebuildProjectTree(Project& project);
  void AddTileItem();
  void CreateHak();
  void ProjectPopup(QTreeWidgetItem* item, QPoint globalPosition);
  void RunPopupCommand(PopupCommand command, QTreeWidgetItem* item);
  void DeleteItem(QTreeWidgetItem* item);
  void CopyTileItem(Tile& tile);
  void MoveToOtherGroup(QTreeWidgetItem* item, Tile& tile);
  void TileProperties(QTreeWidgetItem* item, Tile& tile);
  void PlaceableProperties(QTreeWidgetItem* item, Placeable& placeable);
  void Shutdown();
  // After an undo or a redo: the tree and the preview show the records again.
  void HistoryApplied();
  // The project tree again from the records, without a selection.
  void ListProject(Project& project);
  void UpdateTitle();
  // After a save: the document is clean.
  void Saved();
  // The record changes of a window command, as one step.
  template <typename F>
  void Edit(EditScope scope, std::string text, F&& change);
  // Routes one user event: nothing while another one is being handled (a
  // dialog of a command is open) or after the window closed.
  template <typename F>
  void Route(F&& handle, bool endsTransform = true);

  WindowInputs inputs_;
  ArchiveSet archives_;
  UiState ui_;
  Document document_;
  std::unique_ptr<UndoHistory> history_;
  Session session_;
  std::unique_ptr<PreviewPartHook> hook_;
  std::unique_ptr<NodeMeshMemo> nodeMemo_;  // the session's parsed nodes of the last tiles shown
  std::optional<PreviewResources> resources_;
  bool busy_ = false;
  bool closed_ = false;
  PopupChooser popupChooser_;
  MainActions actions_;
  QTimer* autosaveTimer_ = nullptr;
  bool autosaveFailed_ = false;

  QSplitter* mainSplitter_ = nullptr;  // the left column | the preview
  QSplitter* treeSplitter_ = nullptr;  // the project tree over the resource tree
  QLabel* modeHint_ = nullptr;
  QLabel* result_ = nullptr;
  QLabel* picked_ = nullptr;
  QLabel* cellUnderCursor_ = nullptr;
  std::optional<QPoint> cursor_;  // over the preview, in its logical pixels
  QMessageBox* about_ = nullptr;
  QMenu* recentMenu_ = nullptr;
  static constexpr qsizetype kRecentFiles = 10;
  QStringList recent_;  // the latest first
  QString lastRecent_;
  ResourceTree* resourceTree_ = nullptr;
  ProjectTree* projectTree_ = nullptr;
  QComboBox* materials_ = nullptr;
  QGroupBox* paintGroup_ = nullptr;
  QRadioButton* face_ = nullptr;
  QRadioButton* surface_ = nullptr;
  QDialog* controlsHelp_ = nullptr;
  QLabel* pickedDoorsCaption_ = nullptr;
  QLabel* secondListCaption_ = nullptr;
  QComboBox* pickedDoors_ = nullptr;
  QComboBox* secondList_ = nullptr;
  QPushButton* attach_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* scale_ = nullptr;
  QPushButton* autoCenter_ = nullptr;
};

}  // namespace kn
