#pragma once
// The folder an export writes its files into, and what one export run
// remembers of the textures it has written there.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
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

  // A staged folder is a private folder whose files are not made one by one:
  // each write appends the file's bytes to one scratch file in the folder
  // (named with a leading '.') and the folder keeps where they lie under the
  // file's name, the last write of a name winning. Only the same run reads
  // them back (see StagedFiles and ReadStaged); the folder is the run's to
  // remove.
  static ExportFolder Staged(std::filesystem::path path);

  ExportFolder(ExportFolder&& other) noexcept;
  ExportFolder& operator=(ExportFolder&& other) noexcept;
  ExportFolder(const ExportFolder&) = delete;
  ExportFolder& operator=(const ExportFolder&) = delete;
  ~ExportFolder();

  const std::filesystem::path& Path() const { return path_; }
  bool IsPrivate() const { return private_; }
  bool IsStaged() const { return staged_; }

  // Where a staged file's bytes lie in the scratch file.
  struct StagedFile {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };
  // The files of a staged folder by name (sorted byte by byte); empty for any other folder.
  const std::map<std::string, StagedFile, std::less<>>& StagedFiles() const { return stagedFiles_; }
  // Reads into.size() bytes of the scratch file from offset; false when they
  // cannot all be read (or the folder is not staged).
  bool ReadStaged(std::uint64_t offset, std::span<std::byte> into) const;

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
  bool staged_ = false;
  int scratch_ = -1;          // the scratch file of a staged folder, opened at its first write
  std::uint64_t scratchEnd_ = 0;  // where the next staged file goes
  std::map<std::string, StagedFile, std::less<>> stagedFiles_;
  std::unordered_map<std::string, const ResourceEntry*> textures_;
};

}  // namespace kn
