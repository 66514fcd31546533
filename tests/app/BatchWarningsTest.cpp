// Batch mode names the tiles a tileset maker should look at again, after the
// line naming the HAK, and still ends with exit code 0.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/Batch.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

TEST(BatchWarnings, TilesWithGroundWithoutWalkmeshAreNamedAndTheHakIsComplete) {
  test::TempFolder root("batchwarn");
  ASSERT_TRUE(root);
  const fs::path world = root.Path() / "world";
  const std::string make = test::ShellQuoted(KN_SAMPLE_TOOL) + " " + test::ShellQuoted(world) + " > /dev/null";
  ASSERT_EQ(std::system(make.c_str()), 0);

  // The primary terrain tile, one floor square, left unpainted.
  auto bytes = ReadWholeFile(world / "sample.knw");
  ASSERT_TRUE(bytes);
  std::optional<Project> project = DecodeProject(*bytes);
  ASSERT_TRUE(project);
  for (TileNode& node : project->tiles[0]->nodes) std::fill(node.surfaces.begin(), node.surfaces.end(), 0u);
  ASSERT_TRUE(WriteFileAtomically(world / "unpainted.knw", EncodeProject(*project)));

  fs::create_directories(root.Path() / "out");
  std::ofstream(root.Path() / "settings.ini")
      << "ds_path=" << world.string() << "/\nhak_path=" << (root.Path() / "out").string() << "/\ncur_path=\n";
  ScriptedShell shell;
  shell.answers = {true};
  std::ostringstream out, err;
  const int code = RunBatch({(world / "unpainted.knw").string(), root.Path() / "settings.ini", world, false}, shell,
                            out, err);
  EXPECT_EQ(code, kExitBuilt) << err.str();
  EXPECT_EQ(out.str().rfind("Wrote ", 0), 0u) << out.str();
  // The square is 12 x 12 node units, 10 x 10 m once scaled.
  EXPECT_EQ(test::LinesStarting(err.str(), "Warning: smp01_"),
            (std::vector<std::string>{"Warning: smp01_0_0: 100 m\u00b2 of ground without walkmesh"}))
      << err.str();
}

}  // namespace
}  // namespace kn
