// The real programs end to end: the sample generator writes a world, the
// program builds its HAK in batch mode, answering through stdin, and the HAK
// is read back.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "export/Minimap.h"
#include "package/HakReader.h"
#include "platform/Files.h"
#include "support/FileText.h"
#include "support/TempFolder.h"
#include "support/TextLines.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

std::string Quoted(const fs::path& path) { return test::ShellQuoted(path); }

// The exit code of a shell command, or -1 when it did not exit normally.
int RunShell(const std::string& command) {
  const int status = std::system(command.c_str());
  return (status != -1 && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
}

std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Every tile of the .set names a minimap that the HAK holds: a square TGA of
// 32 bits, kMinimapSide pixels wide. Returns how many tiles were looked at.
std::size_t ExpectEveryMinimapInTheHak(const Hak& hak, std::string_view setText) {
  std::size_t tiles = 0;
  for (const std::string& line : test::LinesStarting(std::string(setText), "ImageMap2D=")) {
    ++tiles;
    const std::string name = line.substr(line.find('=') + 1);
    const HakResource* tga = hak.Find(name, 3);
    if (!tga) {
      ADD_FAILURE() << "the HAK lacks the minimap " << name;
      continue;
    }
    const auto header = hak.Data(*tga).subspan(0, 18);
    EXPECT_EQ(tga->size, 18u + kMinimapSide * kMinimapSide * 4) << name;
    EXPECT_EQ(std::to_integer<int>(header[12]), kMinimapSide) << name;
    EXPECT_EQ(std::to_integer<int>(header[14]), kMinimapSide) << name;
    EXPECT_EQ(std::to_integer<int>(header[16]), 32) << name;
  }
  return tiles;
}

class EndToEnd : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(root);
    for (const char* sub : {"bin", "config/kestrel-nwn", "home", "out", "tmp"}) fs::create_directories(root / sub);
    ASSERT_EQ(RunShell(std::string(Quoted(KN_SAMPLE_TOOL)) + " " + Quoted(root / "world") + " > /dev/null"), 0);

    // The program reads the base placeables.2da beside itself: a copy of it
    // in a folder of the test's own gets the sample's table.
    fs::copy_file(KN_EXECUTABLE, root / "bin/kestrel-nwn");
    fs::copy_file(root / "world/placeables.2da", root / "bin/placeables.2da");
    std::ofstream(root / "config/kestrel-nwn/settings.ini")
        << "ds_path=" << (root / "world").string() << "/\nhak_path=" << (root / "out").string() << "/\ncur_path=\n";
  }

  std::string Environment() const {
    return "XDG_CONFIG_HOME=" + Quoted(root / "config") + " HOME=" + Quoted(root / "home") +
           " TMPDIR=" + Quoted(root / "tmp");
  }
  // Runs a batch build of the sample project with the given answers on stdin;
  // with a wrapper, the program runs inside it (a shell text taking the
  // command as "$@").
  int Build(const std::string& answers, const std::string& wrapper = "") {
    std::ofstream(root / "answers", std::ios::binary) << answers;
    const std::string command = "cd " + Quoted(root) + " && " + Environment() + " " + wrapper + " " +
                                Quoted(root / "bin/kestrel-nwn") + " " + Quoted(root / "world/sample.knw") +
                                " < answers > stdout 2> stderr";
    return RunShell(command);
  }
  std::vector<std::string> Listing(const fs::path& folder) const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    return names;
  }
  // The HAK is there as it was, and nothing else beside it or in $TMPDIR.
  void ExpectOnlyThePreviousHak(const std::string& previous) {
    EXPECT_EQ(test::ReadText(root / "out/SampleWorld.hak"), previous);
    EXPECT_EQ(Listing(root / "out"), std::vector<std::string>{"SampleWorld.hak"});
    EXPECT_TRUE(Listing(root / "tmp").empty());
  }

  test::TempFolder root{"e2e"};
};

