#include "ui/dialogs/PlaceableDialog.h"

#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>

#include <algorithm>
#include <cmath>

#include "project/Project.h"

namespace kn {

namespace {

// Far beyond any object of the game; a larger scale read from a file is kept.
constexpr double kScaleLimit = 1000.0;

}  // namespace

PlaceableDialog::PlaceableDialog(Placeable& placeable, QWidget* parent)
    : PropertyDialog(parent, tr("Placeable Properties")), placeable_(placeable) {
  // A quote would end the placeable's label in placeables.2da.
  name_ = AddNameField(tr("&Name:"), kNameChars, tr("The placeable's name"), QStringLiteral("\""));
  scale_ = new QDoubleSpinBox(this);
  // The same digits whatever the user's locale, as in the project's models.
  scale_->setLocale(QLocale::c());
  scale_->setDecimals(6);
  scale_->setSingleStep(0.1);
  const double stored = std::isfinite(placeable.scale) ? placeable.scale : 0.0;
  scale_->setRange(std::min(0.0, stored), std::max(kScaleLimit, stored));
  scale_->setToolTip(tr("The size of the object in the game: 1 is its size in the archive; "
                        "right-drag in the preview with Scale on to change it there"));
  Form()->addRow(tr("&Scale:"), scale_);

  EndFields();
  name_->setText(FromProjectText(placeable.name));
  scale_->setValue(stored);
}

void PlaceableDialog::accept() {
  placeable_.name = ToProjectText(name_->text(), kNameChars);
  scale_->interpretText();
  placeable_.scale = static_cast<float>(scale_->value());
  QDialog::accept();
}

std::optional<PlaceableDialogEdit> RunPlaceableDialog(QWidget* owner, Placeable& placeable, SceneList* liveScene) {
  if (liveScene) CommitSceneToPlaceable(placeable, *liveScene);
  PlaceableDialogEdit edit;
  edit.before = {placeable.name, placeable.scale};
  PlaceableDialog dialog(placeable, owner);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  edit.after = {placeable.name, placeable.scale};
  if (liveScene && !liveScene->empty() && liveScene->front().aspectMesh)
    liveScene->front().aspectMesh->scale = placeable.scale;
  return edit;
}

}  // namespace kn
