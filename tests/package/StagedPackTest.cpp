// Packing a staged build folder must give, byte for byte, the HAK that
// packing the same files written into a folder of real files gives.
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dsres/ExportFolder.h"
#include "package/HakWriter.h"
#include "platform/Files.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

class StagedPack : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(staged_ && plain_);
  }

  // Writes the file both staged and as a real file of the plain folder.
  void Both(ExportFolder& staged, const std::string& name, const std::string& content) {
    ASSERT_TRUE(staged.Write(name, content));
    ASSERT_TRUE(WriteFileAtomically(plain_ / name, std::string_view(content)));
  }

  static std::string Packed(bool ok, const std::stringstream& out, const std::string& error) {
    EXPECT_TRUE(ok) << error;
    return out.str();
  }
  std::string PackPlain() {
    std::stringstream out;
    std::string error;
    const bool ok = PackHak(plain_, out, &error);
    return Packed(ok, out, error);
  }
  std::string PackStagedFolder(const ExportFolder& folder) {
    std::stringstream out;
    std::string error;
    const bool ok = PackStaged(folder, out, &error);
    return Packed(ok, out, error);
  }

  test::TempFolder staged_{"stagetest"}, plain_{"stagetest"};
};

TEST_F(StagedPack, GivesTheBytesOfTheSameFilesPackedFromAFolder) {
  ExportFolder folder = ExportFolder::Staged(staged_);
  ASSERT_TRUE(folder.IsStaged());
  Both(folder, "tds10_1_a.mdl", "first text, longer than the second");
  Both(folder, "tds10.set", "[GENERAL]\r\n");
  Both(folder, "Upper.tga", "sorted before the lower-case names");
  Both(folder, "tds10_1_a.wok", "");
  Both(folder, ".hidden.mdl", "skipped: a leading dot");
  Both(folder, "notes.txt", "skipped: no resource type");
  Both(folder, "averyveryverylongname.2da", "the name is cut at 16 characters");
  // Larger than one piece of the copy, so that it is copied in several.
  std::string big(700 * 1024 + 17, 'x');
  for (std::size_t i = 0; i < big.size(); i += 4093) big[i] = static_cast<char>('a' + i % 26);
  Both(folder, "big.tga", big);
  // Written again: the last write wins, shorter or not.
  Both(folder, "tds10_1_a.mdl", "second");

  // A piecewise write is the same as the pieces joined.
  const std::string a = "piece one ", b = "piece two";
  const std::span<const std::byte> pieces[] = {std::as_bytes(std::span(a)), std::as_bytes(std::span(b))};
  ASSERT_TRUE(folder.Write("tds10pal.itp", pieces));
  ASSERT_TRUE(WriteFileAtomically(plain_ / "tds10pal.itp", std::string_view(a + b)));

  const std::string expected = PackPlain();
  EXPECT_EQ(PackStagedFolder(folder), expected);
  EXPECT_GT(expected.size(), big.size());
}

TEST_F(StagedPack, AnEmptyStagedFolderGivesTheHakOfAnEmptyFolder) {
  ExportFolder folder = ExportFolder::Staged(staged_);
  EXPECT_EQ(PackStagedFolder(folder), PackPlain());
}

TEST_F(StagedPack, AFolderThatIsNotStagedIsPackedFromItsFiles) {
  ExportFolder folder(staged_, true);
  EXPECT_FALSE(folder.IsStaged());
  Both(folder, "tds10.set", "[GENERAL]\r\n");
  Both(folder, "tds10_0_a.mdl", "model");
  EXPECT_EQ(PackStagedFolder(folder), PackPlain());
}

TEST_F(StagedPack, AStagedFolderHoldsOneHiddenScratchFileAndRefusesNamesThatAreNoFile) {
  ExportFolder folder = ExportFolder::Staged(staged_);
  ASSERT_TRUE(folder.Write("a.mdl", std::string_view("a")));
  ASSERT_TRUE(folder.Write("b.mdl", std::string_view("b")));
  EXPECT_FALSE(folder.Write("missing/x.mdl", std::string_view("no folder")));
  EXPECT_FALSE(folder.Write("", std::string_view("no name")));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(staged_)) names.push_back(entry.path().filename().string());
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].front(), '.');
  EXPECT_EQ(folder.StagedFiles().size(), 2u);
}

}  // namespace
}  // namespace kn
