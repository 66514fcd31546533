#pragma once
// A scene list: the parsed meshes loaded for showing, editing or exporting,
// one part per node texture group or aspect material. A mesh lives as long
// as some part shows it (the parts share its ownership).

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dsres/AspectMesh.h"
#include "dsres/NodeMesh.h"
#include "dsres/ReadEntry.h"

namespace kn {

class ResourceArchive;
class Shell;
struct ArchiveSet;
struct Placeable;
struct ResourceEntry;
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
  // The texture groups of nodes whose parts are about to be made, each by
  // its texture name and the node's texture set: the hook may read ahead,
  // on threads of its own, what those parts will take. Nothing is told from
  // here, and the parts are made as they would be without it.
  struct NodeTexture {
    std::string_view name;
    std::string_view textureSet;
  };
  virtual void ReadNodeTexturesAhead(std::span<const NodeTexture>) {}
  // A scene was dropped: what the hook keeps for parts to come (objects
  // shared between parts) and no part took since the call before the last
  // one may go, as NodeMeshMemo::ForgetUnused does with its nodes.
  virtual void ForgetUnused() {}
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

// Shows what reads could not do: one message, captioned "Error", for every
// read with chunks that did not inflate, in words (DamagedReadText); what was
// not found or not readable is left out without a word. Reads without a log
// of their own tell this one.
class ShellReadLog : public ReadLog {
public:
  explicit ShellReadLog(Shell& shell) : shell_(shell) {}
  void InflateFailed(const Damaged& damaged) override;
  void NotFound(Kind, std::string_view) override {}
  void Unreadable(Kind, std::string_view) override {}

private:
  Shell& shell_;
};

// The content of a found entry, its zlib faults shown through shell; none
// for no entry or one that cannot be read.
std::optional<std::vector<std::byte>> ReadEntryShown(const ResourceArchive& archive, const ResourceEntry* entry,
                                                     Shell& shell);

// What one build remembers of the terrain nodes it has read: the mesh parsed
// from each entry under each name asked for, so that a node placed many times
// (in one tile or in many) is read, inflated and parsed once; every placement
// still gets a mesh of its own. Only reads without a fault are kept: a read
// with a zlib fault is made again at every placement, so that its faults are
// told again. The entries' bytes are never kept. Lives no longer than the
// archives it reads from (entries are known by their address). May be used
// from several threads at once: two that load the same new node both read
// it, and the first to finish is kept.
class NodeMeshMemo {
public:
  // What ParseNodeMesh makes of the entry's bytes under name; null when the
  // entry cannot be read or its bytes not parsed. The faults of a read go to log.
  std::shared_ptr<const NodeMesh> Load(const ResourceArchive& archive, const ResourceEntry* entry,
                                       std::string_view name, ReadLog& log);
  // The entry and name pairs whose outcome is kept.
  std::size_t Size() const {
    std::lock_guard lock(mutex_);
    return size_;
  }
  // Forgets every outcome no Load asked for since the call before the last
  // one: a memo kept from one scene to the next and called as each is
  // dropped holds the nodes of the scene shown and of the two before it, so
  // that going back and forth between two tiles reads neither again. A call
  // with nothing asked for since the last one changes nothing.
  void ForgetUnused();

private:
  struct Parsed {
    std::string name;
    std::shared_ptr<const NodeMesh> mesh;  // null: the bytes could not be parsed
    std::uint64_t lastUsed = 0;            // the generation that last asked for it
  };
  mutable std::mutex mutex_;
  std::unordered_map<const ResourceEntry*, std::vector<Parsed>> parsed_;
  std::size_t size_ = 0;
  std::uint64_t generation_ = 1;
  bool askedThisGeneration_ = false;
};

// Empty when no node of the tile could be read. With a memo, a node entry
// read before is not read again; the list is the same. Nodes that are not
// found or cannot be read are left out and told to log (without one, to a
// ShellReadLog of archives.shell), as are the faults of the reads.
SceneList LoadTileScene(const Tile& tile, const ArchiveSet& archives, PartDeviceHook* hook = nullptr,
                        NodeMeshMemo* memo = nullptr, ReadLog* log = nullptr);
// The threads a read ahead takes when not told: one per core, at most 8.
unsigned ReadAheadThreads();
// Reads and parses the tile's nodes that memo does not hold yet, on up to
// `threads` threads (0: one per core, at most 8), so that a load of the tile
// with the memo finds them there. Nothing is told from here: a read with
// faults is not kept, and the load reads it again and tells them, in order.
// The parsed mesh of each of the tile's nodes, in order (null where none
// was kept).
std::vector<std::shared_ptr<const NodeMesh>> ReadNodesAhead(const Tile& tile, const ArchiveSet& archives,
                                                            NodeMeshMemo& memo, unsigned threads = 0);
// Empty when the aspect cannot be found or read; the same for log.
SceneList LoadPlaceableScene(const Placeable& placeable, const ArchiveSet& archives,
                             PartDeviceHook* hook = nullptr, ReadLog* log = nullptr);

void CommitSceneToTile(Tile& tile, const SceneList& list);
void CommitSceneToPlaceable(Placeable& placeable, const SceneList& list);
void ReleaseScene(SceneList& list);
// Removes every part that shows mesh; the others keep their order.
void RemoveFromScene(SceneList& list, const NodeMesh* mesh);

}  // namespace kn
