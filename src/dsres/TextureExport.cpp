#include "dsres/Archives.h"
#include "dsres/AspectMesh.h"
#include "dsres/NodeMesh.h"
#include "dsres/ResourceArchive.h"
#include "dsres/Textures.h"

namespace kn {

namespace {

constexpr std::string_view kRawSuffix = ".raw";

std::optional<std::vector<std::byte>> ReadFound(const ResourceArchive& archive, const ResourceEntry* entry,
                                                Shell& shell) {
  if (!entry) return std::nullopt;
  return ReadEntry(archive, entry, shell);
}

void Export(std::span<const std::byte> bytes, const std::filesystem::path& folder, std::string_view nameForRef) {
  auto image = LoadRawImage(bytes);
  if (!image) return;  // a texture that cannot be read is left out, like a missing one
  WriteTga(*image, folder / (TextureResRef(nameForRef) + ".tga"));
}

}  // namespace

const ResourceEntry* FindNodeTexture(const ArchiveSet& archives, std::string_view textureName,
                                     std::string_view textureSet) {
  if (const ResourceEntry* e = FindEntry(archives.terrain, textureName, kRawSuffix, textureSet)) return e;
  return FindEntry(archives.terrain, textureName, kRawSuffix, std::string_view{});
}

void ExportAspectTextures(const AspectMesh& mesh, const std::filesystem::path& folder, const ArchiveSet& archives) {
  for (const std::string& name : mesh.textureNames) {
    auto bytes = ReadFound(archives.objects, FindEntry(archives.objects, name, kRawSuffix, std::nullopt),
                           archives.shell);
    if (!bytes)
      bytes = ReadFound(archives.terrain, FindEntry(archives.terrain, name, kRawSuffix, std::nullopt),
                        archives.shell);
    if (bytes) Export(*bytes, folder, name);
  }
}

void ExportNodeTextures(const NodeMesh& mesh, const std::filesystem::path& folder, const ArchiveSet& archives) {
  for (const TextureGroup& group : mesh.groups) {
    const ResourceEntry* entry = FindNodeTexture(archives, group.textureName, mesh.textureSet);
    auto bytes = ReadFound(archives.terrain, entry, archives.shell);
    // Named after the entry found, which may belong to another texture set.
    if (bytes) Export(*bytes, folder, entry->name);
  }
}

}  // namespace kn
