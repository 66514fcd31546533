#include "ui/MainWindow.h"

#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QUndoStack>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "dsres/ResourceArchive.h"
#include "package/BuildHak.h"
#include "platform/Files.h"
#include "platform/Shell.h"
#include "project/Recovery.h"
#include "preview/Input.h"
#include "preview/Controls.h"
#include "preview/Framing.h"
#include "preview/PartObjects.h"
#include "preview/Camera.h"
#include "preview/Picking.h"
#include "ui/QtShell.h"
#include "ui/Trees.h"
#include "ui/UndoHistory.h"
#include "ui/ViewFraming.h"
#include "ui/dialogs/BuildMessages.h"
#include "ui/dialogs/BuildProgressDialog.h"
#include "ui/dialogs/PlaceableDialog.h"
#include "ui/dialogs/TileDialog.h"
#include "ui/dialogs/TilesetDialog.h"
#include "ui/edit/PlaceableEdit.h"
#include "ui/edit/TileAssembly.h"

namespace kn {

namespace {


// The trees keep Home and End for moving through their items; everywhere
// else Home frames the preview.
class TreeNavigationKeys : public QObject {
public:
  using QObject::QObject;

protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::ShortcutOverride) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if (key->modifiers() == Qt::NoModifier && (key->key() == Qt::Key_Home || key->key() == Qt::Key_End)) {
        event->accept();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

// Names a child (tests and style sheets find it by the name); the view
// modes' foot controls start hidden.
template <typename W>
W* Named(W* widget, const char* name, bool visible) {
  widget->setObjectName(QString::fromLatin1(name));
  if (!visible) widget->hide();
  return widget;
}

// Entry index = walkmesh material number.
constexpr std::array<std::string_view, 18> kMaterialNames{
    "0- None",  "1- Dirt",   "2- Obscuring", "3- Grass",       "4- Stone",  "5- Wood",
    "6- Water", "7- No Walk", "8- Transparent", "9- Carpet",    "10- Metal", "11- Puddles",
    "12- Swamp", "13- Mud",   "14- Leaves",  "15- Lava",        "16- Bottomless Pit", "17- Deep Water"};

}  // namespace

MainWindow::MainWindow(WindowInputs inputs)
    : inputs_(std::move(inputs)),
      archives_{inputs_.terrain, inputs_.objects, inputs_.shell},
      document_{inputs_.project, inputs_.scene, {}, {}, nullptr},
      history_(std::make_unique<UndoHistory>(inputs_.project, [this] { HistoryApplied(); })),
      session_{document_, inputs_.project, inputs_.scene, ui_, inputs_.settings, archives_, inputs_.shell, nullptr} {
  popupChooser_ = [](QMenu& menu, QPoint at) { menu.exec(at); };
  if (inputs_.preview) {
    hook_ = std::make_unique<PreviewPartHook>(inputs_.preview->PreviewDevice(), archives_);
    session_.hook = hook_.get();
  }
  nodeMemo_ = std::make_unique<NodeMeshMemo>();
  session_.nodes = nodeMemo_.get();
  BuildMenu();
  BuildChildren();
  // The first tile is the project the window starts with, not an edit.
  document_.history = history_.get();
  QUndoStack& stack = history_->Stack();
  connect(&stack, &QUndoStack::cleanChanged, this, [this](bool clean) {
    UpdateTitle();
    // Nothing unsaved is left to recover.
    if (clean && !inputs_.autosaveFolder.empty()) RemoveRecoveryCopy(inputs_.autosaveFolder, ::getpid());
  });
  if (!inputs_.autosaveFolder.empty()) {
    autosaveTimer_ = new QTimer(this);
    autosaveTimer_->setObjectName(QStringLiteral("autosaveTimer"));
    autosaveTimer_->setInterval(std::max(1, inputs_.autosaveSeconds) * 1000);
    // Not while a command runs: the HAK build changes the records on its own
    // thread while the window waits for it, and a dialog is in the middle of
    // its edit. The copy is written at the next time.
    connect(autosaveTimer_, &QTimer::timeout, this, [this] {
      if (!busy_) WriteRecoveryCopyNow();
    });
    autosaveTimer_->start();
    // And at every 50th step.
    history_->SetPushed([this] {
      if (history_->Pushes() % 50 == 0) WriteRecoveryCopyNow();
    });
  }
  BuildToolBar();
  // The last result ("Saved tiles.knw", "Wrote …") stays at the left of the
  // status bar: a menu's or a button's tip covers it only while it is shown.
  result_ = new QLabel(this);
  result_->setObjectName(QStringLiteral("result"));
  statusBar()->addWidget(result_, 1);
  picked_ = new QLabel(this);
  picked_->setObjectName(QStringLiteral("pickedNode"));
  statusBar()->addPermanentWidget(picked_);
  cellUnderCursor_ = new QLabel(this);
  cellUnderCursor_->setObjectName(QStringLiteral("cellUnderCursor"));
  cellUnderCursor_->setToolTip(tr("The tile's cell under the mouse, counted as in Tile Properties"));
  statusBar()->addPermanentWidget(cellUnderCursor_);
  modeHint_ = new QLabel(this);
  modeHint_->setObjectName(QStringLiteral("modeHint"));
  statusBar()->addPermanentWidget(modeHint_);
  ShowModeHint();
  UpdateTitle();
  RestoreWindowState();
}

MainWindow::~MainWindow() { Shutdown(); }

// ---------------------------------------------------------------- building

QAction* MainWindow::AddCommand(QMenu* menu, const QString& text, const char* name, std::function<void()> run) {
  QAction* action = menu->addAction(text);
  action->setObjectName(QString::fromLatin1(name));
  connect(action, &QAction::triggered, this, [this, run = std::move(run)] { Route(run); });
  return action;
}

void MainWindow::BuildMenu() {
  MainActions& a = actions_;
  QMenu* file = menuBar()->addMenu(tr("&File"));
  a.newProject = AddCommand(file, tr("&New"), "actionNew", [this] {
    if (MaySetDocumentAside()) NewCommand(session_, *this);
  });
  a.open = AddCommand(file, tr("&Open"), "actionOpen", [this] {
    if (MaySetDocumentAside()) OpenCommand(session_, *this);
  });
  // File > Open Recent, after Open: the last ten projects opened or saved, the
  // latest first ("e": the "r" is Create HAK's).
  recentMenu_ = file->addMenu(tr("Open Rec&ent"));
  recentMenu_->setObjectName(QStringLiteral("recentMenu"));
  connect(recentMenu_, &QMenu::aboutToShow, this, [this] { FillRecentMenu(); });
  a.save = AddCommand(file, tr("&Save"), "actionSave", [this] {
    if (SaveCommand(session_)) Saved();
  });
  a.saveAs = AddCommand(file, tr("Save &As..."), "actionSaveAs", [this] {
    if (SaveAsCommand(session_)) Saved();
  });
  a.createHak = AddCommand(file, tr("C&reate HAK"), "actionCreateHak", [this] { CreateHak(); });
  QMenu* exportMenu = file->addMenu(tr("Ex&port"));
  a.exportModel = AddCommand(exportMenu, tr("&Model (MDL)"), "actionExportModel", [this] {
    if (const std::optional<std::string> line = ExportModelCommand(session_)) ShowResult(QString::fromStdString(*line));
  });
  file->addSeparator();
  a.exit = AddCommand(file, tr("E&xit"), "actionExit", [this] {
    CommitEditedRecord(session_);
    // As a posted close: the window closes once this command is over (and
    // asks about unsaved changes then).
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
  });

  QMenu* edit = menuBar()->addMenu(tr("&Edit"));
  a.undo = AddCommand(edit, tr("&Undo"), "actionUndo", [this] { history_->Stack().undo(); });
  a.redo = AddCommand(edit, tr("&Redo"), "actionRedo", [this] { history_->Stack().redo(); });
  edit->addSeparator();
  a.deleteNode = AddCommand(edit, tr("&Delete Node"), "actionDelete", [this] { DeleteKey(session_, *this); });
  a.deleteNode->setStatusTip(tr("Take the picked node out of the tile"));
  a.deleteNode->setEnabled(false);

  QMenu* view = menuBar()->addMenu(tr("&View"));
  a.viewTile = AddCommand(view, tr("&Tile"), "actionViewTile", [this] { ViewTileCommand(session_, *this); });
  a.viewWalkmesh =
      AddCommand(view, tr("&Walkmesh"), "actionViewWalkmesh", [this] { ViewWalkmeshCommand(session_, *this); });
  a.viewTile->setCheckable(true);
  a.viewWalkmesh->setCheckable(true);
  view->addSeparator();
  a.frameAll = AddCommand(view, tr("Frame &All"), "actionFrameAll", [this] { FrameAllCommand(session_, *this); });
  a.frameSelected =
      AddCommand(view, tr("Frame &Selected"), "actionFrameSelected", [this] { FrameSelectedCommand(session_, *this); });
  a.resetCamera =
      AddCommand(view, tr("Reset &Camera"), "actionResetCamera", [this] { ResetCameraCommand(session_, *this); });

  QMenu* tools = menuBar()->addMenu(tr("&Tools"));
  a.tilesetProperties = AddCommand(tools, tr("Tileset &Properties"), "actionTilesetProperties", [this] {
    EditScope scope;
    scope.header = true;
    Edit(std::move(scope), "Tileset Properties",
         [this] { RunTilesetDialog(this, session_.project, session_.settings, inputs_.shell); });
  });

  QMenu* help = menuBar()->addMenu(tr("&Help"));
  a.controlsHelp = AddCommand(help, tr("&Controls"), "actionControls", [this] { ShowControlsHelp(); });
  a.about = AddCommand(help, tr("&About Kestrel NWN"), "actionAbout", [this] { ShowAbout(); });

  // The keys every editor has; the platform's own first, then the common ones.
  auto keys = [](QKeySequence::StandardKey standard, std::initializer_list<QKeySequence> more) {
    QList<QKeySequence> list = QKeySequence::keyBindings(standard);
    for (const QKeySequence& key : more)
      if (!list.contains(key)) list.push_back(key);
    return list;
  };
  a.newProject->setShortcuts(keys(QKeySequence::New, {QKeySequence(Qt::CTRL | Qt::Key_N)}));
  a.open->setShortcuts(keys(QKeySequence::Open, {QKeySequence(Qt::CTRL | Qt::Key_O)}));
  a.save->setShortcuts(keys(QKeySequence::Save, {QKeySequence(Qt::CTRL | Qt::Key_S)}));
  a.saveAs->setShortcuts(keys(QKeySequence::SaveAs, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)}));
  a.exit->setShortcuts(keys(QKeySequence::Quit, {QKeySequence(Qt::CTRL | Qt::Key_Q)}));
  a.undo->setShortcuts(keys(QKeySequence::Undo, {QKeySequence(Qt::CTRL | Qt::Key_Z)}));
  a.redo->setShortcuts(
      keys(QKeySequence::Redo, {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)}));
  // The preview's framing has the keys of 3D viewports.
  // Delete anywhere in the window but in a text field, which keeps the key.
  a.deleteNode->setShortcuts(keys(QKeySequence::Delete, {QKeySequence(Qt::Key_Delete)}));
  a.frameAll->setShortcut(QKeySequence(Qt::Key_Home));
  a.frameSelected->setShortcut(QKeySequence(Qt::Key_F));
  a.controlsHelp->setShortcuts(keys(QKeySequence::HelpContents, {QKeySequence(Qt::Key_F1)}));

  // "Undo Paint Face" / "Redo Delete Tile", and only while there is one.
  QUndoStack& stack = history_->Stack();
  QAction* undo = a.undo;
  QAction* redo = a.redo;
  auto label = [](const QString& verb, const QString& what) {
    return what.isEmpty() ? verb : verb + QLatin1Char(' ') + what;
  };
  undo->setEnabled(false);
  redo->setEnabled(false);
  connect(&stack, &QUndoStack::canUndoChanged, undo, &QAction::setEnabled);
  connect(&stack, &QUndoStack::canRedoChanged, redo, &QAction::setEnabled);
  connect(&stack, &QUndoStack::undoTextChanged, undo,
          [undo, label](const QString& what) { undo->setText(label(QStringLiteral("&Undo"), what)); });
  connect(&stack, &QUndoStack::redoTextChanged, redo,
          [redo, label](const QString& what) { redo->setText(label(QStringLiteral("&Redo"), what)); });
}

