// The Qt shell's boxes and choosers as they would be shown (never shown here).
#include <gtest/gtest.h>

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "ui/QtShell.h"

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
