#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <string>

#include "dsres/ReadEntry.h"
#include "tools/formats/ArchiveWriter.h"

namespace kn {
namespace {

// "code/size" of every fault of a read, in order.
std::vector<std::string> Faults(const EntryContent& content) {
  std::vector<std::string> texts;
  // The chunk number is left out of the text, so a test that cares which chunk failed has to
  // compare f.chunk itself.
  for (const InflateFault& f : content.faults) texts.push_back(std::to_string(f.code) + "/" + std::to_string(f.size));
  return texts;
}

// Compressible but not uniform, so that a misplaced chunk shows.
std::vector<std::byte> Content(std::size_t size, unsigned seed = 1) {
  std::vector<std::byte> out(size);
  // Runs of seven equal bytes compress well, while the values at chunk starts differ: with seed 1,
  // byte 0 is 0, byte 1000 is 142 and byte 2000 is 285 % 251 = 34. The seed term shifts the
  // pattern again at every 4096 bytes.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<std::byte>((i / 7 + seed * (i / 4096)) % 251);
  return out;
}

// The reference points into the archive's own tree, so the archive must outlive it. An archive
// without entries makes at() throw instead of giving a bad reference.
const ResourceEntry& Only(const ResourceArchive& archive) { return archive.Root().children.at(0); }

struct ContentCase {
  const char* what;
  std::size_t size;
  ArchiveFileOptions options;
  // Records the builder must write into the chunk table. It is 0 for stored files and also for
  // chunk size 0, where the file is compressed but has no table.
  std::size_t chunkRecords;
};

// Here extra is the number of bytes put after each chunk, and stored lists the indices of chunks
// kept uncompressed among the compressed ones.
ArchiveFileOptions Zlib(std::uint32_t chunk, std::uint32_t extra = 0, std::vector<std::uint32_t> stored = {}) {
  ArchiveFileOptions o = ArchiveFileOptions::Zlib(chunk);
  o.extraBytes = extra;
  o.storedChunks = std::move(stored);
  return o;
}

TEST(ReadEntry, YieldsTheContentOfEveryStorageKind) {
  const ContentCase cases[] = {
      {"stored", 70000, {}, 0},
      {"one byte stored", 1, {}, 0},
      {"65536 bytes in 65536-byte chunks", 65536, Zlib(65536), 1},
      {"65537 bytes in 65536-byte chunks", 65537, Zlib(65536), 2},
      {"default chunks", 50000, ArchiveFileOptions::Zlib(), 4},
      {"chunk size 0", 40000, Zlib(0), 0},
      {"extra bytes after each chunk", 50000, Zlib(16384, 100), 4},
      {"a stored chunk among compressed ones", 50000, Zlib(16384, 0, {1}), 4},
  };
  for (const ContentCase& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveBuilder b;
    std::vector<std::byte> content = Content(c.size);
    b.AddFile("e.raw", content, c.options);
    ArchiveImage image = b.Build();
    EXPECT_EQ(image.entries.at("e.raw").chunkOffsets.size(), c.chunkRecords);
    auto archive = OpenArchiveFromMemory(image.bytes);
    auto read = ReadEntry(*archive, &Only(*archive));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->bytes == content);
    EXPECT_TRUE(read->faults.empty());
    // Read again without the checks of its chunks: the same bytes.
    auto again = ReadEntryAgain(*archive, &Only(*archive));
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->bytes == content);
    EXPECT_TRUE(again->faults.empty());
  }
}

// "e.raw" in an archive image, its content in three zlib chunks of the
// default size, the last 100 bytes short.
struct ThreeChunks {
  std::vector<std::byte> content;
  ArchiveImage image;
};
ThreeChunks ThreeChunkFile() {
  ThreeChunks file{Content(3 * 16384 - 100), {}};
  ArchiveBuilder b;
  b.AddFile("e.raw", file.content, ArchiveFileOptions::Zlib());
  file.image = b.Build();
  return file;
}