void MainWindow::BuildChildren() {
  // The left column (the two trees over the foot controls) beside the
  // preview; both splitters can be dragged, the preview takes what the
  // window grows by.
  mainSplitter_ = new QSplitter(Qt::Horizontal, this);
  mainSplitter_->setObjectName(QStringLiteral("mainSplitter"));
  mainSplitter_->setChildrenCollapsible(false);
  setCentralWidget(mainSplitter_);
  auto* left = new QWidget(mainSplitter_);
  auto* leftLayout = new QVBoxLayout(left);
  leftLayout->setContentsMargins(0, 0, 0, 0);
  leftLayout->setSpacing(2);
  treeSplitter_ = new QSplitter(Qt::Vertical, left);
  treeSplitter_->setObjectName(QStringLiteral("treeSplitter"));
  treeSplitter_->setChildrenCollapsible(false);
  leftLayout->addWidget(treeSplitter_, 1);
  auto* foot = new QWidget(left);
  auto* footGrid = new QGridLayout(foot);
  footGrid->setContentsMargins(0, 0, 0, 0);
  footGrid->setSpacing(2);
  footGrid->setColumnStretch(0, 1);
  footGrid->setColumnStretch(1, 1);
  leftLayout->addWidget(foot);
  QWidget* const client = foot;

  if (inputs_.preview) {
    QWidget* preview = inputs_.preview->Widget();
    preview->setParent(mainSplitter_);
    Named(preview, "preview", true);
    mainSplitter_->addWidget(preview);
    inputs_.preview->SetEvents(this);
  }
  mainSplitter_->setStretchFactor(0, 0);
  mainSplitter_->setStretchFactor(1, 1);
  mainSplitter_->setSizes({280, 820});

  projectTree_ = Named(new ProjectTree(treeSplitter_), "projectTree", true);
  resourceTree_ = Named(new ResourceTree(treeSplitter_), "resourceTree", true);
  treeSplitter_->setStretchFactor(0, 0);
  treeSplitter_->setStretchFactor(1, 1);
  treeSplitter_->setSizes({200, 400});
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

  materials_ = Named(new QComboBox(client), "materials", false);
  paintGroup_ = Named(new QGroupBox(client), "paintGroup", false);
  face_ = Named(new QRadioButton(QStringLiteral("Face:"), client), "face", false);
  surface_ = Named(new QRadioButton(QStringLiteral("Surface:"), client), "surface", false);
  // The text stands left of the button.
  face_->setLayoutDirection(Qt::RightToLeft);
  surface_->setLayoutDirection(Qt::RightToLeft);
  pickedDoorsCaption_ =
      Named(new QLabel(QStringLiteral("Door of picked node"), client), "pickedDoorsCaption", true);
  secondListCaption_ = Named(new QLabel(QStringLiteral("Texture set"), client), "secondListCaption", true);
  for (QLabel* caption : {pickedDoorsCaption_, secondListCaption_}) {
    // Small, and on two lines where half of the left column is too narrow.
    QFont font = caption->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    caption->setFont(font);
    caption->setWordWrap(true);
    caption->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    caption->setContentsMargins(2, 0, 2, 0);
    caption->setToolTip(caption->text());
  }
  pickedDoors_ = Named(new QComboBox(client), "pickedDoors", true);
  secondList_ = Named(new QComboBox(client), "secondList", true);
  attach_ = Named(new QPushButton(QStringLiteral("Attach"), client), "attach", true);
  cancel_ = Named(new QPushButton(QStringLiteral("Cancel"), client), "cancel", true);
  add_ = Named(new QPushButton(QStringLiteral("Add"), client), "add", false);
  scale_ = Named(new QPushButton(QStringLiteral("Scale"), client), "scale", false);
  autoCenter_ = Named(new QPushButton(QStringLiteral("AutoCenter"), client), "autoCenter", false);
  face_->setChecked(true);
  // Each material with the colour it is drawn in in the walkmesh view: the list is the legend.
  for (std::size_t material = 0; material < kMaterialNames.size(); ++material) {
    const std::string_view name = kMaterialNames[material];
    const QString text = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (material == 0) {  // not filled: an empty swatch, so that the names stand in one column
      QPixmap none(12, 12);
      none.fill(Qt::transparent);
      materials_->addItem(QIcon(none), text);
      continue;
    }
    const Colour c = WalkmeshColour(static_cast<int>(material));
    QPixmap swatch(12, 12);
    swatch.fill(QColor::fromRgbF(c.r, c.g, c.b));
    QPainter frame(&swatch);
    frame.setPen(Qt::black);
    frame.drawRect(0, 0, 11, 11);
    frame.end();
    materials_->addItem(QIcon(swatch), text);
  }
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
    Route([this, index] { SecondListChosen(session_, *this, index, ToProjectText(secondList_->itemText(index))); });
  });
  const auto onClick = [this](QAbstractButton* button, auto run) {
    connect(button, &QAbstractButton::clicked, this, [this, run] { Route(run); });
  };
  onClick(face_, [this] { ui_.paintWholeGroup = false; });
  onClick(surface_, [this] { ui_.paintWholeGroup = true; });
  onClick(attach_, [this] { AttachCommand(session_, *this); });
  onClick(cancel_, [this] { CancelCommand(session_, *this); });
  onClick(add_, [this] {
    if (Placeable* placeable = AddShownAspect(session_)) SelectProjectItem(projectTree_->InsertPlaceable(*placeable));
  });
  onClick(autoCenter_, [this] { AutoCenterCommand(session_, *this); });
  connect(scale_, &QAbstractButton::clicked, this, [this] { ScaleClicked(); });

  UpdateAttachControls();
  auto* navigation = new TreeNavigationKeys(this);
  resourceTree_->installEventFilter(navigation);
  projectTree_->installEventFilter(navigation);
  // The foot: the captions over two rows; each view mode shows its own controls in the same cells.
  footGrid->addWidget(pickedDoorsCaption_, 0, 0);
  footGrid->addWidget(secondListCaption_, 0, 1);
  footGrid->addWidget(materials_, 1, 0, 1, 2);
  footGrid->addWidget(pickedDoors_, 1, 0);
  footGrid->addWidget(secondList_, 1, 1);
  footGrid->addWidget(add_, 1, 0);
  footGrid->addWidget(scale_, 1, 1);
  footGrid->addWidget(paintGroup_, 2, 0, 1, 2);
  // The radio buttons as wide as their text, a click anywhere on them counts.
  for (QRadioButton* radio : {face_, surface_}) radio->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  footGrid->addWidget(face_, 2, 0, Qt::AlignLeft);
  footGrid->addWidget(surface_, 2, 1, Qt::AlignLeft);
  footGrid->addWidget(attach_, 2, 0);
  footGrid->addWidget(cancel_, 2, 1);
  footGrid->addWidget(autoCenter_, 2, 1);
  paintGroup_->setFlat(true);
  // Dragging a splitter is a resize of the panes.
  for (QSplitter* splitter : {mainSplitter_, treeSplitter_})
    connect(splitter, &QSplitter::splitterMoved, this, [this] { EndTransformMode(ui_, *this); });

  SetToolTips();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  EndTransformMode(ui_, *this);
}

