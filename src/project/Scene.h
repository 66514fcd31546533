#pragma once
// A scene list: the parsed meshes loaded for showing, editing or exporting,
// one part per node texture group or aspect material. A mesh lives as long
// as some part shows it (the parts share its ownership).

#include <cstdint>
#include <memory>
#include <vector>

#include "dsres/AspectMesh.h"
#include "dsres/NodeMesh.h"

namespace kn {

struct ArchiveSet;
struct Placeable;
struct Tile;

// Device objects (buffers, texture) the preview gives a part; none in batch mode.
class PartDeviceObjects {
public:
  virtual ~PartDeviceObjects() = default;
};

// Supplied by the preview when a device exists.
class PartDeviceHook {
public:
  virtual ~PartDeviceHook() = default;
  virtual std::unique_ptr<PartDeviceObjects> CreateNodePart(const NodeMesh& mesh, int group) = 0;
  virtual std::unique_ptr<PartDeviceObjects> CreateAspectPart(const AspectMesh& mesh, int subMesh,
                                                              int material) = 0;
};

struct ScenePart {
  std::unique_ptr<PartDeviceObjects> device;
  std::int32_t vertexCount = 0;
  std::int32_t triangleCount = 0;
  std::int32_t partIndex = 0;  // texture group of a node part, material index of an aspect part
  std::shared_ptr<NodeMesh> nodeMesh;
  std::shared_ptr<AspectMesh> aspectMesh;
};

// The list in order; empty is "none".
using SceneList = std::vector<ScenePart>;

// One part per texture group from group on, in group order.
SceneList BuildNodeParts(std::shared_ptr<NodeMesh> mesh, int group, PartDeviceHook* hook = nullptr);
// One part showing material index `material` (counted over all sub-meshes).
ScenePart BuildAspectParts(std::shared_ptr<AspectMesh> mesh, int material, PartDeviceHook* hook = nullptr);
void AppendToScene(SceneList& list, SceneList&& chain);

// Empty when no node of the tile could be read.
SceneList LoadTileScene(const Tile& tile, const ArchiveSet& archives, PartDeviceHook* hook = nullptr);
// Empty when the aspect cannot be found or read.
SceneList LoadPlaceableScene(const Placeable& placeable, const ArchiveSet& archives,
                             PartDeviceHook* hook = nullptr);

void CommitSceneToTile(Tile& tile, const SceneList& list);
void CommitSceneToPlaceable(Placeable& placeable, const SceneList& list);
void ReleaseScene(SceneList& list);
// Removes every part that shows mesh; the others keep their order.
void RemoveFromScene(SceneList& list, const NodeMesh* mesh);

}  // namespace kn
