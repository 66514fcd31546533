#include "preview/Overlay.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "preview/Framing.h"
#include "preview/PreviewFixtures.h"
#include "preview/RecordingDevice.h"
#include "preview/Render.h"
#include "support/FileText.h"

namespace kn {
namespace {

using test::Flat;
using test::TriangleNode;

// A door at p facing along the node-space angle given by its cosine and sine.
NodeDoor DoorAt(Vec3 p, float c, float s) {
  NodeDoor door;
  door.position = p;
  door.orientation = {c, s, 0, -s, c, 0, 0, 0, 1};
  return door;
}

// The whole call log of a frame against its file in golden/; with
// KN_UPDATE_GOLDEN set the file is written instead.
void ExpectGolden(const std::string& log, const std::string& name) {
  const std::string path = std::string(KN_SOURCE_DIR) + "/tests/preview/golden/" + name;
  if (std::getenv("KN_UPDATE_GOLDEN")) {
    std::ofstream(path, std::ios::binary) << log;
    return;
  }
  EXPECT_EQ(log, test::ReadText(path)) << "the frame's call log differs from " << path;
}

// Two nodes of one tile: a two-cell floor picked, with doors east and north,
// and a pending one-cell node joined at its east door, with doors west and
// south. Seen from straight above at a fixed camera in a 400 x 300 preview.
class OverlayFrames : public ::testing::Test {
protected:
  void SetUp() override {
    picked = TriangleNode({{Flat(6, 0, 0, 6), Flat(18, 0, 0, 6)}}, {0, 0, 0});
    picked->doors = {DoorAt({24, 0, 0}, 1, 0), DoorAt({6, 6, 0}, 0, 1)};
    pending = TriangleNode({{Flat(0, 0, 0, 6)}}, {30, 0, 0});
    pending->doors = {DoorAt({-6, 0, 0}, -1, 0), DoorAt({0, -6, 0}, 0, -1)};
    AppendToScene(scene, BuildNodeParts(picked, 0, nullptr));
    AppendToScene(scene, BuildNodeParts(pending, 0, nullptr));
    overlay.grid = CellGrid{Box{{0, -6, 0}, {36, 6, 0}}, 3, 1};
    overlay.width = 400;
    overlay.height = 300;
    overlay.projection = PreviewProjection(400, 300);
    frame.camera = Camera{-3.1415927f, -3.1415927f, 60, 18, 0};
  }
  void TearDown() override { ReleaseScene(scene); }

  std::string Frame() {
    device.ClearLog();
    device.logContents = true;  // the overlay's lines and numbers are in its buffers
    RenderScene(device, resources, scene, frame, &overlay);
    return device.Log();
  }
  // The vertices of the buffer bound when the n-th line strip of that material was drawn.
  std::vector<int> StripsOf(Colour colour) const {
    std::vector<int> counts;
    Colour material;
    for (const RecordedCall& call : device.Calls()) {
      if (call.kind == RecordedCall::Kind::SetMaterial) material = call.colour;
      if (call.kind == RecordedCall::Kind::DrawLineStrip && material == colour) counts.push_back(call.numbers[1]);
    }
    return counts;
  }