TEST_F(EndToEnd, BatchBuildOfTheSampleWorldWritesACompleteHak) {
  ASSERT_EQ(Build("y\n"), 0) << test::ReadText(root / "stderr");
  const fs::path hakPath = root / "out/SampleWorld.hak";
  EXPECT_NE(test::ReadText(root / "stderr").find("Create " + hakPath.string() + "?"), std::string::npos);
  EXPECT_NE(test::ReadText(root / "stdout").find(hakPath.string()), std::string::npos);

  auto hak = ReadHak(hakPath);
  ASSERT_TRUE(hak) << hak.error().Text();
  EXPECT_EQ(hak->fileType, "HAK ");

  int models = 0, walkmeshes = 0, textures = 0;
  for (const HakResource& r : hak->resources) {
    models += r.type == 2002;
    walkmeshes += r.type == 2016;
    textures += r.type == 3;
  }
  // Six tiles of 1, 1, 1, 1, 2 and 4 cells, every cell painted; three placeables.
  EXPECT_EQ(models, 10 + 3);
  EXPECT_EQ(walkmeshes, 10);
  EXPECT_GE(textures, 9);

  const HakResource* ini = hak->Find("smp01", 7);
  ASSERT_NE(ini, nullptr);
  EXPECT_EQ(hak->Text(*ini), "0 smp01_dtype00");

  // One tileset tile per cell, and the count names them all.
  const HakResource* set = hak->Find("smp01", 2013);
  ASSERT_NE(set, nullptr);
  const std::string_view setText = hak->Text(*set);
  EXPECT_NE(setText.find("[TILES]\r\nCount=    10\r\n"), std::string_view::npos);
  EXPECT_EQ(Occurrences(setText, "\r\nModel=smp01_"), 10u);
  EXPECT_NE(setText.find("Model=smp01_5_3\r\n"), std::string_view::npos);
  EXPECT_EQ(ExpectEveryMinimapInTheHak(*hak, setText), 10u);

  const HakResource* model = hak->Find("smp01_0_0", 2002);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(test::LinesStarting(std::string(hak->Text(*model)), "newmodel"),
            (std::vector<std::string>{"newmodel smp01_0_0"}));
  EXPECT_NE(hak->Text(*model).find("  bitmap grs01_grass_raw\r\n"), std::string_view::npos);
  ASSERT_NE(hak->Find("smp01_i0", 2002), nullptr);

  // An 8 x 8 texture: uncompressed true colour, 32 bits, then 256 bytes of pixels.
  const HakResource* tga = hak->Find("grs01_grass_raw", 3);
  ASSERT_NE(tga, nullptr);
  ASSERT_EQ(tga->size, 18u + 8 * 8 * 4);
  const auto header = hak->Data(*tga).subspan(0, 18);
  const std::vector<int> expected = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 32, 0};
  std::vector<int> got;
  for (std::byte b : header) got.push_back(std::to_integer<int>(b));
  EXPECT_EQ(got, expected);

  // The sample's base table, then one row per placeable.
  const HakResource* table = hak->Find("placeables", 2017);
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(hak->Text(*table), test::ReadText(root / "world/placeables.2da") +
                                   "201 \"_Barrel\" **** smp01_i0 **** **** **** **** 18 1 0 ****\r\n"
                                   "202 \"_Crate\" **** smp01_i1 **** **** **** **** 18 1 0 ****\r\n"
                                   "203 \"_Lamp\" **** smp01_i2 **** **** **** **** 18 1 0 ****\r\n");

  EXPECT_TRUE(fs::is_empty(root / "tmp"));  // the build folder is gone
}

// The large world's shape (300 tiles of 12-node chains, 4 714 cells) with
// small textures and no unrelated entries, so that it builds in moments.
TEST_F(EndToEnd, EveryTileOfTheLargeWorldNamesItsMinimapInTheHak) {
  ASSERT_EQ(RunShell(std::string(Quoted(KN_SAMPLE_TOOL)) + " --large --filler-entries 0 --texture-size 4 " +
                     Quoted(root / "world") + " > /dev/null"),
            0);
  ASSERT_EQ(Build("y\n"), 0) << test::ReadText(root / "stderr");
  auto hak = ReadHak(root / "out/SampleWorld.hak");
  ASSERT_TRUE(hak) << hak.error().Text();
  const HakResource* set = hak->Find("smp01", 2013);
  ASSERT_NE(set, nullptr);
  EXPECT_EQ(ExpectEveryMinimapInTheHak(*hak, hak->Text(*set)), 4714u);
}

