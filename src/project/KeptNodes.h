#pragma once
// The nodes of the edited tile that could not be read from the terrain
// archive (a missing or damaged entry). They are not shown and not built,
// but they stay in the tile: every commit puts each one back unchanged, after
// the node it followed when the tile was loaded, so that saving the project
// writes them again byte for byte.

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "project/Project.h"
#include "project/Scene.h"

namespace kn {

struct ArchiveSet;

struct KeptNodes {
  // One slot per node of the tile, in the tile's order at load: the mesh
  // that shows it, or the node itself when it could not be read.
  struct Slot {
    std::weak_ptr<const NodeMesh> loaded;
    std::optional<TileNode> unread;
  };
  RecordId tileId = 0;  // whose nodes these are
  std::vector<Slot> order;

  std::size_t UnreadCount() const;
  void Clear() {
    tileId = 0;
    order.clear();
  }
};

// LoadTileScene node by node, so that the nodes it cannot read are known.
// With a memo, the nodes it does not hold are read ahead on threads first
// (ReadNodesAhead), and the hook told of their textures; the scene and what
// is told are the same.
SceneList LoadEditedTile(const Tile& tile, const ArchiveSet& archives, PartDeviceHook* hook, KeptNodes& kept,
                         NodeMeshMemo* memo = nullptr);

// CommitSceneToTile, then every unread node of kept (when it belongs to
// tile, by id) goes back after the nearest node before it that the scene still
// shows, or first when none is left.
void CommitEditedTile(Tile& tile, const SceneList& scene, const KeptNodes& kept);

}  // namespace kn
