// Project files that are refused: at once when they are no regular file or
// too large, on their first bytes when the magic is wrong, with the reason
// and its byte offset when their content does not fit.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <fstream>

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

  struct Row {
    const char* name;
    LoadResult result;
    std::string reason;
  };
  const Row rows[] = {
      {"pipe.knw", LoadResult::CannotOpen, "not a regular file"},
      {"big.knw", LoadResult::CannotOpen, "larger than any project file (268435457 bytes; at most 268435456)"},
      {"zeros.knw", LoadResult::Invalid, "not a project file"},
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

TEST(ProjectFileRefusal, ContentThatDoesNotFitNamesWhereItFails) {
  Project project;
  AppendTile(project).nodes.resize(1);
  AppendPlaceable(project);
  const std::vector<std::byte> whole = EncodeProject(project);
  ASSERT_TRUE(DecodeProjectWithReason(whole));

  struct Row {
    const char* what;
    std::size_t keep;  // bytes kept of the whole file
    std::string reason;
    std::uint64_t offset;
  };
  const std::size_t header = 49;
  const Row rows[] = {
      {"no magic", 0, "not a project file (no V0.1 or V0.2 at its start)", 0},
      {"header cut", 20, "the header ends early", 4},  // at the field that does not fit: the HAK name
      {"tiles missing", header + 30, "the file is too short for its 1 tiles", header},
      {"node cut", header + 44 + 50, "tile 0 does not fit the file", header},
      {"placeables cut", whole.size() - 10, "the file is too short for its 1 placeables", whole.size() - 119},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    auto decoded = DecodeProjectWithReason(std::span(whole).first(row.keep));
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error().reason, row.reason);
    EXPECT_EQ(decoded.error().offset, row.offset);
    EXPECT_FALSE(DecodeProject(std::span(whole).first(row.keep)));
  }
}

}  // namespace
}  // namespace kn
