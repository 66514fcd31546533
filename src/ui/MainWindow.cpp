#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>

#include <stack>
#include <utility>

#include "dsres/ResourceArchive.h"
#include "package/BuildHak.h"
#include "platform/Shell.h"
#include "preview/Input.h"
#include "preview/PartObjects.h"
#include "ui/QtShell.h"
#include "ui/Trees.h"
#include "ui/WindowLayout.h"
#include "ui/dialogs/BuildProgressDialog.h"
#include "ui/dialogs/PlaceableDialog.h"
#include "ui/dialogs/TileDialog.h"
#include "ui/dialogs/TilesetDialog.h"
#include "ui/edit/TileAssembly.h"

namespace kn {

namespace {

// The client area: the window's children are laid out by hand on every resize.
class ClientArea : public QWidget {
public:
  using QWidget::QWidget;
  std::function<void(int, int)> resized;

protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (resized) resized(width(), height());
  }
};

void SetId(QWidget* widget, int id) { widget->setProperty("controlId", id); }

template <typename W>
W* Child(W* widget, int id, bool visible) {
  SetId(widget, id);
  widget->setGeometry(0, 0, 100, 100);
  if (!visible) widget->hide();
  return widget;
}

}  // namespace

MainWindow::MainWindow(WindowInputs inputs)
    : inputs_(std::move(inputs)),
      archives_{inputs_.terrain, inputs_.objects, inputs_.shell},
      session_{inputs_.project, inputs_.scene, ui_, inputs_.settings, archives_, inputs_.shell, nullptr} {
  setWindowTitle(QStringLiteral("Kestrel NWN"));
  popupChooser_ = [](QMenu& menu, QPoint at) {
    const QAction* chosen = menu.exec(at);
    return chosen ? chosen->data().toInt() : 0;
  };
  if (inputs_.preview) {
    hook_ = std::make_unique<PreviewPartHook>(inputs_.preview->PreviewDevice(), archives_);
    session_.hook = hook_.get();
  }
  BuildMenu();
  BuildChildren();
  resize(650, 500);
}

MainWindow::~MainWindow() { Shutdown(); }

// ---------------------------------------------------------------- building

void MainWindow::BuildMenu() {
  std::stack<QMenu*> open;
  for (const MenuEntry& entry : kMainMenu) {
    const QString text = QString::fromUtf8(entry.text.data(), static_cast<qsizetype>(entry.text.size()));
    switch (entry.kind) {
      case MenuEntry::Kind::Popup:
        open.push(open.empty() ? menuBar()->addMenu(text) : open.top()->addMenu(text));
        break;
      case MenuEntry::Kind::EndPopup:
        open.pop();
        break;
      case MenuEntry::Kind::Separator:
        open.top()->addSeparator();
        break;
      case MenuEntry::Kind::Item: {
        QAction* action = open.top()->addAction(text);
        const int command = entry.command;
        action->setData(command);
        connect(action, &QAction::triggered, this, [this, command] { Command(command); });
        break;
      }
    }
  }
}

