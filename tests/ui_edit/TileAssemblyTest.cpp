#include "ui/edit/TileAssembly.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "export/Grid.h"
#include "platform/ScriptedShell.h"
#include "project/Project.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/SnoWriter.h"

namespace kn {
namespace {

// A node file of two texture groups (one triangle each) with the given doors,
// positions in our axes (z up).
std::vector<std::byte> NodeFile(const std::vector<Vec3>& doors, const std::string& texture) {
  SnoBuilder b;
  for (const Vec3& d : doors)
    b.AddDoor({0, {d.x, d.z, -d.y}, kIdentity3, {}});  // file axes: y up
  for (int i = 0; i < 3; ++i)
    b.AddVertex({{static_cast<float>(i), 0, static_cast<float>(i % 2)}});
  b.AddGroup({texture, 0, 3, {0, 1, 2}, std::nullopt});
  b.AddGroup({"b_t_grs01_wall", 0, 3, {0, 2, 1}, std::nullopt});
  return b.Bytes();
}

struct CountingDevice : PartDeviceObjects {
  explicit CountingDevice(int* alive) : alive_(alive) { ++*alive_; }
  ~CountingDevice() override { --*alive_; }
  int* alive_;
};

struct CountingHook : PartDeviceHook {
  std::unique_ptr<PartDeviceObjects> CreateNodePart(const NodeMesh&, int) override {
    return std::make_unique<CountingDevice>(&alive);
  }
  std::unique_ptr<PartDeviceObjects> CreateAspectPart(const AspectMesh&, int, int) override {
    return std::make_unique<CountingDevice>(&alive);
  }
  int alive = 0;
};

std::unique_ptr<ResourceArchive> Terrain() {
  ArchiveBuilder builder;
  builder.AddFile("nodes/t_grs01_floor.sno", NodeFile({{0, 0, 0}, {8, 0, 0}}, "b_t_grs01_floor"));
  builder.AddFile("nodes/t_grs01_ramp.sno", NodeFile({{-2, 1, 0}, {3, 4, 1}, {0, -5, 0}}, "b_t_grs01_floor"));
  builder.AddFile("nodes/t_grs01_pillar.sno", NodeFile({}, "b_t_grs01_floor"));
  builder.AddFile("nodes/t_grs01_junk.sno", std::string_view("not a node"));
  builder.AddFile("bitmaps/b_t_grs01_floor.raw", std::string_view("raw"));
  builder.AddFile("bitmaps/b_t_snw02_floor.raw", std::string_view("raw"));
  builder.AddFile("bitmaps/b_t_abcdefghijklmnopqrs_wall.raw", std::string_view("raw"));
  return OpenArchiveFromMemory(builder.Bytes());
}

class TileAssembly : public testing::Test {
protected:

  const ResourceEntry& Entry(std::string_view name) const {
    const ResourceEntry* entry = FindEntry(*terrain_, name, std::nullopt, std::nullopt);
    EXPECT_NE(entry, nullptr) << name;
    return *entry;
  }
  AssemblyState State() { return {picked, pending, pickedDoor, pendingDoor}; }
  AssemblyUpdate Choose(std::string_view name) {
    return ChooseNodeEntry(Entry(name), &tile, scene, viewMode, State(), archives_, &hook);
  }
  AssemblyUpdate Pick(NodeMesh* mesh) { return PickNode(FacePick{mesh, 0, 0}, State(), *terrain_); }

  std::vector<const NodeMesh*> Meshes() const {
    std::vector<const NodeMesh*> meshes;
    for (const ScenePart& part : scene)
      meshes.push_back(part.nodeMesh.get());
    return meshes;
  }

  static Vec3 DoorInTile(const NodeMesh& node, int door) {
    const Vec3 p = RotateVector(node.doors[static_cast<std::size_t>(door)].position, node.orientation);
    return {p.x + node.position.x, p.y + node.position.y, p.z + node.position.z};
  }
  static void ExpectDoorsMeet(const NodeMesh& a, int doorOfA, const NodeMesh& b, int doorOfB) {
    const Vec3 pa = DoorInTile(a, doorOfA);
    const Vec3 pb = DoorInTile(b, doorOfB);
    EXPECT_FLOAT_EQ(pa.x, pb.x);
    EXPECT_FLOAT_EQ(pa.y, pb.y);
    EXPECT_FLOAT_EQ(pa.z, pb.z);
  }

