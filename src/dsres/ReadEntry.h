#pragma once
// Reading a file entry's whole content out of its archive.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dsres/ResourceArchive.h"
#include "platform/Result.h"

namespace kn {

// A zlib chunk of an entry that did not inflate: the read goes on, the
// chunk's bytes read as zeros.
struct InflateFault {
  std::uint32_t chunk = 0;  // its place in the entry's chunk table
  int code = 0;             // zlib's result
  std::uint32_t size = 0;   // the chunk's stated uncompressed size
  std::string words;        // what zlib said of it ("invalid distance too far back")
};

struct EntryContent {
  std::vector<std::byte> bytes;      // exactly the entry's uncompressed size
  std::vector<InflateFault> faults;  // in chunk order; empty for a clean read
  std::uint32_t chunkCount = 0;      // zlib entries: the chunks it is stored in
};

// The whole uncompressed content of a file entry, or why there is none: no
// entry, a directory, an empty or invalid file, a compression kind without a
// decoder, or bytes that are not all in the archive. Nothing is shown from
// here: the caller decides what to tell the user of the faults.
Result<EntryContent> ReadEntry(const ResourceArchive& archive, const ResourceEntry* entry);
// The same for an entry read whole before: zlib chunks are inflated without
// their Adler-32 check (the bytes are the same; a chunk that no longer
// inflates is still a fault).
Result<EntryContent> ReadEntryAgain(const ResourceArchive& archive, const ResourceEntry* entry);

// Told, in the order it happens, what the reads of an export could not do;
// the layer that talks to the user decides what to show and what to count.
class ReadLog {
public:
  enum class Kind { Node, Texture, Aspect };
  // An entry some of whose chunks did not inflate.
  struct Damaged {
    std::string_view entry;  // its name
    std::string where;       // its archive's file name and its path there: "Terrain.dsres: art/terrain/x.raw"
    Kind kind;               // what it was read as: a texture is then left out, the others read with zeros
    std::uint32_t chunkCount;
    const std::vector<InflateFault>& faults;
  };
  virtual ~ReadLog() = default;
  // The chunks of an entry that did not inflate, told once for its read.
  virtual void InflateFailed(const Damaged& damaged) = 0;
  // Nothing of that name was found in the archives.
  virtual void NotFound(Kind kind, std::string_view name) = 0;
  // It was found but could not be read or parsed, and was left out.
  virtual void Unreadable(Kind kind, std::string_view name) = 0;
};

// Tells log of the faults of a read of entry (nothing when there are none),
// as ReadEntryLogged does.
void TellDamaged(const ResourceArchive& archive, const ResourceEntry& entry, std::uint32_t chunkCount,
                 const std::vector<InflateFault>& faults, ReadLog& log, ReadLog::Kind kind);

// The content of a found entry, its faults told to log first; none for no
// entry or an entry that cannot be read. kind: what the entry is read as.
std::optional<EntryContent> ReadEntryLogged(const ResourceArchive& archive, const ResourceEntry* entry,
                                            ReadLog& log, ReadLog::Kind kind = ReadLog::Kind::Node);

// The entry's path in its archive, its directories joined with '/'
// ("art/terrain/x.raw"); its name alone when it is not in the tree.
std::string EntryPath(const ResourceArchive& archive, const ResourceEntry& entry);

// The one message for a damaged read: "Terrain.dsres: art/terrain/x.raw: 1 of
// 3 chunks is damaged (zlib: invalid distance too far back); the texture is
// left out".
std::string DamagedReadText(const ReadLog::Damaged& damaged);

}  // namespace kn
