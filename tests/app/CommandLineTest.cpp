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
      {{"tiles.knw", "--open"}, Kind::Batch, "tiles.knw --open"},
      // --open opens the window with the project; without one (an empty %f) the plain window.
      {{"--open", "/home/me/tiles.knw"}, Kind::Window, "/home/me/tiles.knw"},
      {{"--open", "my", "tiles.knw"}, Kind::Window, "my tiles.knw"},
      {{"--open", "--help"}, Kind::Window, "--help"},
      {{"--open"}, Kind::Window, ""},
      {{"--open", ""}, Kind::Window, ""},
      {{"./--open"}, Kind::Batch, "./--open"},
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
