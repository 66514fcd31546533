// scripts/screenshots.sh on the programs of this build: three pictures of
// the window, each of the window's size, whose preview shows something drawn.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>
#include <algorithm>
#include <map>
#include <string>

#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn {
namespace {

// The window as it first opens, and the preview's place in it (right of the
// trees, below the menu bar and the toolbar).
constexpr int kWindowWidth = 1100, kWindowHeight = 750;
const QRect kPreviewArea(340, 100, 700, 560);

struct AreaColours {
  std::size_t distinct = 0;
  double drawn = 0;  // the share of pixels not in the most common colour (the clear colour)
};

AreaColours Colours(const QImage& image, const QRect& area) {
  std::map<QRgb, std::size_t> counts;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) ++counts[image.pixel(x, y)];
  std::size_t most = 0;
  for (const auto& [colour, count] : counts) most = std::max(most, count);
  const auto total = static_cast<double>(area.width()) * area.height();
  return {counts.size(), (total - static_cast<double>(most)) / total};
}

TEST(ScreenshotsTest, TheScriptMakesThreeDrawnPicturesOfTheWindow) {
  test::TempFolder folder{"shots"};
  ASSERT_TRUE(folder);
  // The window's run leaves blocks of the system's text and GL libraries at
  // exit that fast unwinding cannot name for a suppression; leak checking of
  // our window code is the offscreen window tests' work.
  const std::string command = "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" KN_BIN_DIR=" + test::ShellQuoted(KN_BIN_DIR) + " " +
                              test::ShellQuoted(std::string(KN_SOURCE_DIR) + "/scripts/screenshots.sh") + " " +
                              test::ShellQuoted(folder.Path().string()) + " >" +
                              test::ShellQuoted((folder / "log").string()) + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0) << test::ReadText(folder / "log");

  QImage pictures[3];
  const char* names[] = {"tile-view.png", "walkmesh-view.png", "placeable-view.png"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(names[i]);
    QImage& image = pictures[i];
    ASSERT_TRUE(image.load(QString::fromStdString((folder / names[i]).string()), "PNG"));
    EXPECT_EQ(image.width(), kWindowWidth);
    EXPECT_EQ(image.height(), kWindowHeight);
    // Not the clear colour alone: the textures, wires and painted faces are drawn.
    const AreaColours colours = Colours(image, kPreviewArea);
    EXPECT_GE(colours.distinct, 4u);
    EXPECT_GT(colours.drawn, 0.02);
  }
  // Each view draws its own picture.
  EXPECT_NE(pictures[0], pictures[1]);
  EXPECT_NE(pictures[1], pictures[2]);
  // The settings of the run are not left beside the pictures.
  EXPECT_FALSE(std::filesystem::exists(folder / "settings"));
}

}  // namespace
}  // namespace kn
