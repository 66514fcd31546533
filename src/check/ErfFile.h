#pragma once
// An ERF archive (HAK, ERF, MOD) read the way a checker needs it: the header
// and the index at once, then one resource at a time from the open file, so
// that no more than one resource is ever held in memory. Unlike the build's
// own reader it keeps going past faulty entries and says what is wrong with
// each, because a checker reports every fault rather than the first.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kn {

struct ErfEntry {
  std::string resRef;        // as stored: up to 16 bytes, cut at the first NUL
  bool resRefFull = false;   // all 16 bytes used (no NUL)
  std::uint32_t id = 0;
  std::uint16_t type = 0;
  std::uint32_t offset = 0;
  std::uint32_t size = 0;
  bool inFile = true;        // offset and size lie inside the file
};

struct ErfIndex {
  std::string fileType;  // "HAK ", "ERF " or "MOD "
  std::string version;   // "V1.0"
  std::uint64_t fileSize = 0;
  std::vector<ErfEntry> entries;  // in key-list order
};

// The file extension of a resource type the game knows ("mdl" for 2002), or
// empty for an unknown type.
std::string_view ResourceExtension(std::uint16_t type);
// "name.ext", or "name.<type>" for an unknown type.
std::string ResourceFileName(std::string_view resRef, std::uint16_t type);

// Parses the header and index from the first bytes of an archive of fileSize
// bytes (head must hold at least the header, key list and resource list). The
// reason when the header is no ERF V1.0 or its lists lie outside the file.
Result<ErfIndex> ParseErfIndex(std::span<const std::byte> head, std::uint64_t fileSize);

class ErfFile {
public:
  ErfFile(ErfFile&& other) noexcept;
  ErfFile& operator=(ErfFile&& other) noexcept;
  ErfFile(const ErfFile&) = delete;
  ErfFile& operator=(const ErfFile&) = delete;
  ~ErfFile();

  // Opens the file and reads its index; the error names the file.
  static Result<ErfFile> Open(const std::filesystem::path& path);
  // The same for the open file fd, which it takes over (closing it however
  // it ends), named path.
  static Result<ErfFile> Adopt(int fd, const std::filesystem::path& path);

  const ErfIndex& Index() const { return index_; }
  const std::filesystem::path& Path() const { return path_; }

  // The bytes of one entry (at most limit of them, from its start); fails for
  // an entry outside the file or a read that fails.
  Result<std::vector<std::byte>> Read(const ErfEntry& entry, std::uint32_t limit = UINT32_MAX) const;
  Result<std::string> ReadText(const ErfEntry& entry) const;

private:
  // The first into.size() bytes of an entry that lies in the file, into into.
  Status ReadInto(const ErfEntry& entry, std::span<std::byte> into) const;

  ErfFile() = default;
  int fd_ = -1;
  std::filesystem::path path_;
  ErfIndex index_;
};

}  // namespace kn