void MainWindow::SetToolTips() {
  const std::pair<QWidget*, const char*> tips[] = {
      {materials_, "The walkmesh material a click paints; each is drawn in its colour"},
      {face_, "A click paints the face under the cursor"},
      {surface_, "A click paints every face of the texture group under the cursor"},
      {pickedDoors_, "The door of the picked node that the new node meets"},
      {secondList_, "The new node's door that meets the picked node's, or the picked node's texture set"},
      {attach_, "Keep the new node in the tile"},
      {cancel_, "Take the new node out of the tile again"},
      {add_, "Make the shown object a placeable of the project"},
      {scale_, "Drag in the preview to move the object (left button) or scale it (right button); Done ends it"},
      {autoCenter_, "Put the object's centre over the origin and its lowest point on the ground"},
  };
  for (const auto& [widget, tip] : tips)
    if (widget) widget->setToolTip(tr(tip));
}

void MainWindow::BuildToolBar() {
  QToolBar* bar = addToolBar(tr("Main"));
  bar->setObjectName(QStringLiteral("mainToolBar"));
  bar->setMovable(true);
  struct Tool {
    QAction* action;
    QStyle::StandardPixmap icon;
    const char* tip;
  };
  const MainActions& a = actions_;
  const Tool tools[] = {
      {a.open, QStyle::SP_DialogOpenButton, "Open a project"},
      {a.save, QStyle::SP_DialogSaveButton, "Save the project"},
      {nullptr, {}, nullptr},
      {a.undo, QStyle::SP_ArrowBack, "Undo the last edit"},
      {a.redo, QStyle::SP_ArrowForward, "Redo the edit undone"},
      {nullptr, {}, nullptr},
      {a.viewTile, QStyle::SP_FileDialogDetailedView, "Tile view: assemble the tile from nodes"},
      {a.viewWalkmesh, QStyle::SP_FileDialogListView, "Walkmesh view: paint the faces' materials"},
      {a.frameAll, QStyle::SP_TitleBarMaxButton, "Frame everything shown"},
      {nullptr, {}, nullptr},
      {a.createHak, QStyle::SP_DriveHDIcon, "Build the HAK of the project"},
  };
  for (const Tool& tool : tools) {
    if (!tool.tip) {
      bar->addSeparator();
      continue;
    }
    QAction* action = tool.action;
    if (action->icon().isNull()) action->setIcon(style()->standardIcon(tool.icon));
    QString tip = tr(tool.tip);
    if (!action->shortcut().isEmpty()) tip += QStringLiteral(" (%1)").arg(action->shortcut().toString(QKeySequence::NativeText));
    action->setToolTip(tip);
    action->setStatusTip(tr(tool.tip));
    bar->addAction(action);
  }
}

