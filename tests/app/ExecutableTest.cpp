// Runs the real program with its own settings folder and answers on stdin.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/Files.h"
#include "platform/Settings.h"
#include "project/ProjectFile.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& s) { return test::ShellQuoted(s); }

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

class ExecutableTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_);
    fs::create_directories(dir_ / "home");
    archives_ = dir_ / "ds";
    fs::create_directories(archives_);
    // Empty archives: they are found, and nothing is found in them.
    std::ofstream(archives_ / "Terrain.dsres") << "";
    std::ofstream(archives_ / "Objects.dsres") << "";
  }

  fs::path SettingsFile() const { return dir_ / "config" / "kestrel-nwn" / "settings.ini"; }
  void SeedSettings() const { ASSERT_TRUE(WriteSettings(SettingsFile(), Settings{archives_.string() + "/", "", ""})); }

  RunResult Start(const std::vector<std::string>& args, const std::string& input = "") const {
    std::ofstream(dir_ / "stdin") << input;
    std::string command = "cd " + Quote(dir_.Path().string()) + " && env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM XDG_CONFIG_HOME=" + Quote((dir_ / "config").string()) +
                          " HOME=" + Quote((dir_ / "home").string()) + " " + Quote(KN_EXECUTABLE);
    for (const auto& a : args) command += " " + Quote(a);
    command += " <stdin >stdout 2>stderr";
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
TEST_F(ExecutableTest, WithoutArgumentsOrDisplayEndsWithTwo) {
  RunResult run = Start({});
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_NE(run.err.find("kestrel-nwn: the window"), std::string::npos) << run.err;
  EXPECT_EQ(run.out, "");
}

TEST_F(ExecutableTest, CancellingTheArchiveChooserEndsWithOneAndWritesNothing) {
  // First an answer naming a folder without archives, then end of input.
  RunResult run = Start({"project.knw"}, (dir_ / "home").string() + "\n");
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("Locate \"terrain.dsres\" and \"objects.dsres\""), std::string::npos) << run.err;
  EXPECT_FALSE(fs::exists(dir_ / "config"));
}

TEST_F(ExecutableTest, ChosenArchivesFolderIsKeptInTheSettings) {
  RunResult run = Start({"missing.knw"}, (archives_ / "Terrain.dsres").string() + "\n");
  EXPECT_EQ(run.exitCode, 3) << run.err;
  Settings read;
  ASSERT_EQ(ReadSettings(SettingsFile(), read), SettingsRead::Read);
  EXPECT_EQ(read.dsPath, archives_.string() + "/");

  // Next time the archives are found without asking.
  RunResult again = Start({"missing.knw"});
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

TEST_F(ExecutableTest, RefusedProjectSaysInvalidFile) {
  SeedSettings();
  std::ofstream(dir_ / "bad.knw") << "V9.9 not a project";
  std::ofstream(dir_ / "short.knw") << "V0.2";
  for (const char* name : {"bad.knw", "short.knw"}) {
    SCOPED_TRACE(name);
    RunResult run = Start({name});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "Error!: Invalid File\n");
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
                           "  3  the project file cannot be opened", "  4  the build ended without writing"}) {
    EXPECT_NE(help.out.find(line), std::string::npos) << line;
  }
}

}  // namespace
}  // namespace kn