  std::unique_ptr<ResourceArchive> terrain_ = Terrain();
  ScriptedShell shell_;
  ArchiveSet archives_{*terrain_, *terrain_, shell_};
  CountingHook hook;

  Tile tile;
  SceneList scene;
  ViewMode viewMode = ViewMode::PlaceableView;
  NodeMesh* picked = nullptr;
  NodeMesh* pending = nullptr;
  int pickedDoor = 3;
  int pendingDoor = 3;
};

const ListContents kNoEntries{};
const ListContents kTwoDoors{{"0", "1"}, 0};
const ListContents kThreeDoors{{"0", "1", "2"}, 0};

TEST_F(TileAssembly, FirstNodeOfAnEmptyTileIsPendingOnTheStartDoorAndAttachKeepsIt) {
  const AssemblyUpdate update = Choose("t_grs01_floor");
  EXPECT_EQ(viewMode, ViewMode::TileView);
  EXPECT_TRUE(update.showModeControls);
  EXPECT_TRUE(update.redraw);
  EXPECT_EQ(update.pickedDoors, std::nullopt);  // stays empty
  EXPECT_EQ(update.secondList, kTwoDoors);
  EXPECT_EQ(pickedDoor, 0);
  EXPECT_EQ(pendingDoor, 0);

  ASSERT_EQ(scene.size(), 2u);  // one part per texture group, with its device objects
  EXPECT_EQ(hook.alive, 2);
  EXPECT_EQ(pending, scene[0].nodeMesh.get());
  EXPECT_EQ(picked, nullptr);
  // An unturned door at the node's origin: the half turn, on the start door.
  EXPECT_EQ(pending->orientation, (Mat3{-1, 0, 0, 0, -1, 0, 0, 0, 1}));
  EXPECT_EQ(pending->position, (Vec3{4, 6, 0}));

  const AssemblyUpdate attached = AttachPending(State());
  EXPECT_EQ(pending, nullptr);
  EXPECT_EQ(attached.secondList, kNoEntries);
  EXPECT_TRUE(attached.redraw) << "the frame still outlines it as the new node";
  EXPECT_FALSE(AttachPending(State()).redraw) << "nothing was pending";
  CommitSceneToTile(tile, scene);
  ASSERT_EQ(tile.nodes.size(), 1u);
  EXPECT_EQ(tile.nodes[0].meshName, "t_grs01_floor.sno");
  EXPECT_EQ(tile.nodes[0].position, (Vec3{4, 6, 0}));
}

TEST_F(TileAssembly, NodeEntryIgnoredWithoutATileOrWithNodesButNonePicked) {
  EXPECT_FALSE(ChooseNodeEntry(Entry("t_grs01_floor"), nullptr, scene, viewMode, State(), archives_).redraw);
  EXPECT_TRUE(scene.empty());
  EXPECT_EQ(viewMode, ViewMode::PlaceableView);

  Choose("t_grs01_floor");
  AttachPending(State());
  viewMode = ViewMode::WalkmeshView;
  const AssemblyUpdate ignored = Choose("t_grs01_ramp");
  EXPECT_FALSE(ignored.redraw);
  EXPECT_EQ(viewMode, ViewMode::WalkmeshView);
  EXPECT_EQ(scene.size(), 2u);
  EXPECT_EQ(pending, nullptr);
}

TEST_F(TileAssembly, UnreadableEntryOnlySwitchesToTheTileViewAndRedraws) {
  for (std::string_view name : {"nodes", "t_grs01_junk"}) {
    SCOPED_TRACE(name);
    viewMode = ViewMode::PlaceableView;
    const ResourceEntry& entry = name == "nodes" ? terrain_->Root().children[0] : Entry(name);
    const AssemblyUpdate update = ChooseNodeEntry(entry, &tile, scene, viewMode, State(), archives_);
    EXPECT_EQ(viewMode, ViewMode::TileView);
    EXPECT_TRUE(update.showModeControls);
    EXPECT_TRUE(update.redraw);
    EXPECT_EQ(update.secondList, std::nullopt);
    EXPECT_TRUE(scene.empty());
    EXPECT_EQ(pending, nullptr);
    EXPECT_EQ(pickedDoor, 3);
  }
}

TEST_F(TileAssembly, PendingNodeMeetsThePickedNodeAndDoorChangesPlaceItAgain) {
  Choose("t_grs01_floor");
  AttachPending(State());
  NodeMesh* floor = scene[0].nodeMesh.get();
  Pick(floor);

  const AssemblyUpdate update = Choose("t_grs01_ramp");
  EXPECT_EQ(update.pickedDoors, kTwoDoors);
  EXPECT_EQ(update.secondList, kThreeDoors);
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(Meshes(), (std::vector<const NodeMesh*>{floor, floor, pending, pending}));
  ExpectDoorsMeet(*pending, 0, *floor, 0);

  EXPECT_TRUE(PickedDoorChosen(1, State()).redraw);
  EXPECT_EQ(pickedDoor, 1);
  ExpectDoorsMeet(*pending, 0, *floor, 1);

  const AssemblyUpdate door = SecondListChosen(2, "2", scene, State());
  EXPECT_EQ(door.secondList, std::nullopt);
  EXPECT_EQ(pendingDoor, 2);
  ExpectDoorsMeet(*pending, 2, *floor, 1);
  EXPECT_EQ(floor->textureSet, "grs01");  // a door choice, not a texture set

  // A second entry keeps the first in the tile and is pending at door 0 of the same node.
  NodeMesh* first = pending;
  Choose("t_grs01_floor");
  EXPECT_NE(pending, first);
  EXPECT_EQ(picked, floor);
  EXPECT_EQ(pickedDoor, 0);
  ExpectDoorsMeet(*pending, 0, *floor, 0);
  EXPECT_EQ(Meshes(), (std::vector<const NodeMesh*>{floor, floor, first, first, pending, pending}));
}

TEST_F(TileAssembly, NodeWithoutDoorsStandsUnturnedAtTheStart) {
  Choose("t_grs01_pillar");
  EXPECT_EQ(pending->orientation, kIdentity3);
  EXPECT_EQ(pending->position, (Vec3{4, 6, 0}));
  AttachPending(State());

  // Also beside a picked node, and a door choice does not move it.
  Pick(scene[0].nodeMesh.get());
  const AssemblyUpdate update = Choose("t_grs01_pillar");
  EXPECT_EQ(update.secondList, kNoEntries);
  PickedDoorChosen(0, State());
  EXPECT_EQ(pending->orientation, kIdentity3);
  EXPECT_EQ(pending->position, (Vec3{4, 6, 0}));

  // A node with doors beside a picked one without: unturned at the start as well.
  Choose("t_grs01_floor");
  EXPECT_EQ(pending->orientation, kIdentity3);
  EXPECT_EQ(pending->position, (Vec3{4, 6, 0}));
}

TEST_F(TileAssembly, CancelRemovesThePendingNodeAndReleasesItsMesh) {
  Choose("t_grs01_floor");
  AttachPending(State());
  NodeMesh* floor = scene[0].nodeMesh.get();
  Pick(floor);
  Choose("t_grs01_ramp");
  const std::weak_ptr<NodeMesh> ramp = scene[2].nodeMesh;
  EXPECT_EQ(ramp.use_count(), 2);  // one share per part
  EXPECT_EQ(hook.alive, 4);

  const AssemblyUpdate update = CancelPending(scene, State());
  EXPECT_TRUE(update.redraw);
  EXPECT_EQ(update.secondList, kNoEntries);
  EXPECT_EQ(pending, nullptr);
  EXPECT_TRUE(ramp.expired());
  EXPECT_EQ(hook.alive, 2);
  EXPECT_EQ(Meshes(), (std::vector<const NodeMesh*>{floor, floor}));
  EXPECT_EQ(picked, floor);

  // Without a pending node: nothing.
  const AssemblyUpdate again = CancelPending(scene, State());
  EXPECT_FALSE(again.redraw);
  EXPECT_EQ(again.secondList, std::nullopt);
  EXPECT_EQ(scene.size(), 2u);
}

TEST_F(TileAssembly, DeleteRemovesThePickedNodeOnlyWhileNoneIsPending) {
  Choose("t_grs01_floor");
  AttachPending(State());
  NodeMesh* floor = scene[0].nodeMesh.get();
  const std::weak_ptr<NodeMesh> floorShare = scene[0].nodeMesh;
  Pick(floor);
  Choose("t_grs01_ramp");
  NodeMesh* ramp = pending;

  const AssemblyUpdate refused = DeletePicked(scene, State());
  EXPECT_FALSE(refused.redraw);
  EXPECT_EQ(refused.pickedDoors, std::nullopt);
  EXPECT_EQ(scene.size(), 4u);
  EXPECT_EQ(picked, floor);

  AttachPending(State());
  const AssemblyUpdate deleted = DeletePicked(scene, State());
  EXPECT_TRUE(deleted.redraw);
  EXPECT_EQ(deleted.pickedDoors, kNoEntries);
  EXPECT_EQ(deleted.secondList, kNoEntries);
  EXPECT_EQ(picked, nullptr);
  EXPECT_TRUE(floorShare.expired());
  EXPECT_EQ(Meshes(), (std::vector<const NodeMesh*>{ramp, ramp}));

  // Nothing picked: nothing.
  EXPECT_FALSE(DeletePicked(scene, State()).redraw);
  EXPECT_EQ(scene.size(), 2u);
}

TEST_F(TileAssembly, PickFillsTheListsAndAMissEmptiesThem) {
  Choose("t_grs01_floor");
  NodeMesh* floor = pending;
  pickedDoor = 1;
  const AssemblyUpdate update = Pick(floor);
  EXPECT_EQ(picked, floor);
  EXPECT_EQ(pending, nullptr);  // stays in the scene, as if attached
  EXPECT_EQ(scene.size(), 2u);
  EXPECT_EQ(update.pickedDoors, kTwoDoors);
  // The sets of both groups' textures, the node's own selected.
  EXPECT_EQ(update.secondList, (ListContents{{"grs01", "snw02", "abcdefghijklmnopqrs"}, 0}));
  EXPECT_EQ(pickedDoor, 1);

  floor->textureSet = "SNW02";
  EXPECT_EQ(Pick(floor).secondList->selected, 1u);

  const AssemblyUpdate miss = PickNode(std::nullopt, State(), *terrain_);
  EXPECT_EQ(picked, nullptr);
  EXPECT_EQ(miss.pickedDoors, kNoEntries);
  EXPECT_EQ(miss.secondList, kNoEntries);
  EXPECT_TRUE(miss.redraw);
}

TEST_F(TileAssembly, TextureSetChoiceRebuildsThePickedNodeAtTheSceneEnd) {
  Choose("t_grs01_floor");
  AttachPending(State());
  NodeMesh* floor = scene[0].nodeMesh.get();
  Pick(floor);
  Choose("t_grs01_ramp");
  NodeMesh* ramp = pending;
  AttachPending(State());
  Pick(floor);

  const AssemblyUpdate update = SecondListChosen(2, "abcdefghijklmnopqrs", scene, State(), &hook);
  EXPECT_TRUE(update.redraw);
  EXPECT_EQ(pendingDoor, 2);
  EXPECT_EQ(picked, floor);  // the same mesh, alive throughout
  EXPECT_EQ(floor->textureSet, "abcdefghi");
  EXPECT_EQ(Meshes(), (std::vector<const NodeMesh*>{ramp, ramp, floor, floor}));
  EXPECT_EQ(scene[2].partIndex, 0);
  EXPECT_EQ(scene[3].partIndex, 1);
  EXPECT_EQ(scene[2].nodeMesh.use_count(), 2);
  EXPECT_EQ(hook.alive, 4);  // the old parts' device objects went, the new ones came

  CommitSceneToTile(tile, scene);
  ASSERT_EQ(tile.nodes.size(), 2u);
  EXPECT_EQ(tile.nodes[1].meshName, "t_grs01_floor.sno");
  EXPECT_EQ(tile.nodes[1].textureSet, "abcdefghi");

  // The only node of a scene: its parts become the scene again.
  DeletePicked(scene, State());
  Pick(ramp);
  SecondListChosen(1, "snw02", scene, State());
  EXPECT_EQ(Meshes(), (std::vector<const NodeMesh*>{ramp, ramp}));
  EXPECT_EQ(ramp->textureSet, "snw02");
}

}  // namespace
}  // namespace kn
