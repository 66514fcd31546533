#include "dsres/TextureExport.h"

#include <algorithm>
#include <memory>

#include "dsres/Archives.h"
#include "dsres/AspectMesh.h"
#include "dsres/ExportRecorder.h"
#include "dsres/ExportRun.h"
#include "dsres/PreparedTextures.h"
#include "dsres/NodeMesh.h"
#include "dsres/RawImage.h"
#include "dsres/ReadEntry.h"
#include "dsres/TextureResRef.h"
#include "platform/FileSink.h"

namespace kn {

namespace {

constexpr std::string_view kRawSuffix = ".raw";

std::string TgaName(std::string_view nameForRef) { return TextureResRef(nameForRef) + ".tga"; }

// A texture's TGA made again from its entry: the same entry always decodes
// to the same bytes.
class EntryTexture final : public Remake {
public:
  EntryTexture(const ResourceArchive& archive, const ResourceEntry& entry) : archive_(archive), entry_(entry) {}
  Result<RemadeBytes> Make() const override {
    // Only entries read whole are made again.
    Result<EntryContent> content = ReadEntryAgain(archive_, &entry_);
    if (!content) return content.error();
    auto tga = TgaOfRaw(content->bytes);
    if (!tga || !content->faults.empty())
      return Error{"the archive changed while the HAK was built", std::string(entry_.name), {}};
    RemadeBytes made;
    made.held.reserve(2);
    made.held.emplace_back(tga->header.begin(), tga->header.end());
    made.pieces.push_back(made.held.back());
    made.pieces.push_back(tga->pixels);  // a view of the content's bytes, held next
    made.held.push_back(std::move(content->bytes));
    return made;
  }

private:
  const ResourceArchive& archive_;
  const ResourceEntry& entry_;
};

// What reading a source gave: its content, or what was read of it ahead.
struct Fetched {
  std::optional<EntryContent> content;
  const TextureUse::ReadAhead* ahead = nullptr;
  explicit operator bool() const { return content || (ahead && ahead->readable); }
  const std::vector<InflateFault>& Faults() const { return content ? content->faults : ahead->faults; }
};

// The source's content as a read now would give it, its faults told to the log.
Fetched Fetch(const TextureUse::Source& source, ReadLog& log) {
  Fetched fetched;
  if (!source.read) {
    fetched.content = ReadEntryLogged(*source.archive, source.entry, log, ReadLog::Kind::Texture);
    return fetched;
  }
  fetched.ahead = &*source.read;
  if (fetched.ahead->readable)
    TellDamaged(*source.archive, *source.entry, fetched.ahead->chunkCount, fetched.ahead->faults, log,
                ReadLog::Kind::Texture);
  return fetched;
}

// Writes the texture read from the source as fileName and remembers it.
// False when its bytes are no texture or some of them did not inflate: a
// texture with a damaged chunk is left out like a missing one (the message
// of the read said so), not written with holes. A write that fails is kept
// by the store, which the build looks at. The store is given the way to make
// the texture again, so that it need not keep its bytes.
bool Export(ExportRun& run, std::string_view fileName, const Fetched& fetched, const TextureUse::Source& source) {
  if (!fetched.Faults().empty()) {
    run.textures.LeftOut(source.entry);
    return false;
  }
  auto again = std::make_shared<EntryTexture>(*source.archive, *source.entry);
  Status written;
  if (fetched.content) {
    auto tga = TgaOfRaw(fetched.content->bytes);
    if (!tga) return false;  // a texture that cannot be read is left out, like a missing one
    const std::span<const std::byte> pieces[] = {tga->header, tga->pixels};
    written = run.files.Write(fileName, pieces, std::move(again));
  } else {
    if (!fetched.ahead->texture) return false;
    written = run.files.WriteRemade(fileName, fetched.ahead->tgaSize, std::move(again));
  }
  if (written) run.textures.Written(fileName, source.entry);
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

void ApplyTextureUse(TextureUse& use, ExportRun& run) {
  const std::string& fileName = use.fileName;
  if (use.style == TextureUse::Style::Node) {
    TextureUse::Source& source = use.sources[0];
    if (run.textures.Holds(fileName, source.entry)) return;
    const Fetched content = Fetch(source, run.log);
    if (use.prepare && content.content) use.prepare->Offer(source.entry, *content.content);
    if (!content || !Export(run, fileName, content, source))
      run.log.Unreadable(ReadLog::Kind::Texture, source.entry->name);
    return;
  }
  TextureUse::Source* source = &use.sources[0];
  if (run.textures.Holds(fileName, source->entry)) return;
  bool found = source->entry != nullptr;
  Fetched content = Fetch(*source, run.log);
  if (!content) {
    source = &use.sources[1];
    if (run.textures.Holds(fileName, source->entry)) return;
    found = found || source->entry != nullptr;
    content = Fetch(*source, run.log);
  }
  if (!found)
    run.log.NotFound(ReadLog::Kind::Texture, use.name);
  else if (!content || !Export(run, fileName, content, *source))
    run.log.Unreadable(ReadLog::Kind::Texture, use.name);
}

namespace {

// A texture wanted: recorded by a unit of a build on many threads, else put
// into the run's files now.
void UseTexture(ExportRun& run, TextureUse use) {
  if (run.recorder)
    run.recorder->Use(std::move(use));
  else
    ApplyTextureUse(use, run);
}

}  // namespace

void ExportAspectTextures(const AspectMesh& mesh, ExportRun& run, const ArchiveSet& archives) {
  for (const std::string& name : mesh.textureNames) {
    TextureUse use;
    use.style = TextureUse::Style::Aspect;
    use.fileName = TgaName(name);
    use.name = name;
    use.sources[0] = {&archives.objects, FindEntry(archives.objects, name, kRawSuffix, std::nullopt), {}};
    use.sources[1] = {&archives.terrain, FindEntry(archives.terrain, name, kRawSuffix, std::nullopt), {}};
    UseTexture(run, std::move(use));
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
    TextureUse use;
    use.prepare = run.prepared;
    use.fileName = TgaName(entry->name);
    use.sources[0] = {&archives.terrain, entry, {}};
    UseTexture(run, std::move(use));
  }
}

}  // namespace kn