void MainWindow::BuildChildren() {
  auto* client = new ClientArea(this);
  client_ = client;
  setCentralWidget(client_);

  if (inputs_.preview) {
    QWidget* preview = inputs_.preview->Widget();
    preview->setParent(client_);
    Child(preview, ControlId::kPreview, true)->setGeometry(0, 0, 500, 500);
    inputs_.preview->SetEvents(this);
  }

  resourceTree_ = Child(new ResourceTree(client_), ControlId::kResourceTree, true);
  resourceTree_->setGeometry(0, 0, 200, 500);
  resourceTree_->Fill(inputs_.terrain.Root(), inputs_.objects.Root());
  connect(resourceTree_, &Tree::itemSelected, this, [this](QTreeWidgetItem* item) {
    Route([this, item] { ResourceItemChosen(item); });
  });
  connect(resourceTree_, &Tree::reclicked, this, [this](QTreeWidgetItem* item) {
    Route([this, item] { ResourceItemChosen(item); });
  });
  connect(resourceTree_, &Tree::leftClicked, this, [this] { Route([] {}); });
  // A right click in the resource tree only ends the transform mode.
  connect(resourceTree_, &Tree::rightPressed, this, [this](QTreeWidgetItem*, QPoint) { Route([] {}); });

  projectTree_ = Child(new ProjectTree(client_), ControlId::kProjectTree, true);
  projectTree_->setGeometry(0, 0, 200, 500);
  connect(projectTree_, &Tree::itemSelected, this, [this](QTreeWidgetItem* item) {
    Route([this, item] { ProjectItemChosen(item); });
  });
  connect(projectTree_, &Tree::reclicked, this, [this](QTreeWidgetItem* item) {
    Route([this, item] { ProjectItemChosen(item); });
  });
  connect(projectTree_, &Tree::leftClicked, this, [this] { Route([] {}); });
  connect(projectTree_, &Tree::rightPressed, this, [this](QTreeWidgetItem* item, QPoint at) {
    Route([this, item, at] { ProjectPopup(item, at); });
  });
  projectTree_->Reset();
  // The first tile is selected before the foot controls exist; what its
  // selection would do to them is then skipped.
  AddTileItem();

  materials_ = Child(new QComboBox(client_), ControlId::kMaterials, false);
  paintGroup_ = Child(new QGroupBox(client_), ControlId::kPaintGroup, false);
  face_ = Child(new QRadioButton(QStringLiteral("Face:"), client_), ControlId::kFace, false);
  surface_ = Child(new QRadioButton(QStringLiteral("Surface:"), client_), ControlId::kSurface, false);
  // The text stands left of the button.
  face_->setLayoutDirection(Qt::RightToLeft);
  surface_->setLayoutDirection(Qt::RightToLeft);
  pickedDoors_ = Child(new QComboBox(client_), ControlId::kPickedDoors, true);
  secondList_ = Child(new QComboBox(client_), ControlId::kSecondList, true);
  attach_ = Child(new QPushButton(QStringLiteral("Attach"), client_), ControlId::kAttach, true);
  cancel_ = Child(new QPushButton(QStringLiteral("Cancel"), client_), ControlId::kCancel, true);
  add_ = Child(new QPushButton(QStringLiteral("Add"), client_), ControlId::kAdd, false);
  scale_ = Child(new QPushButton(QStringLiteral("Scale"), client_), ControlId::kScale, false);
  autoCenter_ = Child(new QPushButton(QStringLiteral("AutoCenter"), client_), ControlId::kAutoCenter, false);
  face_->setChecked(true);
  for (std::string_view name : kMaterialNames)
    materials_->addItem(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  materials_->setCurrentIndex(1);
  // The material list drops down far enough for all eighteen.
  materials_->setMaxVisibleItems(static_cast<int>(kMaterialNames.size()));

  connect(materials_, &QComboBox::activated, this, [this](int index) {
    Route([this, index] { ui_.currentMaterial = index; });
  });
  connect(pickedDoors_, &QComboBox::activated, this, [this](int index) {
    Route([this, index] { PickedDoorChosen(session_, *this, index); });
  });
  connect(secondList_, &QComboBox::activated, this, [this](int index) {
    Route([this, index] { SecondListChosen(session_, *this, index, secondList_->itemText(index).toStdString()); });
  });
  for (auto [button, id] : {std::pair{static_cast<QAbstractButton*>(face_), ControlId::kFace},
                            std::pair{static_cast<QAbstractButton*>(surface_), ControlId::kSurface},
                            std::pair{static_cast<QAbstractButton*>(attach_), ControlId::kAttach},
                            std::pair{static_cast<QAbstractButton*>(cancel_), ControlId::kCancel},
                            std::pair{static_cast<QAbstractButton*>(add_), ControlId::kAdd},
                            std::pair{static_cast<QAbstractButton*>(scale_), ControlId::kScale},
                            std::pair{static_cast<QAbstractButton*>(autoCenter_), ControlId::kAutoCenter}}) {
    const int command = id;
    connect(button, &QAbstractButton::clicked, this, [this, command] { Command(command); });
  }

  client->resized = [this](int width, int height) { LayOut(width, height); };
}

QWidget* MainWindow::Control(int id) const {
  switch (id) {
    case ControlId::kPreview: return inputs_.preview ? inputs_.preview->Widget() : nullptr;
    case ControlId::kProjectTree: return projectTree_;
    case ControlId::kResourceTree: return resourceTree_;
    case ControlId::kPickedDoors: return pickedDoors_;
    case ControlId::kSecondList: return secondList_;
    case ControlId::kAttach: return attach_;
    case ControlId::kCancel: return cancel_;
    case ControlId::kAdd: return add_;
    case ControlId::kScale: return scale_;
    case ControlId::kAutoCenter: return autoCenter_;
    case ControlId::kMaterials: return materials_;
    case ControlId::kPaintGroup: return paintGroup_;
    case ControlId::kFace: return face_;
    case ControlId::kSurface: return surface_;
    default: return nullptr;
  }
}

void MainWindow::LayOut(int width, int height) {
  for (const ControlRect& rect : LayoutControls(width, height))
    if (QWidget* control = Control(rect.id)) control->setGeometry(rect.x, rect.y, rect.width, rect.height);
  EndTransformMode(ui_, *this);
}

// ---------------------------------------------------------------- routing

template <typename F>
void MainWindow::Route(F&& handle, bool endsTransform) {
  if (busy_ || closed_) return;
  busy_ = true;
  handle();
  busy_ = false;
  if (endsTransform && !closed_) EndTransformMode(ui_, *this);
}

void MainWindow::Command(int id) {
  if (id == ControlId::kScale) {
    if (busy_ || closed_) return;
    // The click that turns the mode on is the one command that keeps it.
    if (ToggleScale(ui_, *this)) return;
    EndTransformMode(ui_, *this);
    return;
  }
  Route([this, id] {
    switch (id) {
      case CommandId::kNew: NewCommand(session_, *this); break;
      case CommandId::kOpen: OpenCommand(session_, *this); break;
      case CommandId::kSave: SaveCommand(session_); break;
      case CommandId::kExit:
        CommitEditedRecord(session_);
        // As a posted close: the window closes once this command is over.
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
      case CommandId::kCreateHak: CreateHak(); break;
      case CommandId::kExportModel: ExportModelCommand(session_); break;
      case CommandId::kViewTile: ViewTileCommand(session_, *this); break;
      case CommandId::kViewWalkmesh: ViewWalkmeshCommand(session_, *this); break;
      case CommandId::kResetCamera: ResetCameraCommand(session_, *this); break;
      case CommandId::kTilesetProperties:
        RunTilesetDialog(this, session_.project, session_.settings, inputs_.shell);
        break;
      case ControlId::kAttach: AttachCommand(session_, *this); break;
      case ControlId::kCancel: CancelCommand(session_, *this); break;
      case ControlId::kAdd:
        if (Placeable* placeable = AddShownAspect(session_))
          SelectProjectItem(projectTree_->InsertPlaceable(*placeable));
        break;
      case ControlId::kAutoCenter: AutoCenterCommand(session_, *this); break;
      case ControlId::kFace: ui_.paintWholeGroup = false; break;
      case ControlId::kSurface: ui_.paintWholeGroup = true; break;
      default: break;  // only ends the transform mode
    }
  });
}

void MainWindow::CreateHak() {
  // The placeable's dragged place and scale go into the HAK too.
  CommitEditedRecord(session_);
  BuildContext context{session_.project, session_.settings, archives_, inputs_.shell, nullptr, nullptr, {}};
  const BuildOutcome outcome = BuildHakWithProgress(this, context, true);
  ShowBuildSummary(inputs_.shell, HakSummary(outcome));
}

void MainWindow::OpenProject(const std::string& path) {
  Route([this, &path] {
    std::string reason;
    if (LoadProject(path, session_.project, session_.scene, session_.shell, this, &reason) == LoadResult::CannotOpen)
      session_.shell.Message("Cannot open " + path + ": " + reason, "Error", MessageIcon::Error);
  });
}

// ---------------------------------------------------------------- the project tree's popup

std::unique_ptr<QMenu> MainWindow::MakeProjectPopup(QTreeWidgetItem* item) {
  const Project& project = session_.project;
  auto menu = std::make_unique<QMenu>(this);
  for (const PopupEntry& entry :
       ProjectPopupEntries(project, ProjectTree::TileOf(item, project), ProjectTree::PlaceableOf(item, project))) {
    QAction* action = menu->addAction(QtText(entry.text));
    action->setData(entry.command);
  }
  return menu;
}

void MainWindow::ProjectPopup(QTreeWidgetItem* item, QPoint globalPosition) {
  std::unique_ptr<QMenu> menu = MakeProjectPopup(item);
  const int command = popupChooser_ ? popupChooser_(*menu, globalPosition) : 0;
  menu.reset();
  PopupCommand(command, item);
}

void MainWindow::PopupCommand(int command, QTreeWidgetItem* item) {
  Project& project = session_.project;
  Tile* tile = ProjectTree::TileOf(item, project);
  Placeable* placeable = ProjectTree::PlaceableOf(item, project);
  switch (command) {
    case CommandId::kNewTile: AddTileItem(); break;
    case CommandId::kDeleteRecord: DeleteItem(item); break;
    case CommandId::kCopyTile:
      if (tile) CopyTileItem(*tile);
      break;
    case CommandId::kProperties:
      if (tile)
        TileProperties(item, *tile);
      else if (placeable)
        PlaceableProperties(item, *placeable);
      break;
    case CommandId::kOtherGroup:
      if (tile && project.tiles.front().get() != tile) MoveToOtherGroup(item, *tile);
      break;
    default: break;  // dismissed
  }
}

void MainWindow::DeleteItem(QTreeWidgetItem* item) {
  // The scene keeps showing what it showed; nothing of it is committed.
  if (Tile* tile = ProjectTree::TileOf(item, session_.project)) {
    if (DeleteTile(session_, *tile)) projectTree_->RemoveItem(item);
  } else if (Placeable* placeable = ProjectTree::PlaceableOf(item, session_.project)) {
    DeletePlaceable(session_, *placeable);
    projectTree_->RemoveItem(item);
  }
}

void MainWindow::CopyTileItem(Tile& tile) {
  Tile& copy = CopyTile(session_, tile);
  SelectProjectItem(projectTree_->InsertTile(copy, ProjectTree::kTerrain));
}

void MainWindow::MoveToOtherGroup(QTreeWidgetItem* item, Tile& tile) {
  const bool wasTerrain = tile.isTerrain != 0;
  tile.isTerrain = wasTerrain ? 0 : 1;
  const bool selected = item->isSelected();
  // Appended after the group's last child; the group is not sorted again.
  QTreeWidgetItem* moved =
      projectTree_->InsertTile(tile, wasTerrain ? ProjectTree::kFeatures : ProjectTree::kTerrain, false);
  projectTree_->RemoveItem(item);
  if (selected) {
    // Still the edited tile: the tree goes on showing it selected.
    Tree::Quiet quiet(*projectTree_);
    projectTree_->setCurrentItem(moved);
    moved->parent()->setExpanded(true);
  }
}

void MainWindow::TileProperties(QTreeWidgetItem* item, Tile& tile) {
  SelectProjectItem(item);  // the tile is the edited one from here on
  // The dialog measures the grid from the scene: the tile is committed first,
  // its unread nodes kept.
  CommitEditedTile(tile, session_.scene, ui_.kept);
  const SceneList* live = session_.project.currentTile == &tile ? &session_.scene : nullptr;
  const TileDialogContext context{tile,          archives_, live, inputs_.shell, ui_.highlightCell,
                                  ui_.camera,    [this] { Redraw(); }, &ui_.input};
  if (RunTileDialog(this, context)) {
    item->setText(0, FromProjectText(tile.name));
    projectTree_->SortGroup(ProjectTree::kFeatures);
    projectTree_->SortGroup(ProjectTree::kTerrain);
  }
}

void MainWindow::PlaceableProperties(QTreeWidgetItem* item, Placeable& placeable) {
  SelectProjectItem(item);  // the placeable is the edited one from here on
  // The dialog commits the shown aspect first, so it shows the dragged scale.
  SceneList* live = session_.project.currentPlaceable == &placeable ? &session_.scene : nullptr;
  if (RunPlaceableDialog(this, placeable, live)) {
    item->setText(0, FromProjectText(placeable.name));
    projectTree_->SortGroup(ProjectTree::kPlaceables);
  }
  Redraw();
}

// ---------------------------------------------------------------- selection

void MainWindow::ProjectItemChosen(QTreeWidgetItem* item) {
  if (Tile* tile = ProjectTree::TileOf(item, session_.project))
    SelectTile(session_, *this, *tile);
  else if (Placeable* placeable = ProjectTree::PlaceableOf(item, session_.project))
    SelectPlaceable(session_, *this, *placeable);
}

void MainWindow::ResourceItemChosen(QTreeWidgetItem* item) {
  if (const ResourceEntry* entry = ResourceTree::EntryOf(item))
    SelectResourceEntry(session_, *this, *entry, ResourceTree::KindOf(item));
}

void MainWindow::SelectProjectItem(QTreeWidgetItem* item) {
  if (!item) return;
  {
    Tree::Quiet quiet(*projectTree_);
    projectTree_->setCurrentItem(item);
  }
  // A selected item is always in view, its group open.
  if (item->parent()) item->parent()->setExpanded(true);
  projectTree_->scrollToItem(item);
  ProjectItemChosen(item);
}

void MainWindow::AddTileItem() {
  Tile& tile = AppendTile(session_.project);
  SelectProjectItem(projectTree_->InsertTile(tile, ProjectTree::kTerrain));
}

void MainWindow::RebuildProjectTree(Project& project) {
  // Nothing may point into the scene or at records of the old project.
  ui_.pickedNode = nullptr;
  ui_.pendingNode = nullptr;
  ui_.kept.Clear();
  ui_.reportedTiles.clear();
  projectTree_->Reset();
  for (const auto& tile : project.tiles) projectTree_->InsertTile(*tile, ProjectTree::GroupOf(project, *tile), false);
  for (const auto& placeable : project.placeables) projectTree_->InsertPlaceable(*placeable, false);
  for (auto group : {ProjectTree::kTerrain, ProjectTree::kFeatures, ProjectTree::kPlaceables})
    projectTree_->SortGroup(group);
  EmptyDoorLists();
  QTreeWidgetItem* terrain = projectTree_->GroupItem(ProjectTree::kTerrain);
  if (terrain->childCount() > 0) SelectProjectItem(terrain->child(0));
}

void MainWindow::ProjectLoaded(Project& project) { RebuildProjectTree(project); }

void MainWindow::ProjectCreated(Project& project) {
  RebuildProjectTree(project);
  Redraw();
}

// ---------------------------------------------------------------- the widgets' side

void MainWindow::ShowModeControls(ViewMode mode) {
  for (std::size_t row = 0; row < kModeControls.size(); ++row)
    for (int id : kModeControls[row])
      if (QWidget* control = Control(id)) control->setVisible(row == static_cast<std::size_t>(mode));
}

void MainWindow::EmptyDoorLists() {
  if (pickedDoors_) pickedDoors_->clear();
  EmptySecondList();
}

void MainWindow::EmptySecondList() {
  if (secondList_) secondList_->clear();
}

void MainWindow::ShowList(int listId, const ListContents& contents) {
  QComboBox* list = listId == ControlId::kPickedDoors ? pickedDoors_ : listId == ControlId::kSecondList ? secondList_ : nullptr;
  if (!list) return;
  list->clear();
  for (const std::string& entry : contents.entries)
    list->addItem(QString::fromUtf8(entry.data(), static_cast<qsizetype>(entry.size())));
  list->setCurrentIndex(contents.selected ? static_cast<int>(*contents.selected) : -1);
}

void MainWindow::SetScaleText(std::string_view text) {
  if (scale_) scale_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::Redraw() {
  if (inputs_.preview && !closed_) inputs_.preview->RequestRedraw();
}

// ---------------------------------------------------------------- the preview's input

void MainWindow::PreviewPressed(MouseButton button, int x, int y, bool ctrl) {
  Route(
      [&] {
        if (inputs_.preview) inputs_.preview->Widget()->setFocus();
        if (!ui_.input.Press(button, x, y, ctrl, ui_.viewMode)) return;
        if (ui_.viewMode == ViewMode::TileView)
          PickClick(session_, *this, x, y);
        else if (ui_.viewMode == ViewMode::WalkmeshView)
          PaintClick(session_, *this, x, y);
      },
      false);
}

void MainWindow::PreviewReleased(MouseButton) { ui_.input.Release(); }

void MainWindow::PreviewMoved(int x, int y) {
  Route([&] { PreviewMove(session_, *this, x, y); }, false);
}

void MainWindow::PreviewDeleteKey() {
  Route([&] { DeleteKey(session_, *this); }, false);
}

void MainWindow::PreviewResized(int width, int height) {
  ui_.previewWidth = width;
  ui_.previewHeight = height;
  Redraw();
}

void MainWindow::PreviewPaint(Device& device) {
  if (closed_) return;
  if (!resources_) resources_ = CreatePreviewResources(device);
  if (ui_.previewWidth > 0 && ui_.previewHeight > 0)
    device.SetTransform(TransformSlot::Projection, PreviewProjection(ui_.previewWidth, ui_.previewHeight));
  FrameState frame;
  frame.mode = ui_.viewMode;
  frame.pickedNode = ui_.pickedNode;
  frame.highlightCell = ui_.highlightCell;
  frame.camera = ui_.camera;
  RenderScene(device, *resources_, session_.scene, frame);
}

// ---------------------------------------------------------------- closing

void MainWindow::closeEvent(QCloseEvent* event) {
  if (busy_) {
    // A command's dialog is open; it ends first.
    event->ignore();
    return;
  }
  EndTransformMode(ui_, *this);
  Shutdown();
  event->accept();
}

void MainWindow::Shutdown() {
  if (closed_) return;
  closed_ = true;
  // The trees' items point at records and archive entries that go now.
  if (projectTree_) {
    Tree::Quiet quiet(*projectTree_);
    projectTree_->clear();
  }
  if (resourceTree_) {
    Tree::Quiet quiet(*resourceTree_);
    resourceTree_->clear();
  }
  ui_.pickedNode = nullptr;
  ui_.pendingNode = nullptr;
  ui_.kept.Clear();
  if (inputs_.shutdown) inputs_.shutdown();
  // Then the preview's device: its resources, the parts' hook, the surface.
  resources_.reset();
  session_.hook = nullptr;
  hook_.reset();
  if (inputs_.preview) {
    inputs_.preview->SetEvents(nullptr);
    inputs_.preview.reset();
  }
}

}  // namespace kn
