#include "project/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "support/RecordingLog.h"
#include "project/Project.h"
#include "support/Aspects.h"
#include "support/TempFolder.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/SnoWriter.h"

namespace kn {
namespace {

// A node mesh with the given number of vertices per texture group and
// three indices (one triangle) per vertex-count unit.
std::shared_ptr<NodeMesh> MakeNode(std::string name, std::vector<int> groupSizes) {
  auto mesh = std::make_shared<NodeMesh>();
  mesh->name = std::move(name);
  mesh->textureSet = "abc01";
  int firstFace = 0;
  for (int size : groupSizes) {
    TextureGroup group;
    group.textureName = "t_" + std::to_string(size);
    group.vertexCount = size;
    group.indexCount = size * 3 + 1;  // the stray index is no triangle
    group.indices.assign(static_cast<std::size_t>(size) * 3, 0);
    group.firstFace = firstFace;
    firstFace += size;
    mesh->groups.push_back(std::move(group));
  }
  mesh->groupCount = static_cast<std::int32_t>(groupSizes.size());
  mesh->faceCount = firstFace;
  mesh->faceMaterials.assign(static_cast<std::size_t>(firstFace), 0);
  mesh->orientation = kIdentity3;
  return mesh;
}

struct CountingDevice : PartDeviceObjects {
  explicit CountingDevice(int* alive) : alive_(alive) { ++*alive_; }
  ~CountingDevice() override { --*alive_; }
  int* alive_;
};

struct RecordingHook : PartDeviceHook {
  std::unique_ptr<PartDeviceObjects> CreateNodePart(const NodeMesh&, int group) override {
    nodeGroups.push_back(group);
    return std::make_unique<CountingDevice>(&alive);
  }
  std::unique_ptr<PartDeviceObjects> CreateAspectPart(const AspectMesh&, int subMesh, int material) override {
    aspectCalls.emplace_back(subMesh, material);
    return std::make_unique<CountingDevice>(&alive);
  }
  std::vector<int> nodeGroups;
  std::vector<std::pair<int, int>> aspectCalls;
  int alive = 0;
};

std::vector<const NodeMesh*> MeshesOf(const SceneList& list) {
  std::vector<const NodeMesh*> meshes;
  for (const ScenePart& part : list)
    meshes.push_back(part.nodeMesh.get());
  return meshes;
}

TEST(BuildNodeParts, OnePartPerTextureGroupEachSharingTheMesh) {
  auto mesh = MakeNode("t_abc01_floor", {4, 5, 6});
  SceneList parts = BuildNodeParts(mesh, 0);
  ASSERT_EQ(parts.size(), 3u);
  for (int g = 0; g < 3; ++g) {
    SCOPED_TRACE(g);
    const ScenePart& part = parts[static_cast<std::size_t>(g)];
    EXPECT_EQ(part.partIndex, g);
    EXPECT_EQ(part.nodeMesh, mesh);
    EXPECT_EQ(part.aspectMesh, nullptr);
    EXPECT_EQ(part.vertexCount, 4 + g);
    EXPECT_EQ(part.triangleCount, 4 + g);
    EXPECT_EQ(part.device, nullptr);  // no preview device
  }
  EXPECT_EQ(mesh.use_count(), 4);  // three parts and this test

  // A chain may start later: the parts of groups g ... G - 1.
  SceneList tail = BuildNodeParts(mesh, 1);
  ASSERT_EQ(tail.size(), 2u);
  EXPECT_EQ(tail[0].partIndex, 1);
  EXPECT_EQ(tail[1].partIndex, 2);
  EXPECT_TRUE(BuildNodeParts(mesh, 3).empty());
}

TEST(BuildNodeParts, DeviceHookGivesEveryPartItsObjectsWithoutChangingTheChain) {
  auto mesh = MakeNode("n", {1, 2, 3});
  RecordingHook hook;
  SceneList parts = BuildNodeParts(mesh, 0, &hook);
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(hook.nodeGroups, (std::vector<int>{0, 1, 2}));
  for (const ScenePart& part : parts)
    EXPECT_NE(part.device, nullptr);
  EXPECT_EQ(hook.alive, 3);
  ReleaseScene(parts);
  EXPECT_EQ(hook.alive, 0);
  EXPECT_EQ(mesh.use_count(), 1);
}

TEST(BuildNodeParts, NodeWithoutTextureGroupsKeepsItsPlaceInTheList) {
  auto mesh = MakeNode("bare", {});
  RecordingHook hook;
  SceneList parts = BuildNodeParts(mesh, 0, &hook);
  ASSERT_EQ(parts.size(), 1u);
  EXPECT_EQ(parts[0].partIndex, 0);
  EXPECT_EQ(parts[0].vertexCount, 0);
  EXPECT_EQ(parts[0].triangleCount, 0);
  EXPECT_TRUE(hook.nodeGroups.empty());

  Tile tile;
  CommitSceneToTile(tile, parts);
  ASSERT_EQ(tile.nodes.size(), 1u);
  EXPECT_EQ(tile.nodes[0].meshName, "bare");
}

// Sub-mesh records with the given material face counts; material j of a
// record spans 10 + j corners.
std::shared_ptr<AspectMesh> MakeAspect(std::vector<std::vector<std::uint32_t>> records) {
  auto mesh = std::make_shared<AspectMesh>();
  mesh->name = "m_chair";
  for (const auto& faceCounts : records) {
    SubMesh sub;
    sub.materialCount = static_cast<std::int32_t>(faceCounts.size());
    for (std::size_t j = 0; j < faceCounts.size(); ++j) {
      sub.materials.push_back({static_cast<std::uint32_t>(j), faceCounts[j]});
      sub.cornerStart.push_back(0);
      sub.cornerSpan.push_back(static_cast<std::uint32_t>(10 + j));
    }
    mesh->subMeshes.push_back(std::move(sub));
  }
  return mesh;
}

TEST(BuildAspectParts, LocatesTheMaterialOverTheSubMeshRecords) {
  struct Row {
    int material;
    int subMesh, inSubMesh;  // -1: shows nothing
    int vertices, triangles;
  };
  // Record 0 has no materials (as in most files), record 1 two, record 2 none, record 3 one.
  const Row rows[] = {
      {0, 1, 0, 10, 7},  {1, 1, 1, 11, 8}, {2, 3, 0, 10, 9},
      {3, -1, -1, 0, 0}, {-1, -1, -1, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.material);
    auto mesh = MakeAspect({{}, {7, 8}, {}, {9}});
    RecordingHook hook;
    ScenePart part = BuildAspectParts(mesh, row.material, &hook);
    EXPECT_EQ(part.partIndex, row.material);
    EXPECT_EQ(part.aspectMesh, mesh);
    EXPECT_EQ(part.nodeMesh, nullptr);
    EXPECT_EQ(part.vertexCount, row.vertices);
    EXPECT_EQ(part.triangleCount, row.triangles);
    if (row.subMesh < 0) {
      EXPECT_TRUE(hook.aspectCalls.empty());
      EXPECT_EQ(part.device, nullptr);
    } else {
      EXPECT_EQ(hook.aspectCalls, (std::vector<std::pair<int, int>>{{row.subMesh, row.inSubMesh}}));
    }
    EXPECT_EQ(mesh.use_count(), 2);
  }
}

TEST(BuildAspectParts, AspectWithoutMaterialsOrWithShortArraysShowsNothing) {
  auto none = MakeAspect({{}, {}});
  ScenePart empty = BuildAspectParts(none, 0);
  EXPECT_EQ(empty.vertexCount, 0);
  EXPECT_EQ(empty.triangleCount, 0);

  auto noRecords = std::make_shared<AspectMesh>();
  EXPECT_EQ(BuildAspectParts(noRecords, 0).triangleCount, 0);

  // A record claiming more materials than its arrays hold.
  auto shortArrays = MakeAspect({{}, {5}});
  shortArrays->subMeshes[1].materialCount = 3;
  ScenePart part = BuildAspectParts(shortArrays, 2);
  EXPECT_EQ(part.vertexCount, 0);
  EXPECT_EQ(part.triangleCount, 0);
}

TEST(CommitSceneToTile, OneNodePerPlacedMeshInListOrder) {
  Tile tile;
  tile.columns = 2;
  tile.heights = {1, 2, 3, 4, 5, 6};
  tile.nodes.resize(5);  // replaced, not kept

  SceneList list;
  const char* names[] = {"t_a_1", "t_b_2", "t_c_3"};
  for (int i = 0; i < 3; ++i) {
    auto mesh = MakeNode(names[i], {2, 3});
    mesh->position = {float(i), 2.0f * float(i), 0.5f};
    mesh->orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    mesh->textureSet = "set" + std::to_string(i);
    mesh->faceMaterials[1] = 0x00010000u | 7u;  // all 32 bits travel
    AppendToScene(list, BuildNodeParts(mesh, 0));
  }
  ASSERT_EQ(list.size(), 6u);

  CommitSceneToTile(tile, list);
  ASSERT_EQ(tile.nodes.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const TileNode& node = tile.nodes[static_cast<std::size_t>(i)];
    EXPECT_EQ(node.meshName, names[i]);
    EXPECT_EQ(node.textureSet, "set" + std::to_string(i));
    EXPECT_EQ(node.faceCount, 5);
    EXPECT_EQ(node.surfaces, (std::vector<std::uint32_t>{0, 0x00010007u, 0, 0, 0}));
    EXPECT_EQ(node.position, (Vec3{float(i), 2.0f * float(i), 0.5f}));
    EXPECT_EQ(node.rotation, (Mat3{0, 1, 0, -1, 0, 0, 0, 0, 1}));
    EXPECT_EQ(node.reserved, 0);
  }
  // The grid is maintained elsewhere.
  EXPECT_EQ(tile.columns, 2);
  EXPECT_EQ(tile.heights.size(), 6u);

  // The committed surfaces are a copy, not the mesh's array.
  list[0].nodeMesh->faceMaterials[0] = 3;
  EXPECT_EQ(tile.nodes[0].surfaces[0], 0u);

  CommitSceneToTile(tile, {});
  EXPECT_TRUE(tile.nodes.empty());
  EXPECT_EQ(tile.nodes.capacity(), 0u);
}

TEST(CommitSceneToTile, EveryNodePastTheTenthIsKeptInOrder) {
  SceneList list;
  for (int i = 0; i < 11; ++i)
    AppendToScene(list, BuildNodeParts(MakeNode("n" + std::to_string(i), {1}), 0));
  Tile tile;
  CommitSceneToTile(tile, list);
  ASSERT_EQ(tile.nodes.size(), 11u);
  EXPECT_EQ(tile.nodes[9].meshName, "n9");
  EXPECT_EQ(tile.nodes[10].meshName, "n10");
}

TEST(CommitSceneToPlaceable, CopiesTheShownAspectsPlacement) {
  auto mesh = MakeAspect({{}, {3}});
  mesh->name = "m_barrel";
  mesh->offset = {1, 2, 3};
  mesh->orientation = {1, 0, 0, 0, 0, 1, 0, -1, 0};
  mesh->scale = 0.75f;
  SceneList list;
  list.push_back(BuildAspectParts(mesh, 0));

  Placeable placeable;
  CommitSceneToPlaceable(placeable, list);
  EXPECT_EQ(placeable.aspectName, "m_barrel");
  EXPECT_EQ(placeable.position, (Vec3{1, 2, 3}));
  EXPECT_EQ(placeable.rotation, (Mat3{1, 0, 0, 0, 0, 1, 0, -1, 0}));
  EXPECT_EQ(placeable.scale, 0.75f);

  // No list, or a list of nodes: the placeable stays as it is.
  Placeable untouched;
  untouched.aspectName = "keep";
  CommitSceneToPlaceable(untouched, {});
  CommitSceneToPlaceable(untouched, BuildNodeParts(MakeNode("n", {1}), 0));
  EXPECT_EQ(untouched.aspectName, "keep");
  EXPECT_EQ(untouched.scale, 2.0f);
}

TEST(ReleaseScene, FreesEachMeshOnceWhenItsLastPartGoes) {
  std::weak_ptr<NodeMesh> node;
  std::weak_ptr<AspectMesh> aspect;
  SceneList list;
  {
    auto mesh = MakeNode("n", {1, 1, 1});
    node = mesh;
    list = BuildNodeParts(mesh, 0);
  }
  EXPECT_EQ(node.use_count(), 3);
  list.pop_back();
  list.pop_back();
  EXPECT_FALSE(node.expired());  // one part still shows it
  {
    auto mesh = MakeAspect({{}, {1}});
    aspect = mesh;
    list.push_back(BuildAspectParts(mesh, 0));
  }
  ReleaseScene(list);
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(node.expired());
  EXPECT_TRUE(aspect.expired());
}

TEST(RemoveFromScene, RemovesOneMeshsPartsAndKeepsTheOthersInOrder) {
  auto first = MakeNode("a", {1, 1});
  auto middle = MakeNode("b", {1, 1, 1});
  auto last = MakeNode("c", {1});
  RecordingHook hook;
  SceneList list;
  AppendToScene(list, BuildNodeParts(first, 0, &hook));
  AppendToScene(list, BuildNodeParts(middle, 0, &hook));
  AppendToScene(list, BuildNodeParts(last, 0, &hook));
  ASSERT_EQ(hook.alive, 6);

  std::weak_ptr<NodeMesh> middleAlive = middle;
  const NodeMesh* middleId = middle.get();
  middle.reset();
  RemoveFromScene(list, middleId);

  EXPECT_EQ(MeshesOf(list), (std::vector<const NodeMesh*>{first.get(), first.get(), last.get()}));
  EXPECT_EQ(list[0].partIndex, 0);
  EXPECT_EQ(list[1].partIndex, 1);
  EXPECT_EQ(list[2].partIndex, 0);
  EXPECT_TRUE(middleAlive.expired());
  EXPECT_EQ(hook.alive, 3);

  // A caller that holds its own share keeps the mesh to rebuild its parts.
  RemoveFromScene(list, first.get());
  EXPECT_EQ(first.use_count(), 1);
  EXPECT_EQ(MeshesOf(list), (std::vector<const NodeMesh*>{last.get()}));

  RemoveFromScene(list, last.get());
  EXPECT_TRUE(list.empty());
}

// A node file with one triangle per group; group g has g + 1 triangles.
std::vector<std::byte> NodeFile(int groups) {
  SnoBuilder b;
  for (int v = 0; v < 3; ++v)
    b.AddVertex({{float(v), 0, float(v == 2)}});
  for (int g = 0; g < groups; ++g) {
    SnoGroup group;
    group.textureName = "b_t_x_" + std::to_string(g);
    group.vertexCount = 3;
    for (int t = 0; t <= g; ++t)
      group.indices.insert(group.indices.end(), {0, 1, 2});
    b.AddGroup(group);
  }
  return b.Bytes();
}

// Archives written with our own writer and opened with the program's reader.
class SceneLoading : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_);
    ArchiveBuilder builder;
    builder.AddFile("art/terrain/t_aaa01_floor.sno", NodeFile(2));
    builder.AddFile("art/terrain/t_bbb02_wall.sno", NodeFile(1), ArchiveFileOptions::Zlib());
    builder.AddFile("art/meshes/m_barrel.asp", test::OneTriangleAspect("m_barrel"));
    ASSERT_TRUE(builder.Save(folder_ / "terrain.dsres"));
    archive_ = OpenArchive(folder_ / "terrain.dsres");
    ASSERT_TRUE(archive_->IsOpen());
  }
  void TearDown() override {
    archive_.reset();
  }
  ArchiveSet Archives() { return {*archive_, *archive_, shell_}; }

  test::TempFolder folder_{"scene"};
  std::unique_ptr<ResourceArchive> archive_;
  ScriptedShell shell_;
};