  RecordingDevice device;
  PreviewResources resources = CreatePreviewResources(device);
  SceneList scene;
  std::shared_ptr<NodeMesh> picked, pending;
  FrameState frame;
  FrameOverlay overlay;
};

TEST_F(OverlayFrames, TheGridOfEveryCellAsThinLinesBesideTheWhiteCellOutline) {
  const std::string log = Frame();
  ExpectGolden(log, "overlay-grid.log");
  // Four lines across x and two along it, each direction one strip that
  // runs back along the border between them.
  EXPECT_EQ(StripsOf(kGridColour), (std::vector<int>{7, 3}));
  // The highlighted cell, as before, and again over the grid.
  EXPECT_EQ(StripsOf(kWhiteMaterial), (std::vector<int>{4, 4}));
  EXPECT_TRUE(StripsOf(kDoorColour).empty());  // no node picked: no doors, no numbers
}

TEST_F(OverlayFrames, PickedNodeOutlinedWithItsDoorsMarkedAndNumbered) {
  frame.pickedNode = picked.get();
  overlay.pickedDoor = 1;
  const std::string log = Frame();
  ExpectGolden(log, "overlay-picked.log");
  EXPECT_EQ(StripsOf(kPickedOutline), (std::vector<int>{15}));
  // Door 0's marker and its "0" (four lines); door 1, the chosen one: its
  // marker and its "1" (two lines).
  EXPECT_EQ(StripsOf(kDoorColour), (std::vector<int>{4, 4}));
  EXPECT_EQ(StripsOf(kChosenDoorColour), (std::vector<int>{4, 2}));
  EXPECT_TRUE(StripsOf(kPendingOutline).empty());
  // The numbers are drawn in pixels, and the frame's projection is set back.
  EXPECT_NE(log.find("SetTransform Projection " + MatrixText(PixelProjection(400, 300))), std::string::npos);
  EXPECT_EQ(device.Calls()[device.Calls().size() - 3].text,
            "SetTransform Projection " + MatrixText(overlay.projection));
}

TEST_F(OverlayFrames, PickedAndPendingTogetherWithTheTwoChosenDoorsHighlighted) {
  frame.pickedNode = picked.get();
  overlay.pendingNode = pending.get();
  overlay.pickedDoor = 0;
  overlay.pendingDoor = 0;
  const std::string log = Frame();
  ExpectGolden(log, "overlay-picked-and-pending.log");
  EXPECT_EQ(StripsOf(kPickedOutline), (std::vector<int>{15}));
  EXPECT_EQ(StripsOf(kPendingOutline), (std::vector<int>{15}));
  // Chosen: door 0 of each node (markers, then the two "0"s); the others: door 1 of each.
  EXPECT_EQ(StripsOf(kChosenDoorColour), (std::vector<int>{4, 4, 4, 4}));
  EXPECT_EQ(StripsOf(kDoorColour), (std::vector<int>{4, 4, 2, 2}));
}

TEST_F(OverlayFrames, AnUnchangedOverlayDrawsFromTheBuffersOfTheFrameBefore) {
  frame.pickedNode = picked.get();
  const auto made = [&] {
    int count = 0;
    for (const RecordedCall& call : device.Calls())
      count += call.kind == RecordedCall::Kind::CreateVertexBuffer || call.kind == RecordedCall::Kind::CreateIndexBuffer;
    return count;
  };
  Frame();
  EXPECT_EQ(made(), 5);  // the grid, the picked node's lines, the numbers' boxes, their indices and strokes
  // The same overlay again: without a buffer made.
  Frame();
  EXPECT_EQ(made(), 0);
  // The white square moved: only the grid's buffer is made again.
  frame.highlightCell = {1, 0};
  Frame();
  EXPECT_EQ(made(), 1);
}

TEST(DoorMarker, PointsOutOfTheNodeAlongTheDoorsFacing) {
  auto node = TriangleNode({{Flat(0, 0, 0)}});
  node->doors = {DoorAt({6, 0, 1}, 1, 0), DoorAt({0, -6, 0}, 0, -1), DoorAt({0, 0, 0}, 0, 0)};
  node->doors[2].orientation = {0, 0, 1, 0, 1, 0, -1, 0, 0};  // facing straight up
  const auto east = DoorMarkerOf(*node, 0);
  ASSERT_TRUE(east);
  EXPECT_EQ(east->base, (Vec3{6, 0, 1.1f}));
  EXPECT_EQ(east->tip, (Vec3{8, 0, 1.1f}));
  const auto south = DoorMarkerOf(*node, 1);
  ASSERT_TRUE(south);
  EXPECT_EQ(south->direction, (Vec3{0, -1, 0}));
  EXPECT_FALSE(DoorMarkerOf(*node, 2));
  EXPECT_FALSE(DoorMarkerOf(*node, 3));
  EXPECT_FALSE(DoorMarkerOf(*node, -1));
}

TEST(NumberStrokes, DigitsSideBySideCentredOnThePoint) {
  const auto one = NumberStrokes(1, 100, 50);
  ASSERT_EQ(one.size(), 1u);
  const auto twelve = NumberStrokes(12, 100, 50);
  ASSERT_EQ(twelve.size(), 2u);  // "1" and "2"
  float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
  for (const auto& stroke : twelve)
    for (const PreviewVertex& v : stroke) {
      left = std::min(left, v.x);
      right = std::max(right, v.x);
      top = std::min(top, v.y);
      bottom = std::max(bottom, v.y);
    }
  EXPECT_FLOAT_EQ(right, 107.5f);  // "2" ends at the right edge of 15 pixels of text
  EXPECT_FLOAT_EQ(top, 45);
  EXPECT_FLOAT_EQ(bottom, 55);
  EXPECT_GT(left, 92.5f - 0.01f);
}

}  // namespace
}  // namespace kn