void MainWindow::ShowResult(const QString& text) { result_->setText(text); }

QString AboutText() {
  return QObject::tr("<h3>Kestrel NWN %1</h3>"
                     "<p>Turns the terrain nodes and objects of Dungeon Siege into a Neverwinter Nights tileset "
                     "and placeables, in one HAK file. It reads the game archives you own; nothing of either "
                     "game comes with it.</p>"
                     "<p>Built with Qt %2. The README that comes with the program says how to use it, where "
                     "its settings are kept, and the terms it is given under.</p>")
      .arg(QStringLiteral(KN_VERSION), QString::fromLatin1(qVersion()));
}

void MainWindow::ShowAbout() {
  if (!about_) {
    about_ = new QMessageBox(QMessageBox::Information, tr("About Kestrel NWN"), AboutText(), QMessageBox::Close, this);
    about_->setObjectName(QStringLiteral("about"));
    about_->setTextFormat(Qt::RichText);
    about_->setModal(false);
  }
  about_->show();
  about_->raise();
}

// ---------------------------------------------------------------- recent files

void MainWindow::NoteRecentFile() {
  const QString file = QString::fromStdString(document_.file.string());
  if (file.isEmpty() || file == lastRecent_) return;
  lastRecent_ = file;
  recent_.removeAll(file);
  recent_.prepend(file);
  while (recent_.size() > kRecentFiles) recent_.removeLast();
}