TileNode PlacedNode(std::string name, std::int32_t faceCount, std::vector<std::uint32_t> surfaces) {
  TileNode node;
  node.meshName = std::move(name);
  node.faceCount = faceCount;
  node.surfaces = std::move(surfaces);
  node.textureSet = "zzz09";
  node.position = {12, -12, 1};
  node.rotation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
  return node;
}

TEST_F(SceneLoading, TileSceneHoldsTheFoundNodesInOrderAndSkipsMissingOnes) {
  Tile tile;
  // The stored face counts do not match the meshes (3 faces and 1 face):
  // only what both arrays hold is copied.
  tile.nodes.push_back(PlacedNode("t_aaa01_floor", 5, {11, 12, 13, 14, 15}));
  tile.nodes.push_back(PlacedNode("t_gone99_floor", 1, {1}));
  tile.nodes.push_back(PlacedNode("t_bbb02_wall", 0, {21, 22}));
  tile.nodes.push_back(PlacedNode("t_bbb02_wall", 3, {31}));
  tile.nodes.back().position = {0, 0, 0};

  SceneList list = LoadTileScene(tile, Archives());
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].partIndex, 0);
  EXPECT_EQ(list[1].partIndex, 1);
  EXPECT_EQ(list[1].triangleCount, 2);
  EXPECT_EQ(list[0].nodeMesh, list[1].nodeMesh);
  EXPECT_EQ(list[0].nodeMesh.use_count(), 2);
  EXPECT_NE(list[2].nodeMesh, list[3].nodeMesh);  // every node its own mesh

  const NodeMesh& floor = *list[0].nodeMesh;
  EXPECT_EQ(floor.name, "t_aaa01_floor");
  EXPECT_EQ(floor.faceMaterials, (std::vector<std::uint32_t>{11, 12, 13}));
  EXPECT_EQ(floor.textureSet, "zzz09");
  EXPECT_EQ(floor.position, (Vec3{12, -12, 1}));
  EXPECT_EQ(floor.orientation, (Mat3{0, 1, 0, -1, 0, 0, 0, 0, 1}));
  EXPECT_EQ(list[2].nodeMesh->faceMaterials, (std::vector<std::uint32_t>{0}));  // face count 0 copies none
  EXPECT_EQ(list[3].nodeMesh->faceMaterials, (std::vector<std::uint32_t>{31}));
  EXPECT_TRUE(shell_.messages.empty());

  // Committing gives back the nodes that were found.
  CommitSceneToTile(tile, list);
  ASSERT_EQ(tile.nodes.size(), 3u);
  EXPECT_EQ(tile.nodes[0].meshName, "t_aaa01_floor");
  EXPECT_EQ(tile.nodes[0].faceCount, 3);
  EXPECT_EQ(tile.nodes[0].surfaces, (std::vector<std::uint32_t>{11, 12, 13}));
  EXPECT_EQ(tile.nodes[2].position, (Vec3{0, 0, 0}));
}

