#include "ui/edit/TileAssembly.h"

#include <memory>
#include <utility>

#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "export/Grid.h"
#include "ui/edit/TextureSets.h"

namespace kn {

namespace {

// Where the first node of a tile goes: the start door's position.
constexpr Vec3 kStartPosition{4, 6, 0};

ListContents EmptyList() { return {}; }

// Finds the scene's own shared pointer for a bare mesh pointer. A new shared_ptr made from the
// bare pointer would delete the mesh a second time.
std::shared_ptr<NodeMesh> ShareOf(const SceneList& scene, const NodeMesh* mesh) {
  for (const ScenePart& part : scene)
    if (part.nodeMesh.get() == mesh)
      return part.nodeMesh;
  return nullptr;
}

}  // namespace

ListContents DoorList(const NodeMesh& node) {
  ListContents list;
  list.entries.reserve(node.doors.size());
  for (std::size_t i = 0; i < node.doors.size(); ++i)
    list.entries.push_back(std::to_string(i));
  if (!list.entries.empty())
    list.selected = 0;
  return list;
}

AssemblyUpdate PickNode(const std::optional<FacePick>& pick, AssemblyState state, const ResourceArchive& terrain) {
  AssemblyUpdate update;
  update.redraw = true;
  state.pickedNode = pick ? pick->mesh : nullptr;
  state.pendingNode = nullptr;
  if (!state.pickedNode) {
    // An empty list clears the window's list, whereas leaving the field unset would keep the old
    // entries on show.
    update.pickedDoors = EmptyList();
    update.secondList = EmptyList();
    return update;
  }
  const NodeMesh& node = *state.pickedNode;
  update.pickedDoors = DoorList(node);
  ListContents sets;
  // All groups add to the same list, and ListTextureSets skips sets already in it, so a set shared
  // by several groups appears once.
  for (const TextureGroup& group : node.groups)
    ListTextureSets(group.textureName, terrain.Root(), ".raw", sets.entries);
  sets.selected = PreselectedTextureSet(sets.entries, node.textureSet);
  update.secondList = std::move(sets);
  return update;
}

AssemblyUpdate ChooseNodeEntry(const ResourceEntry& entry, const Tile* currentTile, SceneList& scene,
                               ViewMode& viewMode, AssemblyState state, const ArchiveSet& archives,
                               PartDeviceHook* hook) {
  // Without a tile there is nothing to place the node in; with nodes shown,
  // one of them must be picked to attach to.
  if (!currentTile || (!scene.empty() && !state.pickedNode))
    return {};

  AssemblyUpdate update;
  update.redraw = true;
  // The view changes before the file is read, so it stays in the tile view even when reading or
  // parsing fails.
  if (viewMode != ViewMode::TileView) {
    viewMode = ViewMode::TileView;
    update.showModeControls = true;
  }
  std::optional<std::vector<std::byte>> bytes = ReadEntryShown(archives.terrain, &entry, archives.shell);
  if (!bytes)
    return update;
  std::optional<NodeMesh> parsed = ParseNodeMesh(*bytes, entry.name.View());
  bytes.reset();
  if (!parsed)
    return update;

  auto mesh = std::make_shared<NodeMesh>(std::move(*parsed));
  state.pendingNode = mesh.get();
  if (state.pickedNode)
    update.pickedDoors = DoorList(*state.pickedNode);
  update.secondList = DoorList(*mesh);
  // Both doors go back to 0 to agree with DoorList, which selects the first entry.
  state.pickedDoor = 0;
  state.pendingDoor = 0;

  // A parsed node has no placement yet; where no door places it (it has
  // none, or the picked node has none), it stays unturned at the start.
  mesh->orientation = kIdentity3;
  mesh->position = kStartPosition;
  // Placing must come before the next line, which moves mesh away and leaves it null. The start
  // placement must be set already, as it is what remains when no door applies.
  PlaceNodeAtDoor(*mesh, state.pickedNode, 0, 0);
  AppendToScene(scene, BuildNodeParts(std::move(mesh), 0, hook));
  return update;
}

// Placing again changes the mesh alone; the scene's parts are not rebuilt.
AssemblyUpdate PickedDoorChosen(int index, AssemblyState state) {
  AssemblyUpdate update;
  update.redraw = true;
  state.pickedDoor = index;
  if (state.pendingNode)
    PlaceNodeAtDoor(*state.pendingNode, state.pickedNode, state.pickedDoor, state.pendingDoor);
  return update;
}

AssemblyUpdate SecondListChosen(int index, std::string_view text, SceneList& scene, AssemblyState state,
                                PartDeviceHook* hook) {
  AssemblyUpdate update;
  update.redraw = true;
  // The index is stored even when the list shows texture sets. That does not disturb a later node,
  // since ChooseNodeEntry sets the door to 0 when it makes one pending.
  state.pendingDoor = index;
  if (state.pendingNode) {
    PlaceNodeAtDoor(*state.pendingNode, state.pickedNode, state.pickedDoor, state.pendingDoor);
    return update;
  }
  if (!state.pickedNode)
    return update;
  // The extra share keeps the mesh alive while its old parts go.
  std::shared_ptr<NodeMesh> keep = ShareOf(scene, state.pickedNode);
  if (!keep)
    return update;
  // The set is changed before BuildNodeParts runs, so that the new parts are built from it. The
  // same mesh object returns to the scene, which keeps pickedNode valid.
  keep->textureSet = ChosenTextureSet(text);
  RemoveFromScene(scene, keep.get());
  AppendToScene(scene, BuildNodeParts(keep, 0, hook));
  return update;
}

AssemblyUpdate AttachPending(AssemblyState state) {
  AssemblyUpdate update;
  // The frame marks the pending node (its outline and doors): it is drawn
  // again as an attached one.
  update.redraw = state.pendingNode != nullptr;
  state.pendingNode = nullptr;
  update.secondList = EmptyList();
  return update;
}

AssemblyUpdate CancelPending(SceneList& scene, AssemblyState state) {
  if (!state.pendingNode)
    return {};
  AssemblyUpdate update;
  update.redraw = true;
  // Removal needs the pointer, so it is cleared only afterwards. The first list is left unset and
  // goes on showing the picked node's doors.
  RemoveFromScene(scene, state.pendingNode);
  state.pendingNode = nullptr;
  update.secondList = EmptyList();
  return update;
}

AssemblyUpdate DeletePicked(SceneList& scene, AssemblyState state) {
  // A pending node is placed against the picked one, so the picked node cannot go until the
  // pending one is attached or cancelled.
  if (!state.pickedNode || state.pendingNode)
    return {};
  AssemblyUpdate update;
  update.redraw = true;
  RemoveFromScene(scene, state.pickedNode);
  state.pickedNode = nullptr;
  update.pickedDoors = EmptyList();
  update.secondList = EmptyList();
  return update;
}

}  // namespace kn
