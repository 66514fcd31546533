// Runs the real program with its own settings folder and answers on stdin.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "platform/Files.h"
#include "platform/Settings.h"
#include "project/ProjectFile.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/RawWriter.h"
#include "tools/formats/SnoWriter.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) { return test::ShellQuoted(s); }

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// How the program is started beyond its arguments.
struct Launch {
  std::string input;                 // the text of its standard input
  std::string stdinRedirect = "<stdin";  // "<&-" starts it with standard input closed
  std::string feeder;                // a command piped into it ("yes"), in place of the input
  std::string configHome;            // XDG_CONFIG_HOME; empty: the fixture's config folder
  std::string stdoutRedirect = ">stdout";
};

std::size_t Count(const std::string& text, std::string_view part) {
  std::size_t n = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ExecutableTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_);
    fs::create_directories(dir_ / "home");
    archives_ = dir_ / "ds";
    fs::create_directories(archives_);
    // Archives without entries: they are found and read whole, and nothing is found in them.
    WriteArchive(archives_ / "Terrain.dsres", ArchiveBuilder().Bytes());
    WriteArchive(archives_ / "Objects.dsres", ArchiveBuilder().Bytes());
  }

  static void WriteArchive(const fs::path& path, const std::vector<std::byte>& bytes) {
    ASSERT_TRUE(WriteFileAtomically(path, std::span<const std::byte>(bytes)));
  }
  // A project of one tile: the build asks before it creates the HAK.
  void WriteProject(const std::string& name) const {
    Project project;
    AppendTile(project);
    ASSERT_TRUE(WriteFileAtomically(dir_ / name, EncodeProject(project)));
  }

  fs::path SettingsFile() const { return dir_ / "config" / "kestrel-nwn" / "settings.ini"; }
  void SeedSettings() const { ASSERT_TRUE(WriteSettings(SettingsFile(), Settings{archives_.string() + "/", "", ""})); }

  RunResult Start(const std::vector<std::string>& args, const std::string& input = "") const {
    Launch launch;
    launch.input = input;
    return Start(args, launch);
  }

  RunResult Start(const std::vector<std::string>& args, const Launch& launch) const {
    std::ofstream(dir_ / "stdin") << launch.input;
    std::string config = launch.configHome.empty() ? (dir_ / "config").string() : launch.configHome;
    // Whatever goes wrong, a run that hangs is ended (and fails the test).
    std::string command = "cd " + Quote(dir_.Path().string()) + " && ";
    if (!launch.feeder.empty()) command += "{ " + launch.feeder + " 2>/dev/null || true; } | ";
    command += "timeout -s KILL 60 env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" + Quote(config) + " HOME=" + Quote((dir_ / "home").string()) +
               " " + Quote(KN_EXECUTABLE);
    for (const auto& a : args) command += " " + Quote(a);
    command += " " + launch.stdoutRedirect + " 2>stderr";
    if (launch.feeder.empty()) command += " " + launch.stdinRedirect;
    int status = std::system(command.c_str());
    RunResult run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = test::ReadText(dir_ / "stdout");
    run.err = test::ReadText(dir_ / "stderr");
    return run;
  }

  test::TempFolder dir_{"exe"};
  fs::path archives_;
};

TEST_F(ExecutableTest, HelpAndVersionPrintAndTouchNothing) {
  RunResult help = Start({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("Usage: kestrel-nwn [PROJECT.knw]\n", 0), 0u) << help.out;
  RunResult version = Start({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  EXPECT_EQ(version.out.rfind("kestrel-nwn ", 0), 0u) << version.out;
  EXPECT_FALSE(fs::exists(dir_ / "config"));
}

// Without a display (or without the window in the build) no window can open.
// --open takes the window's road, never the batch build, with a file or without.
TEST_F(ExecutableTest, WithoutArgumentsOrDisplayEndsWithTwo) {
  WriteProject("tiles.knw");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {"--open"}, {"--open", "tiles.knw"}}) {
    SCOPED_TRACE(args.empty() ? "" : args.back());
    RunResult run = Start(args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("kestrel-nwn: cannot open the window: no display"), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
}

TEST_F(ExecutableTest, CancellingTheArchiveChooserEndsWithOneAndWritesNothing) {
  WriteProject("project.knw");
  RunResult run = Start({"project.knw"}, "");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Locate \"terrain.dsres\" and \"objects.dsres\""), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "config"));
}

