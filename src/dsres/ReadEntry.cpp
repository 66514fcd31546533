#include "dsres/ReadEntry.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "dsres/Adler32.h"
#include "dsres/ArchiveImpl.h"
#include "dsres/ByteReader.h"

namespace kn {

namespace {

// Deflate cannot expand data by more than about 1032 to 1: no buffer is
// ever made larger than what a chunk's stored bytes could inflate to.
constexpr std::uint64_t kMaxInflateRatio = 1032;
constexpr std::uint64_t kInflateSlack = 256;

struct Chunk {
  std::uint32_t uncompressedSize = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t extraBytes = 0;
  std::uint32_t offset = 0;

  bool Stored() const { return uncompressedSize == compressedSize; }
  // The most its stored bytes can give: themselves, or what they inflate to at best.
  std::uint64_t MostProduced() const {
    return Stored() ? compressedSize : kMaxInflateRatio * compressedSize + kInflateSlack;
  }
  // It states more than its stored bytes can give: it cannot inflate as stated.
  bool Impossible() const { return uncompressedSize > MostProduced(); }
  // What the work buffer needs for it.
  std::size_t WorkSize() const {
    return Stored() ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(uncompressedSize, MostProduced()));
  }
};

std::optional<std::vector<Chunk>> ReadChunkTable(const ResourceArchive::Impl& source, std::uint32_t directorySet,
                                                 const ResourceEntry& entry) {
  std::uint64_t headerAt = std::uint64_t{directorySet} + entry.recordPosition + 28 + NameFieldSize(entry.nameLength);
  std::byte header[8];
  if (!source.ReadAt(headerAt, header)) return std::nullopt;
  ByteReader hr(header);
  std::uint32_t compressedSize = hr.U32();
  std::uint32_t chunkSize = hr.U32();
  if (chunkSize == 0) return std::vector<Chunk>{{entry.size, compressedSize, 0, 0}};

  std::uint64_t count = (std::uint64_t{entry.size} + chunkSize - 1) / chunkSize;
  if (!source.Fits(headerAt + 8, count * 16)) return std::nullopt;
  std::vector<std::byte> table(static_cast<std::size_t>(count * 16));
  if (!source.ReadAt(headerAt + 8, table)) return std::nullopt;
  ByteReader tr(table);
  std::vector<Chunk> chunks(static_cast<std::size_t>(count));
  for (Chunk& c : chunks) {
    c.uncompressedSize = tr.U32();
    c.compressedSize = tr.U32();
    c.extraBytes = tr.U32();
    c.offset = tr.U32();
  }
  return chunks;
}

// True when every chunk's bytes lie in the file, the chunks promise the whole
// entry, and their stored bytes could give it. The last bounds the output
// buffer by the file, whatever the record says.
bool ChunksFit(const ResourceArchive::Impl& source, std::uint64_t dataStart, const std::vector<Chunk>& chunks,
               std::uint32_t size) {
  std::uint64_t promised = 0;
  std::uint64_t possible = 0;
  for (const Chunk& c : chunks) {
    std::uint64_t at = dataStart + c.offset;
    if (c.Stored()) {
      if (!source.Fits(at, c.compressedSize)) return false;
      promised += c.compressedSize;
      possible += c.compressedSize;
    } else {
      if (!source.Fits(at, std::uint64_t{c.compressedSize} + c.extraBytes)) return false;
      // A chunk stating more than its whole entry, and more than its bytes
      // can give, is no chunk of this entry: the table is broken.
      if (c.Impossible() && c.uncompressedSize > size) return false;
      promised += std::uint64_t{c.uncompressedSize} + c.extraBytes;
      possible += c.MostProduced() + c.extraBytes;
    }
  }
  return promised >= size && possible >= size;
}

// zlib's words for a chunk that did not inflate: its own message when it
// has one, else what the result means here.
std::string FaultWords(int result, const char* message) {
  if (message != nullptr && *message != '\0') return message;
  switch (result) {
    case Z_DATA_ERROR: return "the data ends early";
    case Z_BUF_ERROR: return "more data than the chunk states";
    case Z_MEM_ERROR: return "out of memory";
    default: return zError(result);
  }
}

// A zlib stream made once for the chunks of an entry and reset for each.
class Inflater {
public:
  Inflater() : made_(inflateInit(&stream_) == Z_OK) {}
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (made_) inflateEnd(&stream_);
  }

