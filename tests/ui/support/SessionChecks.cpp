#include "ui/support/SessionChecks.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QTest>

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <vector>

#include "app/Batch.h"
#include "package/HakFormat.h"
#include "package/HakReader.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"

namespace kn::test {

void AttachTwoFloorNodes(WindowHarness& harness, QWidget* preview) {
  MainWindow& window = harness.Window();
  ClickResource(window, "t_grs01_floor-a");
  QTest::mouseClick(Button(window, "attach"), Qt::LeftButton);
  ASSERT_EQ(SceneNodes(harness.scene).size(), 1u);
  QTest::mouseClick(preview, Qt::LeftButton, {}, PointOver(harness, SceneNodes(harness.scene)[0], 0, -1));
  ASSERT_EQ(List(window, "pickedDoors")->count(), 4);
  ClickResource(window, "t_grs01_floor-a");
  ChooseEntry(*List(window, "secondList"), 2);
  QTest::mouseClick(Button(window, "attach"), Qt::LeftButton);
  ASSERT_EQ(SceneNodes(harness.scene).size(), 2u);
}

void ExpectSessionHak(const WindowHarness& harness, const std::filesystem::path& folder,
                      const std::filesystem::path& project, const std::filesystem::path& hak,
                      bool bothCellsPainted) {
  ASSERT_FALSE(harness.shell.messages.empty());
  EXPECT_EQ(harness.shell.messages.back().caption, "Create HAK");
  EXPECT_EQ(harness.shell.messages.back().text.rfind("Wrote ", 0), 0u) << harness.shell.messages.back().text;
  EXPECT_EQ(harness.shell.messages.back().text.find("Built with problems"), std::string::npos);
  for (std::size_t i = 0; i + 1 < harness.shell.messages.size(); ++i)
    EXPECT_NE(harness.shell.messages[i].text.find("placeables.2da"), std::string::npos)
        << harness.shell.messages[i].text;

  // What the HAK holds, as kn-hak-list names it: the textures, the tileset
  // file and its ini, the tile's two cells (a model and a minimap each, and
  // the walkmesh of every cell with a painted face), the crate's model and
  // walkmesh and the palettes.
  auto built = ReadHak(hak);
  ASSERT_TRUE(built) << built.error().Text();
  std::vector<std::string> names;
  for (const HakResource& r : built->resources) names.push_back(r.resRef + "." + std::string(HakExtension(r.type)));
  std::sort(names.begin(), names.end());
  std::vector<std::string> expected{
      "crate-iron.tga",   "crate-planks.tga", "grs01_grass_raw.tga", "grs01_moss_raw.tga", "mi_tds10_0_0.tga",
      "mi_tds10_0_1.tga", "tds10.ini",        "tds10.set",           "tds10_0_0.mdl",      "tds10_0_1.mdl",
      "tds10_0_1.wok",    "tds10_i0.mdl",     "tds10_i0.pwk",        "tds10pal.itp",       "tds10palstd.itp"};
  if (bothCellsPainted) expected.push_back("tds10_0_0.wok");
  std::sort(expected.begin(), expected.end());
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

}  // namespace kn::test
