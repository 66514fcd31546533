// A whole session in the window, from the empty project it starts with to a
// HAK, with mouse and key events only: a tile of two nodes built door to
// door, walkmesh faces painted, a placeable added and scaled, the project
// saved and its HAK created. The batch build of the saved project must make
// the same HAK, byte for byte.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <algorithm>
#include <sstream>

#include "app/Batch.h"
#include "package/HakReader.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "support/TempFolder.h"
#include "tools/sample/SampleWorld.h"
#include "ui/Trees.h"
#include "ui/support/SessionChecks.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"

namespace kn {
namespace {

TEST(WholeSession, FromTheEmptyProjectToAHakTheBatchBuildMakesAlike) {
  test::TempFolder folder{"uisession"};
  ASSERT_TRUE(folder);
  const std::filesystem::path world = folder / "world";
  std::string error;
  ASSERT_TRUE(WriteSampleWorld(world, SampleOptions{}, nullptr, &error)) << error;
  for (const char* sub : {"window", "batch"}) std::filesystem::create_directory(folder / sub);

  test::WindowHarness harness(world);
  harness.settings.dsPath = world.string() + "/";
  harness.settings.hakPath = (folder / "window").string() + "/";
  harness.Show();
  MainWindow& window = harness.Window();
  test::RecordingPreview* surface = harness.surface;
  const auto list = [&](const char* name) { return test::List(window, name); };
  const auto click = [&](const char* name) { QTest::mouseClick(test::Button(window, name), Qt::LeftButton); };

  ASSERT_NO_FATAL_FAILURE(test::AttachTwoFloorNodes(harness, surface));
  const NodeMesh* first = test::SceneNodes(harness.scene)[0];

  // Grass on the first node's first texture group.
  test::TriggerMenu(window, "actionViewWalkmesh");
  test::ChooseEntry(*list("materials"), 3);
  click("surface");
  QTest::mouseClick(surface, Qt::LeftButton, {}, test::PointOver(harness, first, 0, -1));
  EXPECT_EQ(first->faceMaterials.front(), 3u);

  // A crate, centred and scaled down.
  test::ClickResource(window, "m_i_crate");
  click("autoCenter");
  click("scale");
  QTest::mousePress(surface, Qt::RightButton, {}, {60, 60});
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 70), surface->mapToGlobal(QPointF(60, 70)), Qt::NoButton,
                   Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
  QTest::mouseRelease(surface, Qt::RightButton, {}, {60, 70});
  click("scale");
  click("add");
  ASSERT_EQ(harness.project.placeables.size(), 1u);

  const std::filesystem::path project = folder / "session.knw";
  harness.shell.files.push_back(project.string());
  test::TriggerMenu(window, "actionSave");
  harness.shell.answers.push_back(true);  // create the HAK
  test::TriggerMenu(window, "actionCreateHak");
  const std::filesystem::path hak = folder / "window" / (harness.project.hakName + ".hak");
  test::ExpectSessionHak(harness, folder, project, hak, false);
}

}  // namespace
}  // namespace kn
