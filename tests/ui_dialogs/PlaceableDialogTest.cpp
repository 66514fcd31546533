#include "ui/dialogs/PlaceableDialog.h"

#include <QPushButton>
#include <memory>

#include "dsres/AspectMesh.h"
#include "project/Project.h"
#include "ui_dialogs/DialogDriving.h"

namespace kn {

using test::Click;
using test::TypeInto;
using test::WhenModal;

class PlaceableDialogTest : public QObject {
  Q_OBJECT
private slots:
  void ShowsNameAndScaleAsPercentF();
  void OkReadsTheScale_data();
  void OkReadsTheScale();
  void CommitsTheDraggedScaleFirstAndGivesTheAspectTheNewOne();
  void NameKeepsItsBytesThroughOk();
};

void PlaceableDialogTest::ShowsNameAndScaleAsPercentF() {
  Placeable placeable;
  placeable.name = "Item #2";
  placeable.scale = 1.5f;
  PlaceableDialog dialog(placeable);
  QCOMPARE(dialog.windowTitle(), QString("Placeable Properties"));
  QCOMPARE(dialog.Edit(kNameEditId)->text(), QString("Item #2"));
  QCOMPARE(dialog.Edit(kScaleEditId)->text(), QString("1.500000"));
}

void PlaceableDialogTest::OkReadsTheScale_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<float>("scale");
  QTest::newRow("number") << "2.25" << 2.25f;
  QTest::newRow("number and rest") << " 3.5x" << 3.5f;
  QTest::newRow("no number") << "abc" << 0.0f;
  QTest::newRow("nan") << "nan" << 0.0f;
  QTest::newRow("inf") << "-inf" << 0.0f;
}

void PlaceableDialogTest::OkReadsTheScale() {
  QFETCH(QString, typed);
  QFETCH(float, scale);
  Placeable placeable;
  PlaceableDialog dialog(placeable);
  dialog.show();
  TypeInto(dialog.Edit(kScaleEditId), typed);
  TypeInto(dialog.Edit(kNameEditId), "Sixteen letters!");
  Click(dialog.OkButton());
  QCOMPARE(placeable.scale, scale);
  QCOMPARE(placeable.name, std::string("Sixteen letters"));
}

void PlaceableDialogTest::CommitsTheDraggedScaleFirstAndGivesTheAspectTheNewOne() {
  Placeable placeable;
  placeable.scale = 2.0f;
  auto aspect = std::make_shared<AspectMesh>();
  aspect->name = "m_chair";
  aspect->scale = 3.25f;  // dragged in the preview, not yet committed
  SceneList scene(1);
  scene[0].aspectMesh = aspect;

  QString shown;
  WhenModal([&](PropertyDialog* dialog) {
    QVERIFY(dialog);
    shown = dialog->Edit(kScaleEditId)->text();
    TypeInto(dialog->Edit(kScaleEditId), "0.5");
    Click(dialog->OkButton());
  });
  QVERIFY(RunPlaceableDialog(nullptr, placeable, &scene));
  QCOMPARE(shown, QString("3.250000"));
  QCOMPARE(placeable.scale, 0.5f);
  QCOMPARE(aspect->scale, 0.5f);

  // Cancel keeps the committed scale in both.
  aspect->scale = 4.0f;
  WhenModal([&](PropertyDialog* dialog) {
    QVERIFY(dialog);
    TypeInto(dialog->Edit(kScaleEditId), "9");
    Click(dialog->CancelButton());
  });
  QVERIFY(!RunPlaceableDialog(nullptr, placeable, &scene));
  QCOMPARE(placeable.scale, 4.0f);
  QCOMPARE(aspect->scale, 4.0f);
}

void PlaceableDialogTest::NameKeepsItsBytesThroughOk() {
  // A name from a file made elsewhere: bytes that are no UTF-8 come back as they were.
  const std::string name = "Caf\xe9 \x80\xff";
  Placeable placeable;
  placeable.name = name;
  PlaceableDialog dialog(placeable);
  dialog.show();
  Click(dialog.OkButton());
  QCOMPARE(placeable.name, name);
}

}  // namespace kn

QTEST_MAIN(kn::PlaceableDialogTest)
#include "PlaceableDialogTest.moc"