void MainWindow::FillRecentMenu() {
  recentMenu_->clear();
  bool missing = false;
  for (qsizetype i = 0; i < recent_.size(); ++i) {
    const QString& path = recent_[i];
    const bool exists = QFileInfo::exists(path);
    missing = missing || !exists;
    QAction* action = recentMenu_->addAction(
        QStringLiteral("&%1 %2%3").arg(i + 1 < 10 ? QString::number(i + 1) : QStringLiteral("1&0"),
                                       QFileInfo(path).fileName(), exists ? QString() : tr(" (missing)")));
    action->setToolTip(path);
    action->setStatusTip(path);
    action->setData(path);
    action->setEnabled(exists);
    connect(action, &QAction::triggered, this, [this, path] { OpenProject(path.toStdString()); });
  }
  if (recent_.isEmpty()) recentMenu_->addAction(tr("No recent files"))->setEnabled(false);
  recentMenu_->addSeparator();
  QAction* removeMissing = recentMenu_->addAction(tr("&Remove Missing Files"));
  removeMissing->setEnabled(missing);
  connect(removeMissing, &QAction::triggered, this, [this] {
    recent_.removeIf([](const QString& path) { return !QFileInfo::exists(path); });
  });
  QAction* clear = recentMenu_->addAction(tr("&Clear List"));
  clear->setEnabled(!recent_.isEmpty());
  connect(clear, &QAction::triggered, this, [this] { recent_.clear(); });
}

void MainWindow::ShowPicked() {
  if (!picked_) return;
  const auto node = [](const NodeMesh& mesh) {
    const auto doors = static_cast<qsizetype>(mesh.doors.size());
    const QString name = FromProjectText(mesh.name);
    return doors == 1 ? tr("%1 (1 door)").arg(name) : tr("%1 (%2 doors)").arg(name, QString::number(doors));
  };
  QStringList parts;
  if (ui_.pickedNode) parts << tr("Picked: %1").arg(node(*ui_.pickedNode));
  if (ui_.pendingNode) parts << tr("New: %1").arg(node(*ui_.pendingNode));
  picked_->setText(parts.join(QStringLiteral("  \u2022  ")));
}

void MainWindow::ShowCellUnderCursor() {
  if (!cellUnderCursor_) return;
  std::optional<std::array<int, 2>> cell;
  if (cursor_ && !closed_ && ui_.previewWidth > 0 && ui_.previewHeight > 0) {
    if (const std::optional<CellGrid> grid = TileGrid(session_))
      cell = CellAt(*grid, session_.scene, PreviewProjection(ui_.previewWidth, ui_.previewHeight),
                    ViewMatrix(ui_.camera), ui_.previewWidth, ui_.previewHeight, cursor_->x(), cursor_->y());
  }
  // Rows count from the bottom and both from 1, as the Tile Properties boxes do.
  cellUnderCursor_->setText(cell ? tr("Cell: row %1, column %2").arg((*cell)[1] + 1).arg((*cell)[0] + 1)
                                 : QString());
}

void MainWindow::ShowModeHint() {
  // View > Tile and Walkmesh (and their buttons) show which view is on;
  // neither in the placeable view.
  if (actions_.viewTile) actions_.viewTile->setChecked(ui_.viewMode == ViewMode::TileView);
  if (actions_.viewWalkmesh) actions_.viewWalkmesh->setChecked(ui_.viewMode == ViewMode::WalkmeshView);
  if (!modeHint_) return;
  switch (ui_.viewMode) {
    case ViewMode::TileView:
      modeHint_->setText(tr("Tile view: click a node to pick it, then a node in the archives to attach it at its door"));
      break;
    case ViewMode::WalkmeshView:
      modeHint_->setText(ui_.paintWholeGroup
                             ? tr("Walkmesh view: click a face to paint its whole texture group with the chosen material")
                             : tr("Walkmesh view: click a face to paint it with the chosen material"));
      break;
    case ViewMode::PlaceableView:
      modeHint_->setText(tr("Placeable view: Add makes the shown object a placeable; with Scale on, drag to move or scale it"));
      break;
  }
}

void MainWindow::RestoreWindowState() {
  if (!inputs_.windowStateFile.empty()) {
    QSettings state(QString::fromStdString(inputs_.windowStateFile.string()), QSettings::IniFormat);
    recent_ = state.value(QStringLiteral("recent/files")).toStringList().mid(0, kRecentFiles);
    const QByteArray geometry = state.value(QStringLiteral("window/geometry")).toByteArray();
    if (!geometry.isEmpty() && restoreGeometry(geometry)) {
      restoreState(state.value(QStringLiteral("window/state")).toByteArray());
      mainSplitter_->restoreState(state.value(QStringLiteral("window/mainSplitter")).toByteArray());
      treeSplitter_->restoreState(state.value(QStringLiteral("window/treeSplitter")).toByteArray());
      return;
    }
  }
  // The first start: a comfortable size, centred on the screen.
  QSize size(1100, 750);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect free = screen->availableGeometry();
    size = size.boundedTo(free.size());
    resize(size);
    move(free.center() - QPoint(size.width() / 2, size.height() / 2));
  } else {
    resize(size);
  }
}

void MainWindow::SaveWindowState() {
  if (inputs_.windowStateFile.empty()) return;
  QSettings state(QString::fromStdString(inputs_.windowStateFile.string()), QSettings::IniFormat);
  state.setValue(QStringLiteral("recent/files"), recent_);
  state.setValue(QStringLiteral("window/geometry"), saveGeometry());
  state.setValue(QStringLiteral("window/state"), saveState());
  state.setValue(QStringLiteral("window/mainSplitter"), mainSplitter_->saveState());
  state.setValue(QStringLiteral("window/treeSplitter"), treeSplitter_->saveState());
  state.sync();
}

// ---------------------------------------------------------------- routing

template <typename F>
void MainWindow::Route(F&& handle, bool endsTransform) {
  if (busy_ || closed_) return;
  busy_ = true;
  handle();
  busy_ = false;
  if (closed_) return;
  if (endsTransform) EndTransformMode(ui_, *this);
  UpdateTitle();
  NoteRecentFile();
  ShowPicked();
  UpdateAttachControls();
  // A click on the view already shown toggled its check: it is set back.
  ShowModeHint();
}

template <typename F>
void MainWindow::Edit(EditScope scope, std::string text, F&& change) {
  EditStep step(session_, std::move(scope));
  change();
  step.Finish(std::move(text));
}

