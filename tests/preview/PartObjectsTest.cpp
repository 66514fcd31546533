#include "preview/PartObjects.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dsres/ArchiveImpl.h"
#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "platform/ScriptedShell.h"
#include "preview/PreviewFixtures.h"
#include "preview/RecordingDevice.h"
#include "project/Project.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/SnoWriter.h"

namespace kn {
namespace {

using test::Flat;
using test::TriangleNode;

TEST(NodePartData, GroupVerticesFromItsFirstAndTrianglesTurned) {
  auto node = TriangleNode({{Flat(0, 0, 0)}, {Flat(5, 5, 1, 2), Flat(0, 0, 3)}});
  const PartData second = NodePartData(*node, 1);
  EXPECT_EQ(second.vertices, (std::vector<PreviewVertex>{{3, 3, 1, 0, 1},
                                                         {7, 3, 1, 1, 1},
                                                         {5, 7, 1, 2, 1},
                                                         {-1, -1, 3, 0, 1},
                                                         {1, -1, 3, 1, 1},
                                                         {0, 1, 3, 2, 1}}));
  // Stored (0, 1, 2) and (3, 4, 5), relative to the group's first vertex.
  EXPECT_EQ(second.indices, (std::vector<std::uint16_t>{0, 2, 1, 3, 5, 4}));
}

TEST(NodePartData, OnlyWhatTheGroupAndTheNodeHold) {
  auto node = test::OverclaimingNode();
  const PartData first = NodePartData(*node, 0);
  EXPECT_EQ(first.vertices.size(), 18u);
  EXPECT_EQ(first.indices.size(), 18u);
  // Group 1 claims 20 vertices of which the node holds 18; its triangle 1
  // keeps its place but draws nothing.
  const PartData second = NodePartData(*node, 1);
  EXPECT_EQ(second.vertices.size(), 18u);
  EXPECT_EQ(std::vector<std::uint16_t>(second.indices.begin(), second.indices.begin() + 9),
            (std::vector<std::uint16_t>{0, 2, 1, 0, 0, 0, 6, 8, 7}));

  node->groups[1].indexCount = 300;  // more than its index array
  EXPECT_EQ(NodePartData(*node, 1).indices.size(), 18u);
  node->groups[1].firstVertex = 40;  // past the node's vertices
  EXPECT_TRUE(NodePartData(*node, 1).vertices.empty());
  EXPECT_TRUE(NodePartData(*node, 1).indices.empty());
  EXPECT_TRUE(NodePartData(*node, 2).vertices.empty());
}

// Corners 0 .. 5 of one sub-mesh; corner c names vertex c and has u = c.
SubMesh PlainSubMesh(int corners) {
  SubMesh sub;
  for (int c = 0; c < corners; ++c) {
    sub.positions.push_back({float(c), 0, 0});
    sub.corners.push_back({static_cast<std::uint32_t>(c), float(c), 0});
  }
  return sub;
}

TEST(AspectPartData, CornersInFirstUseOrderAndFacesAsStored) {
  AspectMesh mesh;
  SubMesh sub = PlainSubMesh(6);
  // Material 0: one face on corners 0 .. 2; material 1 starts at corner 2.
  sub.materials = {{0, 1}, {0, 2}};
  sub.cornerStart = {0, 2};
  sub.cornerSpan = {3, 4};
  sub.faces = {{0, 1, 2}, {2, 0, 1}, {1, 2, 3}};
  mesh.subMeshes = {SubMesh{}, sub};
  const PartData data = AspectPartData(mesh, 1, 1);
  // Corners 4, 2, 3, then 5: shared corners share one vertex.
  EXPECT_EQ(data.vertices, (std::vector<PreviewVertex>{{4, 0, 0, 4, 0}, {2, 0, 0, 2, 0}, {3, 0, 0, 3, 0},
                                                       {5, 0, 0, 5, 0}}));
  EXPECT_EQ(data.indices, (std::vector<std::uint16_t>{0, 1, 2, 2, 0, 3}));

  // Weighted corners carry their own positions.
  mesh.subMeshes[1].weightedCorners = {{{9, 9, 9}, 0.5f, 0.25f}, {}, {{1, 2, 3}, 1, 1}};
  const PartData weighted = AspectPartData(mesh, 1, 0);
  EXPECT_EQ(weighted.vertices, (std::vector<PreviewVertex>{{9, 9, 9, 0.5f, 0.25f}, {}, {1, 2, 3, 1, 1}}));
}

TEST(AspectPartData, FacesNamingWhatTheSubMeshDoesNotHoldAreLeftOut) {
  AspectMesh mesh;
  SubMesh sub = PlainSubMesh(4);
  sub.corners[3].vertex = 99;  // no such vertex
  sub.materials = {{0, 5}};
  sub.cornerStart = {0};
  sub.cornerSpan = {4};
  // Past the corners, on the vertex that is not there, then a good one; the
  // material claims five faces, the sub-mesh holds four.
  sub.faces = {{0, 1, 7}, {0, 1, 3}, {2, 1, 0}, {1, 1, 1}};
  mesh.subMeshes = {sub};
  const PartData data = AspectPartData(mesh, 0, 0);
  EXPECT_EQ(data.vertices.size(), 3u);
  EXPECT_EQ(data.indices, (std::vector<std::uint16_t>{0, 1, 2, 1, 1, 1}));

  // Neither kind of corner: nothing to draw.
  mesh.subMeshes[0].corners.clear();
  EXPECT_TRUE(AspectPartData(mesh, 0, 0).indices.empty());
  EXPECT_TRUE(AspectPartData(mesh, 1, 0).indices.empty());
  EXPECT_TRUE(AspectPartData(mesh, 0, 1).indices.empty());
}

TEST(AspectPartData, NeverMoreVerticesThanSixteenBitIndicesReach) {
  AspectMesh mesh;
  SubMesh sub = PlainSubMesh(70002);
  sub.materials = {{0, 23334}};
  sub.cornerStart = {0};
  sub.cornerSpan = {70002};
  for (std::uint32_t f = 0; f < 23334; ++f)
    sub.faces.push_back({3 * f, 3 * f + 1, 3 * f + 2});
  mesh.subMeshes = {sub};
  const PartData data = AspectPartData(mesh, 0, 0);
  EXPECT_EQ(data.vertices.size(), 65535u);  // 21845 whole faces
  EXPECT_EQ(data.indices.size(), 65535u);
  EXPECT_EQ(data.indices.back(), 65534);

  // At most the material's corner span.
  mesh.subMeshes[0].cornerSpan = {7};
  EXPECT_EQ(AspectPartData(mesh, 0, 0).vertices.size(), 6u);
}

// Terrain: textures of the sets abc01 and xyz02; objects: one aspect texture.
class PartTextures : public ::testing::Test {
protected:
  std::unique_ptr<ResourceArchive> terrain = test::ArchiveOf({
      {"art/bitmaps/b_t_abc01_tex0.raw", test::RawTexture(4, 2)},
      {"art/bitmaps/b_t_xyz02_tex0.raw", test::RawTexture(1, 1)},
      {"art/bitmaps/b_t_abc01_tex1.raw", test::RawTexture(2, 2)},
      {"art/bitmaps/m_both.raw", test::RawTexture(3, 3)},
      {"art/bitmaps/m_terrain.raw", test::RawTexture(1, 2)},
      {"art/bitmaps/b_t_abc01_broken.raw", {std::byte{1}}},
  });
  std::unique_ptr<ResourceArchive> objects = test::ArchiveOf({{"art/bitmaps/m_both.raw", test::RawTexture(2, 1)}});
  ScriptedShell shell;
  ArchiveSet archives{*terrain, *objects, shell};
  RecordingDevice device;
  PreviewPartHook hook{device, archives};