TEST_F(SceneLoading, TileWhoseNodesAreAllMissingGivesAnEmptyList) {
  Tile tile;
  tile.nodes.push_back(PlacedNode("t_gone01_floor", 0, {}));
  tile.nodes.push_back(PlacedNode("t_gone02_floor", 0, {}));
  EXPECT_TRUE(LoadTileScene(tile, Archives()).empty());
  EXPECT_TRUE(LoadTileScene(Tile{}, Archives()).empty());
  EXPECT_TRUE(shell_.messages.empty());
}

// What a tile's scene shows of each placed node, to compare two loads.
void ExpectSameScene(const SceneList& got, const SceneList& expected) {
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t p = 0; p < got.size(); ++p) {
    SCOPED_TRACE(p);
    EXPECT_EQ(got[p].partIndex, expected[p].partIndex);
    EXPECT_EQ(got[p].vertexCount, expected[p].vertexCount);
    EXPECT_EQ(got[p].triangleCount, expected[p].triangleCount);
    ASSERT_TRUE(got[p].nodeMesh && expected[p].nodeMesh);
    const NodeMesh& a = *got[p].nodeMesh;
    const NodeMesh& b = *expected[p].nodeMesh;
    EXPECT_EQ(a.name, b.name);
    EXPECT_EQ(a.textureSet, b.textureSet);
    EXPECT_EQ(a.position, b.position);
    EXPECT_EQ(a.orientation, b.orientation);
    EXPECT_EQ(a.faceMaterials, b.faceMaterials);
    EXPECT_EQ(a.faceCount, b.faceCount);
    EXPECT_EQ(a.bounds1, b.bounds1);
    EXPECT_EQ(a.bounds2, b.bounds2);
    ASSERT_EQ(a.vertices.size(), b.vertices.size());
    for (std::size_t v = 0; v < a.vertices.size(); ++v)
      EXPECT_EQ(a.vertices[v].position, b.vertices[v].position);
    ASSERT_EQ(a.groups.size(), b.groups.size());
    for (std::size_t g = 0; g < a.groups.size(); ++g) {
      EXPECT_EQ(a.groups[g].textureName, b.groups[g].textureName);
      EXPECT_EQ(a.groups[g].indices, b.groups[g].indices);
    }
  }
}

