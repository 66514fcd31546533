// The build exported on many threads: the same HAK, progress, messages,
// problems and tile grids as one after the other, whatever the thread count
// and wherever its files are kept; a stop request ends it at the next unit
// leaving the previous HAK alone. Run under ThreadSanitizer (preset tsan) it
// also shows that the threads share nothing unguarded.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "package/BuildHak.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

struct Steps final : BuildProgress {
  std::vector<std::array<int, 4>> steps;
  std::stop_source* stopAt = nullptr;  // requested once this many tiles are done
  int stopAfterTiles = -1;
  void Step(int t, int tc, int p, int pc) override {
    steps.push_back({t, tc, p, pc});
    if (stopAt && t == stopAfterTiles) stopAt->request_stop();
  }
};

// What a build gives, all of it compared.
struct Built {
  BuildOutcome outcome;
  std::string hak;
  std::vector<std::array<int, 4>> steps;
  std::vector<std::string> messages;
  std::vector<std::vector<std::int32_t>> grids;  // per tile: columns, rows, origin, heights
};

class ParallelBuild : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    world_ = new test::TempFolder("parallel");
    // Enough tiles and placeables for every thread to have several, shared
    // nodes and textures among them; one tile of a node that is not there.
    const std::string command = test::ShellQuoted(KN_SAMPLE_TOOL) +
                                " --tiles 30 --placeables 9 --texture-sets 3 " + test::ShellQuoted((*world_ / "w").string()) +
                                " > /dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    // A copy of the terrain with bytes of its data spoilt: chunks that do not
    // inflate (shown one message each), nodes and textures unreadable.
    auto bytes = ReadWholeFile(*world_ / "w/Terrain.dsres");
    ASSERT_TRUE(bytes);
    for (std::size_t i = bytes->size() / 3; i < bytes->size() / 3 + 4000 && i < bytes->size(); i += 7)
      (*bytes)[i] = std::byte{0x5a};
    fs::create_directory(*world_ / "damaged");
    ASSERT_TRUE(WriteFileAtomically(*world_ / "damaged/Terrain.dsres", *bytes));
  }
  static void TearDownTestSuite() {
    delete world_;
    world_ = nullptr;
  }

  Built Build(const fs::path& terrainFile, unsigned threads, std::optional<std::size_t> kept = std::nullopt,
              int stopAfterTiles = -1, std::optional<std::size_t> ahead = std::nullopt) {
    const fs::path w = *world_ / "w";
    auto projectBytes = ReadWholeFile(w / "sample.knw");
    EXPECT_TRUE(projectBytes);
    auto project = DecodeProject(*projectBytes);
    EXPECT_TRUE(project);
    project->tiles.back()->nodes.back().meshName = "t_gone01_floor";
    auto terrain = OpenArchive(terrainFile);
    auto objects = OpenArchive(w / "Objects.dsres");
    EXPECT_TRUE(terrain && objects);
    ScriptedShell shell;
    shell.answers = {true};  // to replace the HAK of the build before
    ArchiveSet archives{*terrain, *objects, shell};
    Settings settings;
    settings.hakPath = out_.Path().string() + "/";
    Steps progress;
    std::stop_source stop;
    if (stopAfterTiles >= 0) {
      progress.stopAt = &stop;
      progress.stopAfterTiles = stopAfterTiles;
    }
    BuildContext context{*project, settings, archives, shell, nullptr, &progress, w};
    context.threads = threads;
    context.stop = stop.get_token();
    if (kept) context.keptBytes = *kept;
    if (ahead) context.aheadBytes = *ahead;
    Built built;
    built.outcome = BuildHak(context, false);
    if (built.outcome.written) built.hak = test::ReadText(built.outcome.hakPath);
    built.steps = progress.steps;
    for (const auto& m : shell.messages) built.messages.push_back(m.caption + ": " + m.text);
    for (const auto& tile : project->tiles) {
      std::vector<std::int32_t> grid{tile->columns, tile->rows, tile->originColumn, tile->originRow};
      grid.insert(grid.end(), tile->heights.begin(), tile->heights.end());
      built.grids.push_back(grid);
    }
    return built;
  }

  static test::TempFolder* world_;
  test::TempFolder out_{"parallel-out"};
};

test::TempFolder* ParallelBuild::world_ = nullptr;

void ExpectSame(const Built& one, const Built& other) {
  EXPECT_EQ(other.outcome.written, one.outcome.written);
  EXPECT_EQ(other.outcome.hakSize, one.outcome.hakSize);
  EXPECT_TRUE(other.hak == one.hak) << "the HAKs differ";
  EXPECT_EQ(other.steps, one.steps);
  EXPECT_EQ(other.messages, one.messages);
  EXPECT_EQ(other.outcome.problems.Summary(), one.outcome.problems.Summary());
  EXPECT_EQ(other.outcome.warnings, one.outcome.warnings);
  EXPECT_EQ(other.outcome.checked, one.outcome.checked);  // the check of the HAK, on as many threads
  for (std::size_t k = 0; k < BuildProblems::kKinds; ++k) {
    const auto kind = static_cast<BuildProblems::Kind>(k);
    EXPECT_EQ(other.outcome.problems.Names(kind), one.outcome.problems.Names(kind));
  }
  EXPECT_EQ(other.grids, one.grids);
}