  const RecordedTexture* TextureOf(const ScenePart& part) const {
    const auto* made = dynamic_cast<const PreviewPartObjects*>(part.device.get());
    return made ? RecordingDevice::Texture(made->texture.get()) : nullptr;
  }
  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& shown : shell.messages) {
      EXPECT_EQ(shown.caption, "Error");
      EXPECT_EQ(shown.icon, MessageIcon::Error);
      texts.push_back(shown.text);
    }
    return texts;
  }
};

TEST_F(PartTextures, NodeGroupsTakeTheirSetsTextureThenAnySetsAndReportEachMissingOne) {
  auto node = TriangleNode({{Flat(0, 0, 0)}, {Flat(0, 0, 0)}, {Flat(0, 0, 0)}, {Flat(0, 0, 0)}});
  node->textureSet = "xyz02";
  node->groups[2].textureName = "b_t_abc01_Gone";
  node->groups[3].textureName = "b_t_abc01_broken";
  const SceneList parts = BuildNodeParts(node, 0, &hook);
  ASSERT_EQ(parts.size(), 4u);
  EXPECT_EQ(device.Log(),
            "CreateVertexBuffer vb1 3\nCreateIndexBuffer ib2 3\nCreateTexture tex3 1 1 X8R8G8B8\n"
            "CreateVertexBuffer vb4 3\nCreateIndexBuffer ib5 3\nCreateTexture tex6 2 2 X8R8G8B8\n"
            "CreateVertexBuffer vb7 3\nCreateIndexBuffer ib8 3\n"
            "CreateVertexBuffer vb9 3\nCreateIndexBuffer ib10 3\n");
  // The pixels as the file holds them: blue, green, red, fourth byte.
  const RecordedTexture* texture = TextureOf(parts[1]);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->pixels.size(), 16u);
  EXPECT_EQ(texture->pixels[5], std::byte{2});
  // The name as the node stores it; a texture that cannot be read is no texture, and no message.
  EXPECT_EQ(Messages(), (std::vector<std::string>{"Texture \"b_t_abc01_Gone\" Not Found"}));

  // Each part asks on its own: the same missing texture twice is two messages.
  auto twice = TriangleNode({{Flat(0, 0, 0)}, {Flat(0, 0, 0)}});
  twice->groups[0].textureName = twice->groups[1].textureName = "b_t_abc01_gone";
  shell.messages.clear();
  BuildNodeParts(twice, 0, &hook);
  EXPECT_EQ(Messages().size(), 2u);
}

