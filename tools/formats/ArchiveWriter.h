#pragma once
// Writes Dungeon Siege resource archives (.dsres, .ds) in memory: a tree of
// directories and files, stored or zlib-compressed in chunks. Used for test
// fixtures and the sample world; the fields the program's reader ignores are
// filled as the game's own archives fill them ("DSig" "Tank" header, version
// 1.0.2, CRC-32 and file time in every file record).
//
//   ArchiveBuilder builder;
//   builder.AddFile("art/terrain/x/t_abc01_floor.sno", bytes);            // stored
//   builder.AddFile("art/bitmaps/b_t_abc01_wall.raw", bytes, ArchiveFileOptions::Zlib());
//   builder.Save("/tmp/terrain.dsres");
//
// Layout written: the 788-byte header, the directory set (count, positions,
// directory records), the file set (count, positions, file records with their
// chunk tables), then the data area.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kn {

struct ArchiveFileOptions {
  enum class Storage { Stored, Zlib };

  Storage storage = Storage::Stored;
  // Zlib: uncompressed bytes per chunk; 0 writes the entry as one chunk with
  // no chunk records.
  std::uint32_t chunkSize = 16384;
  // Zlib: indexes of chunks written stored (compressed size = uncompressed
  // size). A chunk that zlib cannot shrink is always written stored.
  std::vector<std::uint32_t> storedChunks;
  // Zlib: the last extraBytes bytes of every compressed chunk are written
  // plain after its compressed bytes.
  std::uint32_t extraBytes = 0;
  // Sets bit 15 of the record's flags: the archive builder found it broken.
  bool invalid = false;
  // Compression kind written into the record; by default 0 for stored and 1
  // for zlib entries. Another value (say 2) makes an entry of unknown kind
  // whose bytes are laid out as for zlib.
  int kindOverride = -1;
  // FILETIME (100 ns ticks since 1601) written into the record.
  std::uint64_t fileTime = 0x01C220F0A0B0C000ull;  // mid-2002

  static ArchiveFileOptions Zlib(std::uint32_t chunk = 16384) {
    ArchiveFileOptions o;
    o.storage = Storage::Zlib;
    o.chunkSize = chunk;
    return o;
  }
};

// One directory or file of the tree to write.
struct ArchiveNode {
  std::string name;
  bool isDirectory = true;
  std::vector<std::unique_ptr<ArchiveNode>> children;  // directories, in stored order
  std::vector<std::byte> content;                      // files
  ArchiveFileOptions options;                          // files

  // Appends a child (names may be empty, and repeat) and returns it.
  ArchiveNode& AddDirectory(std::string childName);
  ArchiveNode& AddFile(std::string childName, std::span<const std::byte> bytes,
                       const ArchiveFileOptions& fileOptions = {});
  ArchiveNode& AddFile(std::string childName, std::string_view text, const ArchiveFileOptions& fileOptions = {});
};

// Where the writer put one entry, for tests that damage an archive on purpose.
struct ArchiveEntryLayout {
  std::uint32_t recordPosition = 0;  // relative to the directory set, as stored in the parent
  std::uint32_t recordOffset = 0;    // absolute file position of the record
  std::uint32_t dataOffset = 0;      // files: absolute position of the entry's data
  std::vector<std::uint32_t> chunkOffsets;  // zlib files: absolute position of each chunk's stored bytes
};

struct ArchiveImage {
  std::vector<std::byte> bytes;
  std::uint32_t directorySetOffset = 0;
  std::uint32_t fileSetOffset = 0;
  std::uint32_t dataOffset = 0;
  // By path: names joined with '/', "" for the root. With repeated paths the
  // last entry of that path is kept.
  std::map<std::string, ArchiveEntryLayout> entries;
};

class ArchiveBuilder {
public:
  static constexpr std::uint32_t kHeaderSize = 788;

  ArchiveNode& Root() { return root_; }

  // Adds a file under path ("a/b/c.sno"), creating the directories of the
  // path that do not exist yet (an existing directory of that name is reused).
  ArchiveNode& AddFile(std::string_view path, std::span<const std::byte> bytes, const ArchiveFileOptions& options = {});
  ArchiveNode& AddFile(std::string_view path, std::string_view text, const ArchiveFileOptions& options = {});
  // The directory at path, created with its parents when missing.
  ArchiveNode& AddDirectory(std::string_view path);

  ArchiveImage Build() const;
  std::vector<std::byte> Bytes() const { return Build().bytes; }
  // Writes the archive to path (atomically); false and error set on failure.
  bool Save(const std::filesystem::path& path, std::string* error = nullptr) const;

private:
  ArchiveNode root_;
};

// Little-endian patch helpers for tests that damage an image.
void PutU16(std::vector<std::byte>& bytes, std::size_t offset, std::uint16_t value);
void PutU32(std::vector<std::byte>& bytes, std::size_t offset, std::uint32_t value);

}  // namespace kn
