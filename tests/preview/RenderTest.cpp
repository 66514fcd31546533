#include "preview/Render.h"

#include <gtest/gtest.h>

#include <string>

#include "dsres/Archives.h"
#include "platform/ScriptedShell.h"
#include "preview/PartObjects.h"
#include "preview/PreviewFixtures.h"
#include "preview/RecordingDevice.h"

namespace kn {
namespace {

using test::Flat;
using test::TriangleNode;

// An unturned camera, so that the view matrix is one exact translation.
constexpr Camera kStraightDown{0, 0, 20, 0, 0};

class Frames : public ::testing::Test {
protected:
  Frames() : resources(CreatePreviewResources(device)) {}

  void Add(const std::shared_ptr<NodeMesh>& mesh) { AppendToScene(scene, BuildNodeParts(mesh, 0, &hook)); }
  std::string Frame(const FrameState& frame) {
    device.ClearLog();
    RenderScene(device, resources, scene, frame);
    return device.Log();
  }

  RecordingDevice device;
  PreviewResources resources;
  // The texture of every node group 0 is there, of group 1 not.
  std::unique_ptr<ResourceArchive> archive = test::ArchiveOf({{"art/bitmaps/b_t_abc01_tex0.raw", test::RawTexture(2, 2)}});
  ScriptedShell shell;
  ArchiveSet archives{*archive, *archive, shell};
  PreviewPartHook hook{device, archives};
  SceneList scene;
};

TEST_F(Frames, CellMarkerIsMadeOnceAndAnEmptySceneStillClearsDrawsItAndPresents) {
  EXPECT_EQ(device.Log(),
            "SetTransform World 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 0 0 1\n"
            "CreateVertexBuffer vb1 5\n");
  const RecordedBuffer* marker = RecordingDevice::Buffer(resources.cellMarker.get());
  ASSERT_NE(marker, nullptr);
  EXPECT_EQ(marker->vertices, (std::vector<PreviewVertex>{{-6, -6, 0.01f, 0, 0},
                                                          {6, -6, 0.01f, 0, 0},
                                                          {6, 6, 0.01f, 0, 0},
                                                          {-6, 6, 0.01f, 0, 0},
                                                          {-6, -6, 0.01f, 0, 0}}));

  EXPECT_EQ(Frame({ViewMode::TileView, nullptr, {0, 0}, kStraightDown}),
            "SetTransform View 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 0 20 1\n"
            "Clear 0.5019608 0.5019608 0.5019608 0 depth 1\n"
            "BeginScene\n"
            "SetTransform World 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 -0 0 1\n"
            "SetStreamSource vb1\n"
            "SetMaterial 1 1 1 1\n"
            "SetTexture none\n"
            "SetFillMode Wireframe\n"
            "DrawLineStrip 0 4\n"
            "SetFillMode Solid\n"
            "EndScene\n"
            "Present\n");
}

// Node a: one triangle in group 0 and two in group 1, placed at (1, 2, 3);
// node b: two triangles in one group, turned a quarter.
class TwoNodeTile : public Frames {
protected:
  void SetUp() override {
    a = TriangleNode({{Flat(0, 0, 0)}, {Flat(2, 0, 0), Flat(4, 0, 0)}}, {1, 2, 3});
    b = TriangleNode({{Flat(0, 0, 0), Flat(2, 0, 0)}});
    b->orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    a->faceMaterials = {0x00010002, 0, 17};  // only the low 16 bits are the material
    b->faceMaterials = {4, 0};
    Add(a);
    Add(b);
  }
  std::shared_ptr<NodeMesh> a, b;
};

TEST_F(TwoNodeTile, TileViewDrawsSolidTexturedWithThePickedNodeWhite) {
  EXPECT_EQ(Frame({ViewMode::TileView, b.get(), {1, 2}, kStraightDown}),
            "SetTransform View 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 0 20 1\n"
            "Clear 0.5019608 0.5019608 0.5019608 0 depth 1\n"
            "BeginScene\n"
            "SetTransform World 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 12 -24 0 1\n"
            "SetStreamSource vb1\n"
            "SetMaterial 1 1 1 1\n"
            "SetTexture none\n"
            "SetFillMode Wireframe\n"
            "DrawLineStrip 0 4\n"
            "SetFillMode Solid\n"
            "SetTransform World -1 0 0 0 / -0 1 0 0 / -0 0 1 0 / -1 2 3 1\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetTexture tex4\n"
            "SetStreamSource vb2\n"
            "SetIndices ib3\n"
            "DrawIndexedTriangles 0 3 0 1\n"
            "SetTexture none\n"
            "SetStreamSource vb5\n"
            "SetIndices ib6\n"
            "DrawIndexedTriangles 0 6 0 2\n"
            "SetTransform World -0 1 0 0 / 1 0 0 0 / -0 0 1 0 / -0 0 0 1\n"
            "SetMaterial 1 1 1 1\n"
            "SetTexture tex4\n"  // the texture entry of node a's group 0, shared
            "SetStreamSource vb7\n"
            "SetIndices ib8\n"
            "DrawIndexedTriangles 0 6 0 2\n"
            "EndScene\n"
            "Present\n");
}

TEST_F(TwoNodeTile, WalkmeshViewDrawsWireFramesAndFillsEachPaintedFace) {
  EXPECT_EQ(Frame({ViewMode::WalkmeshView, nullptr, {0, 0}, kStraightDown}),
            "SetTransform View 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 0 20 1\n"
            "Clear 0.5019608 0.5019608 0.5019608 0 depth 1\n"
            "BeginScene\n"
            "SetTransform World 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 -0 0 1\n"
            "SetStreamSource vb1\n"
            "SetMaterial 1 1 1 1\n"
            "SetTexture none\n"
            "SetFillMode Wireframe\n"
            "DrawLineStrip 0 4\n"
            "SetTransform World -1 0 0 0 / -0 1 0 0 / -0 0 1 0 / -1 2 3 1\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetStreamSource vb2\n"
            "SetIndices ib3\n"
            "DrawIndexedTriangles 0 3 0 1\n"
            "SetFillMode Solid\n"
            "CreateIndexBuffer ib9 3\n"
            "SetIndices ib9\n"
            "SetMaterial 1 0 0 1\n"
            "DrawIndexedTriangles 0 3 0 1\n"
            "SetFillMode Wireframe\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetStreamSource vb5\n"
            "SetIndices ib6\n"
            "DrawIndexedTriangles 0 6 0 2\n"
            "SetFillMode Solid\n"
            "CreateIndexBuffer ib10 3\n"
            "SetIndices ib10\n"
            "SetMaterial 1 1 1 1\n"
            "DrawIndexedTriangles 0 6 0 1\n"
            "SetFillMode Wireframe\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetTransform World -0 1 0 0 / 1 0 0 0 / -0 0 1 0 / -0 0 0 1\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetStreamSource vb7\n"
            "SetIndices ib8\n"
            "DrawIndexedTriangles 0 6 0 2\n"
            "SetFillMode Solid\n"
            "CreateIndexBuffer ib11 3\n"
            "SetIndices ib11\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "DrawIndexedTriangles 0 6 0 1\n"
            "SetFillMode Wireframe\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "EndScene\n"
            "Present\n");
}

// The painted faces of a part in one buffer, drawn one colour at a time:
// opaque colours in order of their first face, each colour's faces in stored
// order; a part with grey (translucent) and another colour keeps stored order
// and joins only neighbouring faces of one colour. Unpainted faces are left out,
// material numbers of one colour (only the low 16 bits count) share a draw.
TEST_F(Frames, WalkmeshViewDrawsEachPartsPaintOneColourAtATime) {
  struct Row {
    std::vector<std::uint32_t> paint;
    std::vector<std::uint16_t> indices;
    std::string draws;
  };
  const Row rows[] = {
      {{2, 1, 2, 0, 0x10001},
       {0, 2, 1, 6, 8, 7, 3, 5, 4, 12, 14, 13},
       "SetMaterial 1 0 0 1\nDrawIndexedTriangles 0 15 0 2\n"
       "SetMaterial 0.7 0.5 0.2 1\nDrawIndexedTriangles 0 15 6 2\n"},
      {{7, 9, 3, 17, 3},
       {0, 2, 1, 3, 5, 4, 9, 11, 10, 6, 8, 7, 12, 14, 13},
       "SetMaterial 1 1 1 1\nDrawIndexedTriangles 0 15 0 3\n"
       "SetMaterial 0 1 0 1\nDrawIndexedTriangles 0 15 9 2\n"},
      {{4, 2, 4, 4, 2},
       {0, 2, 1, 3, 5, 4, 6, 8, 7, 9, 11, 10, 12, 14, 13},
       "SetMaterial 0.85 0.85 0.85 0.85\nDrawIndexedTriangles 0 15 0 1\n"
       "SetMaterial 1 0 0 1\nDrawIndexedTriangles 0 15 3 1\n"
       "SetMaterial 0.85 0.85 0.85 0.85\nDrawIndexedTriangles 0 15 6 2\n"
       "SetMaterial 1 0 0 1\nDrawIndexedTriangles 0 15 12 1\n"},
      {{4, 0, 4, 4, 4},
       {0, 2, 1, 6, 8, 7, 9, 11, 10, 12, 14, 13},
       "SetMaterial 0.85 0.85 0.85 0.85\nDrawIndexedTriangles 0 15 0 4\n"},
  };
  for (const Row& row : rows) {
    scene.clear();
    auto node = TriangleNode({{Flat(0, 0, 0), Flat(3, 0, 0), Flat(6, 0, 0), Flat(9, 0, 0), Flat(12, 0, 0)}});
    node->faceMaterials = row.paint;
    Add(node);
    const std::string log = Frame({ViewMode::WalkmeshView, nullptr, {0, 0}, kStraightDown});
    const auto& objects = static_cast<const PreviewPartObjects&>(*scene[0].device);
    const RecordedBuffer* paint = RecordingDevice::Buffer(objects.paintBatches.indices.get());
    ASSERT_NE(paint, nullptr) << row.draws;
    EXPECT_EQ(paint->indices, row.indices) << row.draws;
    const std::string from = "SetIndices " + paint->name + "\n";
    ASSERT_NE(log.find(from), std::string::npos) << log;
    const std::size_t start = log.find(from) + from.size();
    EXPECT_EQ(log.substr(start, log.find("SetFillMode Wireframe", start) - start), row.draws);
  }
}

// The grouping is made once per change of paint, for the part whose paint
// changed; nothing painted makes no buffer; a device that refuses the buffer
// gets the faces one by one, as they are stored.
TEST_F(TwoNodeTile, PaintIsGroupedAgainOnlyForThePartWhosePaintChanged) {
  const FrameState walkmesh{ViewMode::WalkmeshView, nullptr, {0, 0}, kStraightDown};
  const auto made = [](const std::string& log) {
    std::vector<std::string> lines;
    for (std::size_t at = log.find("CreateIndexBuffer"); at != std::string::npos;
         at = log.find("CreateIndexBuffer", at + 1))
      lines.push_back(log.substr(at, log.find('\n', at) - at));
    return lines;
  };
  EXPECT_EQ(made(Frame(walkmesh)).size(), 3u);
  const std::string again = Frame(walkmesh);
  EXPECT_EQ(made(again), std::vector<std::string>{});
  EXPECT_NE(again.find("SetIndices ib11\nSetMaterial 0.85 0.85 0.85 0.85\nDrawIndexedTriangles 0 6 0 1\n"),
            std::string::npos);
  // The tile view leaves the grouping alone.
  EXPECT_EQ(made(Frame({ViewMode::TileView, nullptr, {0, 0}, kStraightDown})), std::vector<std::string>{});

  b->faceMaterials = {4, 6};  // node b's part: grey and blue, in stored order
  std::string log = Frame(walkmesh);
  EXPECT_EQ(made(log), std::vector<std::string>{"CreateIndexBuffer ib12 6"});
  EXPECT_NE(log.find("SetIndices ib12\n"
                     "SetMaterial 0.85 0.85 0.85 0.85\nDrawIndexedTriangles 0 6 0 1\n"
                     "SetMaterial 0 0 1 1\nDrawIndexedTriangles 0 6 3 1\n"
                     "SetFillMode Wireframe\n"),
            std::string::npos)
      << log;

  a->faceMaterials = {0, 0, 0};  // group 0 and group 1 of node a: both unpainted now
  log = Frame(walkmesh);
  EXPECT_EQ(made(log), std::vector<std::string>{});
  EXPECT_EQ(log.find("SetIndices ib9"), std::string::npos);
  EXPECT_EQ(log.find("SetIndices ib10"), std::string::npos);

  a->faceMaterials = {0, 3, 3};
  device.refuseBuffers = true;
  log = Frame(walkmesh);
  EXPECT_NE(log.find("SetFillMode Solid\nCreateIndexBuffer refused 6\n"
                     "SetMaterial 0 1 0 1\nDrawIndexedTriangles 0 6 0 1\n"
                     "SetMaterial 0 1 0 1\nDrawIndexedTriangles 0 6 3 1\n"
                     "SetFillMode Wireframe\n"),
            std::string::npos)
      << log;
}

TEST(WalkmeshColour, EachMaterialsColour) {
  const std::pair<int, Colour> rows[] = {
      {1, {0.7f, 0.5f, 0.2f, 1}}, {2, {1, 0, 0, 1}},       {3, {0, 1, 0, 1}}, {4, {0.85f, 0.85f, 0.85f, 0.85f}},
      {5, {0.4f, 0.3f, 0.1f, 1}}, {6, {0, 0, 1, 1}},       {7, {1, 1, 1, 1}}, {17, {1, 1, 1, 1}},
      {0xffff, {1, 1, 1, 1}},
  };
  for (const auto& [material, colour] : rows)
    EXPECT_EQ(WalkmeshColour(material), colour) << material;
}

TEST_F(Frames, AspectIsScaledAndOffsetInTheMaterialBeforeIt) {
  auto aspect = std::make_shared<AspectMesh>();
  aspect->scale = 0.5f;
  aspect->offset = {1, -2, 3};
  aspect->orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // not applied
  SubMesh sub;
  sub.materialCount = 1;
  sub.materials = {{0, 1}};
  sub.cornerStart = {0};
  sub.cornerSpan = {3};
  sub.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  sub.corners = {{0}, {1}, {2}};
  sub.faces = {{0, 1, 2}};
  aspect->subMeshes = {SubMesh{}, sub};
  aspect->textureNames = {"m_lid"};  // not found
  scene.push_back(BuildAspectParts(aspect, 0, &hook));
  EXPECT_EQ(Frame({ViewMode::PlaceableView, nullptr, {0, 0}, kStraightDown}),
            "SetTransform View 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 0 20 1\n"
            "Clear 0.5019608 0.5019608 0.5019608 0 depth 1\n"
            "BeginScene\n"
            "SetTransform World 1 0 0 0 / 0 1 0 0 / 0 0 1 0 / 0 -0 0 1\n"
            "SetStreamSource vb1\n"
            "SetMaterial 1 1 1 1\n"
            "SetTexture none\n"
            "SetFillMode Wireframe\n"
            "DrawLineStrip 0 4\n"
            "SetFillMode Solid\n"
            "SetTransform World 0.5 0 0 0 / 0 0.5 0 0 / 0 0 0.5 0 / 1 -2 3 1\n"
            "SetTexture none\n"
            "SetStreamSource vb2\n"
            "SetIndices ib3\n"
            "DrawIndexedTriangles 0 3 0 1\n"
            "EndScene\n"
            "Present\n");
}

// F = 10 faces, two groups of 18 indices: group 1's faces 10 and 11 have no
// entry, and its triangle 1 names a corner past its vertices.
TEST_F(Frames, WalkmeshViewPaintsOnlyFacesInsideTheGroupAndTheNode) {
  auto node = test::OverclaimingNode();
  node->faceMaterials.assign(10, 3);
  node->position = {};
  node->orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  Add(node);
  const std::string log = Frame({ViewMode::WalkmeshView, nullptr, {0, 0}, kStraightDown});
  const std::string partOf = "SetFillMode Wireframe\nDrawLineStrip 0 4\n";
  EXPECT_EQ(log.substr(log.find(partOf) + partOf.size()),
            "SetTransform World -1 0 0 0 / -0 1 0 0 / -0 0 1 0 / -0 0 0 1\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetStreamSource vb2\n"
            "SetIndices ib3\n"
            "DrawIndexedTriangles 0 18 0 6\n"
            "SetFillMode Solid\n"
            "CreateIndexBuffer ib7 18\n"
            "SetIndices ib7\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 0 6\n"
            "SetFillMode Wireframe\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetStreamSource vb5\n"
            "SetIndices ib6\n"
            "DrawIndexedTriangles 0 18 0 6\n"
            "SetFillMode Solid\n"
            "CreateIndexBuffer ib8 9\n"
            "SetIndices ib8\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 0 3\n"
            "SetFillMode Wireframe\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "EndScene\n"
            "Present\n");
}

TEST_F(Frames, PartWithoutBuffersIsPlacedButNotDrawn) {
  device.refuseBuffers = true;
  Add(TriangleNode({{Flat(0, 0, 0)}}));
  device.refuseBuffers = false;
  const std::string log = Frame({ViewMode::TileView, nullptr, {0, 0}, kStraightDown});
  const std::string partOf = "DrawLineStrip 0 4\nSetFillMode Solid\n";
  EXPECT_EQ(log.substr(log.find(partOf) + partOf.size()),
            "SetTransform World -1 0 0 0 / -0 1 0 0 / -0 0 1 0 / -0 0 0 1\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetTexture tex2\n"
            "EndScene\n"
            "Present\n");
}

}  // namespace
}  // namespace kn
