#include "preview/Controls.h"

#include <gtest/gtest.h>

#include <string>

namespace kn {
namespace {

TEST(PreviewControls, ListsEveryMouseButtonAndKey) {
  std::string all;
  for (const ControlHelp& control : PreviewControls()) all += std::string(control.input) + "\n";
  for (const char* input : {"Left click", "Middle drag", "Right drag", "mouse wheel", "Ctrl + left drag", "Home", "F\n",
                            "Delete", "Reset Camera"})
    EXPECT_NE(all.find(input), std::string::npos) << input;
}

TEST(PreviewHint, SaysWhatTheMouseDoesInEachMode) {
  struct Row {
    ViewMode mode;
    bool transform, picked, pending;
    const char* begins;
  };
  const Row rows[] = {
      {ViewMode::TileView, false, false, false, "Click a node to pick it"},
      {ViewMode::TileView, false, true, false, "Choose a node file"},
      {ViewMode::TileView, false, true, true, "Choose the doors that meet"},
      {ViewMode::TileView, false, false, true, "Choose the doors that meet"},  // the tile's first node
      {ViewMode::WalkmeshView, false, false, false, "Click a face to paint it"},
      {ViewMode::PlaceableView, false, false, false, "Left drag: pan"},
      {ViewMode::PlaceableView, true, false, false, "Left drag: move the placeable"},
  };
  for (const Row& row : rows) {
    const std::string hint = PreviewHint(row.mode, row.transform, row.picked, row.pending);
    EXPECT_EQ(hint.rfind(row.begins, 0), 0u) << hint;
  }
  // The camera's controls are always told, except while dragging moves the placeable.
  EXPECT_NE(PreviewHint(ViewMode::WalkmeshView, false, false, false).find("Middle drag: orbit"), std::string::npos);
  EXPECT_EQ(PreviewHint(ViewMode::PlaceableView, true, false, false).find("orbit"), std::string::npos);
}

}  // namespace
}  // namespace kn
