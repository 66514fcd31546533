#include "ui/dialogs/PlaceableDialog.h"

#include <QDoubleSpinBox>
#include <QFontMetrics>
#include <QLineEdit>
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
  void ShowsNameAndScale();
  void OkReadsTheTypedScaleAndName_data();
  void OkReadsTheTypedScaleAndName();
  void CommitsTheDraggedScaleFirstAndGivesTheAspectTheNewOne();
  void NameKeepsItsBytesThroughOk();
};

void PlaceableDialogTest::ShowsNameAndScale() {
  Placeable placeable;
  placeable.name = "Item #2";
  placeable.scale = 1.5f;
  const QLocale before;  // and the scale is not negative: a typed sign changes nothing
  QLocale::setDefault(QLocale(QLocale::German));
  PlaceableDialog dialog(placeable);
  QLocale::setDefault(before);
  QCOMPARE(dialog.windowTitle(), QString("Placeable Properties"));
  QCOMPARE(dialog.NameEdit()->text(), QString("Item #2"));
  // The same digits whatever the user's locale.
  QCOMPARE(dialog.ScaleBox()->text(), QString("1.500000"));
  QVERIFY(!dialog.ScaleBox()->toolTip().isEmpty());
  QVERIFY(dialog.NameEdit()->toolTip().contains("15 characters"));
  // Wide enough for its whole caption in a title bar.
  dialog.adjustSize();
  QFont bold = dialog.font();
  bold.setBold(true);
  QVERIFY(dialog.width() >= QFontMetrics(bold).horizontalAdvance(dialog.windowTitle()) + 100);
}

void PlaceableDialogTest::OkReadsTheTypedScaleAndName_data() {
  QTest::addColumn<QString>("typedScale");
  QTest::addColumn<float>("scale");
  QTest::addColumn<QString>("typedName");
  QTest::addColumn<std::string>("name");
  QTest::newRow("number") << "2.25" << 2.25f << "Sixteen letters!" << std::string("Sixteen letters");
  QTest::newRow("letters refused") << "3x.5" << 3.5f << "Barrel" << std::string("Barrel");
  QTest::newRow("no sign") << "-1" << 2.0f << "A \"quoted\" name" << std::string("A quoted name");
}

void PlaceableDialogTest::OkReadsTheTypedScaleAndName() {
  QFETCH(QString, typedScale);
  QFETCH(float, scale);
  QFETCH(QString, typedName);
  QFETCH(std::string, name);
  Placeable placeable;
  PlaceableDialog dialog(placeable);
  dialog.show();
  TypeInto(dialog.ScaleBox(), typedScale);
  TypeInto(dialog.NameEdit(), typedName);
  Click(dialog.OkButton());
  QCOMPARE(placeable.scale, scale);
  QCOMPARE(placeable.name, name);
}

void PlaceableDialogTest::CommitsTheDraggedScaleFirstAndGivesTheAspectTheNewOne() {
  Placeable placeable;
  placeable.name = "Chair";
  placeable.scale = 2.0f;
  auto aspect = std::make_shared<AspectMesh>();
  aspect->name = "m_chair";
  aspect->scale = 3.25f;  // dragged in the preview, not yet committed
  SceneList scene(1);
  scene[0].aspectMesh = aspect;

  double shown = 0;
  WhenModal([&](PropertyDialog* dialog) {
    auto* placeableDialog = dynamic_cast<PlaceableDialog*>(dialog);
    QVERIFY(placeableDialog);
    shown = placeableDialog->ScaleBox()->value();
    TypeInto(placeableDialog->ScaleBox(), "0.5");
    Click(dialog->OkButton());
  });
  const std::optional<PlaceableDialogEdit> edit = RunPlaceableDialog(nullptr, placeable, &scene);
  QVERIFY(edit);
  QCOMPARE(shown, 3.25);
  QCOMPARE(placeable.scale, 0.5f);
  QCOMPARE(aspect->scale, 0.5f);
  QCOMPARE(edit->before, (PlaceableProperties{"Chair", 3.25f}));
  QCOMPARE(edit->after, (PlaceableProperties{"Chair", 0.5f}));

  // Cancel keeps the committed scale in both.
  aspect->scale = 4.0f;
  WhenModal([&](PropertyDialog* dialog) {
    auto* placeableDialog = dynamic_cast<PlaceableDialog*>(dialog);
    QVERIFY(placeableDialog);
    TypeInto(placeableDialog->ScaleBox(), "9");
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
  placeable.scale = 5000.0f;  // beyond what can be typed, kept
  PlaceableDialog dialog(placeable);
  dialog.show();
  Click(dialog.OkButton());
  QCOMPARE(placeable.name, name);
  QCOMPARE(placeable.scale, 5000.0f);
}

}  // namespace kn

QTEST_MAIN(kn::PlaceableDialogTest)
#include "PlaceableDialogTest.moc"