TEST_F(SceneLoading, AMemoGivesTheSameSceneAndEveryPlacementAMeshOfItsOwn) {
  Tile tile;
  tile.nodes.push_back(PlacedNode("t_aaa01_floor", 5, {11, 12, 13, 14, 15}));
  tile.nodes.push_back(PlacedNode("t_bbb02_wall", 0, {21, 22}));
  tile.nodes.push_back(PlacedNode("t_aaa01_floor", 2, {41, 42}));
  tile.nodes.back().textureSet = "yyy08";
  tile.nodes.back().position = {0, 0, 0};
  // Another name finding the same entry: the mesh carries the name asked for.
  tile.nodes.push_back(PlacedNode("aaa01_floor", 0, {}));
  tile.nodes.push_back(PlacedNode("t_gone99_floor", 1, {1}));
  const SceneList expected = LoadTileScene(tile, Archives());

  NodeMeshMemo memo;
  // Read ahead on threads: the parsed mesh of every node that has one, in order.
  const std::vector<std::shared_ptr<const NodeMesh>> ahead = ReadNodesAhead(tile, Archives(), memo, 4);
  ASSERT_EQ(ahead.size(), 5u);
  EXPECT_EQ(ahead[0], ahead[2]);
  EXPECT_NE(ahead[0], nullptr);
  EXPECT_NE(ahead[1], nullptr);
  EXPECT_NE(ahead[3], ahead[0]);
  EXPECT_EQ(ahead[4], nullptr);
  EXPECT_EQ(memo.Size(), 3u);  // t_aaa01_floor, t_bbb02_wall, and the first entry again as aaa01_floor
  SceneList first = LoadTileScene(tile, Archives(), nullptr, &memo);
  ExpectSameScene(first, expected);
  EXPECT_EQ(memo.Size(), 3u);  // nothing more read
  EXPECT_EQ(first.back().nodeMesh->name, "aaa01_floor");
  EXPECT_NE(first[0].nodeMesh, first[3].nodeMesh);

  // What one placement's mesh is given or changed to stays its own.
  first[0].nodeMesh->faceMaterials.assign(first[0].nodeMesh->faceMaterials.size(), 99);
  first[0].nodeMesh->vertices.clear();
  const SceneList again = LoadTileScene(tile, Archives(), nullptr, &memo);
  ExpectSameScene(again, expected);
  EXPECT_EQ(memo.Size(), 3u);
  EXPECT_TRUE(shell_.messages.empty());
}

