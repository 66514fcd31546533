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
            "SetTexture tex9\n"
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
            "SetMaterial 1 0 0 1\n"
            "DrawIndexedTriangles 0 3 0 1\n"
            "SetFillMode Wireframe\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetStreamSource vb5\n"
            "SetIndices ib6\n"
            "DrawIndexedTriangles 0 6 0 2\n"
            "SetFillMode Solid\n"
            "SetMaterial 1 1 1 1\n"
            "DrawIndexedTriangles 0 6 3 1\n"
            "SetFillMode Wireframe\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetTransform World -0 1 0 0 / 1 0 0 0 / -0 0 1 0 / -0 0 0 1\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetStreamSource vb7\n"
            "SetIndices ib8\n"
            "DrawIndexedTriangles 0 6 0 2\n"
            "SetFillMode Solid\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "DrawIndexedTriangles 0 6 0 1\n"
            "SetFillMode Wireframe\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "EndScene\n"
            "Present\n");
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
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 0 1\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 3 1\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 6 1\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 9 1\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 12 1\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 15 1\n"
            "SetFillMode Wireframe\n"
            "SetMaterial 0.85 0.85 0.85 0.85\n"
            "SetStreamSource vb5\n"
            "SetIndices ib6\n"
            "DrawIndexedTriangles 0 18 0 6\n"
            "SetFillMode Solid\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 0 1\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 6 1\n"
            "SetMaterial 0 1 0 1\n"
            "DrawIndexedTriangles 0 18 9 1\n"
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
