#include "ui/dialogs/TileDialog.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <limits>

#include "export/Grid.h"
#include "platform/Shell.h"
#include "preview/Input.h"
#include "project/Project.h"
#include "project/ProjectText.h"

namespace kn {

namespace {

constexpr float kCellSize = 12.0f;

void Redraw(const TileDialogContext& context) {
  if (context.redraw) context.redraw();
}

QSpinBox* StepBox(QWidget* parent, int count, const QString& tip) {
  auto* box = new QSpinBox(parent);
  box->setRange(1, std::max(1, count));
  box->setSuffix(QObject::tr(" of %1").arg(count));
  box->setToolTip(tip);
  return box;
}

// The dialog stands over the window's left column, clear of the middle of
// the preview, where it aims the camera at the cell being edited.
void PlaceClearOfThePreview(QDialog& dialog, QWidget* owner) {
  if (!owner) return;
  const auto* preview = owner->findChild<QWidget*>(QStringLiteral("preview"));
  if (!preview || !preview->isVisible()) return;
  dialog.adjustSize();
  const QPoint window = owner->mapToGlobal(QPoint(0, 0));
  const QPoint top = preview->mapToGlobal(QPoint(0, 0));
  dialog.move(window.x() + 8, top.y() + 8);
}

}  // namespace

TileDialog::TileDialog(const TileDialogContext& context, QWidget* parent)
    : PropertyDialog(parent, tr("Tile Properties")), context_(context), cameraBefore_(context.camera) {
  Tile& tile = context.tile;
  before_ = {tile.name, tile.heights};
  const std::size_t cornerCount =
      static_cast<std::size_t>(tile.rows + 1) * static_cast<std::size_t>(tile.columns + 1);
  if (tile.heights.size() < cornerCount) tile.heights.resize(cornerCount, 0);

  name_ = AddNameField(tr("&Name:"), kNameChars, tr("The tile's name"));

  // Heights are typed as digits; a negative height from a file is shown and kept.
  const std::int32_t lowest = std::min<std::int32_t>(0, *std::min_element(tile.heights.begin(), tile.heights.end()));
  auto* grid = new QGridLayout;
  const std::array<QString, kCorners> cornerNames{tr("top left"), tr("top right"), tr("bottom left"),
                                                   tr("bottom right")};
  grid->addWidget(new QLabel(tr("Left"), this), 0, 1, Qt::AlignHCenter);
  grid->addWidget(new QLabel(tr("Right"), this), 0, 2, Qt::AlignHCenter);
  // The upper pair holds corner row r, at the higher y: the top of the preview.
  grid->addWidget(new QLabel(tr("Top"), this), 1, 0);
  grid->addWidget(new QLabel(tr("Bottom"), this), 2, 0);
  for (int corner = 0; corner < kCorners; ++corner) {
    auto* box = new QSpinBox(this);
    box->setRange(lowest, std::numeric_limits<std::int32_t>::max());
    box->setToolTip(tr("Height of the cell's %1 corner").arg(cornerNames[static_cast<std::size_t>(corner)]));
    corners_[static_cast<std::size_t>(corner)] = box;
    grid->addWidget(box, 1 + corner / 2, 1 + corner % 2);
  }
  Form()->addRow(tr("Corner heights:"), grid);

  rowBox_ = StepBox(this, tile.rows, tr("The cell's row, counted from the bottom; the preview marks the cell"));
  columnBox_ = StepBox(this, tile.columns, tr("The cell's column, counted from the left"));
  auto* cell = new QHBoxLayout;
  auto* rowLabel = new QLabel(tr("&Row"), this);
  rowLabel->setBuddy(rowBox_);
  auto* columnLabel = new QLabel(tr("&Column"), this);
  columnLabel->setBuddy(columnBox_);
  cell->addWidget(rowLabel);
  cell->addWidget(rowBox_);
  cell->addSpacing(12);
  cell->addWidget(columnLabel);
  cell->addWidget(columnBox_);
  cell->addStretch();
  Form()->addRow(tr("Cell:"), cell);
  // Row 0 is the top row: shown as the highest row number.
  rowBox_->setValue(tile.rows);
  columnBox_->setValue(1);

  EndFields();
  if (context.input) context.input->Release();
  connect(rowBox_, &QSpinBox::valueChanged, this, [this] { CellChanged(); });
  connect(columnBox_, &QSpinBox::valueChanged, this, [this] { CellChanged(); });

  name_->setText(FromProjectText(tile.name));
  ShowCorners();
  context.camera.yaw = -3.1415927f;
  context.camera.pitch = -3.1415927f;
  context.camera.distance = 30;
  AimView();
}

std::size_t TileDialog::CornerIndex(int corner) const {
  const std::size_t stride = static_cast<std::size_t>(context_.tile.columns) + 1;
  const std::size_t r = static_cast<std::size_t>(row_ + corner / 2);
  const std::size_t c = static_cast<std::size_t>(column_ + corner % 2);
  return r * stride + c;
}

void TileDialog::StoreCorners() {
  for (int corner = 0; corner < kCorners; ++corner) {
    Corner(corner)->interpretText();
    context_.tile.heights[CornerIndex(corner)] = Corner(corner)->value();
  }
}

void TileDialog::ShowCorners() {
  for (int corner = 0; corner < kCorners; ++corner) Corner(corner)->setValue(context_.tile.heights[CornerIndex(corner)]);
}

void TileDialog::AimView() {
  const Tile& tile = context_.tile;
  context_.highlightCell = {tile.originColumn - column_, row_ - tile.originRow};
  context_.camera.targetX = -kCellSize * static_cast<float>(context_.highlightCell[0]);
  context_.camera.targetY = kCellSize * static_cast<float>(context_.highlightCell[1]);
  Redraw(context_);
}

void TileDialog::CellChanged() {
  StoreCorners();
  row_ = context_.tile.rows - rowBox_->value();
  column_ = columnBox_->value() - 1;
  ShowCorners();
  AimView();
}

void TileDialog::accept() {
  context_.tile.name = ToProjectText(name_->text(), kNameChars);
  StoreCorners();
  QDialog::accept();
}

void TileDialog::reject() {
  context_.tile.heights = before_.heights;
  context_.camera = cameraBefore_;
  QDialog::reject();
}

std::optional<TileDialogEdit> RunTileDialog(QWidget* owner, const TileDialogContext& context) {
  UpdateTileExtent(context.tile, context.liveScene, context.archives);
  std::optional<TileDialogEdit> edit;
  Tile& tile = context.tile;
  if (tile.rows <= 0 || tile.columns <= 0) {
    const bool noNode = tile.nodes.empty() && (!context.liveScene || context.liveScene->empty());
    const std::string name = ProjectTextToUtf8(tile.name);
    context.shell.Message(noNode ? "\"" + name + "\" has no node yet: attach a node before editing its heights."
                                 : "The nodes of \"" + name +
                                       "\" cover no whole 12 x 12 cell yet, so it has no corner heights to edit: "
                                       "attach nodes until they cover one, then open its properties again.",
                          "Incomplete Tile", MessageIcon::Error);
  } else {
    TileDialog dialog(context, owner);
    PlaceClearOfThePreview(dialog, owner);
    if (dialog.exec() == QDialog::Accepted) edit = TileDialogEdit{dialog.Before(), {tile.name, tile.heights}};
  }
  context.highlightCell = {0, 0};
  Redraw(context);
  return edit;
}

}  // namespace kn
