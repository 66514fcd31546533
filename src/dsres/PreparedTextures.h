#pragma once
// The node textures as the tile minimaps draw them (RasterTexture), prepared
// once per archive entry for a whole build and shared by the units that run
// on its threads. A texture is prepared from the content the texture export
// reads anyway; only one that nobody has read yet is read for it.

#include <condition_variable>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "raster/RasterTexture.h"

namespace kn {

class ResourceArchive;
struct EntryContent;
struct ResourceEntry;

class PreparedTextures {
public:
  // Prepares entry's texture from its content, just read, unless it is
  // prepared already. Damaged content (a chunk that did not inflate) or bytes
  // that are no texture prepare none: such a texture is left out of the HAK.
  void Offer(const ResourceEntry* entry, const EntryContent& content);
  // The prepared texture of entry, read from archive now when nobody offered
  // it; none for no entry or one whose texture is left out. The texture stays
  // as long as this object. Safe on any thread.
  const RasterTexture* Get(const ResourceArchive& archive, const ResourceEntry* entry);

private:
  struct Slot {
    bool ready = false;                           // prepared (by whoever came first)
    std::unique_ptr<const RasterTexture> texture;  // null: none
  };
  static std::unique_ptr<const RasterTexture> Prepare(const EntryContent& content);
  // Marks entry's slot ready with texture and wakes who waits for it; also
  // when preparing it failed (out of memory), so that no thread waits forever.
  void Settle(const ResourceEntry* entry, std::unique_ptr<const RasterTexture> texture);
  // Each entry is prepared by one thread; one that wants it meanwhile waits.
  std::mutex mutex_;
  std::condition_variable readied_;
  std::unordered_map<const ResourceEntry*, Slot> textures_;
};

}  // namespace kn
