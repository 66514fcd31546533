// The real programs end to end: the sample generator writes a world, the
// program builds its HAK in batch mode, answering through stdin, and the HAK
// is read back.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "package/HakReader.h"
#include "platform/Files.h"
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

std::string ReadText(const fs::path& path) {
  auto bytes = ReadWholeFile(path);
  return bytes ? std::string(reinterpret_cast<const char*>(bytes->data()), bytes->size()) : std::string();
}

std::size_t Occurrences(std::string_view text, std::string_view what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1)) ++n;
  return n;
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

  // Runs a batch build of the sample project with the given answers on stdin.
  int Build(const std::string& answers) {
    std::ofstream(root / "answers", std::ios::binary) << answers;
    const std::string command = "cd " + Quoted(root) + " && XDG_CONFIG_HOME=" + Quoted(root / "config") +
                                " HOME=" + Quoted(root / "home") + " TMPDIR=" + Quoted(root / "tmp") + " " +
                                Quoted(root / "bin/kestrel-nwn") + " " + Quoted(root / "world/sample.knw") +
                                " < answers > stdout 2> stderr";
    return RunShell(command);
  }

  test::TempFolder root{"e2e"};
};

TEST_F(EndToEnd, BatchBuildOfTheSampleWorldWritesACompleteHak) {
  ASSERT_EQ(Build("y\n"), 0) << ReadText(root / "stderr");
  const fs::path hakPath = root / "out/SampleWorld.hak";
  EXPECT_NE(ReadText(root / "stderr").find("Create " + hakPath.string() + "?"), std::string::npos);
  EXPECT_NE(ReadText(root / "stdout").find(hakPath.string()), std::string::npos);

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

  const HakResource* model = hak->Find("smp01_0_0", 2002);
  ASSERT_NE(model, nullptr);
  const std::string_view head =
      "# Kestrel NWN Tile Model\r\nfiledependancy smp01_0_0.max\r\nnewmodel smp01_0_0\r\n"
      "setsupermodel smp01_0_0 NULL\r\nclassification tile\r\n";
  EXPECT_EQ(hak->Text(*model).substr(0, head.size()), head);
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
  EXPECT_EQ(hak->Text(*table), ReadText(root / "world/placeables.2da") +
                                   "201 \"_Barrel\" **** smp01_i0 **** **** **** **** 18 1 0 ****\r\n"
                                   "202 \"_Crate\" **** smp01_i1 **** **** **** **** 18 1 0 ****\r\n"
                                   "203 \"_Lamp\" **** smp01_i2 **** **** **** **** 18 1 0 ****\r\n");

  EXPECT_TRUE(fs::is_empty(root / "tmp"));  // the build folder is gone
}

TEST_F(EndToEnd, NoThenCancelLeavesTheFirstHakIntactWithExitCode4) {
  ASSERT_EQ(Build("y\n"), 0) << ReadText(root / "stderr");
  const fs::path hakPath = root / "out/SampleWorld.hak";
  const std::string first = ReadText(hakPath);
  ASSERT_FALSE(first.empty());

  // No to "replace it?", then an empty line cancels the save chooser.
  EXPECT_EQ(Build("n\n\n"), 4);
  EXPECT_NE(ReadText(root / "stderr").find(hakPath.string() + " exists."), std::string::npos);
  EXPECT_EQ(ReadText(hakPath), first);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root / "out")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"SampleWorld.hak"});
  EXPECT_TRUE(fs::is_empty(root / "tmp"));

  // Yes replaces it with the same build.
  EXPECT_EQ(Build("y\n"), 0);
  EXPECT_EQ(ReadText(hakPath), first);
}

}  // namespace
}  // namespace kn
