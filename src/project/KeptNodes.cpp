#include "project/KeptNodes.h"

#include <unordered_map>
#include <utility>

#include "dsres/Archives.h"

namespace kn {

std::size_t KeptNodes::UnreadCount() const {
  std::size_t count = 0;
  for (const Slot& slot : order)
    if (slot.unread) ++count;
  return count;
}

SceneList LoadEditedTile(const Tile& tile, const ArchiveSet& archives, PartDeviceHook* hook, KeptNodes& kept,
                         NodeMeshMemo* memo) {
  if (memo) {
    const std::vector<std::shared_ptr<const NodeMesh>> meshes = ReadNodesAhead(tile, archives, *memo);
    if (hook) {
      std::vector<PartDeviceHook::NodeTexture> textures;
      for (std::size_t i = 0; i < meshes.size(); ++i)
        if (meshes[i])
          for (const TextureGroup& group : meshes[i]->groups)
            textures.push_back({group.textureName, tile.nodes[i].textureSet});
      hook->ReadNodeTexturesAhead(textures);
    }
  }
  kept.Clear();
  kept.tileId = tile.id;
  kept.order.reserve(tile.nodes.size());
  SceneList scene;
  Tile one;
  for (const TileNode& node : tile.nodes) {
    one.nodes.assign(1, node);
    SceneList parts = LoadTileScene(one, archives, hook, memo);
    KeptNodes::Slot slot;
    if (parts.empty() || !parts.front().nodeMesh)
      slot.unread = node;
    else
      slot.loaded = parts.front().nodeMesh;
    kept.order.push_back(std::move(slot));
    AppendToScene(scene, std::move(parts));
  }
  return scene;
}

void CommitEditedTile(Tile& tile, const SceneList& scene, const KeptNodes& kept) {
  CommitSceneToTile(tile, scene);
  if (kept.tileId != tile.id || kept.UnreadCount() == 0)
    return;

  // Where each node the scene shows now sits in the committed list.
  std::unordered_map<const NodeMesh*, std::size_t> placeOf;
  std::size_t shown = 0;
  for (const ScenePart& part : scene)
    if (part.partIndex == 0 && part.nodeMesh)
      placeOf.emplace(part.nodeMesh.get(), shown++);

  // after[0]: before every shown node; after[j + 1]: right after node j.
  std::vector<std::vector<const TileNode*>> after(shown + 1);
  for (std::size_t i = 0; i < kept.order.size(); ++i) {
    if (!kept.order[i].unread)
      continue;
    std::size_t anchor = 0;
    for (std::size_t k = i; k-- > 0;) {
      std::shared_ptr<const NodeMesh> mesh = kept.order[k].loaded.lock();
      if (!mesh)
        continue;
      auto found = placeOf.find(mesh.get());
      if (found != placeOf.end()) {
        anchor = found->second + 1;
        break;
      }
    }
    after[anchor].push_back(&*kept.order[i].unread);
  }

  std::vector<TileNode> merged;
  merged.reserve(tile.nodes.size() + kept.UnreadCount());
  for (const TileNode* node : after[0])
    merged.push_back(*node);
  for (std::size_t j = 0; j < tile.nodes.size(); ++j) {
    merged.push_back(std::move(tile.nodes[j]));
    for (const TileNode* node : after[j + 1])
      merged.push_back(*node);
  }
  tile.nodes = std::move(merged);
}

}  // namespace kn
