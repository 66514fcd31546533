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
#include "ui/WindowLayout.h"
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
  const auto list = [&](int id) { return static_cast<QComboBox*>(window.Control(id)); };
  const auto click = [&](int id) { QTest::mouseClick(static_cast<QAbstractButton*>(window.Control(id)), Qt::LeftButton); };

  // Two floor nodes, the second at the first one's east door with its west door.
  test::ClickResource(window, "t_grs01_floor-a");
  click(ControlId::kAttach);
  ASSERT_EQ(test::SceneNodes(harness.scene).size(), 1u);
  const NodeMesh* first = test::SceneNodes(harness.scene)[0];
  QTest::mouseClick(surface, Qt::LeftButton, {}, test::PointOver(harness, first, 0, -1));
  ASSERT_EQ(list(ControlId::kPickedDoors)->count(), 4);
  test::ClickResource(window, "t_grs01_floor-a");
  test::ChooseEntry(*list(ControlId::kSecondList), 2);
  click(ControlId::kAttach);
  ASSERT_EQ(test::SceneNodes(harness.scene).size(), 2u);

  // Grass on the first node's first texture group.
  test::TriggerMenu(window, CommandId::kViewWalkmesh);
  test::ChooseEntry(*list(ControlId::kMaterials), 3);
  click(ControlId::kSurface);
  QTest::mouseClick(surface, Qt::LeftButton, {}, test::PointOver(harness, first, 0, -1));
  EXPECT_EQ(first->faceMaterials.front(), 3u);

  // A crate, centred and scaled down.
  test::ClickResource(window, "m_i_crate");
  click(ControlId::kAutoCenter);
  click(ControlId::kScale);
  QTest::mousePress(surface, Qt::RightButton, {}, {60, 60});
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 70), surface->mapToGlobal(QPointF(60, 70)), Qt::NoButton,
                   Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
  QTest::mouseRelease(surface, Qt::RightButton, {}, {60, 70});
  click(ControlId::kScale);
  click(ControlId::kAdd);
  ASSERT_EQ(harness.project.placeables.size(), 1u);

  const std::filesystem::path project = folder / "session.knw";
  harness.shell.files.push_back(project.string());
  test::TriggerMenu(window, CommandId::kSave);
  harness.shell.answers.push_back(true);  // create the HAK
  test::TriggerMenu(window, CommandId::kCreateHak);
  const std::filesystem::path hak = folder / "window" / (harness.project.hakName + ".hak");
  // Nothing went wrong on the way; the one warning may be of the missing
  // base placeables.2da, and the build ends with what it wrote, nothing left out.
  ASSERT_FALSE(harness.shell.messages.empty());
  EXPECT_EQ(harness.shell.messages.back().caption, "Create HAK");
  EXPECT_EQ(harness.shell.messages.back().text.rfind("Wrote ", 0), 0u) << harness.shell.messages.back().text;
  EXPECT_EQ(harness.shell.messages.back().text.find("Built with problems"), std::string::npos);
  for (std::size_t i = 0; i + 1 < harness.shell.messages.size(); ++i)
    EXPECT_NE(harness.shell.messages[i].text.find("placeables.2da"), std::string::npos)
        << harness.shell.messages[i].text;
  auto built = ReadHak(hak);
  ASSERT_TRUE(built) << built.error().Text();

  // What the HAK holds, as kn-hak-list names it: the textures, the tileset
  // file and its ini, the tile's two cells (model and walkmesh each), the
  // crate's model and the palettes.
  const auto extension = [](std::uint16_t type) -> std::string {
    switch (type) {
      case 3: return "tga";
      case 7: return "ini";
      case 2002: return "mdl";
      case 2013: return "set";
      case 2016: return "wok";
      case 2030: return "itp";
      default: return std::to_string(type);
    }
  };
  std::vector<std::string> names;
  for (const HakResource& r : built->resources) names.push_back(r.resRef + "." + extension(r.type));
  std::sort(names.begin(), names.end());
  const std::vector<std::string> expected{
      "crate-iron.tga", "crate-planks.tga", "grs01_grass_raw.tga", "grs01_moss_raw.tga", "tds10.ini",
      "tds10.set",      "tds10_0_0.mdl",    "tds10_0_0.wok",       "tds10_0_1.mdl",      "tds10_0_1.wok",
      "tds10_i0.mdl",   "tds10pal.itp",     "tds10palstd.itp"};
  EXPECT_EQ(names, expected);

  // The batch build of the saved project.
  Settings batchSettings;
  batchSettings.dsPath = harness.settings.dsPath;
  batchSettings.hakPath = (folder / "batch").string() + "/";
  Status settingsWritten = WriteSettings(folder / "settings.ini", batchSettings);
  ASSERT_TRUE(settingsWritten) << settingsWritten.error().Text();
  ScriptedShell batchShell;
  batchShell.answers.push_back(true);
  std::ostringstream out, err;
  ASSERT_EQ(RunBatch({project.string(), folder / "settings.ini", {}, false}, batchShell, out, err), kExitBuilt)
      << err.str();
  EXPECT_EQ(ReadWholeFile(folder / "batch" / (harness.project.hakName + ".hak")).value_or(std::vector<std::byte>{}),
            ReadWholeFile(hak).value_or(std::vector<std::byte>{1}));
}

}  // namespace
}  // namespace kn
