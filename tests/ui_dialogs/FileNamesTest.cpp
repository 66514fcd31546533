#include "ui/dialogs/FileNames.h"

#include <QTest>

namespace kn {

class FileNamesTest : public QObject {
  Q_OBJECT
private slots:
  void ModelExportNames_data();
  void ModelExportNames();
  void HakChooserNames_data();
  void HakChooserNames();
};

void FileNamesTest::ModelExportNames_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("model");
  QTest::addColumn<QString>("curPath");
  QTest::newRow("dots and spaces") << "/home/u/my tile.old.mdl" << true << "/home/u/" << "my_tile" << "/home/u/my_tile";
  QTest::newRow("spaces in the folder stay") << "/my dir/a b c.mdl" << true << "/my dir/" << "a_b_c" << "/my dir/a_b_c";
  QTest::newRow("dots in the folder stay") << "/v1.2/tile" << true << "/v1.2/" << "tile" << "/v1.2/tile";
  QTest::newRow("no folder") << "tile.mdl" << true << "" << "tile" << "tile";
  QTest::newRow("name only an extension") << "/home/u/.mdl" << false << "" << "" << "";
  QTest::newRow("a folder") << "/home/u/" << false << "" << "" << "";
  QTest::newRow("empty") << "" << false << "" << "" << "";
}

void FileNamesTest::ModelExportNames() {
  QFETCH(QString, chosen);
  QFETCH(bool, accepted);
  const auto target = SplitModelPath(chosen.toStdString());
  QCOMPARE(target.has_value(), accepted);
  if (!target) return;
  QTEST(QString::fromStdString(target->folder), "folder");
  QTEST(QString::fromStdString(target->modelName), "model");
  QTEST(QString::fromStdString(target->curPath), "curPath");
}

void FileNamesTest::HakChooserNames_data() {
  QTest::addColumn<QString>("chosen");
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("name");
  QTest::newRow("plain") << "/home/u/hak/my.hak" << "/home/u/hak/" << "my";
  QTest::newRow("cut at the first dot") << "/h/my.v2.hak" << "/h/" << "my";
  QTest::newRow("spaces kept") << "/h/my hak.hak" << "/h/" << "my hak";
  QTest::newRow("dotted folder") << "/h.d/x" << "/h.d/" << "x";
  QTest::newRow("no name left") << "/h/.hak" << "/h/" << "";
}

void FileNamesTest::HakChooserNames() {
  QFETCH(QString, chosen);
  const HakChoice choice = SplitHakPath(chosen.toStdString());
  QTEST(QString::fromStdString(choice.folder), "folder");
  QTEST(QString::fromStdString(choice.name), "name");
}

}  // namespace kn

QTEST_APPLESS_MAIN(kn::FileNamesTest)
#include "FileNamesTest.moc"