  // Inflates stored into work as `uncompress` would, with zlib's words for a
  // fault: Z_OK when the stream ends (length then says how much it gave),
  // Z_BUF_ERROR when work fills first, and Z_DATA_ERROR when its bytes are bad
  // or run out before it ends. For a chunk that states more than its bytes can
  // give, work holds all they could give, so it never fills first.
  int Inflate(std::span<const std::byte> stored, std::span<std::byte> work, uLongf& length, std::string& words,
              bool checked) {
    if (!made_ || (used_ && inflateReset(&stream_) != Z_OK)) {
      words = FaultWords(Z_MEM_ERROR, nullptr);
      return Z_MEM_ERROR;
    }
    used_ = true;
    // zlib reads the stream's Adler-32 but does not make it: checked, it is
    // made here (faster than zlib's own) and compared as zlib would.
    inflateValidate(&stream_, 0);
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<std::byte*>(stored.data()));
    stream_.avail_in = static_cast<uInt>(stored.size());
    stream_.next_out = reinterpret_cast<Bytef*>(work.data());
    stream_.avail_out = static_cast<uInt>(work.size());
    int result = inflate(&stream_, Z_FINISH);
    length = stream_.total_out;
    if (result == Z_STREAM_END) {
      result = Z_OK;
      // The stream's last four bytes, just read: the check, most significant byte first.
      const unsigned char* end = stream_.next_in;
      const std::uint32_t stated = std::uint32_t{end[-4]} << 24 | std::uint32_t{end[-3]} << 16 |
                                   std::uint32_t{end[-2]} << 8 | std::uint32_t{end[-1]};
      if (checked && stated != Adler32(1, work.first(length))) {
        words = "incorrect data check";  // zlib's words for it
        return Z_DATA_ERROR;
      }
    } else if (result == Z_NEED_DICT || (result == Z_BUF_ERROR && stream_.avail_out > 0)) {
      result = Z_DATA_ERROR;
    }
    if (result != Z_OK) words = FaultWords(result, stream_.msg);
    return result;
  }

private:
  z_stream stream_{};
  bool made_;
  bool used_ = false;
};

}  // namespace

namespace {

Error Refused(const ResourceEntry* entry, std::string reason) {
  return Error{std::move(reason), entry ? std::string(entry->name) : std::string(), {}};
}

}  // namespace

Result<EntryContent> ResourceArchive::Read(const ResourceEntry* entry, bool checked) const {
  if (entry == nullptr) return Refused(entry, "no such entry");
  if (entry->isDirectory) return Refused(entry, "a directory");
  if (entry->size == 0) return Refused(entry, "an empty file");
  if (entry->IsInvalid()) return Refused(entry, "marked broken by the archive's builder");
  if (entry->compression > 1)  // no decoder for other kinds
    return Refused(entry, "compression kind " + std::to_string(entry->compression) + " cannot be read");
  const Impl& source = *impl_;
  std::uint64_t dataStart = std::uint64_t{dataOffset_} + entry->dataPosition;
  const Error outside = Refused(entry, "its bytes are not all in the archive");

  if (entry->compression == 0) {
    if (!source.Fits(dataStart, entry->size)) return outside;
    EntryContent content;
    content.bytes.resize(entry->size);
    if (!source.ReadAt(dataStart, content.bytes)) return outside;
    return content;
  }

  auto chunks = ReadChunkTable(source, directorySetOffset_, *entry);
  if (!chunks) return Refused(entry, "its chunk table is not all in the archive");
  if (!ChunksFit(source, dataStart, *chunks, entry->size)) return Refused(entry, "its chunk table is damaged");
  // The stored bytes of all chunks in one read when they lie close together
  // (as every writer lays them), else each chunk's on its own.
  std::uint64_t first = std::numeric_limits<std::uint64_t>::max(), last = 0, storedBytes = 0;
  std::size_t readSize = 0;
  for (const Chunk& c : *chunks) {
    const std::uint64_t length = std::uint64_t{c.compressedSize} + (c.Stored() ? 0 : c.extraBytes);
    first = std::min<std::uint64_t>(first, c.offset);
    last = std::max<std::uint64_t>(last, std::uint64_t{c.offset} + length);
    storedBytes += length;
    readSize = std::max<std::size_t>(readSize, c.compressedSize);
  }
  const bool together = !chunks->empty() && last - first <= 2 * storedBytes + (std::uint64_t{1} << 16);
  std::vector<std::byte> readBuffer(together ? static_cast<std::size_t>(last - first) : readSize);
  if (together && !source.ReadAt(dataStart + first, readBuffer)) return outside;
  Inflater inflater;
  // Only chunks that do not inflate straight into the entry's bytes go
  // through the work buffer; it is made when the first of them comes.
  std::vector<std::byte> work;
  EntryContent content;
  content.chunkCount = static_cast<std::uint32_t>(chunks->size());
  std::vector<std::byte>& out = content.bytes;
  out.resize(entry->size);
  std::size_t write = 0;
  // Chunk tables that promise more than the entry's size are cut at its end.
  auto put = [&](const std::byte* bytes, std::size_t count) {
    count = std::min(count, out.size() - write);
    std::copy_n(bytes, count, out.begin() + static_cast<std::ptrdiff_t>(write));
    write += count;
  };
  auto putZeros = [&](std::size_t count) {
    count = std::min(count, out.size() - write);
    std::fill_n(out.begin() + static_cast<std::ptrdiff_t>(write), count, std::byte{0});
    write += count;
  };

  for (std::size_t index = 0; index < chunks->size(); ++index) {
    const Chunk& c = (*chunks)[index];
    std::uint64_t at = dataStart + c.offset;
    std::span<std::byte> stored(readBuffer.data() + (together ? c.offset - first : 0), c.compressedSize);
    if (!together && !source.ReadAt(at, stored)) return outside;
    if (c.Stored()) {
      put(stored.data(), stored.size());
      continue;
    }
    uLongf length = c.uncompressedSize;
    std::string words;
    // A chunk whose stated size fits at the write position inflates there:
    // no more than that size is written, and on a fault all it wrote is
    // covered by the zeros below.
    const bool direct = !c.Impossible() && c.uncompressedSize <= out.size() - write;
    int result = Z_OK;
    if (direct) {
      result = inflater.Inflate(stored, std::span<std::byte>(out.data() + write, c.uncompressedSize), length, words,
                                checked);
    } else {
      if (work.size() < c.WorkSize()) work.resize(c.WorkSize());
      result = inflater.Inflate(stored, std::span<std::byte>(work.data(), c.WorkSize()), length, words, checked);
    }
    if (result == Z_OK) {
      if (direct)
        write += std::min<std::size_t>(length, out.size() - write);
      else
        put(work.data(), length);
    } else {
      content.faults.push_back({static_cast<std::uint32_t>(index), result, c.uncompressedSize, std::move(words)});
      // A chunk that does not inflate reads as zeros (its stated size of
      // them), not as what the work buffer held from an earlier chunk.
      putZeros(c.uncompressedSize);
    }
    if (c.extraBytes > 0) {
      const std::size_t count = std::min<std::size_t>(c.extraBytes, out.size() - write);
      if (together) {
        put(stored.data() + stored.size(), count);
      } else {
        std::vector<std::byte> extra(count);
        if (!source.ReadAt(at + c.compressedSize, extra)) return outside;
        put(extra.data(), extra.size());
      }
    }
  }
  return content;
}