TEST_F(EndToEnd, NoThenCancelLeavesTheFirstHakIntactWithExitCode4) {
  ASSERT_EQ(Build("y\n"), 0) << test::ReadText(root / "stderr");
  const fs::path hakPath = root / "out/SampleWorld.hak";
  const std::string first = test::ReadText(hakPath);
  ASSERT_FALSE(first.empty());

  // No to "replace it?", then an empty line cancels the save chooser.
  EXPECT_EQ(Build("n\n\n"), 4);
  EXPECT_NE(test::ReadText(root / "stderr").find(hakPath.string() + " exists."), std::string::npos);
  EXPECT_EQ(test::ReadText(hakPath), first);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root / "out")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"SampleWorld.hak"});
  EXPECT_TRUE(fs::is_empty(root / "tmp"));

  // Yes replaces it with the same build.
  EXPECT_EQ(Build("y\n"), 0);
  EXPECT_EQ(test::ReadText(hakPath), first);
}

// Damaged archives still give a HAK of what could be read, with exit code 5
// and one line saying what was left out.
TEST_F(EndToEnd, ADamagedArchiveGivesAHakWithExitCode5AndTheSummary) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> damage;
    const char* expected;  // in the summary
  };
  const Case cases[] = {
      {"terrain cut to half", [](const fs::path& p) { fs::resize_file(p, fs::file_size(p) / 2); }, " nodes "},
      {"terrain emptied", [](const fs::path& p) { fs::resize_file(p, 0); }, " nodes not found ("},
      {"terrain of random bytes",
       [](const fs::path& p) {
         std::string noise(fs::file_size(p), '\0');
         unsigned x = 12345;
         for (char& c : noise) c = static_cast<char>((x = x * 1103515245 + 12345) >> 16);
         ASSERT_TRUE(WriteFileAtomically(p, noise));
       },
       " nodes not found ("},
      {"objects emptied", [](const fs::path& p) { fs::resize_file(p.parent_path() / "Objects.dsres", 0); },
       "3 placeable aspects not found ("},
  };
  const fs::path terrain = root / "world/Terrain.dsres", objects = root / "world/Objects.dsres";
  const std::vector<std::byte> whole = *ReadWholeFile(terrain), wholeObjects = *ReadWholeFile(objects);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(WriteFileAtomically(terrain, whole));
    ASSERT_TRUE(WriteFileAtomically(objects, wholeObjects));
    fs::remove(root / "out/SampleWorld.hak");
    c.damage(terrain);
    EXPECT_EQ(Build("y\n"), 5);
    const std::string err = test::ReadText(root / "stderr");
    const auto summary = err.find("Built with problems: ");
    ASSERT_NE(summary, std::string::npos) << err;
    EXPECT_NE(err.find(c.expected, summary), std::string::npos) << err;
    EXPECT_EQ(err.back(), '\n');
    EXPECT_EQ(err.find('\n', summary), err.size() - 1);  // one line, the last
    EXPECT_NE(test::ReadText(root / "stdout").find("Wrote "), std::string::npos);
    EXPECT_TRUE(ReadHak(root / "out/SampleWorld.hak"));
    EXPECT_EQ(Listing(root / "out"), std::vector<std::string>{"SampleWorld.hak"});
    EXPECT_TRUE(Listing(root / "tmp").empty());
  }
  // Mended, the build is complete again.
  ASSERT_TRUE(WriteFileAtomically(terrain, whole));
  ASSERT_TRUE(WriteFileAtomically(objects, wholeObjects));
  EXPECT_EQ(Build("y\n"), 0);
  EXPECT_EQ(test::ReadText(root / "stderr").find("Built with problems"), std::string::npos);
}

