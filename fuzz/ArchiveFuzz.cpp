// Opens an archive from arbitrary bytes, reads every entry of its tree and
// looks a few names up: nothing may read or write outside a buffer, loop
// forever or allocate without bound.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dsres/ReadEntry.h"
#include "dsres/ResourceArchive.h"

namespace {

void ReadAll(const kn::ResourceArchive& archive, const kn::ResourceEntry& entry) {
  if (auto read = kn::ReadEntry(archive, &entry); read && read->bytes.size() != entry.size) __builtin_trap();
  for (const kn::ResourceEntry& child : entry.children) ReadAll(archive, child);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::byte> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>(data[i]);
  auto archive = kn::OpenArchiveFromMemory(std::move(bytes));
  // The reason of a damaged archive is made from its bytes too.
  if (const kn::Status& health = archive->Health(); !health && health.error().Text().empty()) __builtin_trap();
  ReadAll(*archive, archive->Root());
  kn::FindEntry(*archive, "t_abc01_floor", std::nullopt, std::nullopt);
  kn::FindEntry(*archive, "b_t_abc01_wall", ".raw", "def02");
  kn::FindEntry(*archive, "b_t_abc01_wall", ".raw", "");
  kn::FindEntry(*archive, "t_abc01_floor", std::nullopt, std::nullopt);
  return 0;
}
