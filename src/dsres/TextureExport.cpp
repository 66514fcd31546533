#include "dsres/Archives.h"
#include "dsres/AspectMesh.h"
#include "dsres/ExportFolder.h"
#include "dsres/NodeMesh.h"
#include "dsres/ResourceArchive.h"
#include "dsres/Textures.h"
#include "platform/CountingShell.h"
#include "platform/Shell.h"

namespace kn {

namespace {

constexpr std::string_view kRawSuffix = ".raw";

std::optional<std::vector<std::byte>> ReadFound(const ResourceArchive& archive, const ResourceEntry* entry,
                                                Shell& shell) {
  if (!entry) return std::nullopt;
  return ReadEntry(archive, entry, shell);
}

std::string TgaName(std::string_view nameForRef) { return TextureResRef(nameForRef) + ".tga"; }

// Writes the texture read from entry as fileName, remembering it for later
// uses unless its read reported a fault.
void Export(ExportFolder& folder, std::string_view fileName, std::span<const std::byte> bytes,
            const ResourceEntry* entry, const CountingShell& shell) {
  auto tga = TgaOfRaw(bytes);
  if (!tga) return;  // a texture that cannot be read is left out, like a missing one
  const std::span<const std::byte> pieces[] = {tga->header, tga->pixels};
  if (folder.Write(fileName, pieces)) folder.TextureWritten(fileName, shell.Messages() == 0 ? entry : nullptr);
}

}  // namespace

const ResourceEntry* FindNodeTexture(const ArchiveSet& archives, std::string_view textureName,
                                     std::string_view textureSet) {
  if (const ResourceEntry* e = FindEntry(archives.terrain, textureName, kRawSuffix, textureSet)) return e;
  return FindEntry(archives.terrain, textureName, kRawSuffix, std::string_view{});
}

void ExportAspectTextures(const AspectMesh& mesh, ExportFolder& folder, const ArchiveSet& archives) {
  for (const std::string& name : mesh.textureNames) {
    const std::string fileName = TgaName(name);
    CountingShell shell(archives.shell);
    const ResourceEntry* entry = FindEntry(archives.objects, name, kRawSuffix, std::nullopt);
    if (folder.HoldsTexture(fileName, entry)) continue;
    auto bytes = ReadFound(archives.objects, entry, shell);
    if (!bytes) {
      entry = FindEntry(archives.terrain, name, kRawSuffix, std::nullopt);
      if (folder.HoldsTexture(fileName, entry)) continue;
      bytes = ReadFound(archives.terrain, entry, shell);
    }
    if (bytes) Export(folder, fileName, *bytes, entry, shell);
  }
}

void ExportNodeTextures(const NodeMesh& mesh, ExportFolder& folder, const ArchiveSet& archives) {
  for (const TextureGroup& group : mesh.groups) {
    const ResourceEntry* entry = FindNodeTexture(archives, group.textureName, mesh.textureSet);
    if (!entry) continue;
    // Named after the entry found, which may belong to another texture set.
    const std::string fileName = TgaName(entry->name);
    if (folder.HoldsTexture(fileName, entry)) continue;
    CountingShell shell(archives.shell);
    auto bytes = ReadFound(archives.terrain, entry, shell);
    if (bytes) Export(folder, fileName, *bytes, entry, shell);
  }
}

void ExportAspectTextures(const AspectMesh& mesh, const std::filesystem::path& folder, const ArchiveSet& archives) {
  ExportFolder out(folder);
  ExportAspectTextures(mesh, out, archives);
}

void ExportNodeTextures(const NodeMesh& mesh, const std::filesystem::path& folder, const ArchiveSet& archives) {
  ExportFolder out(folder);
  ExportNodeTextures(mesh, out, archives);
}

}  // namespace kn