TEST_F(ExecutableTest, ChosenArchivesFolderIsKeptInTheSettings) {
  std::ofstream(dir_ / "bad.knw") << "V9.9";
  RunResult run = Start({"bad.knw"}, (archives_ / "Terrain.dsres").string() + "\n");
  EXPECT_EQ(run.exitCode, 3) << run.err;
  Settings read;
  ASSERT_EQ(ReadSettings(SettingsFile(), read), SettingsRead::Read);
  EXPECT_EQ(read.dsPath, archives_.string() + "/");
  // The piped answer is not echoed: the prompt's line is ended after it.
  EXPECT_NE(run.err.find("(empty line cancels): \nError!: Invalid File: bad.knw: "), std::string::npos) << run.err;

  // Next time the archives are found without asking.
  RunResult again = Start({"bad.knw"});
  EXPECT_EQ(again.err.find("Locate"), std::string::npos) << again.err;
}

TEST_F(ExecutableTest, ProjectThatCannotBeOpenedIsNamedWithTheReason) {
  SeedSettings();
  RunResult run = Start({"missing.knw"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_EQ(run.err, "Error: cannot open missing.knw: No such file or directory\n");
  EXPECT_EQ(run.out, "");

  // A quoted path keeps its quotes: it names no file.
  std::ofstream(dir_ / "x.knw") << "";
  RunResult quoted = Start({"\"x.knw\""});
  EXPECT_EQ(quoted.exitCode, 3);
  EXPECT_NE(quoted.err.find("cannot open \"x.knw\": No such file or directory"), std::string::npos) << quoted.err;
}

// A refused project is named with the reason and where in the file it lies.
TEST_F(ExecutableTest, RefusedProjectSaysInvalidFileWithTheReason) {
  SeedSettings();
  Project project;
  AppendTile(project);
  std::vector<std::byte> tiles = EncodeProject(project);
  const std::size_t size = tiles.size();
  tiles[45] = tiles[46] = tiles[47] = std::byte{0xFF};
  tiles[48] = std::byte{0x7F};
  ASSERT_TRUE(WriteFileAtomically(dir_ / "tiles.knw", tiles));
  std::ofstream(dir_ / "bad.knw") << "V9.9 not a project";
  std::ofstream(dir_ / "short.knw") << "V0.2";
  struct Row {
    const char* file;
    std::string reason;
  };
  const Row rows[] = {
      {"tiles.knw", "the tile count 2147483647 at byte 45 does not fit the " + std::to_string(size) + "-byte file"},
      {"bad.knw", "not a Kestrel NWN project (it starts with \"V9.9\", a project with \"V0.1\" or \"V0.2\"): open a .knw file saved by Kestrel NWN"},
      {"short.knw", "the file ends at byte 4, inside its header"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    RunResult run = Start({row.file});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "Error!: Invalid File: " + std::string(row.file) + ": " + row.reason + "\n");
  }
}

TEST_F(ExecutableTest, LoadedProjectWhoseBuildWritesNothingEndsWithFour) {
  SeedSettings();
  Project project;
  AppendTile(project);
  auto bytes = EncodeProject(project);
  ASSERT_TRUE(WriteFileAtomically(dir_ / "my tiles.knw", bytes));
  // Two arguments joined by one space name the file; stderr is a file, so no progress line.
  RunResult run = Start({"my", "tiles.knw"});
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_EQ(run.err.find('\r'), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("Building"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("no HAK was written"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(ExecutableTest, HelpListsTheExitCodes) {
  RunResult help = Start({"--help"});
  for (const char* line : {"  0  the HAK was written", "  1  choosing the archives' folder was cancelled",
                           "  2  no project named", "  3  the project file cannot be opened",
                           "  4  the build ended without writing", "  5  the HAK was written but something had to be left out",
                           "  255  the window's preview got no OpenGL context", "  128+N  a build ended by signal N",
                           "\n  --open PROJECT.knw\n", "<prefix>/share/kestrel-nwn/"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
}

// Faults of the machine and of the input: each ends at once with its exit
// code and one message saying what was wrong; a HAK already there stays as it
// was and nothing else is left in the HAK folder.
struct Fault {
  const char* what;
  std::function<void(const fs::path& dir, Launch& launch)> prepare;  // dir: the test's folder
  std::vector<std::string> args;
  int exitCode;
  std::string message;  // appears exactly once on stderr; "{dir}" stands for the test's folder
  bool seeded = true;   // settings that name the archives' folder
};

class ExecutableFaultTest : public ExecutableTest {
protected:
  void Run(const Fault& fault) {
    SCOPED_TRACE(fault.what);
    if (fault.seeded) SeedSettings();
    WriteProject("tiles.knw");
    const std::string previous = "the HAK of an earlier build";
    std::ofstream(dir_ / "home" / "KestrelHAK.hak") << previous;
    Launch launch;
    fault.prepare(dir_, launch);

    RunResult run = Start(fault.args, launch);
    EXPECT_EQ(run.exitCode, fault.exitCode) << run.err;
    std::string message = fault.message;
    if (auto at = message.find("{dir}"); at != std::string::npos) message.replace(at, 5, dir_.Path().string());
    EXPECT_EQ(Count(run.err, message), 1u) << run.err;
    EXPECT_EQ(test::ReadText(dir_ / "home" / "KestrelHAK.hak"), previous);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir_ / "home")) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"KestrelHAK.hak"});
  }
};

// A terrain archive with some data: its index is small, its data large.
std::vector<std::byte> TerrainWithData() {
  ArchiveBuilder b;
  b.AddFile("art/terrain/t_abc01_floor.sno", std::string(8192, 'f'));
  b.AddFile("art/terrain/t_abc01_wall.sno", std::string(8192, 'w'));
  return b.Bytes();
}

TEST_F(ExecutableFaultTest, EachFaultEndsWithItsCodeAndOneMessage) {
  const Fault faults[] = {
      {"terrain archive cut to half",
       [](const fs::path& dir, Launch&) {
         auto bytes = TerrainWithData();
         bytes.resize(bytes.size() / 2);
         WriteArchive(dir / "ds" / "Terrain.dsres", bytes);
       },
       {"tiles.knw"}, 4, "Warning: cannot read Terrain.dsres: the data of t_abc01_"},
      {"terrain archive of zero bytes",
       [](const fs::path& dir, Launch&) { WriteArchive(dir / "ds" / "Terrain.dsres", {}); }, {"tiles.knw"}, 4,
       "Warning: cannot read Terrain.dsres: too short for an archive (0 bytes)\n"},
      {"objects archive of random bytes",
       [](const fs::path& dir, Launch&) {
         std::vector<std::byte> noise(4096);
         std::uint32_t x = 12345;
         for (auto& b : noise) b = static_cast<std::byte>((x = x * 1103515245u + 12345u) >> 24);
         WriteArchive(dir / "ds" / "Objects.dsres", noise);
       },
       {"tiles.knw"}, 4, "Warning: cannot read Objects.dsres: "},
      {"the one archive of demo mode, damaged, is named once",
       [](const fs::path& dir, Launch&) {
         fs::remove(dir / "ds" / "Terrain.dsres");
         fs::remove(dir / "ds" / "Objects.dsres");
         WriteArchive(dir / "ds" / "Demo.ds", {});
       },
       {"tiles.knw"}, 4, "Warning: cannot read Demo.ds: too short for an archive (0 bytes)\n"},
      {"standard input closed: the answers are end of input, never an archive's bytes",
       [](const fs::path& dir, Launch& launch) {
         // Opened in the place of standard input, this archive would answer Yes.
         auto bytes = ArchiveBuilder().Bytes();
         bytes[0] = std::byte{'y'};
         bytes[1] = std::byte{'\n'};
         WriteArchive(dir / "ds" / "Terrain.dsres", bytes);
         launch.stdinRedirect = "<&-";
       },
       {"tiles.knw"}, 4, "kestrel-nwn: no HAK was written\n"},
      {"a FIFO as project file is refused at once",
       [](const fs::path& dir, Launch&) { ASSERT_EQ(::mkfifo((dir / "pipe.knw").c_str(), 0600), 0); },
       {"pipe.knw"}, 3, "Error: cannot open pipe.knw: not a regular file\n"},
      {"a project file larger than any project",
       [](const fs::path& dir, Launch&) {
         std::ofstream(dir / "big.knw") << "V0.2";
         fs::resize_file(dir / "big.knw", std::uint64_t{1} << 30);  // sparse: quick to make, quick to refuse
       },
       {"big.knw"}, 3,
       "Error: cannot open big.knw: larger than any project file (1073741824 bytes; at most 268435456)\n"},
      {"a missing project file is named before the archives' folder is asked for", [](const fs::path&, Launch&) {},
       {"missing.knw"}, 3, "Error: cannot open missing.knw: No such file or directory\n", false},
      {"yes answering the archive chooser with a file that does not exist",
       [](const fs::path&, Launch& launch) { launch.feeder = "yes"; }, {"tiles.knw"}, 1,
       "Error: Terrain.dsres and Objects.dsres (or Demo.ds) not found: {dir}/y does not exist\n", false},
      {"a folder with the terrain archive only says which archive is missing where",
       [](const fs::path& dir, Launch& launch) {
         fs::remove(dir / "ds" / "Objects.dsres");
         launch.feeder = "yes";
       },
       {"tiles.knw"}, 1, "Warning: Objects.dsres not found in {dir}/ds/ (Terrain.dsres is there, Demo.ds is not)\n"},
      {"a piped answer naming a folder without the archives",
       [](const fs::path&, Launch& launch) { launch.input = "home\nhome\n"; }, {"tiles.knw"}, 1,
       "Error: Terrain.dsres and Objects.dsres (or Demo.ds) not found in {dir}/home/\n", false},
      {"standard input without a line end (/dev/zero): the first answer is refused at its bound",
       [](const fs::path&, Launch& launch) { launch.stdinRedirect = "</dev/zero"; }, {"tiles.knw"}, 4,
       "kestrel-nwn: an answer longer than 4096 bytes is no answer; no more answers are read\n"},
      {"tile and cell numbers that do not fit a resource name are refused before anything is asked",
       [](const fs::path& dir, Launch&) {
         Project project;
         for (int i = 0; i < 10001; ++i) AppendTile(project);
         Tile& last = *project.tiles.back();
         last.columns = 100;
         last.rows = 101;
         last.heights.assign(101 * 102, 0);
         ASSERT_TRUE(WriteFileAtomically(dir / "names.knw", EncodeProject(project)));
       },
       {"names.knw"}, 4,
       "Error!: The cell models of tile 10000 would have names longer than 16 characters (tds10_10000_10099), "
       "which would be cut to names of other cells. With the prefix \"tds10\" and 10001 tiles, a tile may have at "
       "most 10000 cells; tile 10000 has 10100.\n"},
      {"a HAK name that would make a hidden file",
       [](const fs::path& dir, Launch&) {
         Project project;
         AppendTile(project);
         project.hakName = ".hidden";
         ASSERT_TRUE(WriteFileAtomically(dir / "hidden.knw", EncodeProject(project)));
       },
       {"hidden.knw"}, 4, "Error!: The HAK name \".hidden\" starts with a dot, which would make a hidden file.\n"},
      {"settings that cannot be saved: a warning, the exit code of the build",
       [](const fs::path& dir, Launch& launch) {
         std::ofstream(dir / "not a folder") << "x";
         launch.configHome = (dir / "not a folder").string();
         launch.input = (dir / "ds").string() + "\n";
       },
       {"tiles.knw"}, 4,
       "Warning: cannot save settings to {dir}/not a folder/kestrel-nwn/settings.ini: Not a directory\n", false},
  };
  for (const Fault& fault : faults) {
    // A fresh folder for each: one fault's files do not meet the next.
    for (const auto& e : fs::directory_iterator(dir_.Path())) fs::remove_all(e.path());
    SetUp();
    Run(fault);
  }
}

// A texture with a chunk that does not inflate is left out of the HAK and
// counted as unreadable; its read is told once, in words.
TEST_F(ExecutableTest, DamagedTextureIsLeftOutAndToldOnceInWords) {
  SeedSettings();
  SnoBuilder sno;
  for (float x : {-6.0f, 6.0f})
    for (float y : {-6.0f, 6.0f}) sno.AddVertex({{x, 0, -y}, {0, 1, 0}, 0xffffffff, 0, 0});
  sno.AddGroup({"b_t_grs01_floor", 0, 4, {0, 1, 2, 1, 3, 2}, std::nullopt});
  ArchiveBuilder terrain;
  terrain.AddFile("art/terrain/t_grs01_floor.sno", sno.Bytes());
  std::vector<std::byte> pixels(64 * 64 * 4, std::byte{0x40});
  terrain.AddFile("art/bitmaps/b_t_grs01_floor.raw", RawBytes(64, 64, pixels, 1), ArchiveFileOptions::Zlib(4096));
  ArchiveImage image = terrain.Build();
  const std::uint32_t chunk = image.entries.at("art/bitmaps/b_t_grs01_floor.raw").chunkOffsets.at(1);
  image.bytes[chunk] = image.bytes[chunk + 1] = std::byte{0xFF};
  WriteArchive(archives_ / "Terrain.dsres", image.bytes);

  Project project;
  Tile& tile = AppendTile(project);
  TileNode node;
  node.meshName = "t_grs01_floor";
  node.textureSet = "grs01";
  node.rotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  node.faceCount = 2;
  node.surfaces = {1, 1};
  tile.nodes.push_back(node);
  ASSERT_TRUE(WriteFileAtomically(dir_ / "tiles.knw", EncodeProject(project)));

  RunResult run = Start({"tiles.knw"}, "y\n");
  EXPECT_EQ(run.exitCode, 5) << run.err;
  const std::string said = "Error: Terrain.dsres: art/bitmaps/b_t_grs01_floor.raw: 1 of ";
  EXPECT_EQ(Count(run.err, said), 1u) << run.err;
  EXPECT_NE(run.err.find(" chunks is damaged (zlib: "), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("); the texture is left out\n"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("1 texture unreadable (b_t_grs01_floor.raw)"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("chunk failed to inflate"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("Wrote "), std::string::npos) << run.out;
}

// The result line that cannot be written is a failure of the run, though the HAK is in place.
TEST_F(ExecutableTest, ResultLineThatCannotBeWrittenEndsWithFour) {
  SeedSettings();
  WriteProject("tiles.knw");
  Launch launch;
  launch.input = "y\n";
  launch.stdoutRedirect = ">/dev/full";
  RunResult run = Start({"tiles.knw"}, launch);
  EXPECT_EQ(run.exitCode, 4) << run.err;
  EXPECT_NE(run.err.find("kestrel-nwn: the HAK was written, but its line cannot be written to standard output\n"),
            std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::exists(dir_ / "home" / "KestrelHAK.hak"));
}

TEST_F(ExecutableFaultTest, SettingsFolderWithoutWriteAccessIsNamedWithPermissionDenied) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  Run({"settings folder not writable",
       [](const fs::path& dir, Launch& launch) {
         fs::create_directories(dir / "locked" / "kestrel-nwn");
         fs::permissions(dir / "locked" / "kestrel-nwn", fs::perms::owner_read | fs::perms::owner_exec);
         launch.configHome = (dir / "locked").string();
         launch.input = (dir / "ds").string() + "\n";
       },
       {"tiles.knw"}, 4, "Warning: cannot save settings to {dir}/locked/kestrel-nwn/settings.ini: Permission denied\n",
       false});
  fs::permissions(dir_ / "locked" / "kestrel-nwn", fs::perms::owner_all);
}

}  // namespace
}  // namespace kn