// An aspect with the texture names given and one material using texture index.
std::shared_ptr<AspectMesh> OneFaceAspect(std::vector<std::string> names, std::uint32_t textureIndex) {
  auto mesh = std::make_shared<AspectMesh>();
  SubMesh sub = PlainSubMesh(3);
  sub.materialCount = 1;
  sub.materials = {{textureIndex, 1}};
  sub.cornerStart = {0};
  sub.cornerSpan = {3};
  sub.faces = {{0, 1, 2}};
  mesh->subMeshes = {sub};
  mesh->textureNames = std::move(names);
  return mesh;
}

TEST_F(PartTextures, AspectTakesItsMaterialsTextureFromObjectsThenTerrain) {
  struct Row {
    std::vector<std::string> names;
    std::uint32_t textureIndex;
    int width, height;  // 0: no texture
    std::vector<std::string> messages;
  };
  const Row rows[] = {
      {{"m_nowhere", "m_both"}, 1, 2, 1, {}},  // the material's texture, as the model export names it
      {{"m_terrain"}, 0, 1, 2, {}},            // not among the objects
      {{"m_nowhere"}, 0, 0, 0, {"Texture \"m_nowhere\" Not Found"}},
      {{"m_both"}, 3, 0, 0, {}},  // no such texture name: no texture, nothing to report
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.names.front());
    shell.messages.clear();
    const ScenePart part = BuildAspectParts(OneFaceAspect(row.names, row.textureIndex), 0, &hook);
    const RecordedTexture* texture = TextureOf(part);
    if (row.width == 0) {
      EXPECT_EQ(texture, nullptr);
    } else {
      ASSERT_NE(texture, nullptr);
      EXPECT_EQ(texture->width, row.width);
      EXPECT_EQ(texture->height, row.height);
      EXPECT_EQ(texture->format, TextureFormat::A8R8G8B8);
    }
    EXPECT_EQ(Messages(), row.messages);
  }
}

TEST_F(PartTextures, ObjectsTheDeviceRefusesAreLeftOutAndAllGoWithTheirPartsAndTheHook) {
  auto node = TriangleNode({{Flat(0, 0, 0)}, {Flat(0, 0, 0)}});
  auto own = std::make_unique<PreviewPartHook>(device, archives);
  SceneList parts = BuildNodeParts(node, 0, own.get());
  EXPECT_EQ(device.LiveObjects(), 6);
  device.refuseTextures = true;
  SceneList refused = BuildNodeParts(node, 0, &hook);
  EXPECT_EQ(TextureOf(refused[0]), nullptr);
  EXPECT_TRUE(shell.messages.empty());  // found but not made: not a missing texture
  EXPECT_EQ(hook.KeptTextures(), 0u);   // nor kept: the next part asks again
  ReleaseScene(parts);
  ReleaseScene(refused);
  EXPECT_EQ(device.LiveObjects(), 2);  // the textures kept for the scenes to come
  own.reset();
  EXPECT_EQ(device.LiveObjects(), 0);
}