void MainWindow::ScaleClicked() {
  if (busy_ || closed_) return;
  if (ToggleScale(ui_, *this)) return;
  EndTransformMode(ui_, *this);
}

void MainWindow::CreateHak() {
  // The placeable's dragged place and scale go into the HAK too.
  CommitEditedRecord(session_);
  BuildContext context{session_.project, session_.settings, archives_, inputs_.shell, nullptr, nullptr, {}};
  EditStep step(session_, BuildScope(session_.project));
  // The time the build worked, not the time its questions waited for an answer.
  std::chrono::milliseconds took{0};
  const BuildOutcome outcome = BuildHakWithProgress(this, context, true, &took);
  step.Finish(BuildStepText);
  if (outcome.written)
    ShowResult(QString::fromStdString(HakWrittenLine(outcome, took)));
  else if (outcome.cancelled)
    ShowResult(tr("Create HAK cancelled: nothing was written"));
  ShowBuildOutcome(inputs_.shell, outcome);
}

void MainWindow::OpenProject(const std::string& path) {
  Route([this, &path] {
    // The file whose restored changes are open already (a start from the
    // desktop entry after a crash): they are not thrown away for the file.
    std::error_code ec;
    if (Modified() && !document_.file.empty() && std::filesystem::equivalent(document_.file, path, ec)) return;
    if (!MaySetDocumentAside()) return;
    OpenProjectFile(session_, *this, path);
  });
}

// ---------------------------------------------------------------- the project tree's popup

void MainWindow::ProjectPopup(QTreeWidgetItem* item, QPoint globalPosition) {
  const Project& project = session_.project;
  std::optional<PopupCommand> chosen;
  {
    QMenu menu(this);
    for (const PopupEntry& entry :
         ProjectPopupEntries(project, ProjectTree::TileOf(item, project), ProjectTree::PlaceableOf(item, project))) {
      QAction* action = menu.addAction(QtText(entry.text));
      const PopupCommand command = entry.command;
      connect(action, &QAction::triggered, this, [&chosen, command] { chosen = command; });
    }
    if (popupChooser_) popupChooser_(menu, globalPosition);
  }
  if (chosen) RunPopupCommand(*chosen, item);
}