// A chunk whose Adler-32 trailer alone is spoilt is a fault of the checked
// read; read again unchecked it gives its bytes. A chunk that does not
// inflate at all is a fault of both.
TEST(ReadEntry, ReadAgainLeavesOutOnlyTheChecksum) {
  auto [content, image] = ThreeChunkFile();
  const auto& chunks = image.entries.at("e.raw").chunkOffsets;
  ASSERT_EQ(chunks.size(), 3u);
  image.bytes[chunks[1] - 1] ^= std::byte{0xFF};                                   // chunk 0's trailer
  image.bytes[chunks[2]] = image.bytes[chunks[2] + 1] = std::byte{0xFF};           // chunk 2's header
  auto archive = OpenArchiveFromMemory(image.bytes);
  auto checked = ReadEntry(*archive, &Only(*archive));
  auto again = ReadEntryAgain(*archive, &Only(*archive));
  ASSERT_TRUE(checked && again);
  ASSERT_EQ(checked->faults.size(), 2u);
  EXPECT_EQ(checked->faults[0].chunk, 0u);
  EXPECT_EQ(checked->faults[0].code, Z_DATA_ERROR);
  EXPECT_EQ(checked->faults[0].words, "incorrect data check");  // as zlib says it
  ASSERT_EQ(again->faults.size(), 1u);
  EXPECT_EQ(again->faults[0].chunk, 2u);
  std::vector<std::byte> expected(content.begin(), content.begin() + 2 * 16384);
  expected.resize(content.size(), std::byte{0});
  EXPECT_TRUE(again->bytes == expected);
}

// The chunk table of the only file: offset of chunk record i.
std::size_t ChunkRecord(const ArchiveImage& image, const std::string& path, std::size_t nameLength, std::size_t i) {
  // The name takes its length plus 3, rounded up to a multiple of 4, after 28 fixed bytes; 8 more
  // bytes precede the records of 16 bytes. For "e.raw" that is 28 + 8 + 8 = 44 for record 0 and 60
  // for record 1. Within a record, +0 is the inflated size, +4 the stored size, +8 the extra bytes
  // and +12 the data offset; the chunk size sits 4 bytes before record 0.
  return image.entries.at(path).recordOffset + 28 + (nameLength + 3 + 3) / 4 * 4 + 8 + 16 * i;
}

TEST(ReadEntry, StoredChunkIsCopiedAndItsExtraBytesIgnored) {
  ArchiveBuilder b;
  std::vector<std::byte> content = Content(3 * 1000);
  b.AddFile("e.raw", content, Zlib(1000, 0, {1}));
  ArchiveImage image = b.Build();
  std::size_t record = ChunkRecord(image, "e.raw", 5, 1);
  auto u32 = [&](std::size_t at) {
    return std::to_integer<std::uint32_t>(image.bytes[at]) | std::to_integer<std::uint32_t>(image.bytes[at + 1]) << 8 |
           std::to_integer<std::uint32_t>(image.bytes[at + 2]) << 16 | std::to_integer<std::uint32_t>(image.bytes[at + 3]) << 24;
  };
  // Equal sizes at +0 and +4 confirm that chunk 1 went in uncompressed and that ChunkRecord hit
  // the right place, before the next write relies on both.
  ASSERT_EQ(u32(record), 1000u);
  ASSERT_EQ(u32(record + 4), 1000u);
  PutU32(image.bytes, record + 8, 77);  // extra bytes on a stored chunk mean nothing
  auto archive = OpenArchiveFromMemory(image.bytes);
  auto read = ReadEntry(*archive, &Only(*archive));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->bytes == content);
}

