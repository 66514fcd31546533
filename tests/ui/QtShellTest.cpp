// The Qt shell's boxes and choosers as they would be shown (never shown here).
#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <string>
#include <string_view>
#include <vector>

#include "ui/QtShell.h"
#include "ui/dialogs/WelcomeDialog.h"

namespace kn {
namespace {

TEST(QtShell, MessageBoxesKeepTextAndCaptionWithLineBreaksAndTheirIcon) {
  QWidget owner;
  auto box = MakeMessageBox("/tmp/x.hak exists.\r\nDo you want to replace it?", "Save", MessageIcon::Warning, true, &owner);
  EXPECT_EQ(box->text().toStdString(), "/tmp/x.hak exists.\nDo you want to replace it?");
  EXPECT_EQ(box->windowTitle().toStdString(), "Save");
  EXPECT_EQ(box->icon(), QMessageBox::Warning);
  EXPECT_EQ(box->standardButtons(), QMessageBox::Yes | QMessageBox::No);
  EXPECT_EQ(box->defaultButton(), box->button(QMessageBox::Yes));
  EXPECT_EQ(box->parentWidget(), &owner);
  EXPECT_EQ(box->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(box->textFormat(), Qt::PlainText);

  auto error = MakeMessageBox("Texture \"<b>x</b>\" Not Found", "Error", MessageIcon::Error, false, nullptr);
  EXPECT_EQ(error->icon(), QMessageBox::Critical);
  EXPECT_EQ(error->standardButtons(), QMessageBox::Ok);
  EXPECT_EQ(error->text().toStdString(), "Texture \"<b>x</b>\" Not Found");
}

// A question's buttons answer to Alt and a letter each, the first one of
// the label not taken by a button before it.
TEST(QtShell, QuestionButtonsHaveAnAltLetterEach) {
  const struct {
    std::vector<std::string_view> labels;
    std::vector<std::string> texts;
  } cases[] = {
      {{"Save", "Discard", "Cancel"}, {"&Save", "&Discard", "&Cancel"}},
      {{"Restore", "Discard"}, {"&Restore", "&Discard"}},
      {{"Save", "Skip", "S&top"}, {"&Save", "S&kip", "S&top"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.texts.front());
    auto box = MakeQuestionBox("Save changes to tiles.knw?", "Kestrel NWN", c.labels, c.labels.size() - 1, nullptr);
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < c.labels.size(); ++i)
      for (QAbstractButton* button : box->buttons())
        if (button->property("answer").toULongLong() == i) texts.push_back(button->text().toStdString());
    EXPECT_EQ(texts, c.texts);
  }
  auto box = MakeQuestionBox("Save changes to tiles.knw?", "Kestrel NWN",
                             std::vector<std::string_view>{"Save", "Discard", "Cancel"}, 2, nullptr);
  for (QAbstractButton* button : box->buttons()) {
    if (button->property("answer").toULongLong() == 1) {
      EXPECT_EQ(button->shortcut(), QKeySequence(Qt::ALT | Qt::Key_D));
    }
  }
}

// A folder that did not do comes back in the welcome dialog, selected: a
// typing slip is mended, or the whole name typed anew.
TEST(QtShell, TheWelcomeDialogOffersTheFolderThatDidNotDoAgain) {
  QtShell shell;
  std::vector<std::string> shown;
  const auto answer = [&](const char* typed) {
    QTimer::singleShot(0, [&, typed] {
      auto* dialog = dynamic_cast<WelcomeDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      shown.push_back(dialog->FolderEdit()->text().toStdString());
      if (dialog->FolderEdit()->hasSelectedText()) shown.back() += " [selected]";
      dialog->FolderEdit()->setText(QString::fromUtf8(typed));
      dialog->accept();
    });
  };
  answer("/tmp/qa/wrnog");
  EXPECT_EQ(shell.ChooseArchivesFolder({}, ""), std::optional<std::string>("/tmp/qa/wrnog"));
  answer("/tmp/qa/wrong");
  EXPECT_EQ(shell.ChooseArchivesFolder({}, "Terrain.dsres and Objects.dsres (or Demo.ds) not found in /tmp/qa/wrnog/"),
            std::optional<std::string>("/tmp/qa/wrong"));
  EXPECT_EQ(shown, (std::vector<std::string>{"", "/tmp/qa/wrnog [selected]"}));
}

TEST(QtShell, ChoosersTakeFiltersSuffixFolderAndFlagsFromTheChoice) {
  FileChoice open;
  open.title = "Locate \"terrain.dsres\" and \"objects.dsres\"";
  open.filters = {{"DS Resource (*.ds*)", "*.ds*"}, {"All Files", "*.*"}};
  open.defaultExtension = "dsres";
  open.initialFolder = "/tmp";
  open.mustExist = true;
  QWidget owner;
  auto dialog = MakeFileDialog(open, false, &owner);
  EXPECT_EQ(dialog->windowTitle().toStdString(), open.title);
  EXPECT_EQ(dialog->nameFilters(), (QStringList{"DS Resource (*.ds*)", "All Files (*.*)"}));
  EXPECT_EQ(dialog->defaultSuffix().toStdString(), "dsres");
  EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
  EXPECT_EQ(dialog->directory().absolutePath().toStdString(), "/tmp");
  EXPECT_EQ(dialog->parentWidget(), &owner);

  FileChoice save;
  save.filters = {{"Kestrel NWN (*.knw)", "*.knw"}};
  save.defaultExtension = "knw";
  save.confirmOverwrite = true;
  auto saving = MakeFileDialog(save, true, nullptr);
  EXPECT_EQ(saving->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(saving->fileMode(), QFileDialog::AnyFile);
  EXPECT_FALSE(saving->testOption(QFileDialog::DontConfirmOverwrite));
  save.confirmOverwrite = false;
  EXPECT_TRUE(MakeFileDialog(save, true, nullptr)->testOption(QFileDialog::DontConfirmOverwrite));
}

}  // namespace
}  // namespace kn