// Tiles loaded one after another, the memo told of each one dropped (the
// window's tile switch): it keeps the nodes of the last two tiles dropped,
// so that going back to the tile before reads nothing again.
TEST_F(SceneLoading, AMemoToldOfEachDroppedSceneKeepsTheNodesOfTheLastTwo) {
  const auto tile = [](const char* name) {
    Tile one;
    one.nodes.push_back(PlacedNode(name, 0, {}));
    return one;
  };
  struct Step {
    const char* node;
    std::size_t kept;  // once the scene is dropped
  };
  const Step steps[] = {
      {"t_aaa01_floor", 1},
      {"t_bbb02_wall", 2},
      {"t_aaa01_floor", 2},  // the first tile again: nothing new
      {"aaa01_floor", 2},    // the same entry under another name is another outcome; t_bbb02_wall goes
      {"aaa01_floor", 1},    // and t_aaa01_floor
  };
  NodeMeshMemo memo;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.node);
    SceneList scene = LoadTileScene(tile(step.node), Archives(), nullptr, &memo);
    ExpectSameScene(scene, LoadTileScene(tile(step.node), Archives()));
    ReleaseScene(scene);
    memo.ForgetUnused();
    memo.ForgetUnused();  // nothing asked for since the last call: nothing goes
    EXPECT_EQ(memo.Size(), step.kept);
  }
}

