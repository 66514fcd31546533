#pragma once
// Reading a file entry's whole content out of its archive.

#include <cstddef>
#include <cstdint>
#include <optional>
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
};

struct EntryContent {
  std::vector<std::byte> bytes;      // exactly the entry's uncompressed size
  std::vector<InflateFault> faults;  // in chunk order; empty for a clean read
};

// The whole uncompressed content of a file entry, or why there is none: no
// entry, a directory, an empty or invalid file, a compression kind without a
// decoder, or bytes that are not all in the archive. Nothing is shown from
// here: the caller decides what to tell the user of the faults.
Result<EntryContent> ReadEntry(const ResourceArchive& archive, const ResourceEntry* entry);

// Told, in the order it happens, what the reads of an export could not do;
// the layer that talks to the user decides what to show and what to count.
class ReadLog {
public:
  enum class Kind { Node, Texture, Aspect };
  virtual ~ReadLog() = default;
  // The chunks of entry that did not inflate.
  virtual void InflateFailed(std::string_view entry, const std::vector<InflateFault>& faults) = 0;
  // Nothing of that name was found in the archives.
  virtual void NotFound(Kind kind, std::string_view name) = 0;
  // It was found but could not be read or parsed, and was left out.
  virtual void Unreadable(Kind kind, std::string_view name) = 0;
};

// The content of a found entry, its faults told to log first; none for no
// entry or an entry that cannot be read.
std::optional<EntryContent> ReadEntryLogged(const ResourceArchive& archive, const ResourceEntry* entry,
                                            ReadLog& log);

}  // namespace kn
