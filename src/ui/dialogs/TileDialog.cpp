#include "ui/dialogs/TileDialog.h"

#include <QLineEdit>

#include "export/Grid.h"
#include "platform/Shell.h"
#include "preview/Camera.h"
#include "preview/Input.h"
#include "project/Project.h"
#include "ui/dialogs/Controls.h"
#include "ui/dialogs/NumberText.h"

namespace kn {

namespace {

constexpr float kCellSize = 12.0f;

void Redraw(const TileDialogContext& context) {
  if (context.redraw) context.redraw();
}

}  // namespace

TileDialog::TileDialog(const TileDialogContext& context, QWidget* parent)
    : PropertyDialog(parent, QStringLiteral("Tile Properties"), 154, 90), context_(context) {
  AddOkCancel(19, 84, 69);
  QLineEdit* name = AddEdit(kNameEditId, QRect(31, 7, 116, 12));
  AddLabel(QStringLiteral("Name:"), QRect(7, 9, 22, 8));
  AddEdit(kCornerEditIds[0], QRect(72, 29, 18, 12), true);
  AddEdit(kCornerEditIds[1], QRect(91, 29, 18, 12), true);
  AddEdit(kCornerEditIds[2], QRect(72, 42, 18, 12), true);
  AddEdit(kCornerEditIds[3], QRect(91, 42, 18, 12), true);
  AddLabel(QStringLiteral("L"), QRect(77, 21, 8, 8));
  AddLabel(QStringLiteral("R"), QRect(96, 21, 8, 8));
  // The upper pair holds corner row r, at the higher y: the top of the
  // preview, written as TopLeft and TopRight.
  AddLabel(QStringLiteral("T"), QRect(64, 31, 8, 8));
  AddLabel(QStringLiteral("B"), QRect(64, 44, 8, 8));
  AddLabel(QStringLiteral("Corner Heights:"), QRect(7, 26, 50, 8));
  UpDown* vert = AddUpDown(kVertUpDownId, QStringLiteral("Vert"), Qt::Vertical, QRect(110, 30, 11, 23));
  UpDown* horz = AddUpDown(kHorzUpDownId, QStringLiteral("Horz"), Qt::Horizontal, QRect(73, 55, 35, 11));

  Tile& tile = context.tile;
  const std::size_t cornerCount =
      static_cast<std::size_t>(tile.rows + 1) * static_cast<std::size_t>(tile.columns + 1);
  if (tile.heights.size() < cornerCount) tile.heights.resize(cornerCount, 0);

  if (context.input) context.input->Release();
  // The up arrow of Vert moves towards row 0.
  vert->SetRange(tile.rows - 1, 0);
  horz->SetRange(0, tile.columns - 1);
  connect(vert, &UpDown::Moved, this, [this] { CellChanged(); });
  connect(horz, &UpDown::Moved, this, [this] { CellChanged(); });

  name->setText(FromProjectText(tile.name));
  ShowCorners();
  context.camera.yaw = -3.1415927f;
  context.camera.pitch = -3.1415927f;
  context.camera.distance = 30;
  AimView();
}

UpDown* TileDialog::Vert() const { return static_cast<UpDown*>(Control(kVertUpDownId)); }
UpDown* TileDialog::Horz() const { return static_cast<UpDown*>(Control(kHorzUpDownId)); }

std::size_t TileDialog::CornerIndex(int corner) const {
  const std::size_t stride = static_cast<std::size_t>(context_.tile.columns) + 1;
  const std::size_t r = static_cast<std::size_t>(row_ + corner / 2);
  const std::size_t c = static_cast<std::size_t>(column_ + corner % 2);
  return r * stride + c;
}

void TileDialog::StoreCorners() {
  for (int corner = 0; corner < 4; ++corner)
    context_.tile.heights[CornerIndex(corner)] =
        ReadIntField(ToProjectText(Edit(kCornerEditIds[static_cast<std::size_t>(corner)])->text()));
}

void TileDialog::ShowCorners() {
  for (int corner = 0; corner < 4; ++corner)
    Edit(kCornerEditIds[static_cast<std::size_t>(corner)])
        ->setText(QString::fromStdString(IntFieldText(context_.tile.heights[CornerIndex(corner)])));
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
  row_ = Vert()->Position();
  column_ = Horz()->Position();
  ShowCorners();
  AimView();
}

void TileDialog::accept() {
  context_.tile.name = ToProjectText(Edit(kNameEditId)->text(), kNameChars);
  StoreCorners();
  QDialog::accept();
}

bool RunTileDialog(QWidget* owner, const TileDialogContext& context) {
  UpdateTileExtent(context.tile, context.liveScene, context.archives);
  bool accepted = false;
  if (context.tile.rows <= 0 || context.tile.columns <= 0) {
    context.shell.Message("Incomplete Tile", "Error", MessageIcon::Error);
  } else {
    TileDialog dialog(context, owner);
    accepted = dialog.exec() == QDialog::Accepted;
  }
  context.highlightCell = {0, 0};
  Redraw(context);
  return accepted;
}

}  // namespace kn
