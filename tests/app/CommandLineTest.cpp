#include "app/CommandLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace kn {
namespace {

TEST(CommandLineTest, ArgumentsChooseWhatToDo) {
  using Kind = Command::Kind;
  struct Row {
    std::vector<const char*> args;
    Kind kind;
    const char* path;
  };
  const Row rows[] = {
      {{}, Kind::Window, ""},
      {{""}, Kind::Window, ""},
      {{"--help"}, Kind::Help, ""},
      {{"-h"}, Kind::Help, ""},
      {{"--version"}, Kind::Version, ""},
      {{"./--help"}, Kind::Batch, "./--help"},
      {{"tiles.knw"}, Kind::Batch, "tiles.knw"},
      // The arguments joined by single spaces are one path, quotes and all.
      {{"my", "tiles.knw"}, Kind::Batch, "my tiles.knw"},
      {{"\"my", "tiles.knw\""}, Kind::Batch, "\"my tiles.knw\""},
      {{"a  b", "", "c"}, Kind::Batch, "a  b  c"},
      {{"tiles.knw", "--help"}, Kind::Batch, "tiles.knw --help"},
  };
  for (const Row& row : rows) {
    std::string shown;
    for (const char* a : row.args) shown += std::string("[") + a + "]";
    SCOPED_TRACE(shown);
    Command c = ParseCommandLine(row.args);
    EXPECT_EQ(c.kind, row.kind);
    EXPECT_EQ(c.projectPath, row.path);
  }
}

}  // namespace
}  // namespace kn
