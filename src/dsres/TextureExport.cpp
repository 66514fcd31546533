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

// Writes the texture read from entry as fileName and remembers it. False
// when its bytes are no texture or some of them did not inflate: a texture
// with a damaged chunk is left out like a missing one (the message of the
// read said so), not written with holes. A write that fails is kept by the
// store, which the build looks at.
bool Export(ExportRun& run, std::string_view fileName, const EntryContent& content, const ResourceEntry* entry) {
  if (!content.faults.empty()) {
    run.textures.LeftOut(entry);
    return false;
  }
  auto tga = TgaOfRaw(content.bytes);
  if (!tga) return false;  // a texture that cannot be read is left out, like a missing one
  const std::span<const std::byte> pieces[] = {tga->header, tga->pixels};
  if (run.files.Write(fileName, pieces)) run.textures.Written(fileName, entry);
  return true;
}

bool SameName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool TextureMemo::Holds(std::string_view fileName, const ResourceEntry* entry) const {
  if (entry == nullptr) return false;
  if (leftOut_.contains(entry)) return true;
  auto it = textures_.find(std::string(fileName));
  return it != textures_.end() && it->second == entry;
}

void TextureMemo::Written(std::string_view fileName, const ResourceEntry* entry) {
  textures_.insert_or_assign(std::string(fileName), entry);
  if (entry == nullptr) return;
  // The same name from another archive is the same texture; another name is not.
  auto [it, first] = sourceOf_.try_emplace(ResourceKey(fileName), std::string(entry->name));
  if (!first && !clash_ && !SameName(it->second, entry->name))
    clash_ = Clash{std::string(fileName), it->second, std::string(entry->name)};
}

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
    auto content = ReadEntryLogged(archives.objects, entry, run.log, ReadLog::Kind::Texture);
    if (!content) {
      entry = FindEntry(archives.terrain, name, kRawSuffix, std::nullopt);
      if (run.textures.Holds(fileName, entry)) continue;
      found = found || entry != nullptr;
      content = ReadEntryLogged(archives.terrain, entry, run.log, ReadLog::Kind::Texture);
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
    auto content = ReadEntryLogged(archives.terrain, entry, run.log, ReadLog::Kind::Texture);
    if (!content || !Export(run, fileName, *content, entry)) run.log.Unreadable(ReadLog::Kind::Texture, entry->name);
  }
}

}  // namespace kn
