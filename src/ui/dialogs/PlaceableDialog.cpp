#include "ui/dialogs/PlaceableDialog.h"

#include <QLineEdit>

#include "project/Project.h"
#include "ui/dialogs/NumberText.h"

namespace kn {

PlaceableDialog::PlaceableDialog(Placeable& placeable, QWidget* parent)
    : PropertyDialog(parent, QStringLiteral("Placeable Properties"), 154, 65), placeable_(placeable) {
  AddOkCancel(19, 84, 44);
  QLineEdit* name = AddEdit(kNameEditId, QRect(31, 7, 116, 12));
  AddLabel(QStringLiteral("Name:"), QRect(7, 9, 22, 8));
  AddLabel(QStringLiteral("Scale:"), QRect(7, 27, 21, 8));
  QLineEdit* scale = AddEdit(kScaleEditId, QRect(31, 25, 45, 12));

  name->setText(FromProjectText(placeable.name));
  scale->setText(QString::fromStdString(FloatFieldText(placeable.scale)));
}

void PlaceableDialog::accept() {
  placeable_.name = ToProjectText(Edit(kNameEditId)->text(), kNameChars);
  placeable_.scale = ReadFloatField(ToProjectText(Edit(kScaleEditId)->text()));
  QDialog::accept();
}

bool RunPlaceableDialog(QWidget* owner, Placeable& placeable, SceneList* liveScene) {
  if (liveScene) CommitSceneToPlaceable(placeable, *liveScene);
  PlaceableDialog dialog(placeable, owner);
  if (dialog.exec() != QDialog::Accepted) return false;
  if (liveScene && !liveScene->empty() && liveScene->front().aspectMesh)
    liveScene->front().aspectMesh->scale = placeable.scale;
  return true;
}

}  // namespace kn
