#pragma once
// The first start's question: where the Dungeon Siege archives are. It says
// what the program needs and, after a folder that did not do, what was
// looked for where; Browse chooses the folder, which can also be typed.

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace kn {

class WelcomeDialog : public QDialog {
  Q_OBJECT
public:
  // problem: why the folder before did not do, empty the first time.
  // browse asks for a folder (none when cancelled), starting at the one given.
  using Browse = std::function<std::optional<QString>(QWidget* owner, const QString& start)>;
  WelcomeDialog(QWidget* owner, const QString& problem, Browse browse);

  QLineEdit* FolderEdit() const { return folder_; }
  QPushButton* BrowseButton() const { return browse_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }
  QLabel* ProblemLabel() const { return problem_; }
  // The folder as typed or chosen.
  QString Folder() const;

private:
  Browse chooser_;
  QLabel* problem_;
  QLineEdit* folder_;
  QPushButton* browse_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

// The folder chooser Browse opens: a folder of the file system, its files shown.
std::optional<QString> ChooseFolderOnDisk(QWidget* owner, const QString& start);

}  // namespace kn
