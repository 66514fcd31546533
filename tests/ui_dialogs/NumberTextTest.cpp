#include "ui/dialogs/NumberText.h"

#include <QTest>
#include <cfloat>
#include <cmath>
#include <climits>

namespace kn {

class NumberTextTest : public QObject {
  Q_OBJECT
private slots:
  void ReadsIntegersLeniently_data();
  void ReadsIntegersLeniently();
  void ReadsFloatsLenientlyAndOnlyFinite_data();
  void ReadsFloatsLenientlyAndOnlyFinite();
  void WritesAsPercentIAndPercentF();
};

void NumberTextTest::ReadsIntegersLeniently_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("expected");
  QTest::newRow("empty") << QByteArray("") << 0;
  QTest::newRow("no number") << QByteArray("abc") << 0;
  QTest::newRow("blanks first") << QByteArray(" \t 42") << 42;
  QTest::newRow("longest prefix") << QByteArray("12abc") << 12;
  QTest::newRow("minus") << QByteArray("-7x") << -7;
  QTest::newRow("plus") << QByteArray("+5") << 5;
  QTest::newRow("two signs") << QByteArray("--5") << 0;
  QTest::newRow("blank after sign") << QByteArray("- 5") << 0;
  QTest::newRow("decimal only") << QByteArray("0x10") << 0;
  QTest::newRow("fraction cut") << QByteArray("3.9") << 3;
  QTest::newRow("largest") << QByteArray("2147483647") << INT_MAX;
  QTest::newRow("one past largest") << QByteArray("2147483648") << INT_MAX;
  QTest::newRow("least") << QByteArray("-2147483648") << INT_MIN;
  QTest::newRow("far below") << QByteArray("-99999999999") << INT_MIN;
  QTest::newRow("nineteen nines") << QByteArray("9999999999999999999") << INT_MAX;
  QTest::newRow("19 characters read") << QByteArray("0000000000000000012") << 12;
  QTest::newRow("20th character not") << QByteArray("00000000000000000012") << 1;
  QTest::newRow("blanks use the 19") << QByteArray("                   5") << 0;
}

void NumberTextTest::ReadsIntegersLeniently() {
  QFETCH(QByteArray, text);
  QFETCH(int, expected);
  QCOMPARE(ReadIntField(text.toStdString()), expected);
}

void NumberTextTest::ReadsFloatsLenientlyAndOnlyFinite_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<float>("expected");
  QTest::newRow("plain") << QByteArray("1.5") << 1.5f;
  QTest::newRow("no number") << QByteArray("abc") << 0.0f;
  QTest::newRow("nan") << QByteArray("nan") << 0.0f;
  QTest::newRow("-nan") << QByteArray("-nan") << 0.0f;
  QTest::newRow("inf") << QByteArray("inf") << 0.0f;
  QTest::newRow("-infinity") << QByteArray("-infinity") << 0.0f;
  QTest::newRow("blanks, sign, exponent, rest") << QByteArray("  -2.25e1x") << -22.5f;
  QTest::newRow("leading point") << QByteArray(".5") << 0.5f;
  QTest::newRow("signed point") << QByteArray("-.5") << -0.5f;
  QTest::newRow("point alone") << QByteArray(".") << 0.0f;
  QTest::newRow("exponent without digits") << QByteArray("1e") << 1.0f;
  QTest::newRow("plus") << QByteArray("+2") << 2.0f;
  QTest::newRow("two signs") << QByteArray("--2") << 0.0f;
  QTest::newRow("decimal only") << QByteArray("0x1p3") << 0.0f;
  QTest::newRow("comma is no point") << QByteArray("1,5") << 1.0f;
  QTest::newRow("past double") << QByteArray("1e400") << FLT_MAX;
  QTest::newRow("below double") << QByteArray("-1e400") << -FLT_MAX;
  QTest::newRow("past float") << QByteArray("3.5e38") << FLT_MAX;
  QTest::newRow("too small") << QByteArray("1e-400") << 0.0f;
  QTest::newRow("20th character not read") << QByteArray("0.00000000000000000") + "9" << 0.0f;
}

void NumberTextTest::ReadsFloatsLenientlyAndOnlyFinite() {
  QFETCH(QByteArray, text);
  QFETCH(float, expected);
  const float value = ReadFloatField(text.toStdString());
  QVERIFY(std::isfinite(value));
  QCOMPARE(value, expected);
}

void NumberTextTest::WritesAsPercentIAndPercentF() {
  QCOMPARE(IntFieldText(-3), std::string("-3"));
  QCOMPARE(IntFieldText(INT_MIN), std::string("-2147483648"));
  QCOMPARE(FloatFieldText(2.0f), std::string("2.000000"));
  QCOMPARE(FloatFieldText(0.1f), std::string("0.100000"));
  QCOMPARE(FloatFieldText(-1.25f), std::string("-1.250000"));
  QCOMPARE(FloatFieldText(1e10f), std::string("10000000000.000000"));
}

}  // namespace kn

QTEST_APPLESS_MAIN(kn::NumberTextTest)
#include "NumberTextTest.moc"