TEST(ReadEntry, ReportsEachFailingChunkAndZeroFillsIt) {
  auto [content, image] = ThreeChunkFile();
  const auto& chunks = image.entries.at("e.raw").chunkOffsets;
  ASSERT_EQ(chunks.size(), 3u);
  // Break the zlib header of chunks 1 and 2; chunk 0 inflates first, so a
  // reader that reuses its work buffer unchanged would copy chunk 0 again.
  for (std::size_t i : {1, 2}) image.bytes[chunks[i]] = image.bytes[chunks[i] + 1] = std::byte{0xFF};
  auto archive = OpenArchiveFromMemory(image.bytes);
  auto read = ReadEntry(*archive, &Only(*archive));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->bytes.size(), content.size());
  std::vector<std::byte> expected(content.begin(), content.begin() + 16384);
  expected.resize(content.size(), std::byte{0});
  EXPECT_TRUE(read->bytes == expected);
  EXPECT_EQ(Faults(*read), (std::vector<std::string>{"-3/16384", "-3/16284"}));
  ASSERT_EQ(read->faults.size(), 2u);
  EXPECT_EQ(read->faults[0].chunk, 1u);
  EXPECT_EQ(read->faults[1].chunk, 2u);
}

std::uint32_t GetU32(const std::vector<std::byte>& bytes, std::size_t at) {
  std::uint32_t v = 0;
  // Assembles the number lowest byte first, the order in which PutU32 values are read back here;
  // at() throws if the four bytes run past the end.
  for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(bytes.at(at + i)) << (8 * i);
  return v;
}

// Chunks are read in one go when they lie together; a chunk placed far from
// the others (and before them in the table) is read on its own, the same.
TEST(ReadEntry, ChunksFarApartAreReadAsChunksTogether) {
  auto [content, image] = ThreeChunkFile();
  const std::size_t record = ChunkRecord(image, "e.raw", 5, 0);
  const std::size_t from = image.entries.at("e.raw").chunkOffsets[0];
  const std::uint32_t stored = GetU32(image.bytes, record + 4) + GetU32(image.bytes, record + 8);
  const std::size_t dataStart = from - GetU32(image.bytes, record + 12);
  image.bytes.resize(image.bytes.size() + 300000, std::byte{0x55});
  const std::size_t to = image.bytes.size();
  image.bytes.insert(image.bytes.end(), image.bytes.begin() + static_cast<std::ptrdiff_t>(from),
                     image.bytes.begin() + static_cast<std::ptrdiff_t>(from + stored));
  std::fill_n(image.bytes.begin() + static_cast<std::ptrdiff_t>(from), stored, std::byte{0});  // not read from here
  PutU32(image.bytes, record + 12, static_cast<std::uint32_t>(to - dataStart));
  auto archive = OpenArchiveFromMemory(image.bytes);
  for (auto read : {ReadEntry(*archive, &Only(*archive)), ReadEntryAgain(*archive, &Only(*archive))}) {
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->faults.empty());
    EXPECT_TRUE(read->bytes == content);
  }
}

// A chunk that states more than its stored bytes could inflate to.
struct ImpossibleChunk {
  const char* what;
  std::size_t size;
  std::uint32_t chunkSize;
  // Damages image and makes expected (the content at first) what must be read.
  std::function<void(ArchiveImage&, std::vector<std::byte>&)> apply;
  // An empty list means that the read must report nothing, even where part of the entry stays
  // zero.
  std::vector<std::string> faults;  // code/size
};