TEST(NodeMeshMemo, AReadThatReportedAFaultIsMadeAgainAtEveryPlacement) {
  ArchiveBuilder builder;
  builder.AddFile("art/terrain/t_aaa01_floor.sno", NodeFile(3), ArchiveFileOptions::Zlib(64));
  ArchiveImage image = builder.Build();
  const auto& chunks = image.entries.at("art/terrain/t_aaa01_floor.sno").chunkOffsets;
  ASSERT_GE(chunks.size(), 2u);
  image.bytes[chunks.back()] = image.bytes[chunks.back() + 1] = std::byte{0xFF};
  auto archive = OpenArchiveFromMemory(image.bytes);

  Tile tile;
  for (int i = 0; i < 3; ++i)
    tile.nodes.push_back(PlacedNode("t_aaa01_floor", 0, {}));
  ScriptedShell plainShell;
  const SceneList expected = LoadTileScene(tile, {*archive, *archive, plainShell});
  ASSERT_EQ(plainShell.messages.size(), 3u);
  for (const auto& m : plainShell.messages) {
    EXPECT_EQ(m.text.rfind("art/terrain/t_aaa01_floor.sno: 1 of ", 0), 0u) << m.text;
    EXPECT_NE(m.text.find(" chunks is damaged (zlib: "), std::string::npos) << m.text;
    EXPECT_TRUE(m.text.ends_with("); they are read as zeros")) << m.text;
    EXPECT_EQ(m.caption, "Error");
    EXPECT_EQ(m.icon, MessageIcon::Error);
  }

  ScriptedShell shell;
  NodeMeshMemo memo;
  // Read ahead on threads, the faulty node is not kept and nothing is told yet.
  const std::vector<std::shared_ptr<const NodeMesh>> ahead = ReadNodesAhead(tile, {*archive, *archive, shell}, memo, 3);
  ASSERT_EQ(ahead.size(), 3u);
  EXPECT_TRUE(shell.messages.empty());
  const SceneList got = LoadTileScene(tile, {*archive, *archive, shell}, nullptr, &memo);
  EXPECT_EQ(memo.Size(), 0u);
  ASSERT_EQ(shell.messages.size(), plainShell.messages.size());
  for (std::size_t m = 0; m < shell.messages.size(); ++m)
    EXPECT_EQ(shell.messages[m].text, plainShell.messages[m].text);
  if (!expected.empty() || !got.empty())
    ExpectSameScene(got, expected);
}

