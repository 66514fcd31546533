/*
 * Builds archives in memory with ArchiveBuilder, opens them from memory or from a file written
 * first, and compares the tree that was read. Dump turns a tree into text, so that order, kind,
 * names, sizes and nesting are checked in one comparison. The damage tests change a copy of the
 * built bytes at offsets taken from its ArchiveImage. They expect an archive object in return,
 * with the readable part of the tree and the fault in Health.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <unistd.h>

#include "dsres/ReadEntry.h"
#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "tools/formats/ArchiveWriter.h"

namespace kn {
namespace {

// The tree as text: one line per entry, "d" or "f", name, size, indented by depth.
void Dump(const ResourceEntry& e, int depth, std::string& out) {
  // Two spaces for each level: the root is at depth 0, and a file in art/terrain is at depth 3 and
  // indented by six. For a directory the size is the number of children kept, so it drops when a
  // damaged child is left out.
  out += std::string(static_cast<std::size_t>(depth) * 2, ' ') + (e.isDirectory ? "d " : "f ") + e.name + " " +
         std::to_string(e.size) + "\n";
  for (const auto& c : e.children) Dump(c, depth + 1, out);
}

std::string Dump(const ResourceArchive& a) {
  std::string out;
  Dump(a.Root(), 0, out);
  return out;
}

// Looks at the direct children only and compares the exact name. The result points into the
// archive's tree, so it is valid only while the archive lives; it is null when no child has the
// name.
const ResourceEntry* Child(const ResourceEntry& dir, std::string_view name) {
  for (const auto& c : dir.children) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

std::string Text(const Result<EntryContent>& read) {
  const auto bytes = read ? std::optional(read->bytes) : std::nullopt;
  if (!bytes) return "<none>";
  return std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// A small world: nested directories, an empty one, stored and zlib files.
ArchiveBuilder SmallWorld() {
  // The order of these calls is the stored order that kSmallWorldTree spells out, so the two have
  // to change together. The damage tests also depend on these names and on their order within each
  // directory.
  ArchiveBuilder b;
  b.AddFile("art/terrain/t_abc01_floor.sno", "floor bytes");
  b.AddFile("art/terrain/t_abc01_wall.sno", std::string(5000, 'w'), ArchiveFileOptions::Zlib());
  b.AddDirectory("art/empty");
  b.AddFile("art/bitmaps/b_t_abc01_wall.raw", "raw");
  b.AddFile("readme.txt", "hello");
  return b;
}

// A directory without a stored name reads as "unknown", which is how the root appears here.
constexpr const char* kSmallWorldTree =
    "d unknown 2\n"
    "  d art 3\n"
    "    d terrain 2\n"
    "      f t_abc01_floor.sno 11\n"
    "      f t_abc01_wall.sno 5000\n"
    "    d empty 0\n"
    "    d bitmaps 1\n"
    "      f b_t_abc01_wall.raw 3\n"
    "  f readme.txt 5\n";

TEST(ArchiveReader, ReadsTreeInStoredOrderWithHeaderAndPositions) {
  ArchiveImage image = SmallWorld().Build();
  auto archive = OpenArchiveFromMemory(image.bytes);
  EXPECT_TRUE(archive->IsOpen());
  EXPECT_EQ(Dump(*archive), kSmallWorldTree);
  EXPECT_EQ(archive->DirectorySetOffset(), image.directorySetOffset);
  EXPECT_EQ(archive->FileSetOffset(), image.fileSetOffset);
  EXPECT_EQ(archive->DataOffset(), image.dataOffset);

  const ResourceEntry* art = Child(archive->Root(), "art");
  ASSERT_NE(art, nullptr);
  EXPECT_EQ(art->recordPosition, image.entries.at("art").recordPosition);
  const ResourceEntry* empty = Child(*art, "empty");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->isDirectory);  // an empty directory is never taken for a file
  EXPECT_TRUE(empty->children.empty());
  const ResourceEntry* wall = Child(*Child(*art, "terrain"), "t_abc01_wall.sno");
  ASSERT_NE(wall, nullptr);
  EXPECT_EQ(wall->compression, 1);
  // The suffix counts and a terminator does not: "t_abc01_wall.sno" has 16 characters.
  EXPECT_EQ(wall->nameLength, 16);
  EXPECT_EQ(wall->recordPosition, image.entries.at("art/terrain/t_abc01_wall.sno").recordPosition);
  // The reader counts dataPosition from the start of the data, the builder counts from the start
  // of the file, so DataOffset is added before the two are compared.
  EXPECT_EQ(wall->dataPosition + archive->DataOffset(), image.entries.at("art/terrain/t_abc01_wall.sno").dataOffset);
}

TEST(ArchiveReader, FileAndMemoryGiveTheSameTreeWhereverTheIndexLies) {
  ArchiveImage image = SmallWorld().Build();
  // The process id keeps test runs that go on at the same time out of each other's folder.
  auto dir = std::filesystem::temp_directory_path() / ("kn_archive_reader_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  // The data offset tells the reader where the index ends: at the data when
  // the data follows it, else at the end of the file; with a data offset just
  // past the directory set most records lie outside the first read.
  for (std::uint32_t dataOffset : {image.dataOffset, 0u, image.directorySetOffset + 12}) {
    SCOPED_TRACE(dataOffset);
    std::vector<std::byte> bytes = image.bytes;
    // The header holds the data offset at byte 24. Only this field changes between the rounds; the
    // records stay where they are.
    PutU32(bytes, 24, dataOffset);
    auto path = dir / "terrain.dsres";
    ASSERT_TRUE(WriteFileAtomically(path, std::span<const std::byte>(bytes)));
    auto archive = OpenArchive(path);
    EXPECT_TRUE(archive->IsOpen());
    EXPECT_EQ(archive->Path(), path);
    EXPECT_EQ(Dump(*archive), kSmallWorldTree);
    // File data is located from the data offset, so contents can be compared only in the round
    // that leaves the true one in place. The tree does not depend on it.
    if (dataOffset == image.dataOffset) {
      // Contents come from the file too.
      EXPECT_EQ(Text(ReadEntry(*archive, FindEntry(*archive, "t_abc01_wall", std::nullopt, std::nullopt))),
                std::string(5000, 'w'));
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(ArchiveReader, NamesStayValidForTheArchivesLife) {
  // Names are views into bytes the archive keeps: neither the file, nor the
  // caller's buffer, nor other archives opened and closed meanwhile change them.
  ArchiveImage image = SmallWorld().Build();
  auto dir = std::filesystem::temp_directory_path() / ("kn_archive_names_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  auto path = dir / "terrain.dsres";
  ASSERT_TRUE(WriteFileAtomically(path, std::span<const std::byte>(image.bytes)));
  auto fromFile = OpenArchive(path);
  std::vector<std::byte> bytes = image.bytes;
  auto fromMemory = OpenArchiveFromMemory(bytes);
  // Names that still pointed into the caller's buffer would now read as zeros.
  bytes.assign(bytes.size(), std::byte{0});

  ArchiveBuilder other;
  other.AddFile("art/terrain/t_zzz99_other.sno", "other");
  // The same path now holds a different archive, which is opened and closed before the first two
  // are looked at again.
  ASSERT_TRUE(WriteFileAtomically(path, std::span<const std::byte>(other.Bytes())));
  auto replaced = OpenArchive(path);
  replaced.reset();
  std::filesystem::remove_all(dir);

  // The contents are read from memory too, so the archive kept the data as well as the names. For
  // fromFile only the tree is compared, because its file is gone by now.
  EXPECT_EQ(Text(ReadEntry(*fromMemory, FindEntry(*fromMemory, "readme", std::nullopt, std::nullopt))),
            "hello");
  EXPECT_EQ(Dump(*fromFile), kSmallWorldTree);
  EXPECT_EQ(Dump(*fromMemory), kSmallWorldTree);
}

TEST(ArchiveReader, NameFieldPaddingForEveryLengthClass) {
  // Name fields take L + 3 bytes rounded up to 4; a wrong skip would misread
  // the child positions that follow a directory's name.
  ArchiveBuilder b;
  // Lengths 0, 1, 2, 4, 5 and 7 take fields of 4, 4, 8, 8, 8 and 12 bytes. Lengths 1 and 5 fill
  // their field exactly, the others need padding.
  for (std::string name : {"", "a", "ab", "abcd", "abcde", "abcdefg"}) {
    ArchiveNode& dir = b.Root().AddDirectory(name);
    dir.AddFile(name + "x", "in " + name);
    dir.AddFile("second" + name, "2nd");
  }
  auto archive = OpenArchiveFromMemory(b.Bytes());
  const auto& dirs = archive->Root().children;
  ASSERT_EQ(dirs.size(), 6u);
  for (const ResourceEntry& dir : dirs) {
    SCOPED_TRACE(dir.name);
    // The children were named from the empty string, not from the "unknown" shown in its place, so
    // their expected names have to be built from what was stored.
    std::string stored = dir.nameLength == 0 ? "" : dir.name;
    EXPECT_EQ(dir.name, dir.nameLength == 0 ? "unknown" : stored);
    ASSERT_EQ(dir.children.size(), 2u);
    EXPECT_EQ(dir.children[0].name, stored + "x");
    EXPECT_EQ(Text(ReadEntry(*archive, &dir.children[0])), "in " + stored);
    EXPECT_EQ(dir.children[1].name, "second" + stored);
    EXPECT_EQ(Text(ReadEntry(*archive, &dir.children[1])), "2nd");
  }
  EXPECT_EQ(dirs[0].name, "unknown");
}

// Whether a record is a file or a directory follows from its position alone: the same bytes change
// kind when the boundary moves by one.
TEST(ArchiveReader, PositionAtTheFileSetBoundaryIsAFileOneLessADirectory) {
  ArchiveBuilder b;
  ArchiveFileOptions plain;
  plain.fileTime = 0;  // read as a directory record: no name, no children
  b.Root().AddFile("z.sno", std::span<const std::byte>{}, plain);
  ArchiveImage image = b.Build();
  std::uint32_t filePosition = image.entries.at("z.sno").recordPosition;

  std::vector<std::byte> bytes = image.bytes;
  // The header holds the file-set offset at byte 16, counted from the start of the file. A record
  // position is counted from the directory set, so the two are added to put the boundary exactly
  // on the record.
  PutU32(bytes, 16, image.directorySetOffset + filePosition);  // boundary equal to the position
  auto atBoundary = OpenArchiveFromMemory(bytes);
  ASSERT_EQ(atBoundary->Root().children.size(), 1u);
  EXPECT_FALSE(atBoundary->Root().children[0].isDirectory);

  PutU32(bytes, 16, image.directorySetOffset + filePosition + 1);  // position one less than the boundary
  auto below = OpenArchiveFromMemory(bytes);
  ASSERT_EQ(below->Root().children.size(), 1u);
  EXPECT_TRUE(below->Root().children[0].isDirectory);
  EXPECT_EQ(below->Root().children[0].name, "unknown");
  EXPECT_TRUE(below->Root().children[0].children.empty());
}

TEST(ArchiveReader, AnyBytesAreAccepted) {
  ArchiveImage image = SmallWorld().Build();
  std::vector<std::byte> bytes = image.bytes;
  // The first 12 bytes are not checked: the tree comes out the same without them.
  for (int i = 0; i < 12; ++i) bytes[static_cast<std::size_t>(i)] = std::byte{'X'};  // no signature, no version
  EXPECT_EQ(Dump(*OpenArchiveFromMemory(bytes)), kSmallWorldTree);
}

TEST(ArchiveReader, ArchivesWithNothingToReadHaveAnEmptyRoot) {
  constexpr const char* kEmpty = "d unknown 0\n";
  ArchiveImage image = SmallWorld().Build();
  std::vector<std::byte> zeroCount = image.bytes;
  // The directory set begins with its count. A zero there gives an empty root although all the
  // records are still present.
  PutU32(zeroCount, image.directorySetOffset, 0);
  EXPECT_EQ(Dump(*OpenArchiveFromMemory(zeroCount)), kEmpty);

  EXPECT_EQ(Dump(*OpenArchiveFromMemory(ArchiveBuilder().Bytes())), kEmpty);
  EXPECT_EQ(Dump(*OpenArchiveFromMemory({})), kEmpty);
  // Twenty bytes end before the data offset at byte 24, so the header is incomplete.
  EXPECT_EQ(Dump(*OpenArchiveFromMemory(std::vector<std::byte>(20, std::byte{7}))), kEmpty);

  // A missing file still gives an archive object, so its root can be dumped and searched like any
  // other; IsOpen tells the difference.
  auto missing = OpenArchive("/nonexistent/kn/terrain.dsres");
  EXPECT_FALSE(missing->IsOpen());
  EXPECT_EQ(Dump(*missing), kEmpty);
  EXPECT_EQ(FindEntry(*missing, "t_", std::nullopt, std::nullopt), nullptr);
  auto folder = OpenArchive(std::filesystem::temp_directory_path());
  EXPECT_EQ(Dump(*folder), kEmpty);
}

TEST(ArchiveReader, InvalidFlagIsRead) {
  ArchiveBuilder b;
  ArchiveFileOptions broken;
  broken.invalid = true;
  b.AddFile("x.sno", "x", broken);
  b.AddFile("y.sno", "y");
  auto archive = OpenArchiveFromMemory(b.Bytes());
  // A file marked invalid stays in the tree in its place; the flag only marks it.
  ASSERT_EQ(archive->Root().children.size(), 2u);
  EXPECT_TRUE(archive->Root().children[0].IsInvalid());
  EXPECT_EQ(archive->Root().children[0].flags, ResourceEntry::kInvalidFlag);
  EXPECT_FALSE(archive->Root().children[1].IsInvalid());
}

TEST(ArchiveReader, LongNamesAreCutToFiftyOneCharactersAndStayReadable) {
  // With the suffix the name has 64 characters. The cut to 51 loses ".sno", while nameLength stays
  // 64.
  std::string longName(60, 'n');
  longName += ".sno";
  ArchiveBuilder b;
  b.AddFile(longName, std::string(3000, 'q'), ArchiveFileOptions::Zlib(1000));
  // The child is found only if the full stored length is used to skip the name: 300 characters
  // take a field of 304 bytes, far more than the 51 that are kept.
  b.Root().AddDirectory(std::string(300, 'd')).AddFile("inner", "i");
  auto archive = OpenArchiveFromMemory(b.Bytes());
  ASSERT_EQ(archive->Root().children.size(), 2u);
  const ResourceEntry& file = archive->Root().children[0];
  EXPECT_EQ(file.name, std::string(51, 'n'));
  EXPECT_EQ(file.nameLength, 64);  // the stored length still locates the chunk table
  EXPECT_EQ(Text(ReadEntry(*archive, &file)), std::string(3000, 'q'));
  const ResourceEntry& dir = archive->Root().children[1];
  EXPECT_EQ(dir.name, std::string(51, 'd'));
  ASSERT_EQ(dir.children.size(), 1u);
  EXPECT_EQ(dir.children[0].name, "inner");
}

// Damaged archives: the damaged records are left out, the rest is read.
struct Damage {
  const char* what;
  // Gets the undamaged image to look up offsets in, and a copy of its bytes to change or shorten.
  std::function<void(const ArchiveImage&, std::vector<std::byte>&)> apply;
  const char* tree;
};

// Overwrites four bytes, starting at byte "at" of the record that belongs to path.
void PatchRecord(const ArchiveImage& image, std::vector<std::byte>& bytes, const std::string& path, std::size_t at,
                 std::uint32_t value) {
  PutU32(bytes, image.entries.at(path).recordOffset + at, value);
}

// Offset of a directory's child table: 16 + its name field.
std::size_t ChildTable(const ArchiveImage& image, const std::string& path, std::size_t nameLength) {
  // For "art" the field takes (3 + 6) / 4 * 4 = 8 bytes, so the table starts 24 bytes into the
  // record; for "bitmaps" it takes 12 and the table starts at 28. nameLength has to be the length
  // of the path's last part, or the patch lands beside the table.
  return image.entries.at(path).recordOffset + 16 + (nameLength + 3 + 3) / 4 * 4;
}

TEST(ArchiveReader, DamagedRecordsAreLeftOut) {
  // Each row gives the whole tree that must remain, so a loss that spreads to undamaged neighbours
  // fails as well. In the last row art still has one complete child position, but the record it
  // leads to lies past the cut, and so do the file records; that leaves art empty and readme.txt
  // gone.
  const Damage cases[] = {
      {"root position outside the file",
       [](const ArchiveImage& im, auto& b) { PutU32(b, im.directorySetOffset + 4, 0x7FFFFFF0); }, "d unknown 0\n"},
      {"directory-set offset outside the file", [](const ArchiveImage&, auto& b) { PutU32(b, 12, 0xFFFFFF00); },
       "d unknown 0\n"},
      {"child positions outside the file",
       [](const ArchiveImage& im, auto& b) {
         // Positions take four bytes each in stored order: terrain at +0, empty at +4, bitmaps at
         // +8.
         std::size_t table = ChildTable(im, "art", 3);
         PutU32(b, table + 0, 0xFFFFFFF0);  // "terrain": a directory position far out
         PutU32(b, ChildTable(im, "art/bitmaps", 7), 0xFFFFFFFC);  // the .raw: a file position far out
       },
       "d unknown 2\n  d art 2\n    d empty 0\n    d bitmaps 0\n  f readme.txt 5\n"},
      {"a directory that lists its own ancestor",
       [](const ArchiveImage& im, auto& b) {
         // The only position in bitmaps now leads back to the root. Following it would never end,
         // so the entry is dropped and bitmaps is left with no children.
         PutU32(b, ChildTable(im, "art/bitmaps", 7), im.entries.at("").recordPosition);
       },
       "d unknown 2\n  d art 3\n    d terrain 2\n      f t_abc01_floor.sno 11\n      f t_abc01_wall.sno 5000\n"
       "    d empty 0\n    d bitmaps 0\n  f readme.txt 5\n"},
      {"a directory listed twice",
       [](const ArchiveImage& im, auto& b) {
         // The position of "empty" is replaced by that of terrain. The first listing is kept and
         // the second dropped, so art ends with two children.
         PutU32(b, ChildTable(im, "art", 3) + 4, im.entries.at("art/terrain").recordPosition);
       },
       "d unknown 2\n  d art 2\n    d terrain 2\n      f t_abc01_floor.sno 11\n      f t_abc01_wall.sno 5000\n"
       "    d bitmaps 1\n      f b_t_abc01_wall.raw 3\n  f readme.txt 5\n"},
      {"a name length past the end of the file",
       [](const ArchiveImage& im, auto& b) { PutU16(b, im.entries.at("readme.txt").recordOffset + 28, 0xFFFF); },
       "d unknown 1\n  d art 3\n    d terrain 2\n      f t_abc01_floor.sno 11\n      f t_abc01_wall.sno 5000\n"
       "    d empty 0\n    d bitmaps 1\n      f b_t_abc01_wall.raw 3\n"},
      {"file cut inside the file records",
       [](const ArchiveImage& im, auto& b) { b.resize(im.entries.at("art/bitmaps/b_t_abc01_wall.raw").recordOffset + 20); },
       "d unknown 1\n  d art 3\n    d terrain 2\n      f t_abc01_floor.sno 11\n      f t_abc01_wall.sno 5000\n"
       "    d empty 0\n    d bitmaps 0\n"},
      {"file cut inside the directory records",
       [](const ArchiveImage& im, auto& b) { b.resize(ChildTable(im, "art", 3) + 6); },  // art keeps one position
       "d unknown 1\n  d art 0\n"},
  };
  ArchiveImage image = SmallWorld().Build();
  ScriptedShell shell;
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    // A fresh copy for each row, so damage does not add up.
    std::vector<std::byte> bytes = image.bytes;
    d.apply(image, bytes);
    auto archive = OpenArchiveFromMemory(bytes);
    EXPECT_EQ(Dump(*archive), d.tree);
    // Leaving records out is not silent: a tree that can be used still comes with a fault.
    EXPECT_FALSE(archive->Health().ok());
  }
}

TEST(ArchiveReader, HugeChildCountIsCutToTheFile) {
  ArchiveImage image = SmallWorld().Build();
  std::vector<std::byte> bytes = image.bytes;
  // Byte 4 of a directory record holds its child count.
  PatchRecord(image, bytes, "art/empty", 4, 0xFFFFFFFF);
  // The directory reads what the following bytes say as positions, and the
  // reading ends; records before it and outside it keep their place.
  auto archive = OpenArchiveFromMemory(bytes);
  const ResourceEntry* art = Child(archive->Root(), "art");
  ASSERT_NE(art, nullptr);
  // Nothing is expected of "empty" itself, since its children depend on whatever bytes follow its
  // record. terrain comes before it in art and must be intact.
  EXPECT_EQ(art->children[0].name, "terrain");
  EXPECT_EQ(art->children[0].children.size(), 2u);
  EXPECT_NE(Child(archive->Root(), "readme.txt"), nullptr);
}

TEST(ArchiveReader, DeepChainStopsWithoutExhaustingTheStack) {
  ArchiveBuilder b;
  ArchiveNode* dir = &b.Root();
  // Each round goes one level down, so the file ends up below 600 nested directories.
  for (int i = 0; i < 600; ++i) dir = &dir->AddDirectory("d");
  dir->AddFile("leaf.sno", "leaf");
  auto archive = OpenArchiveFromMemory(b.Bytes());
  int depth = 0;
  // Follows the first child until an entry has none, counting the levels that were read.
  for (const ResourceEntry* e = &archive->Root(); !e->children.empty(); e = &e->children[0]) ++depth;
  // The bounds leave the exact limit open: a usual depth must fit, and the chain of 600 must be
  // cut.
  EXPECT_GT(depth, 100);
  EXPECT_LT(depth, 600);
  // The leaf lies below the cut, so it is not in the tree.
  EXPECT_EQ(FindEntry(*archive, "leaf", std::nullopt, std::nullopt), nullptr);
}

// What the archive says about itself: whole, or the first fault with where it lies.
TEST(ArchiveReader, HealthNamesTheFirstFaultAndWhereItLies) {
  ArchiveImage image = SmallWorld().Build();
  struct Row {
    const char* what;
    std::function<void(std::vector<std::byte>&)> apply;
    std::string reason;  // "" for a whole archive
    // Where the fault lies, in bytes from the start of the file; without a value it is not
    // compared.
    std::optional<std::uint64_t> offset;
  };
  const std::size_t readme = image.entries.at("readme.txt").recordOffset;
  // With 0xA7 in every byte the directory-set offset reads as 0xA7A7A7A7, which is the 2812782503
  // in that row. The last row puts 0xFFFF at byte 28 of a file record, where the name length is
  // held.
  const Row rows[] = {
      {"whole", [](auto&) {}, "", std::nullopt},
      {"an archive with no directories", [](auto& b) { b = ArchiveBuilder().Bytes(); }, "", std::nullopt},
      {"zero bytes", [](auto& b) { b.clear(); }, "too short for an archive (0 bytes)", 0},
      {"random bytes", [](auto& b) { b.assign(4096, std::byte{0xA7}); },
       "the directory set at byte 2812782503 runs past the end of the file (4096 bytes)", 2812782503u},
      {"cut before the end of its data", [&](auto& b) { b.resize(image.dataOffset + 4); },
       "runs past the end of the file", std::nullopt},
      {"a directory that lists its own ancestor",
       [&](auto& b) { PutU32(b, ChildTable(image, "art/bitmaps", 7), image.entries.at("").recordPosition); },
       "is reached a second time", image.entries.at("").recordOffset},
      {"a name longer than the file", [&](auto& b) { PutU16(b, readme + 28, 0xFFFF); },
       "the name of the file record at byte " + std::to_string(readme) + " runs past", readme},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::byte> bytes = image.bytes;
    row.apply(bytes);
    auto archive = OpenArchiveFromMemory(bytes);
    if (row.reason.empty()) {
      // The streamed text is evaluated only when the check fails, so error() is not called on a
      // whole archive.
      EXPECT_TRUE(archive->Health().ok()) << archive->Health().error().reason;
      continue;
    }
    ASSERT_FALSE(archive->Health().ok());
    // The reason is searched for as a part, because some rows give only the piece that matters.
    EXPECT_NE(archive->Health().error().reason.find(row.reason), std::string::npos) << archive->Health().error().reason;
    if (row.offset) {
      EXPECT_EQ(archive->Health().error().offset, row.offset);
    }
  }
  // Cut data names the first file whose data is missing; the tree is kept whole.
  std::vector<std::byte> cut = image.bytes;
  // Four bytes of data remain, fewer than the 11 of t_abc01_floor.sno. The records lie before the
  // data and are untouched.
  cut.resize(image.dataOffset + 4);
  auto archive = OpenArchiveFromMemory(cut);
  EXPECT_EQ(Dump(*archive), kSmallWorldTree);
  // rfind from position 0 matches only at the very start, so the reason has to begin with the
  // file's name.
  EXPECT_EQ(archive->Health().error().reason.rfind("the data of t_abc01_floor.sno", 0), 0u)
      << archive->Health().error().reason;

  // Faults in opening are reported in the system's own words for the error.
  EXPECT_EQ(OpenArchive("/nonexistent/kn/terrain.dsres")->Health().error().reason, "No such file or directory");
  EXPECT_EQ(OpenArchive(std::filesystem::temp_directory_path())->Health().error().reason, "Is a directory");
}

}  // namespace
}  // namespace kn
