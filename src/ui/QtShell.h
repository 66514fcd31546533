#pragma once
// The window's Shell: Qt message boxes and file choosers. Every box and
// chooser is modal and belongs to the owner (the main window once it exists),
// so no input reaches the window while one is open.

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

#include "platform/Shell.h"

class QFileDialog;
class QMessageBox;

namespace kn {

// The box as Message or AskYesNo shows it: "\r\n" as line breaks, the
// warning or error icon, OK, or Yes and No with Yes the default.
std::unique_ptr<QMessageBox> MakeMessageBox(std::string_view text, std::string_view caption, MessageIcon icon,
                                            bool yesNo, QWidget* owner);
// The box as Ask shows it: its buttons in order, the first the default.
std::unique_ptr<QMessageBox> MakeQuestionBox(std::string_view text, std::string_view caption,
                                             std::span<const std::string_view> buttons, std::size_t escapeAnswer,
                                             QWidget* owner);
// "Label (pattern)" per filter; a label that already ends with its pattern is kept.
QStringList ChooserFilters(const FileChoice& choice);
// The chooser as ChooseOpenFile or ChooseSaveFile shows it.
std::unique_ptr<QFileDialog> MakeFileDialog(const FileChoice& choice, bool save, QWidget* owner);
QString QtText(std::string_view text);

class QtShell : public Shell {
public:
  explicit QtShell(QWidget* owner = nullptr) : owner_(owner) {}
  void SetOwner(QWidget* owner) { owner_ = owner; }
  // True while a box or chooser is open.
  bool Open() const { return open_ > 0; }

  void Message(std::string_view text, std::string_view caption, MessageIcon icon) override;
  bool AskYesNo(std::string_view text, std::string_view caption) override;
  std::size_t Ask(std::string_view text, std::string_view caption, std::span<const std::string_view> buttons,
                  std::size_t escapeAnswer) override;
  std::optional<std::string> ChooseOpenFile(const FileChoice& choice) override;
  std::optional<std::string> ChooseSaveFile(const FileChoice& choice) override;
  // The welcome dialog: what is needed, what did not do, Browse.
  std::optional<std::string> ChooseArchivesFolder(const FileChoice& choice, std::string_view problem) override;
  bool SaysArchivesProblem() const override { return true; }

private:
  std::optional<std::string> Choose(const FileChoice& choice, bool save);
  QPointer<QWidget> owner_;
  int open_ = 0;
  // The welcome dialog's last answer: asked again, it offers it to be corrected.
  QString archivesAnswer_;
};

}  // namespace kn
