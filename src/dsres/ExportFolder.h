#pragma once
// The folder an export writes its files into, and what one export run
// remembers of the textures it has written there.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

namespace kn {

struct ResourceEntry;

class ExportFolder {
public:
  // A private folder is one nobody else reads while the run writes it (the
  // HAK build's own temporary folder): its files are written in place, with
  // no flush to disk, since they are only read back by the same run. Any
  // other folder gets every file by a replacing rename, so that a failed
  // write leaves an earlier file as it was.
  explicit ExportFolder(std::filesystem::path path, bool isPrivate = false);

  const std::filesystem::path& Path() const { return path_; }
  bool IsPrivate() const { return private_; }

  // Writes fileName in the folder from the pieces in order; false when it
  // cannot be written. A file already there is replaced only by a complete
  // new one.
  bool Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces);
  bool Write(std::string_view fileName, std::span<const std::byte> bytes);
  bool Write(std::string_view fileName, std::string_view text);

  // Whether the texture file fileName holds what entry gives. The same entry
  // always decodes to the same image, so a texture used again (by another
  // group, node, tile or placeable) need not be read or written again;
  // another entry under the same name replaces it, as it would.
  bool HoldsTexture(std::string_view fileName, const ResourceEntry* entry) const;
  // fileName was just written from entry; none when what it holds is not to
  // be taken for any entry's image (its read reported a fault).
  void TextureWritten(std::string_view fileName, const ResourceEntry* entryOrNone);

private:
  std::filesystem::path path_;
  bool private_ = false;
  std::unordered_map<std::string, const ResourceEntry*> textures_;
};

}  // namespace kn