// Textures made so far.
int TexturesMade(const RecordingDevice& device) {
  int made = 0;
  for (const RecordedCall& call : device.Calls()) made += call.kind == RecordedCall::Kind::CreateTexture;
  return made;
}

TEST_F(PartTextures, PartsOfOneTextureEntryShareOneTextureInEachFormat) {
  auto node = TriangleNode({{Flat(0, 0, 0)}, {Flat(0, 0, 0)}, {Flat(0, 0, 0)}});
  node->groups[1].textureName = node->groups[0].textureName;
  node->groups[2].textureName = "b_t_abc01_tex1";
  const SceneList parts = BuildNodeParts(node, 0, &hook);
  EXPECT_EQ(TexturesMade(device), 2);
  ASSERT_NE(TextureOf(parts[0]), nullptr);
  EXPECT_EQ(TextureOf(parts[1]), TextureOf(parts[0]));
  EXPECT_NE(TextureOf(parts[2]), TextureOf(parts[0]));
  // The same entry as an aspect's texture keeps its fourth byte: a texture of its own.
  const ScenePart aspect = BuildAspectParts(OneFaceAspect({"b_t_abc01_tex0"}, 0), 0, &hook);
  ASSERT_NE(TextureOf(aspect), nullptr);
  EXPECT_EQ(TextureOf(aspect)->format, TextureFormat::A8R8G8B8);
  EXPECT_EQ(TexturesMade(device), 3);
  const ScenePart again = BuildAspectParts(OneFaceAspect({"b_t_abc01_tex0"}, 0), 0, &hook);
  EXPECT_EQ(TextureOf(again), TextureOf(aspect));
  EXPECT_EQ(TexturesMade(device), 3);
}

// One scene after another, each dropped before the next is made (the
// window's tile switch): a texture that one of the last two scenes took is
// not made again; one that neither took is.
TEST_F(PartTextures, TheHookKeepsWhatTheLastTwoScenesTookForTheNext) {
  struct Step {
    const char* texture;
    const char* set;
    int made;          // textures made for it
    std::size_t kept;  // kept once it is dropped
  };
  const Step steps[] = {
      {"b_t_abc01_tex0", "abc01", 1, 1},
      {"b_t_abc01_tex1", "abc01", 1, 2},
      {"b_t_abc01_tex0", "abc01", 0, 2},  // back to the first: nothing to make
      {"b_t_abc01_tex0", "xyz02", 1, 2},  // tex1 was taken by neither of the last two: it goes
      {"b_t_abc01_tex1", "abc01", 1, 2},
      {"b_t_abc01_tex0", "xyz02", 0, 2},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::string(step.texture) + " in " + step.set);
    auto node = TriangleNode({{Flat(0, 0, 0)}});
    node->groups[0].textureName = step.texture;
    node->textureSet = step.set;
    const int before = TexturesMade(device);
    SceneList scene = BuildNodeParts(node, 0, &hook);
    EXPECT_NE(TextureOf(scene[0]), nullptr);
    EXPECT_EQ(TexturesMade(device) - before, step.made);
    ReleaseScene(scene);
    hook.ForgetUnused();
    hook.ForgetUnused();  // nothing taken since the last call: nothing goes
    EXPECT_EQ(hook.KeptTextures(), step.kept);
    EXPECT_EQ(device.LiveObjects(), static_cast<int>(step.kept));
  }
  EXPECT_TRUE(shell.messages.empty());
}

