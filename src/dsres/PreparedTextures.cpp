#include "dsres/PreparedTextures.h"

#include "dsres/RawImage.h"
#include "dsres/ReadEntry.h"

namespace kn {

std::unique_ptr<const RasterTexture> PreparedTextures::Prepare(const EntryContent& content) {
  if (!content.faults.empty()) return nullptr;
  auto tga = TgaOfRaw(content.bytes);
  if (!tga) return nullptr;
  const int width = std::to_integer<int>(tga->header[12]) | std::to_integer<int>(tga->header[13]) << 8;
  const int height = std::to_integer<int>(tga->header[14]) | std::to_integer<int>(tga->header[15]) << 8;
  auto texture = RasterTexture::FromBgra(width, height, tga->pixels);
  return texture ? std::make_unique<const RasterTexture>(std::move(*texture)) : nullptr;
}

void PreparedTextures::Settle(const ResourceEntry* entry, std::unique_ptr<const RasterTexture> texture) {
  {
    std::lock_guard lock(mutex_);
    Slot& slot = textures_.at(entry);
    slot.texture = std::move(texture);
    slot.ready = true;
  }
  readied_.notify_all();
}

void PreparedTextures::Offer(const ResourceEntry* entry, const EntryContent& content) {
  if (entry == nullptr) return;
  {
    std::lock_guard lock(mutex_);
    if (!textures_.try_emplace(entry).second) return;  // prepared or being prepared already
  }
  // Prepared outside the lock; the same content always prepares the same
  // texture, whichever thread prepares it.
  std::unique_ptr<const RasterTexture> texture;
  try {
    texture = Prepare(content);
  } catch (...) {
    Settle(entry, nullptr);  // whoever waits for it goes on, without it
    throw;
  }
  Settle(entry, std::move(texture));
}

const RasterTexture* PreparedTextures::Get(const ResourceArchive& archive, const ResourceEntry* entry) {
  if (entry == nullptr) return nullptr;
  {
    std::unique_lock lock(mutex_);
    auto [it, added] = textures_.try_emplace(entry);
    if (!added) {
      const Slot& slot = it->second;  // references stay valid while the map grows
      readied_.wait(lock, [&slot] { return slot.ready; });
      return slot.texture.get();
    }
  }
  // Nobody has offered it: read it here, once.
  std::unique_ptr<const RasterTexture> texture;
  try {
    Result<EntryContent> content = ReadEntry(archive, entry);
    texture = content ? Prepare(*content) : nullptr;
  } catch (...) {
    Settle(entry, nullptr);
    throw;
  }
  const RasterTexture* got = texture.get();
  Settle(entry, std::move(texture));
  return got;
}

}  // namespace kn