void MainWindow::RunPopupCommand(PopupCommand command, QTreeWidgetItem* item) {
  Project& project = session_.project;
  Tile* tile = ProjectTree::TileOf(item, project);
  Placeable* placeable = ProjectTree::PlaceableOf(item, project);
  switch (command) {
    case PopupCommand::NewTile: {
      EditScope scope;
      scope.tileList = true;
      Edit(std::move(scope), "New Tile", [this] { AddTileItem(); });
      break;
    }
    case PopupCommand::Delete: DeleteItem(item); break;
    case PopupCommand::CopyTile:
      if (tile) CopyTileItem(*tile);
      break;
    case PopupCommand::Properties:
      if (tile)
        TileProperties(item, *tile);
      else if (placeable)
        PlaceableProperties(item, *placeable);
      break;
    case PopupCommand::OtherGroup:
      if (tile && project.tiles.front().get() != tile) MoveToOtherGroup(item, *tile);
      break;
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
  EditScope scope;
  scope.tiles = {tile.id};
  Edit(std::move(scope), wasTerrain ? "To Features" : "To Terrain", [&] { tile.isTerrain = wasTerrain ? 0 : 1; });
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
  CommitEditedTile(tile, session_.scene, document_.kept);
  const SceneList* live = session_.project.currentTile == &tile ? &session_.scene : nullptr;
  const TileDialogContext context{tile,          archives_, live, inputs_.shell, ui_.highlightCell,
                                  ui_.camera,    [this] { Redraw(); }, &ui_.input};
  // OK is one step with everything the dialog changed; Cancel leaves the
  // tile as it was before the dialog (its grid measured anew included).
  EditScope scope;
  scope.tiles = {tile.id};
  const Snapshot before = Capture(session_.project, scope);
  EditStep step(session_, scope);
  if (RunTileDialog(this, context)) {
    step.Finish("Tile Properties");
    item->setText(0, FromProjectText(tile.name));
    projectTree_->SortGroup(ProjectTree::kFeatures);
    projectTree_->SortGroup(ProjectTree::kTerrain);
  } else {
    Apply(session_.project, Diff(before, session_.project), Direction::Undo);
  }
}

void MainWindow::PlaceableProperties(QTreeWidgetItem* item, Placeable& placeable) {
  SelectProjectItem(item);  // the placeable is the edited one from here on
  // The dialog commits the shown aspect first, so it shows the dragged scale.
  SceneList* live = session_.project.currentPlaceable == &placeable ? &session_.scene : nullptr;
  EditScope scope;
  scope.placeables = {placeable.id};
  EditStep step(session_, std::move(scope));
  const bool accepted = RunPlaceableDialog(this, placeable, live).has_value();
  step.Finish("Placeable Properties");
  if (accepted) {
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

void MainWindow::ListProject(Project& project) {
  projectTree_->Reset();
  for (const auto& tile : project.tiles) projectTree_->InsertTile(*tile, ProjectTree::GroupOf(project, *tile), false);
  for (const auto& placeable : project.placeables) projectTree_->InsertPlaceable(*placeable, false);
  for (auto group : {ProjectTree::kTerrain, ProjectTree::kFeatures, ProjectTree::kPlaceables})
    projectTree_->SortGroup(group);
}

void MainWindow::RebuildProjectTree(Project& project) {
  // Nothing may point into the scene or at records of the old project.
  ui_.pickedNode = nullptr;
  ui_.pendingNode = nullptr;
  document_.kept.Clear();
  ui_.reportedTiles.clear();
  // A new document starts with an empty history.
  history_->Stack().clear();
  ListProject(project);
  EmptyDoorLists();
  QTreeWidgetItem* terrain = projectTree_->GroupItem(ProjectTree::kTerrain);
  if (terrain->childCount() > 0) SelectProjectItem(terrain->child(0));
}

void MainWindow::ProjectLoaded(Project& project) { RebuildProjectTree(project); }

void MainWindow::HistoryApplied() {
  Project& project = session_.project;
  // The records are newer than the scene: it is rebuilt from them, never
  // committed. A record that went is no longer edited (Apply cleared it).
  Tile* tile = project.currentTile;
  Placeable* placeable = project.currentPlaceable;
  const bool aspectShown = !tile && !placeable && ShownAspect(session_.scene);
  project.currentTile = nullptr;
  project.currentPlaceable = nullptr;
  // The groups stay open or closed as they were.
  std::array<bool, 3> expanded{};
  for (auto group : {ProjectTree::kFeatures, ProjectTree::kTerrain, ProjectTree::kPlaceables})
    expanded[group] = projectTree_->GroupItem(group)->isExpanded();
  ListProject(project);
  for (auto group : {ProjectTree::kFeatures, ProjectTree::kTerrain, ProjectTree::kPlaceables})
    projectTree_->GroupItem(group)->setExpanded(expanded[group]);
  if (tile || placeable) {
    DropScene(session_);
    SelectProjectItem(projectTree_->ItemOf(tile ? tile->id : placeable->id, tile != nullptr));
  } else if (!aspectShown) {
    DropScene(session_);
    EmptyDoorLists();
    QTreeWidgetItem* terrain = projectTree_->GroupItem(ProjectTree::kTerrain);
    if (terrain->childCount() > 0) SelectProjectItem(terrain->child(0));
  }
  Redraw();
}

bool MainWindow::Modified() const { return !history_->Stack().isClean(); }

void MainWindow::UpdateTitle() {
  const std::string name = DocumentName(document_);
  setWindowTitle(QFile::decodeName(QByteArray(name.data(), static_cast<qsizetype>(name.size()))) +
                 QStringLiteral("[*] \u2014 Kestrel NWN"));
  setWindowModified(Modified());
}

void MainWindow::Saved() {
  history_->Stack().setClean();
  UpdateTitle();
  ShowResult(tr("Saved %1").arg(QString::fromStdString(document_.file.filename().string())));
}

void MainWindow::WriteRecoveryCopyNow() {
  if (inputs_.autosaveFolder.empty() || closed_ || !Modified()) return;
  const Status written = WriteRecoveryCopy(inputs_.autosaveFolder, ::getpid(), session_.project, document_.file);
  if (!written && !autosaveFailed_) {
    autosaveFailed_ = true;  // said once; the copies go on being tried
    inputs_.shell.Message("Cannot keep a recovery copy of the unsaved changes: " + written.error().Text(), "Warning",
                          MessageIcon::Warning);
  }
}

void MainWindow::OfferRecovery() {
  if (inputs_.autosaveFolder.empty()) return;
  const std::filesystem::path& folder = inputs_.autosaveFolder;
  for (const RecoveryCopy& copy : LeftRecoveryCopies(folder, ::getpid())) {
    Result<std::vector<std::byte>> bytes = ReadWholeFile(copy.project);
    Result<Project> restored = bytes ? DecodeProjectWithReason(*bytes) : Result<Project>(bytes.error());
    if (!restored) {
      // Refused as any bad project is, and never offered again.
      inputs_.shell.Message("Invalid File", "Error!", MessageIcon::Warning);
      RemoveRecoveryCopy(folder, copy.pid);
      continue;
    }
    Document original{session_.project, session_.scene, {}, copy.originalFile, nullptr};
    const std::string text = "Kestrel NWN was not closed properly. Restore the unsaved changes to " +
                             DocumentName(original) + " from " + RecoveryTimeText(copy.written) + "?";
    constexpr std::array<std::string_view, 2> kButtons{"Restore", "Discard"};
    const std::size_t answer = inputs_.shell.Ask(text, "Kestrel NWN", kButtons, 2);
    if (answer == 1) RemoveRecoveryCopy(folder, copy.pid);
    if (answer != 0) continue;  // closed without an answer: offered again at the next start
    Route([&] {
      DropScene(session_);
      session_.project = std::move(restored.value());
      session_.project.currentTile = nullptr;
      session_.project.currentPlaceable = nullptr;
      document_.file = copy.originalFile;
      ProjectLoaded(session_.project);
      // Modified until it is saved, and kept as this run's copy before the old one goes.
      history_->Stack().resetClean();
      WriteRecoveryCopyNow();
      RemoveRecoveryCopy(folder, copy.pid);
    });
    return;
  }
}

bool MainWindow::MaySetDocumentAside() {
  if (!Modified()) return true;
  CommitEditedRecord(session_);
  const std::string text = "Save changes to " + DocumentName(document_) + "?";
  constexpr std::array<std::string_view, 3> kButtons{"Save", "Discard", "Cancel"};
  switch (inputs_.shell.Ask(text, "Kestrel NWN", kButtons, 2)) {
    case 0: {
      // A save that did not happen (cancelled, failed) keeps everything open.
      const bool saved = SaveCommand(session_);
      if (saved) Saved();
      return saved;
    }
    case 1:
      if (!inputs_.autosaveFolder.empty()) RemoveRecoveryCopy(inputs_.autosaveFolder, ::getpid());
      return true;
    default: return false;
  }
}

void MainWindow::ProjectCreated(Project& project) {
  RebuildProjectTree(project);
  Redraw();
}

// ---------------------------------------------------------------- the widgets' side

void MainWindow::ShowModeControls(ViewMode mode) {
  // Each mode's controls share the foot's cells with the other modes'.
  const std::array<std::vector<QWidget*>, 3> modeControls{{
      {materials_, paintGroup_, face_, surface_},
      {pickedDoors_, secondList_, attach_, cancel_},
      {add_, scale_, autoCenter_},
  }};
  for (std::size_t row = 0; row < modeControls.size(); ++row)
    for (QWidget* control : modeControls[row])
      if (control) control->setVisible(row == static_cast<std::size_t>(mode));
  ShowModeHint();
  // The captions go with their lists.
  if (pickedDoorsCaption_) pickedDoorsCaption_->setVisible(mode == ViewMode::TileView);
  if (secondListCaption_) secondListCaption_->setVisible(mode == ViewMode::TileView);
  UpdateAttachControls();
}

void MainWindow::ShowControlsHelp() {
  if (!controlsHelp_) {
    controlsHelp_ = new QDialog(this);
    controlsHelp_->setObjectName(QStringLiteral("controlsHelp"));
    controlsHelp_->setWindowTitle(QStringLiteral("Controls"));
    auto* layout = new QVBoxLayout(controlsHelp_);
    auto text = [](std::string_view s) {
      return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())).toHtmlEscaped();
    };
    QString html = QStringLiteral("<table cellspacing=\"6\">");
    for (const ControlHelp& control : PreviewControls())
      html += QStringLiteral("<tr><td><b>%1</b></td><td>%2</td></tr>").arg(text(control.input), text(control.action));
    html += QStringLiteral("</table>");
    auto* page = new QLabel(html, controlsHelp_);
    page->setObjectName(QStringLiteral("controlsText"));
    page->setTextFormat(Qt::RichText);
    layout->addWidget(page);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, controlsHelp_);
    connect(buttons, &QDialogButtonBox::rejected, controlsHelp_, &QDialog::close);
    layout->addWidget(buttons);
  }
  controlsHelp_->show();
  controlsHelp_->raise();
  controlsHelp_->activateWindow();
}

