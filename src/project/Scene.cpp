#include "project/Scene.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <stop_token>
#include <thread>
#include <utility>

#include "dsres/Archives.h"
#include "dsres/ReadEntry.h"
#include "platform/InOrder.h"
#include "platform/Shell.h"
#include "project/Project.h"

namespace kn {

namespace {

// Device objects are made from the mesh, so they go before the mesh's share.
void ReleasePart(ScenePart& part) {
  part.device.reset();
  part.nodeMesh.reset();
  part.aspectMesh.reset();
}

std::size_t Clamped(std::int32_t count) { return count > 0 ? static_cast<std::size_t>(count) : 0; }

// The placed node's own mesh: parsed afresh, or copied from the memo.
std::shared_ptr<NodeMesh> PlacedNodeMesh(const ArchiveSet& archives, const ResourceEntry* entry,
                                         std::string_view name, NodeMeshMemo* memo, ReadLog& log) {
  if (memo) {
    std::shared_ptr<const NodeMesh> parsed = memo->Load(archives.terrain, entry, name, log);
    return parsed ? std::make_shared<NodeMesh>(*parsed) : nullptr;
  }
  std::optional<EntryContent> read = ReadEntryLogged(archives.terrain, entry, log);
  if (!read)
    return nullptr;
  std::optional<NodeMesh> parsed = ParseNodeMesh(read->bytes, name);
  return parsed ? std::make_shared<NodeMesh>(std::move(*parsed)) : nullptr;
}

}  // namespace

void ShellReadLog::InflateFailed(const Damaged& damaged) {
  shell_.Message(DamagedReadText(damaged), "Error", MessageIcon::Error);
}

std::optional<std::vector<std::byte>> ReadEntryShown(const ResourceArchive& archive, const ResourceEntry* entry,
                                                     Shell& shell) {
  ShellReadLog log(shell);
  std::optional<EntryContent> read = ReadEntryLogged(archive, entry, log);
  if (!read)
    return std::nullopt;
  return std::move(read->bytes);
}

std::shared_ptr<const NodeMesh> NodeMeshMemo::Load(const ResourceArchive& archive, const ResourceEntry* entry,
                                                   std::string_view name, ReadLog& log) {
  if (!entry)
    return nullptr;
  auto known = [&]() -> const Parsed* {
    auto found = parsed_.find(entry);
    if (found != parsed_.end()) {
      for (Parsed& parsed : found->second)
        if (parsed.name == name) {
          parsed.lastUsed = generation_;
          askedThisGeneration_ = true;
          return &parsed;
        }
    }
    return nullptr;
  };
  {
    std::lock_guard lock(mutex_);
    if (const Parsed* parsed = known())
      return parsed->mesh;
  }
  std::optional<EntryContent> read = ReadEntryLogged(archive, entry, log);
  if (!read)
    return nullptr;  // nothing to parse; a later placement tries again
  const bool faulty = !read->faults.empty();
  std::optional<NodeMesh> parsed = ParseNodeMesh(read->bytes, name);
  read.reset();
  std::shared_ptr<const NodeMesh> mesh = parsed ? std::make_shared<const NodeMesh>(std::move(*parsed)) : nullptr;
  if (!faulty) {
    std::lock_guard lock(mutex_);
    if (const Parsed* earlier = known())
      return earlier->mesh;
    parsed_[entry].push_back({std::string(name), mesh, generation_});
    ++size_;
    askedThisGeneration_ = true;
  }
  return mesh;
}

void NodeMeshMemo::ForgetUnused() {
  std::lock_guard lock(mutex_);
  if (!askedThisGeneration_)
    return;
  for (auto it = parsed_.begin(); it != parsed_.end();) {
    const std::size_t erased =
        std::erase_if(it->second, [this](const Parsed& parsed) { return parsed.lastUsed + 1 < generation_; });
    size_ -= erased;
    it = it->second.empty() ? parsed_.erase(it) : std::next(it);
  }
  ++generation_;
  askedThisGeneration_ = false;
}

SceneList BuildNodeParts(std::shared_ptr<NodeMesh> mesh, int group, PartDeviceHook* hook) {
  SceneList chain;
  if (!mesh || group < 0)
    return chain;
  const std::size_t groupCount = std::min(mesh->groups.size(), Clamped(mesh->groupCount));
  // A node without texture groups still gets its part 0: it is the node's
  // place in the list, which commits, extents and picking go by.
  if (groupCount == 0 && group == 0) {
    ScenePart part;
    part.partIndex = 0;
    part.nodeMesh = mesh;
    chain.push_back(std::move(part));
    return chain;
  }
  for (std::size_t g = static_cast<std::size_t>(group); g < groupCount; ++g) {
    const TextureGroup& textureGroup = mesh->groups[g];
    ScenePart part;
    part.partIndex = static_cast<std::int32_t>(g);
    part.nodeMesh = mesh;
    part.vertexCount = textureGroup.vertexCount;
    part.triangleCount = textureGroup.TriangleCount();
    if (hook)
      part.device = hook->CreateNodePart(*mesh, static_cast<int>(g));
    chain.push_back(std::move(part));
  }
  return chain;
}

ScenePart BuildAspectParts(std::shared_ptr<AspectMesh> mesh, int material, PartDeviceHook* hook) {
  ScenePart part;
  part.partIndex = material;
  part.aspectMesh = mesh;
  if (!mesh || material < 0)
    return part;

  // Material indices run over all sub-mesh records; records without
  // materials (record 0 of most files) contribute none.
  std::size_t s = 0;
  std::size_t j = static_cast<std::size_t>(material);
  while (s < mesh->subMeshes.size() && j >= Clamped(mesh->subMeshes[s].materialCount)) {
    j -= Clamped(mesh->subMeshes[s].materialCount);
    ++s;
  }
  // Fewer materials than asked for: the part shows nothing.
  if (s == mesh->subMeshes.size())
    return part;
  const SubMesh& subMesh = mesh->subMeshes[s];
  if (j >= subMesh.materials.size() || j >= subMesh.cornerSpan.size())
    return part;

  part.vertexCount = static_cast<std::int32_t>(subMesh.cornerSpan[j]);
  part.triangleCount = static_cast<std::int32_t>(subMesh.materials[j].faceCount);
  if (hook)
    part.device = hook->CreateAspectPart(*mesh, static_cast<int>(s), static_cast<int>(j));
  return part;
}

void AppendToScene(SceneList& list, SceneList&& chain) {
  if (list.empty()) {
    list = std::move(chain);
    return;
  }
  list.reserve(list.size() + chain.size());
  for (ScenePart& part : chain)
    list.push_back(std::move(part));
  chain.clear();
}

SceneList LoadTileScene(const Tile& tile, const ArchiveSet& archives, PartDeviceHook* hook, NodeMeshMemo* memo,
                        ReadLog* log) {
  ShellReadLog shown(archives.shell);
  ReadLog& told = log ? *log : shown;
  SceneList list;
  for (const TileNode& node : tile.nodes) {
    const ResourceEntry* entry = FindEntry(archives.terrain, node.meshName, std::nullopt, std::nullopt);
    if (!entry) {
      told.NotFound(ReadLog::Kind::Node, node.meshName);
      continue;
    }
    std::shared_ptr<NodeMesh> mesh = PlacedNodeMesh(archives, entry, node.meshName, memo, told);
    if (!mesh) {
      told.Unreadable(ReadLog::Kind::Node, node.meshName);
      continue;
    }

    // The stored face count may not match the mesh found under the name now:
    // copy only what both arrays hold.
    if (!node.surfaces.empty()) {
      const std::size_t count =
          std::min({Clamped(node.faceCount), node.surfaces.size(), mesh->faceMaterials.size()});
      std::copy_n(node.surfaces.begin(), count, mesh->faceMaterials.begin());
    }
    mesh->textureSet = node.textureSet;
    mesh->position = node.position;
    mesh->orientation = node.rotation;
    mesh->placedId = node.id;

    AppendToScene(list, BuildNodeParts(std::move(mesh), 0, hook));
  }
  return list;
}

unsigned ReadAheadThreads() { return std::clamp(std::thread::hardware_concurrency(), 1u, 8u); }

std::vector<std::shared_ptr<const NodeMesh>> ReadNodesAhead(const Tile& tile, const ArchiveSet& archives,
                                                            NodeMeshMemo& memo, unsigned threads) {
  struct Silent final : ReadLog {
    void InflateFailed(const Damaged&) override {}
    void NotFound(Kind, std::string_view) override {}
    void Unreadable(Kind, std::string_view) override {}
  };
  if (threads == 0)
    threads = ReadAheadThreads();
  const std::vector<TileNode>& nodes = tile.nodes;
  std::vector<std::shared_ptr<const NodeMesh>> meshes(nodes.size());
  MakeInOrder<std::shared_ptr<const NodeMesh>>(
      nodes.size(), threads, std::stop_token{},
      [&](std::size_t i) -> std::shared_ptr<const NodeMesh> {
        Silent silent;
        const ResourceEntry* entry = FindEntry(archives.terrain, nodes[i].meshName, std::nullopt, std::nullopt);
        return entry ? memo.Load(archives.terrain, entry, nodes[i].meshName, silent) : nullptr;
      },
      [&](std::size_t i, std::shared_ptr<const NodeMesh> mesh) {
        meshes[i] = std::move(mesh);
        return true;
      });
  return meshes;
}

SceneList LoadPlaceableScene(const Placeable& placeable, const ArchiveSet& archives, PartDeviceHook* hook,
                             ReadLog* log) {
  ShellReadLog shown(archives.shell);
  ReadLog& told = log ? *log : shown;
  SceneList list;
  // The empty suffix makes the lookup compare the name in lower case.
  const ResourceEntry* entry = FindEntry(archives.objects, placeable.aspectName, std::string_view(), std::nullopt);
  if (!entry) {
    told.NotFound(ReadLog::Kind::Aspect, placeable.aspectName);
    return list;
  }
  std::optional<EntryContent> read = ReadEntryLogged(archives.objects, entry, told, ReadLog::Kind::Aspect);
  std::optional<AspectMesh> parsed;
  if (read)
    parsed = ParseAspectMesh(read->bytes, placeable.aspectName);
  read.reset();
  if (!parsed) {
    told.Unreadable(ReadLog::Kind::Aspect, placeable.aspectName);
    return list;
  }
  auto mesh = std::make_shared<AspectMesh>(std::move(*parsed));
  mesh->scale = placeable.scale;
  mesh->offset = placeable.position;
  mesh->orientation = placeable.rotation;
  list.push_back(BuildAspectParts(std::move(mesh), 0, hook));
  return list;
}

void CommitSceneToTile(Tile& tile, const SceneList& list) {
  tile.nodes = std::vector<TileNode>();
  for (const ScenePart& part : list) {
    // Part 0 stands for one placed node; its other parts follow it.
    if (part.partIndex != 0 || !part.nodeMesh)
      continue;
    const NodeMesh& mesh = *part.nodeMesh;
    TileNode& node = tile.nodes.emplace_back();
    node.id = mesh.placedId;
    node.faceCount = mesh.faceCount;
    node.surfaces = mesh.faceMaterials;
    node.meshName = mesh.name;
    node.textureSet = mesh.textureSet;
    node.position = mesh.position;
    node.rotation = mesh.orientation;
    node.reserved = 0;
  }
}

void CommitSceneToPlaceable(Placeable& placeable, const SceneList& list) {
  if (list.empty() || !list.front().aspectMesh)
    return;
  const AspectMesh& mesh = *list.front().aspectMesh;
  placeable.aspectName = mesh.name;
  placeable.position = mesh.offset;
  placeable.rotation = mesh.orientation;
  placeable.scale = mesh.scale;
}

void ReleaseScene(SceneList& list) {
  for (ScenePart& part : list)
    ReleasePart(part);
  list = SceneList();
}

void RemoveFromScene(SceneList& list, const NodeMesh* mesh) {
  if (!mesh)
    return;
  SceneList kept;
  kept.reserve(list.size());
  for (ScenePart& part : list) {
    if (part.nodeMesh.get() == mesh)
      ReleasePart(part);
    else
      kept.push_back(std::move(part));
  }
  list = std::move(kept);
}

}  // namespace kn