TEST_F(PartTextures, ADamagedTextureIsReadAndToldForEveryPartAndNotKeptReadAheadOrNot) {
  ArchiveBuilder builder;
  // Chunks of one grey that deflate well (a chunk that does not is stored as it is).
  builder.AddFile("art/bitmaps/b_t_abc01_tex0.raw", RawBytes(16, 16, std::vector<std::byte>(1024, std::byte{0x80})),
                  ArchiveFileOptions::Zlib(256));
  ArchiveImage image = builder.Build();
  const auto& chunks = image.entries.at("art/bitmaps/b_t_abc01_tex0.raw").chunkOffsets;
  ASSERT_GE(chunks.size(), 2u);
  image.bytes[chunks.back()] = image.bytes[chunks.back() + 1] = std::byte{0xFF};
  const auto damaged = OpenArchiveFromMemory(image.bytes);
  const ArchiveSet set{*damaged, *damaged, shell};
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "read ahead" : "not read ahead");
    shell.messages.clear();
    device.ClearLog();
    PreviewPartHook own(device, set);
    auto node = TriangleNode({{Flat(0, 0, 0)}, {Flat(0, 0, 0)}});
    node->groups[1].textureName = node->groups[0].textureName;
    const PartDeviceHook::NodeTexture wanted[] = {{"b_t_abc01_tex0", "abc01"}};
    if (ahead) own.ReadNodeTexturesAhead(wanted);
    EXPECT_TRUE(shell.messages.empty());
    const SceneList parts = BuildNodeParts(node, 0, &own);
    ASSERT_EQ(shell.messages.size(), 2u);
    EXPECT_NE(shell.messages[0].text.find("art/bitmaps/b_t_abc01_tex0.raw: 1 of "), std::string::npos)
        << shell.messages[0].text;
    EXPECT_EQ(shell.messages[1].text, shell.messages[0].text);
    EXPECT_EQ(TexturesMade(device), 2);
    EXPECT_EQ(own.KeptTextures(), 0u);
  }
}

// Textures read ahead on threads: the parts make the same device calls, in
// the same order, and show the same messages as parts that read their own;
// what was read ahead and not taken goes with the scene.
TEST_F(PartTextures, TexturesReadAheadGiveThePartsTheSameCalls) {
  auto node = TriangleNode({{Flat(0, 0, 0)}, {Flat(0, 0, 0)}, {Flat(0, 0, 0)}, {Flat(0, 0, 0)}});
  node->textureSet = "xyz02";
  node->groups[2].textureName = "b_t_abc01_Gone";
  node->groups[3].textureName = "b_t_abc01_broken";
  const auto made = [&](bool ahead) {
    RecordingDevice own;
    PreviewPartHook ownHook(own, archives);
    shell.messages.clear();
    if (ahead) {
      std::vector<PartDeviceHook::NodeTexture> wanted;
      for (const TextureGroup& group : node->groups) wanted.push_back({group.textureName, node->textureSet});
      wanted.push_back({"b_t_abc01_tex1", "abc01"});  // not taken
      ownHook.ReadNodeTexturesAhead(wanted);
    }
    SceneList parts = BuildNodeParts(node, 0, &ownHook);
    std::string log = own.Log();
    for (const auto& shown : shell.messages) log += "message " + shown.text + "\n";
    ReleaseScene(parts);
    ownHook.ForgetUnused();
    ownHook.ForgetUnused();
    return log + "live " + std::to_string(own.LiveObjects()) + "\n";
  };
  const std::string direct = made(false);
  EXPECT_NE(direct.find("CreateTexture tex3 1 1 X8R8G8B8\n"), std::string::npos) << direct;
  EXPECT_EQ(made(true), direct);
}

// A node file under the tile's node name; its one group's texture is not in the archive.
TEST(TileSceneWithoutDevice, LooksUpNoTextureAndShowsNoMessage) {
  SnoBuilder sno;
  for (int v = 0; v < 3; ++v)
    sno.AddVertex({{float(v), 0, float(v == 2)}});
  SnoGroup group;
  group.textureName = "b_t_abc01_missing";
  group.vertexCount = 3;
  group.indices = {0, 1, 2};
  sno.AddGroup(group);
  auto archive = test::ArchiveOf({{"art/terrain/t_abc01_floor.sno", sno.Bytes()}});
  Tile tile;
  tile.nodes.resize(2);
  tile.nodes[0].meshName = tile.nodes[1].meshName = "t_abc01_floor";
  ScriptedShell shell;
  ArchiveSet archives{*archive, *archive, shell};

  const SceneList batch = LoadTileScene(tile, archives);
  ASSERT_EQ(batch.size(), 2u);
  EXPECT_EQ(batch[0].device, nullptr);
  EXPECT_TRUE(shell.messages.empty());

  // With the preview's device: a lookup and a message for each part.
  RecordingDevice device;
  PreviewPartHook hook(device, archives);
  const SceneList shown = LoadTileScene(tile, archives, &hook);
  EXPECT_NE(shown[0].device, nullptr);
  EXPECT_EQ(shell.messages.size(), 2u);
}

}  // namespace
}  // namespace kn
