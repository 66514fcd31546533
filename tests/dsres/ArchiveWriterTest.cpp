/*
 * Checks the archives ArchiveBuilder lays out, byte for byte and then through the reader. The
 * first two tests build an image in memory and pick numbers out of it with U32 and U16, at offsets
 * the ArchiveImage reports or the test adds up itself. The last one saves an archive to disk,
 * compares the file with the built bytes and reads an entry back through OpenArchive, FindEntry
 * and ReadEntry.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <unistd.h>

#include "dsres/ReadEntry.h"
#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "tools/formats/ArchiveWriter.h"

namespace kn {
namespace {

// Puts the value together low byte first, so 02 00 01 00 gives 0x00010002 on any host. All four
// bytes must lie within b, since operator[] checks nothing.
std::uint32_t U32(const std::vector<std::byte>& b, std::size_t at) {
  std::uint32_t v = 0;
  for (std::size_t i = 0; i < 4; ++i) v |= std::to_integer<std::uint32_t>(b[at + i]) << (8 * i);
  return v;
}

std::uint16_t U16(const std::vector<std::byte>& b, std::size_t at) {
  return static_cast<std::uint16_t>(std::to_integer<unsigned>(b[at]) | std::to_integer<unsigned>(b[at + 1]) << 8);
}

TEST(ArchiveWriter, FillsHeaderAndRecordsAsTheGamesArchives) {
  ArchiveBuilder b;
  ArchiveFileOptions options = ArchiveFileOptions::Zlib();
  options.fileTime = 0x0123456789ABCDEFull;
  options.invalid = true;
  // With the default chunk size of 16384 this makes three chunks (16384, 16384 and 7232 bytes),
  // which is why the sum below runs over three.
  std::string text(40000, 'k');
  b.AddFile("art/k.raw", text, options);
  ArchiveImage image = b.Build();
  const auto& bytes = image.bytes;
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8), "DSigTank");
  EXPECT_EQ(U32(bytes, 8), 0x00010002u);  // header version 1.0.2
  EXPECT_EQ(U32(bytes, 12), image.directorySetOffset);
  EXPECT_EQ(U32(bytes, 16), image.fileSetOffset);
  EXPECT_EQ(U32(bytes, 24), image.dataOffset);
  EXPECT_LE(ArchiveBuilder::kHeaderSize, image.directorySetOffset);

  std::size_t record = image.entries.at("art/k.raw").recordOffset;
  EXPECT_EQ(U32(bytes, record + 4), text.size());
  // The checksum covers the text before compression, not the stored bytes.
  EXPECT_EQ(U32(bytes, record + 12), crc32(0, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
  EXPECT_EQ(U32(bytes, record + 16), 0x89ABCDEFu);
  EXPECT_EQ(U32(bytes, record + 20), 0x01234567u);
  EXPECT_EQ(U16(bytes, record + 24), 1);
  EXPECT_EQ(U16(bytes, record + 26), 0x8000);
  // The name field starts 28 bytes in and takes 8 for "k.raw" (5 + 3). After it come the stored
  // size, the chunk size and the chunk records of 16 bytes, each with its own stored size at byte
  // 4.
  EXPECT_EQ(U32(bytes, record + 28 + 8 + 4), 16384u);  // chunk size by default
  // Stored bytes of the entry: the sum of its chunks.
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < 3; ++i) total += U32(bytes, record + 28 + 8 + 8 + 16 * i + 4);
  EXPECT_EQ(U32(bytes, record + 28 + 8), total);
}

TEST(ArchiveWriter, RecordsTakeTheirNameFieldsAndChildTables) {
  // Directory records laid one after the other: 16 bytes, the name field
  // (L + 3 rounded up to 4), 4 bytes per child.
  ArchiveBuilder b;
  const std::pair<const char*, std::size_t> names[] = {{"", 4}, {"a", 4}, {"ab", 8}, {"abcd", 8}, {"abcde", 8}, {"abcdef", 12}};
  for (const auto& [name, field] : names) b.Root().AddDirectory(name).AddDirectory("z");
  ArchiveImage image = b.Build();
  // Pre-order: root, then each named directory followed by its "z".
  std::size_t at = image.directorySetOffset + 4 + 13 * 4;  // after the set's count and 13 positions
  at += 16 + 4 + 6 * 4;                                     // the root
  for (const auto& [name, field] : names) {
    SCOPED_TRACE(name);
    EXPECT_EQ(U16(image.bytes, at + 16), std::string_view(name).size());
    at += 16 + field + 4;
    at += 16 + 4 + 0;  // its "z": name field of 4, no children
  }
  // Count and positions take 56 bytes, the root 44 and the twelve other records 284, so the file
  // set must start 384 bytes on, with no gap.
  EXPECT_EQ(at, image.fileSetOffset);
}

TEST(ArchiveWriter, SaveWritesTheBuiltBytesAndTheReaderReadsThemBack) {
  ArchiveBuilder b;
  b.AddFile("art/terrain/t_abc01_floor.sno", "floor");
  b.AddFile("art/terrain/t_abc01_wall.sno", std::string(20000, 'w'), ArchiveFileOptions::Zlib(4096));
  EXPECT_EQ(&b.AddDirectory("art/terrain"), b.Root().children[0]->children[0].get());  // reused, not added
  // The process id keeps test runs going on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("kn_archive_writer_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string error;
  ASSERT_TRUE(b.Save(dir / "objects.dsres", &error)) << error;
  EXPECT_TRUE(*ReadWholeFile(dir / "objects.dsres") == b.Bytes());
  auto archive = OpenArchive(dir / "objects.dsres");
  auto wall = ReadEntry(*archive, FindEntry(*archive, "t_abc01_wall", std::nullopt, std::nullopt));
  ASSERT_TRUE(wall);
  EXPECT_TRUE(wall->faults.empty());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(wall->bytes.data()), wall->bytes.size()), std::string(20000, 'w'));
  EXPECT_FALSE(b.Save(dir / "missing" / "x.dsres"));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace kn
