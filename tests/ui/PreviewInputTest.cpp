// What the window does with the preview's input and frames.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include "project/Project.h"
#include "support/TempFolder.h"
#include "ui/Trees.h"
#include "ui/support/WindowActions.h"
#include "ui/support/WindowHarness.h"

namespace kn {
namespace {

class PreviewInput : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder);
    test::WriteTestArchives(folder);
    harness = std::make_unique<test::WindowHarness>(folder.Path());
    harness->Show();
    surface = harness->surface;
  }
  // Shows the box aspect of the resource tree.
  void ShowAspect() {
    ResourceTree& resources = harness->Window().Resources();
    resources.expandAll();
    QTreeWidgetItem* box = resources.topLevelItem(1)->child(0);
    QTest::mouseClick(resources.viewport(), Qt::LeftButton, {}, resources.visualItemRect(box).center());
    ASSERT_TRUE(!harness->scene.empty() && harness->scene.front().aspectMesh);
  }
  UiState& Ui() { return harness->Window().Ui(); }

  test::TempFolder folder{"uiinput"};
  std::unique_ptr<test::WindowHarness> harness;
  test::RecordingPreview* surface = nullptr;
};

TEST_F(PreviewInput, TheSurfaceSizeAndFramesReachTheWindow) {
  EXPECT_EQ(Ui().previewWidth, surface->width());
  EXPECT_EQ(Ui().previewHeight, surface->height());
  EXPECT_GT(Ui().previewWidth, 0);
  surface->PaintNow();
  surface->PaintNow();
  EXPECT_EQ(surface->Counting().presents, 2);
}

TEST_F(PreviewInput, ARightDragZoomsAndEveryMoveRedraws) {
  const float distance = Ui().camera.distance;
  QTest::mousePress(surface, Qt::RightButton, {}, QPoint(50, 50));
  EXPECT_EQ(Ui().input.Count(), 2);
  const int redraws = harness->preview.redrawRequests;
  QMouseEvent move(QEvent::MouseMove, QPointF(50, 70), surface->mapToGlobal(QPointF(50, 70)), Qt::NoButton,
                   Qt::RightButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
  EXPECT_NE(Ui().camera.distance, distance);
  EXPECT_EQ(harness->preview.redrawRequests, redraws + 1);
  QTest::mouseRelease(surface, Qt::RightButton, {}, QPoint(50, 70));
  EXPECT_EQ(Ui().input.Count(), 0);
}

TEST_F(PreviewInput, InTransformModeALeftDragMovesTheShownAspect) {
  ShowAspect();
  QTest::mouseClick(test::Button(harness->Window(), "scale"), Qt::LeftButton);
  ASSERT_TRUE(Ui().transformMode);
  const Vec3 before = harness->scene.front().aspectMesh->offset;
  QTest::mousePress(surface, Qt::LeftButton, {}, QPoint(40, 40));  // no pick in the placeable view
  QMouseEvent move(QEvent::MouseMove, QPointF(60, 40), surface->mapToGlobal(QPointF(60, 40)), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(surface, &move);
  const Vec3 after = harness->scene.front().aspectMesh->offset;
  EXPECT_TRUE(after.x != before.x || after.y != before.y);
  EXPECT_TRUE(Ui().transformMode);  // the preview's input does not end it
}

TEST_F(PreviewInput, DeleteWithoutAPickedNodeDoesNothing) {
  const int redraws = harness->preview.redrawRequests;
  surface->setFocus();
  QTest::keyClick(surface, Qt::Key_Delete);
  EXPECT_EQ(harness->preview.redrawRequests, redraws);
}

TEST_F(PreviewInput, TheStatusBarNamesTheCellUnderTheMouseOnlyOverTheTile) {
  Project project;
  // Two 4 x 4 nodes at opposite corners of a grid of 2 x 2 cells.
  TileNode far = test::PlacedNode(test::kNodeB, 24, 3);
  far.position.y = 24;
  AppendTile(project).nodes = {test::PlacedNode(test::kNodeA, 0, 1), far};
  harness->Window().OpenProject(test::WriteProject(folder.Path(), "cells.knw", project).string());
  auto* cell = harness->Window().findChild<QLabel*>("cellUnderCursor");
  ASSERT_NE(cell, nullptr);
  // Moves without a button arrive, as they do on the OpenGL widget.
  surface->setMouseTracking(true);
  const auto moveTo = [&](QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), surface->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(surface, &move);
    return cell->text().toStdString();
  };
  EXPECT_EQ(cell->text().toStdString(), "");  // the mouse has not been over the preview
  // Opening framed the whole tile: its middle lies under the middle of the preview.
  const QPoint middle(Ui().previewWidth / 2, Ui().previewHeight / 2);
  const Camera framed = Ui().camera;
  const std::string over = moveTo(middle);
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^Cell: row [12], column [12]$"))
                  .match(QString::fromStdString(over))
                  .hasMatch())
      << over;
  // Zoomed far in above a point off to the side, the ground there is no cell.
  Ui().camera.distance = 2;
  Ui().camera.targetX = 500;
  EXPECT_EQ(moveTo(middle), "");
  Ui().camera = framed;
  EXPECT_EQ(moveTo(middle), over);
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(surface, &leave);
  EXPECT_EQ(cell->text().toStdString(), "");
}

}  // namespace
}  // namespace kn
