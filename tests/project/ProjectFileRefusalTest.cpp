// Project files that are refused: at once when they are no regular file or
// too large, on their first bytes when the magic is wrong, with the reason
// and its byte offset when their content does not fit.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "project/ProjectFile.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

TEST(ProjectFileRefusal, WhatIsNoProjectFileIsRefusedBeforeItIsRead) {
  test::TempFolder dir("refuse");
  ASSERT_TRUE(dir);
  ASSERT_EQ(::mkfifo((dir / "pipe.knw").c_str(), 0600), 0);  // no writer: open() would wait for one
  std::ofstream(dir / "big.knw") << "V0.2";
  fs::resize_file(dir / "big.knw", kMaxProjectFileBytes + 1);  // sparse
  std::ofstream(dir / "zeros.knw") << "";
  fs::resize_file(dir / "zeros.knw", 64ull << 20);  // sparse, under the limit, no magic
  std::ofstream(dir / "tiles.hak") << "HAK V1.0 and the rest of a HAK";  // what was opened instead
  std::ofstream(dir / "two.knw") << "V0";

  struct Row {
    const char* name;
    LoadResult result;
    std::string reason;
  };
  const Row rows[] = {
      {"pipe.knw", LoadResult::CannotOpen, "not a regular file"},
      {"big.knw", LoadResult::CannotOpen, "larger than any project file (268435457 bytes; at most 268435456)"},
      {"zeros.knw", LoadResult::Invalid, "not a Kestrel NWN project (it does not start with \"V0.1\" or \"V0.2\"): open a .knw file saved by Kestrel NWN"},
      {"tiles.hak", LoadResult::Invalid,
       "not a Kestrel NWN project (it starts with \"HAK \", a project with \"V0.1\" or \"V0.2\"): open a .knw file "
       "saved by Kestrel NWN"},
      {"two.knw", LoadResult::Invalid, "not a Kestrel NWN project (it does not start with \"V0.1\" or \"V0.2\"): open a .knw file saved by Kestrel NWN"},
      {"missing.knw", LoadResult::CannotOpen, "No such file or directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    LoadedBytes read = ReadProjectFile(dir / row.name);
    EXPECT_EQ(read.result, row.result);
    EXPECT_EQ(read.error.reason, row.reason);
    EXPECT_TRUE(read.bytes.empty());
    Status check = CheckProjectFile(dir / row.name);
    EXPECT_EQ(check.ok(), row.result == LoadResult::Invalid);  // the check looks at the file, not its content
    if (!check) {
      EXPECT_EQ(check.error().reason, row.reason);
    }

    // Loading says "Invalid File" only for a file that opens; the project stays as it was.
    Project project;
    project.hakName = "Before";
    SceneList scene;
    ScriptedShell shell;
    EXPECT_EQ(LoadProject(dir / row.name, project, scene, shell), row.result);
    EXPECT_EQ(shell.messages.size(), row.result == LoadResult::Invalid ? 1u : 0u);
    EXPECT_EQ(project.hakName, "Before");
  }
}

// Cut and crafted files: the reason names the field, its value and its byte
// offset, and the size of the file it does not fit.
TEST(ProjectFileRefusal, ContentThatDoesNotFitNamesWhereItFails) {
  Project project;
  AppendTile(project).nodes.resize(1);
  AppendPlaceable(project);
  const std::vector<std::byte> whole = EncodeProject(project);
  ASSERT_TRUE(DecodeProjectWithReason(whole));
  const std::size_t size = whole.size();
  auto put = [](std::vector<std::byte>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = std::byte(static_cast<std::uint8_t>(v >> (8 * i)));
  };

  struct Row {
    const char* what;
    std::size_t keep;  // bytes kept of the whole file
    std::function<void(std::vector<std::byte>&)> craft;
    std::string reason;
    std::uint64_t offset;
  };
  const std::size_t header = 49;  // the tile count is its last field, at byte 45
  const std::size_t node = header + 44;
  const Row rows[] = {
      {"no magic", 0, nullptr, "not a Kestrel NWN project (it does not start with \"V0.1\" or \"V0.2\"): open a .knw file saved by Kestrel NWN", 0},
      {"header cut", 20, nullptr, "the file ends at byte 20, inside its header", 20},
      {"tiles missing", header + 30, nullptr, "the tile count 1 at byte 45 does not fit the 79-byte file", 45},
      {"a tile count no file holds", size, [&](auto& b) { put(b, 45, 0x7FFFFFFF); },
       "the tile count 2147483647 at byte 45 does not fit the " + std::to_string(size) + "-byte file", 45},
      {"a negative tile count", size, [&](auto& b) { put(b, 45, 0xFFFFFFFF); },
       "the tile count -1 at byte 45 does not fit the " + std::to_string(size) + "-byte file", 45},
      {"node cut", node + 50, nullptr, "the node count 1 of tile 0 at byte 69 does not fit the 143-byte file", 69},
      {"a face count no file holds", size, [&](auto& b) { put(b, node, 50000000); },
       "the face count 50000000 of node 0 of tile 0 at byte 93 does not fit the " + std::to_string(size) +
           "-byte file",
       node},
      {"a grid of negative size", size, [&](auto& b) { put(b, header + 28, 0xFFFFFFFE); },
       "the grid of tile 0 at byte 49 is -2 x 0", header},
      {"placeables cut", size - 10, nullptr,
       "the placeable count 1 at byte " + std::to_string(size - 123) + " does not fit the " +
           std::to_string(size - 10) + "-byte file",
       size - 123},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<std::byte> bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(row.keep));
    if (row.craft) row.craft(bytes);
    auto decoded = DecodeProjectWithReason(bytes);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().reason, row.reason);
    EXPECT_EQ(decoded.error().offset, row.offset);
    EXPECT_FALSE(DecodeProject(bytes));
  }
}

// The message of a refused file names the file and the reason, batch and window alike.
TEST(ProjectFileRefusal, LoadingARefusedFileSaysInvalidFileWithTheFileAndTheReason) {
  test::TempFolder dir("refuse");
  ASSERT_TRUE(dir);
  Project project;
  AppendTile(project);
  std::vector<std::byte> bytes = EncodeProject(project);
  bytes[45] = bytes[46] = bytes[47] = std::byte{0xFF};
  bytes[48] = std::byte{0x7F};
  ASSERT_TRUE(WriteFileAtomically(dir / "tiles.knw", bytes));
  Project loaded;
  SceneList scene;
  ScriptedShell shell;
  EXPECT_EQ(LoadProject(dir / "tiles.knw", loaded, scene, shell), LoadResult::Invalid);
  ASSERT_EQ(shell.messages.size(), 1u);
  EXPECT_EQ(shell.messages[0].text, "Invalid File: " + (dir / "tiles.knw").string() +
                                        ": the tile count 2147483647 at byte 45 does not fit the " +
                                        std::to_string(bytes.size()) + "-byte file");
  EXPECT_EQ(shell.messages[0].caption, "Error!");
}

}  // namespace
}  // namespace kn
