// Opens an archive from arbitrary bytes, reads every entry of its tree and
// looks a few names up: nothing may read or write outside a buffer, loop
// forever or allocate without bound.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dsres/ResourceArchive.h"
#include "platform/Shell.h"

namespace {

class QuietShell : public kn::Shell {
public:
  void Message(std::string_view, std::string_view, kn::MessageIcon) override {}
  bool AskYesNo(std::string_view, std::string_view) override { return false; }
  std::optional<std::string> ChooseOpenFile(const kn::FileChoice&) override { return std::nullopt; }
  std::optional<std::string> ChooseSaveFile(const kn::FileChoice&) override { return std::nullopt; }
};

void ReadAll(const kn::ResourceArchive& archive, const kn::ResourceEntry& entry, kn::Shell& shell) {
  if (auto bytes = kn::ReadEntry(archive, &entry, shell); bytes && bytes->size() != entry.size) __builtin_trap();
  for (const kn::ResourceEntry& child : entry.children) ReadAll(archive, child, shell);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::byte> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::byte>(data[i]);
  auto archive = kn::OpenArchiveFromMemory(std::move(bytes));
  // The reason of a damaged archive is made from its bytes too.
  if (const kn::Status& health = archive->Health(); !health && health.error().Text().empty()) __builtin_trap();
  QuietShell shell;
  ReadAll(*archive, archive->Root(), shell);
  kn::FindEntry(*archive, "t_abc01_floor", std::nullopt, std::nullopt);
  kn::FindEntry(*archive, "b_t_abc01_wall", ".raw", "def02");
  kn::FindEntry(*archive, "b_t_abc01_wall", ".raw", "");
  kn::FindEntry(*archive, "t_abc01_floor", std::nullopt, std::nullopt);
  return 0;
}
