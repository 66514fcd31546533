#pragma once
// Building a tile door to door in the tile view: picking a node, placing a
// node file at one of its doors, choosing the doors that meet, keeping or
// dropping the result, deleting a node and changing its texture set.
//
// Each operation changes the scene list and the assembly state it is given
// and returns what the two lists at the foot of the window must now show;
// the window shows that and redraws when asked.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "preview/Picking.h"
#include "preview/ViewMode.h"
#include "project/Scene.h"

namespace kn {

class ResourceArchive;
struct ArchiveSet;
struct ResourceEntry;
struct Tile;

// The window's assembly state, borrowed for one call. The two nodes are
// meshes shown by the scene list (which owns them), or null.
struct AssemblyState {
  NodeMesh*& pickedNode;
  NodeMesh*& pendingNode;
  int& pickedDoor;
  int& pendingDoor;
};

// What one of the two lists holds.
struct ListContents {
  std::vector<std::string> entries;
  std::optional<std::size_t> selected;  // none: nothing selected
  friend bool operator==(const ListContents&, const ListContents&) = default;
};

struct AssemblyUpdate {
  // None: the list keeps what it shows.
  std::optional<ListContents> pickedDoors;  // the first list: the picked node's doors
  std::optional<ListContents> secondList;   // the pending node's doors, or the picked node's texture sets
  bool showModeControls = false;            // the view mode changed to the tile view
  bool redraw = false;
};

// A node's door numbers, "0" to door count - 1, the first selected.
ListContents DoorList(const NodeMesh& node);

// A plain left click in the tile view, at the face picked there (none for a
// miss). The hit node becomes the picked one; a pending node stays in the
// scene where it is, as if attached. With a hit the first list holds the
// node's doors and the second the texture sets of its textures in the
// terrain archive, the node's own set selected; after a miss both are empty.
// pickedDoor keeps its value.
AssemblyUpdate PickNode(const std::optional<FacePick>& pick, AssemblyState state, const ResourceArchive& terrain);

// A node file chosen in the resource tree. Ignored while no tile is being
// edited (currentTile null) and while the scene shows something but no node
// is picked. Otherwise the view becomes the tile view; the entry is read
// from the terrain archive and parsed (when either fails, only a redraw
// follows) into the new pending node, placed with its door 0 on door 0 of
// the picked node, or on the start door when none is picked. Where no door
// can place it (it has none, or the picked node has none) it stands
// unturned at the start position. Its parts (device objects through hook,
// when given) go to the end of the scene. Both doors become 0.
AssemblyUpdate ChooseNodeEntry(const ResourceEntry& entry, const Tile* currentTile, SceneList& scene,
                               ViewMode& viewMode, AssemblyState state, const ArchiveSet& archives,
                               PartDeviceHook* hook = nullptr);

// The first list's selection changed: the picked door; a pending node is
// placed again.
AssemblyUpdate PickedDoorChosen(int index, AssemblyState state);

// The second list's selection changed (index and the entry's text): with a
// pending node its door, and the node is placed again; otherwise, with a
// picked node, the node takes the texture set (cut to the set's length) and
// its parts are built anew at the end of the scene.
AssemblyUpdate SecondListChosen(int index, std::string_view text, SceneList& scene, AssemblyState state,
                                PartDeviceHook* hook = nullptr);

// Keeps the pending node where it is; the second list empties. A redraw
// when there was one: the frame no longer marks it as pending.
AssemblyUpdate AttachPending(AssemblyState state);
// Removes the pending node from the scene (its mesh goes with its last part).
// Nothing without a pending node.
AssemblyUpdate CancelPending(SceneList& scene, AssemblyState state);
// The Delete key: removes the picked node, only while none is pending.
AssemblyUpdate DeletePicked(SceneList& scene, AssemblyState state);

}  // namespace kn
