#pragma once
// A Dungeon Siege resource archive (.dsres, .ds): its directory tree, read
// once when the archive is opened, and the file it reads contents from.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kn {

struct EntryContent;

class Shell;

// An entry's name: a view of characters its archive keeps for its whole life
// (the index bytes read when it was opened, or a literal), so reading a tree
// makes no copy of its names. It reads like a std::string_view and turns into
// a std::string where one is wanted.
class EntryName {
public:
  constexpr EntryName() = default;
  constexpr EntryName(const char* text) : text_(text) {}
  constexpr explicit EntryName(std::string_view text) : text_(text) {}

  constexpr operator std::string_view() const { return text_; }
  operator std::string() const { return std::string(text_); }
  constexpr std::string_view View() const { return text_; }

  constexpr const char* data() const { return text_.data(); }
  constexpr std::size_t size() const { return text_.size(); }
  constexpr bool empty() const { return text_.empty(); }
  constexpr std::size_t find(std::string_view part, std::size_t from = 0) const { return text_.find(part, from); }

  friend constexpr bool operator==(EntryName a, std::string_view b) { return a.text_ == b; }
  friend std::string operator+(std::string_view a, EntryName b) { return std::string(a).append(b.text_); }
  friend std::string operator+(EntryName a, std::string_view b) { return std::string(a.text_).append(b); }
  friend std::ostream& operator<<(std::ostream& out, EntryName name) { return out << name.text_; }

private:
  std::string_view text_;
};

// One directory or file of an archive's tree. Entries never move while their
// archive lives: callers may keep pointers to them.
struct ResourceEntry {
  // Laid out to fill one cache line: a tree holds one entry per record.
  std::uint32_t size = 0;          // files: uncompressed size; directories: child count
  std::uint32_t dataPosition = 0;  // files: relative to the archive's data area
  std::uint16_t compression = 0;   // files: 0 stored, 1 zlib
  std::uint16_t flags = 0;         // files: bit 15 marks an entry the archive builder found broken
  std::uint16_t nameLength = 0;    // as stored in the record
  bool isDirectory = false;
  std::uint32_t recordPosition = 0;  // relative to the directory set
  EntryName name;                  // at most 51 characters; "unknown" for an unnamed directory
  std::vector<ResourceEntry> children;  // directories only, in stored order

  static constexpr std::uint16_t kInvalidFlag = 0x8000;
  bool IsInvalid() const { return !isDirectory && (flags & kInvalidFlag) != 0; }
};

// An archive is read whole when it is opened and never changes afterwards:
// its tree, offsets and contents may be looked up and read from several
// threads at once (the lookup memo guards itself; reads never share a file
// position).
class ResourceArchive {
public:
  ResourceArchive();
  ~ResourceArchive();
  ResourceArchive(const ResourceArchive&) = delete;
  ResourceArchive& operator=(const ResourceArchive&) = delete;

  const ResourceEntry& Root() const { return root_; }
  bool IsOpen() const;
  const std::filesystem::path& Path() const { return path_; }
  // Whether the archive was read whole: the first fault met while opening
  // (a file that cannot be opened, a header or index that does not fit the
  // file, records left out of the tree, data lying past the end), with its
  // byte offset. What could be read is in the tree all the same.
  const Status& Health() const { return health_; }

  std::uint32_t DirectorySetOffset() const { return directorySetOffset_; }
  std::uint32_t FileSetOffset() const { return fileSetOffset_; }
  std::uint32_t DataOffset() const { return dataOffset_; }

  // Looks a file up by name (substring of file names, first match in
  // depth-first stored order). suffix: none, or a text appended before
  // lower-casing (also ""). set: none, "" (any-set pattern) or a texture set
  // name (set rewrite). Searches from the root are remembered.
  const ResourceEntry* Find(std::string_view name, const ResourceEntry* start, std::optional<std::string_view> suffix,
                            std::optional<std::string_view> set) const;
  const ResourceEntry* Find(std::string_view name, std::optional<std::string_view> suffix,
                            std::optional<std::string_view> set) const {
    return Find(name, &root_, suffix, set);
  }

  // The whole uncompressed content of a file entry with the chunks that did
  // not inflate, or why there is none (dsres/ReadEntry.h); unchecked, zlib's
  // Adler-32 check of each chunk is left out (ReadEntryAgain).
  Result<EntryContent> Read(const ResourceEntry* entry, bool checked = true) const;

  struct Impl;  // where the bytes come from and the lookup memo; only the reader's own files see inside

private:
  friend std::unique_ptr<ResourceArchive> OpenArchive(const std::filesystem::path& path);
  friend std::unique_ptr<ResourceArchive> OpenArchiveFromMemory(std::vector<std::byte> bytes);
  // Reads the header and the tree from impl_'s bytes, noting the first fault in health_.
  void ReadIndex();

  std::filesystem::path path_;
  ResourceEntry root_ = MakeRoot();
  static ResourceEntry MakeRoot() {
    ResourceEntry e;
    e.name = "unknown";
    e.isDirectory = true;
    return e;
  }
  std::uint32_t directorySetOffset_ = 0;
  std::uint32_t fileSetOffset_ = 0;
  std::uint32_t dataOffset_ = 0;
  Status health_;
  std::unique_ptr<Impl> impl_;
};

// Never fails as a whole: an archive that cannot be opened has an empty root.
// Damaged records (outside the file, truncated, repeating a directory of the
// tree) are left out of the tree; the rest is read. Health() says why an
// archive is empty or incomplete.
std::unique_ptr<ResourceArchive> OpenArchive(const std::filesystem::path& path);
// The same reader over bytes already in memory (fuzzing, tests); Path() is empty.
std::unique_ptr<ResourceArchive> OpenArchiveFromMemory(std::vector<std::byte> bytes);

// The archive's Find, for callers that name the archive first.
inline const ResourceEntry* FindEntry(const ResourceArchive& archive, std::string_view name,
                                      const ResourceEntry* start, std::optional<std::string_view> suffix,
                                      std::optional<std::string_view> set) {
  return archive.Find(name, start, suffix, set);
}
inline const ResourceEntry* FindEntry(const ResourceArchive& archive, std::string_view name,
                                      std::optional<std::string_view> suffix,
                                      std::optional<std::string_view> set) {
  return archive.Find(name, suffix, set);
}

// The pattern FindEntry searches for (exposed for tests and the resource tree).
std::string BuildSearchPattern(std::string_view name, std::optional<std::string_view> suffix,
                               std::optional<std::string_view> set);

// Reading an entry's content: dsres/ReadEntry.h.

}  // namespace kn