void MainWindow::UpdateAttachControls() {
  const bool pending = ui_.pendingNode != nullptr;
  if (actions_.deleteNode) actions_.deleteNode->setEnabled(ui_.pickedNode && !pending && !closed_);
  if (attach_) attach_->setEnabled(pending);
  if (cancel_) cancel_->setEnabled(pending);
  if (secondListCaption_) {
    const QString text = pending ? QStringLiteral("Door of new node") : QStringLiteral("Texture set");
    secondListCaption_->setText(text);
    secondListCaption_->setToolTip(text);
  }
}

void MainWindow::EmptyDoorLists() {
  if (pickedDoors_) pickedDoors_->clear();
  EmptySecondList();
}

void MainWindow::EmptySecondList() {
  if (secondList_) secondList_->clear();
  UpdateAttachControls();
}

void MainWindow::ShowList(FootList which, const ListContents& contents) {
  QComboBox* list = which == FootList::PickedDoors ? pickedDoors_ : secondList_;
  if (!list) return;
  list->clear();
  for (const std::string& entry : contents.entries)
    list->addItem(FromProjectText(entry));  // door numbers and texture sets
  list->setCurrentIndex(contents.selected ? static_cast<int>(*contents.selected) : -1);
  UpdateAttachControls();
}

void MainWindow::SetScaleText(std::string_view text) {
  if (scale_) scale_->setText(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void MainWindow::Redraw() {
  UpdateAttachControls();
  ShowCellUnderCursor();
  if (inputs_.preview && !closed_) inputs_.preview->RequestRedraw();
}

// ---------------------------------------------------------------- the preview's input

void MainWindow::PreviewPressed(MouseButton button, int x, int y, bool ctrl) {
  Route(
      [&] {
        if (inputs_.preview) inputs_.preview->Widget()->setFocus();
        // Every press starts a drag of its own: its moves are one step.
        ui_.dragKey = ++ui_.lastMergeKey;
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
  cursor_ = QPoint(x, y);
  // A move the window takes ends in Redraw, which shows the cell under the
  // cursor once the camera has moved: no second ray cast over the scene here.
  if (busy_ || closed_) {
    ShowCellUnderCursor();
    return;
  }
  Route([&] { PreviewMove(session_, *this, x, y); }, false);
}

void MainWindow::PreviewLeft() {
  cursor_.reset();
  ShowCellUnderCursor();
}

void MainWindow::PreviewDeleteKey() {
  // The key reaches the preview itself only when the window's shortcut did
  // not take it (the window is not the active one).
  if (actions_.deleteNode && actions_.deleteNode->isEnabled()) actions_.deleteNode->trigger();
}

void MainWindow::PreviewWheel(int, int, int delta) {
  Route([&] {
    WheelZoom(ui_.camera, delta);
    Redraw();
  }, false);
}

void MainWindow::PreviewResized(int width, int height) {
  ui_.previewWidth = width;
  ui_.previewHeight = height;
  FramePending(session_);
  Redraw();
}

void MainWindow::PreviewPaint(Device& device) {
  if (closed_) return;
  if (!resources_) resources_ = CreatePreviewResources(device);
  // The far plane moves out with a camera framing a large tile.
  Matrix4 projection = Identity4();
  if (ui_.previewWidth > 0 && ui_.previewHeight > 0) {
    projection = PreviewProjection(ui_.previewWidth, ui_.previewHeight, FarPlaneFor(ui_.camera));
    device.SetTransform(TransformSlot::Projection, projection);
  }
  FrameState frame;
  frame.mode = ui_.viewMode;
  frame.pickedNode = ui_.pickedNode;
  frame.highlightCell = ui_.highlightCell;
  frame.camera = ui_.camera;
  const FrameOverlay overlay = OverlayOf(session_, projection);
  RenderScene(device, *resources_, session_.scene, frame, &overlay);
}

// ---------------------------------------------------------------- closing

void MainWindow::closeEvent(QCloseEvent* event) {
  if (busy_ || closed_) {
    // A command's dialog is open; it ends first.
    event->ignore();
    return;
  }
  EndTransformMode(ui_, *this);
  busy_ = true;
  const bool mayClose = MaySetDocumentAside();
  busy_ = false;
  if (!mayClose) {
    event->ignore();
    UpdateTitle();
    return;
  }
  Shutdown();
  event->accept();
}

void MainWindow::Shutdown() {
  if (closed_) return;
  SaveWindowState();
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
  UpdateAttachControls();
  document_.kept.Clear();
  document_.history = nullptr;
  // A normal end: what was not saved was chosen not to be.
  if (autosaveTimer_) autosaveTimer_->stop();
  if (!inputs_.autosaveFolder.empty()) RemoveRecoveryCopy(inputs_.autosaveFolder, ::getpid());
  history_->Stack().clear();
  // The memo knows the archives' entries, which go with the shutdown.
  session_.nodes = nullptr;
  nodeMemo_.reset();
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
