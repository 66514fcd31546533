#include "ui/dialogs/TilesetDialog.h"

#include <QLineEdit>
#include <QPushButton>

#include "package/BuildHak.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "project/Project.h"
#include "ui/dialogs/FileNames.h"
#include "ui/dialogs/NumberText.h"

namespace kn {

TilesetDialog::TilesetDialog(Project& project, Settings& settings, Shell& shell, QWidget* parent)
    : PropertyDialog(parent, QStringLiteral("TileSet Properties"), 131, 82),
      project_(project),
      settings_(settings),
      shell_(shell) {
  AddOkCancel(7, 74, 61);
  QLineEdit* prefix = AddEdit(kPrefixEditId, QRect(47, 26, 48, 12));
  AddLabel(QStringLiteral("Prefix:"), QRect(26, 27, 20, 8));
  AddLabel(QStringLiteral("Transition:"), QRect(25, 46, 34, 8));
  QLineEdit* transition = AddEdit(kTransitionEditId, QRect(59, 44, 35, 12), true);
  QLineEdit* hakName = AddEdit(kHakNameEditId, QRect(44, 7, 50, 12));
  hakName->setEnabled(false);  // the HAK name comes from Browse only
  AddLabel(QStringLiteral("Hak Name:"), QRect(7, 8, 36, 8));
  QPushButton* browse = AddButton(kBrowseButtonId, QStringLiteral("Browse"), QRect(93, 7, 31, 13));
  connect(browse, &QPushButton::clicked, this, [this] { Browse(); });

  hakName->setText(FromProjectText(project.hakName));
  prefix->setText(FromProjectText(project.prefix));
  transition->setText(QString::fromStdString(IntFieldText(project.transition)));
}

void TilesetDialog::Browse() {
  FileChoice choice = HakFileChoice(settings_.hakPath);
  const auto chosen = shell_.ChooseSaveFile(choice);
  if (!chosen) return;
  HakChoice split = SplitHakPath(*chosen);
  // The folder is the HAK's at once, even when the dialog is then cancelled.
  settings_.hakPath = std::move(split.folder);
  Edit(kHakNameEditId)->setText(FromProjectText(split.name));
}

void TilesetDialog::accept() {
  project_.hakName = ToProjectText(Edit(kHakNameEditId)->text(), kHakNameChars);
  project_.prefix = ToProjectText(Edit(kPrefixEditId)->text(), kPrefixChars);
  project_.transition = ReadIntField(ToProjectText(Edit(kTransitionEditId)->text()));
  QDialog::accept();
}

bool RunTilesetDialog(QWidget* owner, Project& project, Settings& settings, Shell& shell) {
  TilesetDialog dialog(project, settings, shell, owner);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace kn
