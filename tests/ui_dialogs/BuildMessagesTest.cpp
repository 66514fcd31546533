#include "ui/dialogs/BuildMessages.h"

#include <QTest>

#include "package/BuildHak.h"

namespace kn {

class BuildMessagesTest : public QObject {
  Q_OBJECT
private slots:
  void SizesInBinaryUnits_data();
  void SizesInBinaryUnits();
  void CountsInGroupsOfThree();
  void WrittenLineNamesFileSizeCountAndTime();
};

void BuildMessagesTest::SizesInBinaryUnits_data() {
  QTest::addColumn<qulonglong>("bytes");
  QTest::addColumn<QString>("text");
  QTest::newRow("one") << 1ull << "1 byte";
  QTest::newRow("below a KiB") << 1023ull << "1023 bytes";
  QTest::newRow("one KiB") << 1024ull << "1.0 KiB";
  QTest::newRow("rounded") << 1075ull << "1.0 KiB";
  QTest::newRow("a tenth up") << 1076ull << "1.1 KiB";
  QTest::newRow("rounds into MiB") << 1048575ull << "1.0 MiB";
  QTest::newRow("game scale") << 239493527ull << "228.4 MiB";
  QTest::newRow("GiB") << 3ull * 1024 * 1024 * 1024 / 2 << "1.5 GiB";
}

void BuildMessagesTest::SizesInBinaryUnits() {
  QFETCH(qulonglong, bytes);
  QFETCH(QString, text);
  QCOMPARE(QString::fromStdString(ByteSizeText(bytes)), text);
}

void BuildMessagesTest::CountsInGroupsOfThree() {
  QCOMPARE(CountText(0), std::string("0"));
  QCOMPARE(CountText(999), std::string("999"));
  QCOMPARE(CountText(9784), std::string("9 784"));
  QCOMPARE(CountText(1234567), std::string("1 234 567"));
}

void BuildMessagesTest::WrittenLineNamesFileSizeCountAndTime() {
  BuildOutcome outcome;
  QCOMPARE(HakWrittenLine(outcome, std::chrono::milliseconds(5)), std::string());
  outcome.written = true;
  outcome.hakPath = "/home/u/SampleWorld.hak";
  outcome.hakSize = 239493527;
  outcome.resourceCount = 9784;
  QCOMPARE(QString::fromStdString(HakWrittenLine(outcome, std::chrono::milliseconds(1249))),
           QString::fromUtf8("Wrote SampleWorld.hak \u2014 228.4 MiB, 9 784 resources, 1.2 s"));
  outcome.resourceCount = 1;
  QCOMPARE(QString::fromStdString(HakWrittenLine(outcome, std::chrono::milliseconds(40))),
           QString::fromUtf8("Wrote SampleWorld.hak \u2014 228.4 MiB, 1 resource, 0.0 s"));
}

}  // namespace kn

QTEST_MAIN(kn::BuildMessagesTest)
#include "BuildMessagesTest.moc"