TEST(ReadEntry, ChunkStatingMoreThanItsBytesCanGiveFailsAlone) {
  const std::string path = "e.raw";
  auto zeros = [](std::vector<std::byte>& bytes, std::size_t from, std::size_t count) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(from), count, std::byte{0});
  };
  const ImpossibleChunk cases[] = {
      {"no stored bytes", 3000, 1000,
       [&](ArchiveImage& im, auto& expected) {
         PutU32(im.bytes, ChunkRecord(im, path, 5, 0) + 4, 0);
         zeros(expected, 0, 1000);
       },
       {"-3/1000"}},  // as uncompress reports input that ends early
      {"a few sound bytes of a stream", 3 * 16384, 16384,
       [&](ArchiveImage& im, auto& expected) {
         // Only the stored size changes. Deflate yields at most about 1032 bytes for each input
         // byte, so 8 bytes could give some 8256, well under the 16384 stated. Chunk 2 must still
         // be read, from its own offset.
         PutU32(im.bytes, ChunkRecord(im, path, 5, 1) + 4, 8);
         zeros(expected, 16384, 16384);
       },
       {"-3/16384"}},
      {"a few bad bytes", 3 * 16384, 16384,
       [&](ArchiveImage& im, auto& expected) {
         PutU32(im.bytes, ChunkRecord(im, path, 5, 1) + 4, 8);
         // chunkOffsets leads to the compressed data itself, while ChunkRecord leads to the table
         // row that describes it.
         std::size_t at = im.entries.at(path).chunkOffsets[1];
         im.bytes[at] = im.bytes[at + 1] = std::byte{0xFF};
         zeros(expected, 16384, 16384);
       },
       {"-3/16384"}},
      {"a whole stream that gives less than stated", 3000, 1000,
       [&](ArchiveImage& im, auto& expected) {
         // Chunk 0 states one byte more than its stream could ever give and
         // the entry grows by as much (its chunk size too, so that it keeps
         // three chunks): the stream inflates whole, the chunks after it
         // follow it, and the rest of the entry stays zero.
         std::size_t record = ChunkRecord(im, path, 5, 0);
         std::uint32_t stated = 1032 * GetU32(im.bytes, record + 4) + 257;
         PutU32(im.bytes, record, stated);
         PutU32(im.bytes, im.entries.at(path).recordOffset + 4, stated + 2000);
         // Division rounded up, to keep the count at three. If chunk 0 had 100 stored bytes, it
         // would state 103457, the entry 105457 and the chunk size would be 35153, three of which
         // just cover the entry.
         PutU32(im.bytes, record - 4, (stated + 2000 + 2) / 3);
         // The 3000 content bytes stay in front: chunk 1 lands at 1000, right after what chunk 0
         // really gave, not at the size chunk 0 states.
         expected.resize(stated + 2000, std::byte{0});
       },
       {}},
  };
  for (const ImpossibleChunk& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveBuilder b;
    std::vector<std::byte> expected = Content(c.size);
    b.AddFile(path, expected, Zlib(c.chunkSize));
    ArchiveImage image = b.Build();
    // Must follow Build, because the same vector is first the file's content and is then turned
    // into the expected result.
    c.apply(image, expected);
    auto archive = OpenArchiveFromMemory(image.bytes);
    auto read = ReadEntry(*archive, &Only(*archive));
    ASSERT_TRUE(read);
    EXPECT_TRUE(read->bytes == expected);
    EXPECT_EQ(Faults(*read), c.faults);
  }
}

TEST(ReadEntry, NoneForWhatIsNotReadableContent) {
  ArchiveBuilder b;
  ArchiveFileOptions broken;
  broken.invalid = true;
  ArchiveFileOptions otherKind = ArchiveFileOptions::Zlib();
  otherKind.kindOverride = 2;
  b.AddFile("empty.raw", std::span<const std::byte>{});
  b.AddFile("broken.raw", "broken", broken);
  b.AddFile("kind2.raw", Content(2000), otherKind);
  b.AddDirectory("dir");
  auto archive = OpenArchiveFromMemory(b.Bytes());
  // Gives the error text, or a marker no error uses, so that an unexpected success shows up in the
  // comparison. The text is the entry's name and the reason; the nameless root appears as
  // "unknown", and a null entry has the reason alone.
  auto reason = [&](const ResourceEntry* entry) {
    auto read = ReadEntry(*archive, entry);
    return read ? std::string("<read>") : read.error().Text();
  };
  EXPECT_EQ(reason(nullptr), "no such entry");
  EXPECT_EQ(reason(&archive->Root()), "unknown: a directory");
  std::vector<std::string> reasons;
  for (const ResourceEntry& e : archive->Root().children) reasons.push_back(reason(&e));
  EXPECT_EQ(reasons, (std::vector<std::string>{"empty.raw: an empty file", "broken.raw: marked broken by the archive's builder",
                                               "kind2.raw: compression kind 2 cannot be read", "dir: a directory"}));
}

struct EntryDamage {
  const char* what;
  ArchiveFileOptions options;
  // Takes offsets from the untouched image and damages a separate copy of its bytes.
  std::function<void(const ArchiveImage&, std::vector<std::byte>&)> apply;
};

