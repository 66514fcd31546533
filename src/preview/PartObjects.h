#pragma once
// The device objects of scene parts: vertex and index buffers and textures,
// made when a part is built while the preview's device exists.

#include <cstddef>
#include <compare>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "preview/Device.h"
#include "project/Scene.h"

namespace kn {

struct ArchiveSet;
class ResourceArchive;
struct ResourceEntry;

// A node part's painted faces for the walkmesh view, grouped by colour: an
// index buffer of their triangles and one draw per run of one material.
// Made by the first walkmesh frame after the part's paint changed; `paint`
// is the part's faceMaterials as they were then.
struct PaintBatches {
  struct Draw {
    int material = 0;
    int startIndex = 0;
    int triangleCount = 0;
  };
  bool made = false;
  std::vector<std::uint32_t> paint;
  std::unique_ptr<DeviceBuffer> indices;  // null: nothing painted, or refused
  std::vector<Draw> draws;
};

struct PreviewPartObjects : PartDeviceObjects {
  std::unique_ptr<DeviceBuffer> vertices;
  std::unique_ptr<DeviceBuffer> indices;
  // Shared by every part of the hook that shows the same texture entry.
  std::shared_ptr<const DeviceTexture> texture;
  // What the buffers hold; frames draw these, never more.
  int vertexCount = 0;
  int triangleCount = 0;
  // A frame's cache, kept with the part and made again when its paint changes.
  mutable PaintBatches paintBatches;
};

// The vertex and index data of a part, before it goes into buffers.
struct PartData {
  std::vector<PreviewVertex> vertices;
  std::vector<std::uint16_t> indices;  // three per triangle
};

// A node texture group: its vertices from the group's first on, and each
// stored triangle (a, b, c) as (a, c, b), relative to the group's first
// vertex. Only what both the group and the node's arrays hold; a triangle
// with a corner past the group's vertices is kept in its place as (0, 0, 0),
// which draws nothing, so that triangle t stays at index 3t. No triangles
// when the group holds no vertex.
PartData NodePartData(const NodeMesh& mesh, int group);
// Material `material` of sub-mesh `subMesh`: the corners its faces use, in
// order of first use, and the faces in stored order. A face with a corner the
// sub-mesh does not hold (or whose vertex it does not hold), or that would
// need more vertices than the material's corner span or 65 536, is left out.
PartData AspectPartData(const AspectMesh& mesh, int subMesh, int material);
// The texture of a .raw entry's bytes; null when they hold no image or the
// device refuses it.
std::unique_ptr<DeviceTexture> CreatePreviewTexture(Device& device, std::span<const std::byte> bytes,
                                                    TextureFormat format);

// The hook the window passes to the scene operations. A texture that cannot
// be found is reported through the archives' shell, once per part.
//
// Textures are shared: a part whose texture entry (in the same format) was
// made into a texture before gets that one, read and made once. The hook
// keeps them beyond their parts for the scenes to come: a tile shown after
// another gets the textures they share without reading them again, and what
// neither the scene shown nor the two before it took goes (ForgetUnused, at
// every scene dropped). Only clean reads are kept: an entry with damaged
// chunks is read, and its damage told, for every part, as is one whose
// texture the device refused.
class PreviewPartHook : public PartDeviceHook {
public:
  PreviewPartHook(Device& device, const ArchiveSet& archives) : device_(device), archives_(archives) {}
  std::unique_ptr<PartDeviceObjects> CreateNodePart(const NodeMesh& mesh, int group) override;
  std::unique_ptr<PartDeviceObjects> CreateAspectPart(const AspectMesh& mesh, int subMesh,
                                                      int material) override;
  // Reads and decodes, on threads, the textures of these groups that are
  // not kept; the parts made next take them from there (and keep them)
  // instead of reading them. A read with faults, or whose bytes hold no
  // image, is left for the part, which reads it again and tells it.
  void ReadNodeTexturesAhead(std::span<const NodeTexture> textures) override;
  void ForgetUnused() override;
  // The textures kept for parts to come.
  std::size_t KeptTextures() const { return kept_.size(); }

private:
  struct Key {
    const ResourceEntry* entry;
    TextureFormat format;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Kept {
    std::shared_ptr<const DeviceTexture> texture;
    std::uint64_t lastUsed = 0;  // the generation that last took it
  };
  // The texture of a found entry: kept, or read and made now. None when
  // there is no entry or it cannot be read; null when its bytes hold no
  // image or the device refuses it.
  std::optional<std::shared_ptr<const DeviceTexture>> TextureOf(const ResourceArchive& archive,
                                                                const ResourceEntry* entry, TextureFormat format);

  Device& device_;
  const ArchiveSet& archives_;
  std::map<Key, Kept> kept_;
  // Pixels read ahead, until a part takes them or the scene is dropped.
  struct Decoded {
    int width = 0, height = 0;
    std::vector<std::byte> pixels;
  };
  std::map<Key, Decoded> ahead_;
  std::uint64_t generation_ = 1;
  bool takenThisGeneration_ = false;
};

}  // namespace kn
