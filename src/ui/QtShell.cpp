#include "ui/QtShell.h"

#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>

#include "ui/dialogs/WelcomeDialog.h"
#include <QPushButton>

namespace kn {

namespace {

class OpenCount {
public:
  explicit OpenCount(int& count) : count_(count) { ++count_; }
  ~OpenCount() { --count_; }
  OpenCount(const OpenCount&) = delete;
  OpenCount& operator=(const OpenCount&) = delete;

private:
  int& count_;
};

}  // namespace

QString QtText(std::string_view text) {
  QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  return s;
}

std::unique_ptr<QMessageBox> MakeMessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                                            bool yesNo, QWidget* owner) {
  auto box = std::make_unique<QMessageBox>(owner);
  box->setIcon(icon == MessageIcon::Error         ? QMessageBox::Critical
               : icon == MessageIcon::Information ? QMessageBox::Information
                                                  : QMessageBox::Warning);
  box->setWindowTitle(QtText(caption));
  box->setText(QtText(text));
  box->setTextFormat(Qt::PlainText);
  box->setWindowModality(Qt::ApplicationModal);
  if (yesNo) {
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
  } else {
    box->setStandardButtons(QMessageBox::Ok);
  }
  return box;
}

std::unique_ptr<QMessageBox> MakeQuestionBox(std::string_view text, std::string_view caption,
                                             std::span<const std::string_view> buttons, std::size_t escapeAnswer,
                                             QWidget* owner) {
  std::unique_ptr<QMessageBox> box = MakeMessageBox(text, caption, MessageIcon::Warning, false, owner);
  box->setStandardButtons(QMessageBox::NoButton);
  // Each button answers to Alt and a letter of its own, the first one free
  // (Alt+S Save, Alt+D Discard, Alt+C Cancel).
  QString taken;
  auto withMnemonic = [&taken](QString label) {
    if (label.contains(QLatin1Char('&'))) return label;
    for (qsizetype k = 0; k < label.size(); ++k) {
      const QChar c = label[k].toLower();
      if (!c.isLetterOrNumber() || taken.contains(c)) continue;
      taken += c;
      label.insert(k, QLatin1Char('&'));
      break;
    }
    return label;
  };
  for (std::size_t i = 0; i < buttons.size(); ++i) {
    QPushButton* button = box->addButton(withMnemonic(QtText(buttons[i])), QMessageBox::ActionRole);
    button->setProperty("answer", static_cast<qulonglong>(i));
    if (i == 0) box->setDefaultButton(button);
    if (i == escapeAnswer) box->setEscapeButton(button);
  }
  return box;
}

QStringList ChooserFilters(const FileChoice& choice) {
  QStringList filters;
  for (const auto& [label, pattern] : choice.filters) {
    const QString l = QtText(label), p = QtText(pattern);
    filters << (l.endsWith(QLatin1Char('(') + p + QLatin1Char(')')) ? l : l + QStringLiteral(" (") + p + QLatin1Char(')'));
  }
  return filters;
}

std::unique_ptr<QFileDialog> MakeFileDialog(const FileChoice& choice, bool save, QWidget* owner) {
  auto dialog = std::make_unique<QFileDialog>(owner, QtText(choice.title), QtText(choice.initialFolder));
  dialog->setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog->setFileMode(save || !choice.mustExist ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog->setNameFilters(ChooserFilters(choice));
  dialog->setDefaultSuffix(QtText(choice.defaultExtension));
  dialog->setOption(QFileDialog::DontConfirmOverwrite, !choice.confirmOverwrite);
  dialog->setOption(QFileDialog::ReadOnly, false);
  if (!choice.initialName.empty()) dialog->selectFile(QtText(choice.initialName));
  dialog->setWindowModality(Qt::ApplicationModal);
  return dialog;
}

void QtShell::Message(std::string_view text, std::string_view caption, MessageIcon icon) {
  OpenCount open(open_);
  MakeMessageBox(text, caption, icon, false, owner_)->exec();
}

bool QtShell::AskYesNo(std::string_view text, std::string_view caption) {
  OpenCount open(open_);
  return MakeMessageBox(text, caption, MessageIcon::Warning, true, owner_)->exec() == QMessageBox::Yes;
}

std::size_t QtShell::Ask(std::string_view text, std::string_view caption, std::span<const std::string_view> buttons,
                         std::size_t escapeAnswer) {
  OpenCount open(open_);
  std::unique_ptr<QMessageBox> box = MakeQuestionBox(text, caption, buttons, escapeAnswer, owner_);
  box->exec();
  const QAbstractButton* pressed = box->clickedButton();
  return pressed ? static_cast<std::size_t>(pressed->property("answer").toULongLong()) : escapeAnswer;
}

std::optional<std::string> QtShell::ChooseOpenFile(const FileChoice& choice) { return Choose(choice, false); }
std::optional<std::string> QtShell::ChooseSaveFile(const FileChoice& choice) { return Choose(choice, true); }

std::optional<std::string> QtShell::Choose(const FileChoice& choice, bool save) {
  OpenCount open(open_);
  std::unique_ptr<QFileDialog> dialog = MakeFileDialog(choice, save, owner_);
  if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) return std::nullopt;
  return QFile::encodeName(dialog->selectedFiles().front()).toStdString();
}

std::optional<std::string> QtShell::ChooseArchivesFolder(const FileChoice&, std::string_view problem) {
  OpenCount open(open_);
  WelcomeDialog dialog(owner_, QtText(problem), ChooseFolderOnDisk);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (!problem.empty() && !archivesAnswer_.isEmpty()) {
    dialog.FolderEdit()->setText(archivesAnswer_);
    dialog.FolderEdit()->selectAll();
  }
  if (dialog.exec() != QDialog::Accepted || dialog.Folder().isEmpty()) return std::nullopt;
  archivesAnswer_ = dialog.Folder();
  return QFile::encodeName(dialog.Folder()).toStdString();
}

}  // namespace kn
