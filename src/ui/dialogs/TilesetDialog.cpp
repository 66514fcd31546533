#include "ui/dialogs/TilesetDialog.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <algorithm>
#include <limits>

#include "package/BuildHak.h"
#include "platform/Settings.h"
#include "platform/Shell.h"
#include "project/Project.h"
#include "ui/dialogs/FileNames.h"

namespace kn {

TilesetDialog::TilesetDialog(Project& project, Settings& settings, Shell& shell, QWidget* parent)
    : PropertyDialog(parent, tr("TileSet Properties")), project_(project), settings_(settings), shell_(shell) {
  // The HAK name names the HAK file; the prefix names every resource in it.
  hakName_ = new QLineEdit(this);
  hakName_->setMaxLength(kHakNameChars);
  hakName_->setValidator(new ProjectTextValidator(QStringLiteral("/\\"), hakName_));
  hakName_->setToolTip(tr("The HAK file's name without .hak: at most %1 characters, without / or \\. "
                          "Browse chooses the file and its folder.")
                           .arg(kHakNameChars));
  browse_ = new QPushButton(tr("&Browse…"), this);
  browse_->setToolTip(tr("Choose the HAK file to write: its name and its folder"));
  browse_->setAutoDefault(false);
  auto* hakRow = new QHBoxLayout;
  hakRow->addWidget(hakName_, 1);
  hakRow->addWidget(browse_);
  // A row of a layout gets no buddy from the form: Alt+H would show as "&".
  auto* hakLabel = new QLabel(tr("&HAK name:"), this);
  hakLabel->setBuddy(hakName_);
  Form()->addRow(hakLabel, hakRow);
  hakName_->setMinimumWidth(hakName_->fontMetrics().averageCharWidth() * 24);

  prefix_ = AddNameField(tr("&Prefix:"), kPrefixChars, tr("The prefix of every resource of the tileset"),
                         QStringLiteral("./\\\" "));
  transition_ = new QSpinBox(this);
  transition_->setRange(std::min<std::int32_t>(0, project.transition), std::numeric_limits<std::int32_t>::max());
  transition_->setToolTip(tr("The height of one height step of the tileset, in the game's units (Transition in the tileset file)"));
  Form()->addRow(tr("&Transition:"), transition_);
  EndFields();
  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });

  hakName_->setText(FromProjectText(project.hakName));
  prefix_->setText(FromProjectText(project.prefix));
  transition_->setValue(project.transition);
}

void TilesetDialog::Browse() {
  FileChoice choice = HakFileChoice(chosenFolder_ ? *chosenFolder_ : settings_.hakPath);
  const auto chosen = shell_.ChooseSaveFile(choice);
  if (!chosen) return;
  HakChoice split = SplitHakPath(*chosen);
  // The folder becomes the HAK's on OK, with the name.
  chosenFolder_ = std::move(split.folder);
  hakName_->setText(FromProjectText(split.name).left(kHakNameChars));
}

void TilesetDialog::accept() {
  project_.hakName = ToProjectText(hakName_->text(), kHakNameChars);
  project_.prefix = ToProjectText(prefix_->text(), kPrefixChars);
  transition_->interpretText();
  project_.transition = transition_->value();
  if (chosenFolder_) settings_.hakPath = *chosenFolder_;
  QDialog::accept();
}

TilesetProperties TilesetPropertiesOf(const Project& project, const Settings& settings) {
  return {project.hakName, project.prefix, project.transition, settings.hakPath};
}

std::optional<TilesetDialogEdit> RunTilesetDialog(QWidget* owner, Project& project, Settings& settings, Shell& shell) {
  TilesetDialogEdit edit;
  edit.before = TilesetPropertiesOf(project, settings);
  TilesetDialog dialog(project, settings, shell, owner);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  edit.after = TilesetPropertiesOf(project, settings);
  return edit;
}

}  // namespace kn