Result<EntryContent> ReadEntry(const ResourceArchive& archive, const ResourceEntry* entry) {
  return archive.Read(entry);
}

Result<EntryContent> ReadEntryAgain(const ResourceArchive& archive, const ResourceEntry* entry) {
  return archive.Read(entry, false);
}

std::optional<EntryContent> ReadEntryLogged(const ResourceArchive& archive, const ResourceEntry* entry,
                                            ReadLog& log, ReadLog::Kind kind) {
  if (!entry) return std::nullopt;
  Result<EntryContent> read = ReadEntry(archive, entry);
  if (!read) return std::nullopt;
  TellDamaged(archive, *entry, read->chunkCount, read->faults, log, kind);
  return std::move(read).value();
}

void TellDamaged(const ResourceArchive& archive, const ResourceEntry& entry, std::uint32_t chunkCount,
                 const std::vector<InflateFault>& faults, ReadLog& log, ReadLog::Kind kind) {
  if (faults.empty()) return;
  std::string where = EntryPath(archive, entry);
  if (!archive.Path().empty()) where = archive.Path().filename().string() + ": " + where;
  log.InflateFailed({entry.name, std::move(where), kind, chunkCount, faults});
}

namespace {

bool PathTo(const ResourceEntry& at, const ResourceEntry& wanted, std::vector<const ResourceEntry*>& path) {
  if (&at == &wanted) return true;
  for (const ResourceEntry& child : at.children) {
    path.push_back(&child);
    if (PathTo(child, wanted, path)) return true;
    path.pop_back();
  }
  return false;
}

}  // namespace

std::string EntryPath(const ResourceArchive& archive, const ResourceEntry& entry) {
  // Only on the way to a message: the tree keeps no parents, so it is searched.
  std::vector<const ResourceEntry*> path;
  if (!PathTo(archive.Root(), entry, path)) return std::string(entry.name);
  std::string text;
  for (const ResourceEntry* e : path) {
    if (!text.empty()) text += '/';
    text += e->name.View();
  }
  return text;
}

std::string DamagedReadText(const ReadLog::Damaged& damaged) {
  const std::size_t count = damaged.faults.size();
  std::string text = damaged.where + ": " + std::to_string(count) + " of " + std::to_string(damaged.chunkCount) +
                     (damaged.chunkCount == 1 ? " chunk" : " chunks") + (count == 1 ? " is" : " are") +
                     " damaged (zlib: ";
  std::vector<std::string_view> said;
  for (const InflateFault& fault : damaged.faults) {
    if (std::find(said.begin(), said.end(), fault.words) != said.end()) continue;
    if (!said.empty()) text += "; ";
    text += fault.words;
    said.push_back(fault.words);
  }
  text += damaged.kind == ReadLog::Kind::Texture ? "); the texture is left out" : "); they are read as zeros";
  return text;
}

}  // namespace kn