TEST_F(ParallelBuild, EveryThreadCountGivesTheSameBuild) {
  for (const char* terrain : {"w/Terrain.dsres", "damaged/Terrain.dsres"}) {
    SCOPED_TRACE(terrain);
    const Built serial = Build(*world_ / terrain, 1);
    ASSERT_TRUE(serial.outcome.written);
    ASSERT_GT(serial.hak.size(), 10000u);
    ASSERT_EQ(serial.steps.size(), 30u + 9u + 1u);
    EXPECT_NE(serial.outcome.problems.Summary().find("1 node not found (t_gone01_floor)"), std::string::npos);
    if (std::string(terrain).starts_with("damaged")) {
      // The spoilt bytes show on the way and in the problems.
      EXPECT_FALSE(serial.messages.empty());
      EXPECT_GT(serial.outcome.problems.Count(BuildProblems::Kind::ChunkNotInflated), 0u);
    }
    // Kept in memory as by default, mostly staged, or mostly set aside while
    // the units wait for their turn.
    struct Where {
      std::optional<std::size_t> kept, ahead;
    };
    for (unsigned threads : {2u, 8u}) {
      for (const Where& where : {Where{}, Where{5000, {}}, Where{{}, 3000}}) {
        SCOPED_TRACE(testing::Message() << threads << " threads, kept " << where.kept.value_or(0) << ", ahead "
                                        << where.ahead.value_or(0));
        ExpectSame(serial, Build(*world_ / terrain, threads, where.kept, -1, where.ahead));
      }
    }
  }
}

TEST_F(ParallelBuild, AStopRequestEndsTheBuildAtTheNextTileLeavingThePreviousHak) {
  const Built whole = Build(*world_ / "w/Terrain.dsres", 1);
  ASSERT_TRUE(whole.outcome.written);
  for (unsigned threads : {1u, 4u}) {
    for (int stopAfter : {0, 5}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, stop after " << stopAfter);
      std::ofstream(whole.outcome.hakPath, std::ios::binary) << "previous";
      const Built stopped = Build(*world_ / "w/Terrain.dsres", threads, std::nullopt, stopAfter);
      EXPECT_FALSE(stopped.outcome.written);
      EXPECT_TRUE(stopped.outcome.cancelled);
      EXPECT_TRUE(stopped.messages.empty());
      ASSERT_FALSE(stopped.steps.empty());
      EXPECT_EQ(stopped.steps.back()[0], stopAfter);
      EXPECT_EQ(stopped.steps.size(), static_cast<std::size_t>(stopAfter) + 1);
      EXPECT_EQ(test::ReadText(whole.outcome.hakPath), "previous");
      std::vector<std::string> left;
      for (const auto& e : fs::directory_iterator(out_.Path())) left.push_back(e.path().filename().string());
      EXPECT_EQ(left, std::vector<std::string>{whole.outcome.hakPath.filename().string()});
      // The tiles not taken keep the grid they had.
      const Built fresh = Build(*world_ / "w/Terrain.dsres", 1, std::nullopt, 0);
      for (std::size_t t = static_cast<std::size_t>(stopAfter); t < stopped.grids.size(); ++t)
        EXPECT_EQ(stopped.grids[t], fresh.grids[t]) << t;
    }
  }
}

// $KESTREL_NWN_THREADS counts only as a positive number: a negative one,
// however it is written, leaves one thread per core.
TEST(BuildThreads, OnlyAPositiveNumberInTheEnvironmentCounts) {
  const char* before = std::getenv("KESTREL_NWN_THREADS");
  const std::string kept = before ? before : "";
  Project project;
  Settings settings;
  ResourceArchive terrain, objects;
  ScriptedShell shell;
  ArchiveSet archives{terrain, objects, shell};
  BuildContext context{project, settings, archives, shell, nullptr, nullptr, {}};
  ::unsetenv("KESTREL_NWN_THREADS");
  const unsigned cores = BuildThreads(context);
  for (const auto& [text, threads] : std::vector<std::pair<const char*, unsigned>>{
           {"3", 3u}, {"-3", cores}, {" -3", cores}, {"0", cores}, {"3x", cores}, {"100000", 256u}}) {
    SCOPED_TRACE(text);
    ::setenv("KESTREL_NWN_THREADS", text, 1);
    EXPECT_EQ(BuildThreads(context), threads);
  }
  if (before)
    ::setenv("KESTREL_NWN_THREADS", kept.c_str(), 1);
  else
    ::unsetenv("KESTREL_NWN_THREADS");
}

}  // namespace
}  // namespace kn
