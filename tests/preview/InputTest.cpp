#include "preview/Input.h"

#include <gtest/gtest.h>

#include <vector>

namespace kn {
namespace {

enum class Kind { Press, Release, Move };

struct Step {
  Kind kind;
  MouseButton button = MouseButton::Left;
  bool ctrl = false;
  ViewMode mode = ViewMode::TileView;
  int x = 0, y = 0;
  int count;          // the count after the step
  bool picks = false;  // presses: a plain left click
  int dx = 0, dy = 0;  // moves
};

Step Press(MouseButton b, int count, bool picks = false, bool ctrl = false, ViewMode mode = ViewMode::TileView) {
  return {Kind::Press, b, ctrl, mode, 100, 50, count, picks};
}
Step Release(int count = 0) { return {Kind::Release, MouseButton::Left, false, ViewMode::TileView, 0, 0, count}; }
Step Move(int x, int y, int count, int dx, int dy) {
  return {Kind::Move, MouseButton::Left, false, ViewMode::TileView, x, y, count, false, dx, dy};
}

struct Row {
  const char* what;
  std::vector<Step> steps;
};

constexpr auto L = MouseButton::Left;
constexpr auto R = MouseButton::Right;
constexpr auto M = MouseButton::Middle;

TEST(InputMachine, ButtonCountsOverEventSequences) {
  const Row rows[] = {
      {"plain left click picks and counts nothing", {Press(L, 0, true), Move(110, 40, 0, 10, -10), Release()}},
      {"walkmesh view paints the same way", {Press(L, 0, true, false, ViewMode::WalkmeshView), Release()}},
      {"right button zooms", {Press(R, 2), Move(100, 60, 2, 0, 10), Release()}},
      {"middle button rotates", {Press(M, 3), Move(90, 50, 3, -10, 0), Release()}},
      {"ctrl and left pans", {Press(L, 1, false, true), Move(101, 51, 1, 1, 1), Release()}},
      {"left in the placeable view pans", {Press(L, 1, false, false, ViewMode::PlaceableView), Release()}},
      {"left held, then right: one more", {Press(L, 0, true), Press(R, 2)}},
      {"right held, then left", {Press(R, 2), Press(L, 3)}},
      {"middle held, then right", {Press(M, 3), Press(R, 5)}},
      {"one release ends a drag of two buttons", {Press(R, 2), Press(M, 5), Release(), Move(100, 50, 0, 0, 0)}},
      {"a release without a press", {Release(), Press(L, 0, true)}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    InputMachine input;
    for (std::size_t i = 0; i < row.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = row.steps[i];
      switch (step.kind) {
        case Kind::Press:
          EXPECT_EQ(input.Press(step.button, step.x, step.y, step.ctrl, step.mode), step.picks);
          break;
        case Kind::Release:
          input.Release();
          break;
        case Kind::Move: {
          const PreviewDrag drag = input.Move(step.x, step.y);
          EXPECT_EQ(drag.count, step.count);
          EXPECT_EQ(drag.dx, step.dx);
          EXPECT_EQ(drag.dy, step.dy);
          break;
        }
      }
      EXPECT_EQ(input.Count(), step.count);
    }
  }
}

TEST(InputMachine, MovesMeasureFromTheLastPressOrMoveAsSixteenBitDifferences) {
  InputMachine input;
  PreviewDrag drag = input.Move(5, 7);  // from (0, 0) before any press
  EXPECT_EQ(drag.dx, 5);
  EXPECT_EQ(drag.dy, 7);
  input.Press(MouseButton::Right, 200, 300, false, ViewMode::TileView);
  drag = input.Move(190, 310);
  EXPECT_EQ(drag.dx, -10);
  EXPECT_EQ(drag.dy, 10);
  drag = input.Move(-5, 310);  // outside the window on the left
  EXPECT_EQ(drag.dx, -195);
  EXPECT_EQ(drag.dy, 0);
  // Positions travel as 16 bits: 70000 is 4464 and the difference wraps the same way.
  input.Press(MouseButton::Right, 0, 0, false, ViewMode::TileView);
  drag = input.Move(70000, -70000);
  EXPECT_EQ(drag.dx, 4464);
  EXPECT_EQ(drag.dy, -4464);
}

TEST(IsTransformDrag, OnlyCountsOneAndTwoWithTransformModeOn) {
  for (int count = 0; count <= 5; ++count) {
    SCOPED_TRACE(count);
    EXPECT_EQ(IsTransformDrag({count, 1, 1}, true), count == 1 || count == 2);
    EXPECT_FALSE(IsTransformDrag({count, 1, 1}, false));
  }
}

}  // namespace
}  // namespace kn
