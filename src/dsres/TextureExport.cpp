#include "dsres/Archives.h"
#include "dsres/AspectMesh.h"
#include "dsres/ExportRun.h"
#include "dsres/NodeMesh.h"
#include "dsres/ReadEntry.h"
#include "dsres/RawImage.h"
#include "dsres/TextureExport.h"
#include "dsres/TextureResRef.h"
#include "platform/StagedFiles.h"

namespace kn {

namespace {

constexpr std::string_view kRawSuffix = ".raw";

std::string TgaName(std::string_view nameForRef) { return TextureResRef(nameForRef) + ".tga"; }

// Writes the texture read from entry as fileName, remembering it for later
// uses unless its read reported a fault. False when its bytes are no texture.
// A write that fails is kept by the store, which the build looks at.
bool Export(ExportRun& run, std::string_view fileName, const EntryContent& content, const ResourceEntry* entry) {
  auto tga = TgaOfRaw(content.bytes);
  if (!tga) return false;  // a texture that cannot be read is left out, like a missing one
  const std::span<const std::byte> pieces[] = {tga->header, tga->pixels};
  if (run.files.Write(fileName, pieces)) run.textures.Written(fileName, content.faults.empty() ? entry : nullptr);
  return true;
}

}  // namespace

const ResourceEntry* FindNodeTexture(const ArchiveSet& archives, std::string_view textureName,
                                     std::string_view textureSet) {
  if (const ResourceEntry* e = FindEntry(archives.terrain, textureName, kRawSuffix, textureSet)) return e;
  return FindEntry(archives.terrain, textureName, kRawSuffix, std::string_view{});
}

void ExportAspectTextures(const AspectMesh& mesh, ExportRun& run, const ArchiveSet& archives) {
  for (const std::string& name : mesh.textureNames) {
    const std::string fileName = TgaName(name);
    const ResourceEntry* entry = FindEntry(archives.objects, name, kRawSuffix, std::nullopt);
    if (run.textures.Holds(fileName, entry)) continue;
    bool found = entry != nullptr;
    auto content = ReadEntryLogged(archives.objects, entry, run.log);
    if (!content) {
      entry = FindEntry(archives.terrain, name, kRawSuffix, std::nullopt);
      if (run.textures.Holds(fileName, entry)) continue;
      found = found || entry != nullptr;
      content = ReadEntryLogged(archives.terrain, entry, run.log);
    }
    if (!found)
      run.log.NotFound(ReadLog::Kind::Texture, name);
    else if (!content || !Export(run, fileName, *content, entry))
      run.log.Unreadable(ReadLog::Kind::Texture, name);
  }
}

void ExportNodeTextures(const NodeMesh& mesh, ExportRun& run, const ArchiveSet& archives) {
  for (const TextureGroup& group : mesh.groups) {
    const ResourceEntry* entry = FindNodeTexture(archives, group.textureName, mesh.textureSet);
    if (!entry) {
      run.log.NotFound(ReadLog::Kind::Texture, group.textureName);
      continue;
    }
    // Named after the entry found, which may belong to another texture set.
    const std::string fileName = TgaName(entry->name);
    if (run.textures.Holds(fileName, entry)) continue;
    auto content = ReadEntryLogged(archives.terrain, entry, run.log);
    if (!content || !Export(run, fileName, *content, entry)) run.log.Unreadable(ReadLog::Kind::Texture, entry->name);
  }
}

}  // namespace kn
