#include "preview/PartObjects.h"

#include "dsres/ReadEntry.h"

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <stop_token>

#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "dsres/RawImage.h"
#include "dsres/TextureExport.h"
#include "platform/InOrder.h"
#include "platform/Shell.h"
#include "preview/NodeGroupSpan.h"

namespace kn {

namespace {

constexpr std::string_view kRawSuffix = ".raw";

// A 16-bit index buffer addresses this many vertices.
constexpr std::size_t kMaxPartVertices = std::size_t{std::numeric_limits<std::uint16_t>::max()} + 1;

void ReportMissing(Shell& shell, std::string_view textureName) {
  shell.Message("Texture \"" + std::string(textureName) + "\" Not Found", "Error", MessageIcon::Error);
}

std::unique_ptr<PreviewPartObjects> MakeObjects(Device& device, const PartData& data) {
  auto objects = std::make_unique<PreviewPartObjects>();
  if (data.vertices.empty() || data.indices.empty())
    return objects;
  objects->vertices = device.CreateVertexBuffer(data.vertices);
  objects->indices = device.CreateIndexBuffer(data.indices);
  if (objects->vertices && objects->indices) {
    objects->vertexCount = static_cast<int>(data.vertices.size());
    objects->triangleCount = static_cast<int>(data.indices.size() / 3);
  } else {
    // One without the other cannot be drawn.
    objects->vertices.reset();
    objects->indices.reset();
  }
  return objects;
}

// The corners of a sub-mesh: weighted ones when it has them, else plain ones.
struct Corners {
  const SubMesh& sub;
  std::size_t Count() const { return sub.weightedCorners.empty() ? sub.corners.size() : sub.weightedCorners.size(); }
  // None when the corner names a vertex the sub-mesh does not hold.
  std::optional<PreviewVertex> Vertex(std::size_t c) const {
    if (!sub.weightedCorners.empty()) {
      const WeightedCorner& w = sub.weightedCorners[c];
      return PreviewVertex{w.position.x, w.position.y, w.position.z, w.u, w.v};
    }
    const AspectCorner& corner = sub.corners[c];
    if (corner.vertex >= sub.positions.size())
      return std::nullopt;
    const Vec3& p = sub.positions[corner.vertex];
    return PreviewVertex{p.x, p.y, p.z, corner.u, corner.v};
  }
};

}  // namespace

PartData NodePartData(const NodeMesh& mesh, int group) {
  PartData data;
  const NodeGroupSpan span = GroupSpan(mesh, group);
  if (span.vertexCount == 0)
    return data;
  data.vertices.reserve(span.vertexCount);
  for (std::size_t v = 0; v < span.vertexCount; ++v) {
    const NodeVertex& vertex = mesh.vertices[span.firstVertex + v];
    data.vertices.push_back({vertex.position.x, vertex.position.y, vertex.position.z, vertex.u, vertex.v});
  }
  data.indices.reserve(3 * span.triangleCount);
  for (std::size_t t = 0; t < span.triangleCount; ++t) {
    const std::array<std::uint16_t, 3> corners = span.Triangle(t).value_or(std::array<std::uint16_t, 3>{});
    // Drawn mirrored in x, so the winding turns to stay front-facing.
    data.indices.insert(data.indices.end(), {corners[0], corners[2], corners[1]});
  }
  return data;
}

PartData AspectPartData(const AspectMesh& mesh, int subMesh, int material) {
  PartData data;
  if (subMesh < 0 || static_cast<std::size_t>(subMesh) >= mesh.subMeshes.size() || material < 0)
    return data;
  const SubMesh& sub = mesh.subMeshes[static_cast<std::size_t>(subMesh)];
  const std::size_t j = static_cast<std::size_t>(material);
  if (j >= sub.materials.size())
    return data;
  const std::uint64_t start = j < sub.cornerStart.size() ? sub.cornerStart[j] : 0;
  const std::uint64_t span = j < sub.cornerSpan.size() ? sub.cornerSpan[j] : 0;
  const std::size_t maxVertices = static_cast<std::size_t>(std::min<std::uint64_t>(span, kMaxPartVertices));

  // The faces of material j follow those of the materials before it.
  std::uint64_t firstFace = 0;
  for (std::size_t m = 0; m < j; ++m)
    firstFace += sub.materials[m].faceCount;
  const std::uint64_t endFace = std::min<std::uint64_t>(firstFace + sub.materials[j].faceCount, sub.faces.size());

  const Corners corners{sub};
  std::vector<std::int32_t> vertexOf(corners.Count(), -1);  // -1: no vertex yet
  for (std::uint64_t f = firstFace; f < endFace; ++f) {
    const auto& face = sub.faces[static_cast<std::size_t>(f)];
    std::array<std::size_t, 3> meant{};
    bool usable = true;
    std::size_t fresh = 0;  // corners of this face that get their vertex now
    for (std::size_t k = 0; k < 3 && usable; ++k) {
      const std::uint64_t c = start + face[k];
      usable = c < corners.Count();
      if (!usable)
        break;
      meant[k] = static_cast<std::size_t>(c);
      const bool repeat = (k > 0 && meant[k] == meant[0]) || (k > 1 && meant[k] == meant[1]);
      if (vertexOf[meant[k]] < 0 && !repeat) {
        usable = corners.Vertex(meant[k]).has_value();
        ++fresh;
      }
    }
    if (!usable || data.vertices.size() + fresh > maxVertices)
      continue;
    std::array<std::uint16_t, 3> numbers{};
    for (std::size_t k = 0; k < 3; ++k) {
      if (vertexOf[meant[k]] < 0) {
        vertexOf[meant[k]] = static_cast<std::int32_t>(data.vertices.size());
        data.vertices.push_back(*corners.Vertex(meant[k]));
      }
      numbers[k] = static_cast<std::uint16_t>(vertexOf[meant[k]]);
    }
    data.indices.insert(data.indices.end(), numbers.begin(), numbers.end());
  }
  return data;
}

std::unique_ptr<DeviceTexture> CreatePreviewTexture(Device& device, std::span<const std::byte> bytes,
                                                    TextureFormat format) {
  Result<RawImage> image = LoadRawImage(bytes);
  if (!image)
    return nullptr;
  return device.CreateTexture(image->width, image->height, format, image->pixels);
}

std::optional<std::shared_ptr<const DeviceTexture>> PreviewPartHook::TextureOf(const ResourceArchive& archive,
                                                                               const ResourceEntry* entry,
                                                                               TextureFormat format) {
  if (!entry)
    return std::nullopt;
  const Key key{entry, format};
  if (auto found = kept_.find(key); found != kept_.end()) {
    found->second.lastUsed = generation_;
    takenThisGeneration_ = true;
    return found->second.texture;
  }
  if (auto found = ahead_.find(key); found != ahead_.end()) {
    const Decoded decoded = std::move(found->second);
    ahead_.erase(found);
    std::shared_ptr<const DeviceTexture> texture =
        device_.CreateTexture(decoded.width, decoded.height, format, decoded.pixels);
    if (texture) {
      kept_.emplace(key, Kept{texture, generation_});
      takenThisGeneration_ = true;
    }
    return texture;
  }
  ShellReadLog log(archives_.shell);
  std::optional<EntryContent> read = ReadEntryLogged(archive, entry, log);
  if (!read)
    return std::nullopt;
  std::shared_ptr<const DeviceTexture> texture = CreatePreviewTexture(device_, read->bytes, format);
  if (texture && read->faults.empty()) {
    kept_.emplace(key, Kept{texture, generation_});
    takenThisGeneration_ = true;
  }
  return texture;
}

void PreviewPartHook::ReadNodeTexturesAhead(std::span<const NodeTexture> textures) {
  ahead_.clear();
  std::vector<const ResourceEntry*> entries;
  for (const NodeTexture& wanted : textures) {
    const ResourceEntry* entry = FindNodeTexture(archives_, wanted.name, wanted.textureSet);
    const Key key{entry, TextureFormat::X8R8G8B8};
    if (entry && !kept_.contains(key) && std::find(entries.begin(), entries.end(), entry) == entries.end())
      entries.push_back(entry);
  }
  MakeInOrder<std::optional<Decoded>>(
      entries.size(), ReadAheadThreads(), std::stop_token{},
      [&](std::size_t i) -> std::optional<Decoded> {
        Result<EntryContent> read = ReadEntry(archives_.terrain, entries[i]);
        if (!read || !read->faults.empty())
          return std::nullopt;
        Result<RawImage> image = LoadRawImage(read->bytes);
        if (!image)
          return std::nullopt;
        return Decoded{image->width, image->height, std::move(image->pixels)};
      },
      [&](std::size_t i, std::optional<Decoded> decoded) {
        if (decoded)
          ahead_.emplace(Key{entries[i], TextureFormat::X8R8G8B8}, std::move(*decoded));
        return true;
      });
}

void PreviewPartHook::ForgetUnused() {
  ahead_.clear();
  if (!takenThisGeneration_)
    return;
  std::erase_if(kept_, [this](const auto& kept) { return kept.second.lastUsed + 1 < generation_; });
  ++generation_;
  takenThisGeneration_ = false;
}

std::unique_ptr<PartDeviceObjects> PreviewPartHook::CreateNodePart(const NodeMesh& mesh, int group) {
  std::unique_ptr<PreviewPartObjects> objects = MakeObjects(device_, NodePartData(mesh, group));
  if (group < 0 || static_cast<std::size_t>(group) >= mesh.groups.size())
    return objects;
  const std::string& name = mesh.groups[static_cast<std::size_t>(group)].textureName;
  // The node's own texture set first, then any set, as the model export looks.
  const ResourceEntry* entry = FindNodeTexture(archives_, name, mesh.textureSet);
  if (auto texture = TextureOf(archives_.terrain, entry, TextureFormat::X8R8G8B8))
    objects->texture = std::move(*texture);
  else
    ReportMissing(archives_.shell, name);
  return objects;
}

std::unique_ptr<PartDeviceObjects> PreviewPartHook::CreateAspectPart(const AspectMesh& mesh, int subMesh,
                                                                     int material) {
  std::unique_ptr<PreviewPartObjects> objects = MakeObjects(device_, AspectPartData(mesh, subMesh, material));
  // The texture the model export gives this material; none for a number
  // past the aspect's texture names.
  if (subMesh < 0 || static_cast<std::size_t>(subMesh) >= mesh.subMeshes.size())
    return objects;
  const SubMesh& sub = mesh.subMeshes[static_cast<std::size_t>(subMesh)];
  if (material < 0 || static_cast<std::size_t>(material) >= sub.materials.size())
    return objects;
  const std::uint32_t textureIndex = sub.materials[static_cast<std::size_t>(material)].textureIndex;
  if (textureIndex >= mesh.textureNames.size())
    return objects;
  const std::string& name = mesh.textureNames[textureIndex];
  auto texture = TextureOf(archives_.objects, FindEntry(archives_.objects, name, kRawSuffix, std::nullopt),
                           TextureFormat::A8R8G8B8);
  if (!texture)
    texture = TextureOf(archives_.terrain, FindEntry(archives_.terrain, name, kRawSuffix, std::nullopt),
                        TextureFormat::A8R8G8B8);
  if (texture)
    objects->texture = std::move(*texture);
  else
    ReportMissing(archives_.shell, name);
  return objects;
}

}  // namespace kn