// A disk that fills up while the HAK is written: exit code 4, the reason,
// and the previous HAK as it was, alone. Needs a private mount namespace to
// mount a small tmpfs as the HAK's folder, holding the previous HAK and a
// little room; what is left in it is checked inside the namespace.
TEST_F(EndToEnd, AFullDiskEndsWithFourAndKeepsThePreviousHak) {
  if (RunShell("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no private mount namespace here";
  ASSERT_EQ(Build("y\n"), 0) << test::ReadText(root / "stderr");
  const std::string previous = test::ReadText(root / "out/SampleWorld.hak");
  fs::copy_file(root / "out/SampleWorld.hak", root / "previous.hak");
  for (std::size_t room : {4096u, 40960u}) {
    SCOPED_TRACE(room);
    const std::size_t size = (previous.size() + 4095) / 4096 * 4096 + room;
    const std::string wrapper = "unshare -rm sh -c 'mount -t tmpfs -o size=" + std::to_string(size) +
                                " none out && cp previous.hak out/SampleWorld.hak && \"$@\"; code=$?; "
                                "cmp -s previous.hak out/SampleWorld.hak && test \"$(ls -A out)\" = SampleWorld.hak "
                                "|| code=99; exit $code' sh";
    EXPECT_EQ(Build("y\n", wrapper), 4);
    const std::string err = test::ReadText(root / "stderr");
    EXPECT_NE(err.find("Error: Cannot write "), std::string::npos) << err;
    EXPECT_NE(err.find(": No space left on device\n"), std::string::npos) << err;
    EXPECT_NE(err.find("no HAK was written"), std::string::npos) << err;
    EXPECT_EQ(test::ReadText(root / "stdout"), "");
    ExpectOnlyThePreviousHak(previous);
  }
}

// Ended by a signal in the middle of the build, it leaves nothing behind and
// exits with 128 + the signal; even SIGKILL leaves nothing, as the HAK being
// written has no name until it is complete.
TEST_F(EndToEnd, ASignalMidBuildLeavesNothingAndThePreviousHak) {
  // A world large enough that its build takes a while.
  ASSERT_EQ(RunShell(std::string(Quoted(KN_SAMPLE_TOOL)) + " --tiles 300 " + Quoted(root / "world") + " > /dev/null"), 0);
  ASSERT_EQ(Build("y\n"), 0) << test::ReadText(root / "stderr");
  const std::string previous = test::ReadText(root / "out/SampleWorld.hak");
  for (int signal : {SIGTERM, SIGINT, SIGHUP, SIGKILL}) {
    SCOPED_TRACE(signal);
    std::ofstream(root / "answers", std::ios::binary) << "y\n";
    const std::string command = "cd " + Quoted(root) + " && exec env " + Environment() + " " +
                                Quoted(root / "bin/kestrel-nwn") + " " + Quoted(root / "world/sample.knw") +
                                " < answers > stdout 2> stderr";
    // The program starts with the signals' default actions, whatever this
    // test inherited (a job started in the background ignores SIGINT).
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&defaults, s);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
    const int spawned = ::posix_spawn(&pid, "/bin/sh", nullptr, &attributes, const_cast<char**>(argv), environ);
    ::posix_spawnattr_destroy(&attributes);
    ASSERT_EQ(spawned, 0);
    // The build has begun once the program holds its pending HAK.
    const std::string tmp = (root / "out").string();
    bool staging = false;
    for (int wait = 0; wait < 20000 && !staging; ++wait) {
      std::error_code ec;
      for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
        std::error_code linkError;
        if (fs::read_symlink(fd.path(), linkError).string().rfind(tmp + "/", 0) == 0) staging = true;
      }
      if (!staging) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ASSERT_TRUE(staging);
    ::kill(pid, signal);
    int status = 0;
    pid_t ended = 0;
    for (int wait = 0; wait < 600 && ended == 0; ++wait) {
      ended = ::waitpid(pid, &status, WNOHANG);
      if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (ended == 0) {  // the signal did not end it: do not leave it running
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      FAIL() << "the build went on after signal " << signal;
    }
    ASSERT_EQ(ended, pid);
    if (signal == SIGKILL) {
      EXPECT_TRUE(WIFSIGNALED(status));
    } else {
      ASSERT_TRUE(WIFEXITED(status));
      EXPECT_EQ(WEXITSTATUS(status), 128 + signal);
    }
    ExpectOnlyThePreviousHak(previous);
  }
}

}  // namespace
}  // namespace kn