TEST(ReadEntry, DamagedEntriesReadAsNone) {
  const std::string path = "e.raw";
  auto record = [path](const ArchiveImage& im) { return im.entries.at(path).recordOffset; };
  // Some numbers worked out: chunk size 1 makes 3000 bytes need 3000 records, 48000 bytes of
  // table; an entry of 5000 bytes is more than its three chunks of 1000 can fill; and cutting at
  // record + 40 ends the file just before the chunk size.
  const EntryDamage cases[] = {
      {"stored data outside the file", {},
       [&](const ArchiveImage& im, auto& b) { PutU32(b, record(im) + 8, 0xFFFFFF00); }},
      {"stored size past the end of the file", {},
       [&](const ArchiveImage& im, auto& b) { PutU32(b, record(im) + 4, 0x7FFFFFFF); }},
      {"chunk offset outside the file", Zlib(1000),
       [&](const ArchiveImage& im, auto& b) { PutU32(b, ChunkRecord(im, path, 5, 1) + 12, 0xFFFFFFF0); }},
      {"chunk compressed size past the end", Zlib(1000),
       [&](const ArchiveImage& im, auto& b) { PutU32(b, ChunkRecord(im, path, 5, 0) + 4, 0x7FFFFFFF); }},
      {"extra bytes past the end", Zlib(1000),
       [&](const ArchiveImage& im, auto& b) { PutU32(b, ChunkRecord(im, path, 5, 0) + 8, 0x7FFFFFFF); }},
      {"chunk table past the end of the file", Zlib(1000),
       [&](const ArchiveImage& im, auto& b) { PutU32(b, ChunkRecord(im, path, 5, 0) - 4, 1); }},  // chunk size 1
      {"a chunk claiming far more than it can inflate to", Zlib(1000),
       [&](const ArchiveImage& im, auto& b) { PutU32(b, ChunkRecord(im, path, 5, 0), 0x7FFFFFFF); }},
      {"a single chunk claiming 4 GB", Zlib(0),
       [&](const ArchiveImage& im, auto& b) { PutU32(b, record(im) + 4, 0xFFFFFFF0); }},
      {"chunks that cannot fill the entry", Zlib(1000),
       [&](const ArchiveImage& im, auto& b) { PutU32(b, record(im) + 4, 5000); }},
      {"chunk header cut off", Zlib(1000), [&](const ArchiveImage& im, auto& b) { b.resize(record(im) + 40); }},
  };
  for (const EntryDamage& d : cases) {
    SCOPED_TRACE(d.what);
    ArchiveBuilder b;
    b.AddFile(path, Content(3000), d.options);
    ArchiveImage image = b.Build();
    std::vector<std::byte> bytes = image.bytes;
    d.apply(image, bytes);
    auto archive = OpenArchiveFromMemory(bytes);
    // The damaged archive still opens and lists its entry, so the error below comes from reading
    // the entry and not from opening the archive.
    ASSERT_EQ(archive->Root().children.size(), 1u);
    auto read = ReadEntry(*archive, &Only(*archive));
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().file, "e.raw");
  }
}

TEST(ReadEntry, ChunksThatPromiseMoreThanTheEntryAreCutAtItsEnd) {
  ArchiveBuilder b;
  std::vector<std::byte> content = Content(3000);
  b.AddFile("e.raw", content, Zlib(1000, 10));
  ArchiveImage image = b.Build();
  // At chunk size 1000 the entry still needs three chunks, but of the last one only 500 bytes fit.
  // The 10 extra bytes after each chunk must not slip into the result either.
  PutU32(image.bytes, image.entries.at("e.raw").recordOffset + 4, 2500);  // the entry now says 2500 bytes
  auto archive = OpenArchiveFromMemory(image.bytes);
  auto read = ReadEntry(*archive, &Only(*archive));
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->bytes == std::vector<std::byte>(content.begin(), content.begin() + 2500));
}

}  // namespace
}  // namespace kn