// What is left out is told to the log in order; a read without a log of its
// own shows nothing for it (only zlib faults are shown).
TEST(SceneLoadingLog, NodesAndAspectsLeftOutAreToldAndOnlyThat) {
  ArchiveBuilder builder;
  builder.AddFile("art/terrain/t_aaa01_floor.sno", NodeFile(2));
  builder.AddFile("art/terrain/t_bad01_floor.sno", std::string_view("not a node at all"));
  builder.AddFile("art/meshes/m_broken.asp", std::span<const std::byte>{});  // nothing to read
  auto archive = OpenArchiveFromMemory(builder.Bytes());
  Tile tile;
  for (const char* name : {"t_aaa01_floor", "t_gone99_floor", "t_bad01_floor"})
    tile.nodes.push_back(PlacedNode(name, 0, {}));
  Placeable broken, gone;
  broken.aspectName = "m_broken";
  gone.aspectName = "m_gone";

  ScriptedShell shell;
  const ArchiveSet archives{*archive, *archive, shell};
  test::RecordingLog log;
  EXPECT_EQ(LoadTileScene(tile, archives, nullptr, nullptr, &log).size(), 2u);
  NodeMeshMemo memo;
  EXPECT_EQ(LoadTileScene(tile, archives, nullptr, &memo, &log).size(), 2u);
  EXPECT_TRUE(LoadPlaceableScene(broken, archives, nullptr, &log).empty());
  EXPECT_TRUE(LoadPlaceableScene(gone, archives, nullptr, &log).empty());
  EXPECT_EQ(log.lines, (std::vector<std::string>{"not found node t_gone99_floor", "unreadable node t_bad01_floor",
                                                 "not found node t_gone99_floor", "unreadable node t_bad01_floor",
                                                 "unreadable aspect m_broken", "not found aspect m_gone"}));
  EXPECT_EQ(LoadTileScene(tile, archives).size(), 2u);
  EXPECT_TRUE(shell.messages.empty());
}

TEST_F(SceneLoading, PlaceableSceneShowsTheAspectWithThePlaceablesPlacement) {
  Placeable placeable;
  placeable.aspectName = "M_Barrel";  // matched in lower case
  placeable.position = {1, 2, 3};
  placeable.rotation = kIdentity3;
  placeable.scale = 1.5f;
  RecordingHook hook;
  SceneList list = LoadPlaceableScene(placeable, Archives(), &hook);
  ASSERT_EQ(list.size(), 1u);
  ASSERT_NE(list[0].aspectMesh, nullptr);
  EXPECT_EQ(list[0].partIndex, 0);
  EXPECT_EQ(list[0].vertexCount, 3);
  EXPECT_EQ(list[0].triangleCount, 1);
  EXPECT_EQ(list[0].aspectMesh->offset, (Vec3{1, 2, 3}));
  EXPECT_EQ(list[0].aspectMesh->orientation, kIdentity3);
  EXPECT_EQ(list[0].aspectMesh->scale, 1.5f);
  EXPECT_EQ(hook.aspectCalls.size(), 1u);

  placeable.aspectName = "m_nothing";
  EXPECT_TRUE(LoadPlaceableScene(placeable, Archives()).empty());
}

}  // namespace
}  // namespace kn
