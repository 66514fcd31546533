#include "ui/dialogs/WelcomeDialog.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace kn {

WelcomeDialog::WelcomeDialog(QWidget* owner, const QString& problem, Browse browse)
    : QDialog(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      chooser_(std::move(browse)),
      problem_(new QLabel(this)),
      folder_(new QLineEdit(this)),
      browse_(new QPushButton(tr("&Browse…"), this)) {
  setWindowTitle(tr("Welcome to Kestrel NWN"));
  auto* intro = new QLabel(
      tr("<p><b>Kestrel NWN needs the archives of Dungeon Siege.</b></p>"
         "<p>It reads the game's terrain nodes and objects straight out of them and makes a Neverwinter Nights "
         "tileset of them. Choose the folder that holds <b>Terrain.dsres</b> and <b>Objects.dsres</b> (the "
         "game's <i>Resources</i> folder), or the one that holds <b>Demo.ds</b> of the demo.</p>"
         "<p>The folder is remembered; you are not asked again.</p>"),
      this);
  intro->setWordWrap(true);
  intro->setTextFormat(Qt::RichText);
  intro->setMinimumWidth(440);

  problem_->setWordWrap(true);
  problem_->setTextFormat(Qt::PlainText);
  problem_->setText(problem);
  problem_->setVisible(!problem.isEmpty());
  auto* problemIcon = new QLabel(this);
  problemIcon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(24, 24));
  problemIcon->setVisible(!problem.isEmpty());
  auto* problemRow = new QHBoxLayout;
  problemRow->addWidget(problemIcon, 0, Qt::AlignTop);
  problemRow->addWidget(problem_, 1);

  folder_->setPlaceholderText(tr("Folder of Terrain.dsres and Objects.dsres, or of Demo.ds"));
  folder_->setToolTip(tr("The folder of the game's archives; a file in it does as well"));
  browse_->setToolTip(tr("Choose the folder of the archives"));
  auto* folderRow = new QHBoxLayout;
  folderRow->addWidget(folder_, 1);
  folderRow->addWidget(browse_);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  ok_ = buttons->button(QDialogButtonBox::Ok);
  cancel_ = buttons->button(QDialogButtonBox::Cancel);
  ok_->setText(tr("&Continue"));
  ok_->setDefault(true);
  ok_->setEnabled(false);
  cancel_->setToolTip(tr("Close Kestrel NWN: it cannot work without the archives"));

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(intro);
  layout->addLayout(problemRow);
  layout->addLayout(folderRow);
  layout->addWidget(buttons);

  connect(folder_, &QLineEdit::textChanged, this, [this] { ok_->setEnabled(!Folder().isEmpty()); });
  connect(browse_, &QPushButton::clicked, this, [this] {
    if (!chooser_) return;
    const QString start = Folder().isEmpty() ? QDir::homePath() : Folder();
    if (std::optional<QString> chosen = chooser_(this, start)) folder_->setText(QDir::toNativeSeparators(*chosen));
  });
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  folder_->setFocus();
}

QString WelcomeDialog::Folder() const { return folder_->text().trimmed(); }

std::optional<QString> ChooseFolderOnDisk(QWidget* owner, const QString& start) {
  QFileDialog dialog(owner, QObject::tr("Folder of the Dungeon Siege archives"), start);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setNameFilter(QObject::tr("Dungeon Siege archives (*.dsres *.ds)"));
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

}  // namespace kn
