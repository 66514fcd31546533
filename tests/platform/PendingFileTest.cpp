#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "support/FileText.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

class PendingFileTest : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(folder_);
    std::ofstream(target_, std::ios::binary) << "previous";
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  static void Fill(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

  test::TempFolder folder_{"pending"};
  fs::path target_ = folder_ / "out.hak";
};

TEST_F(PendingFileTest, CommitReplacesTheTargetWithTheTemporaryFile) {
  PendingFile pending;
  std::string error;
  ASSERT_TRUE(pending.Create(target_, error)) << error;
  EXPECT_EQ(pending.Temp().parent_path(), folder_.Path());
  EXPECT_EQ(test::ReadText(target_), "previous");  // the target is not touched before the commit
  Fill(pending.Temp(), "new");
  ASSERT_TRUE(pending.Commit(error)) << error;
  EXPECT_EQ(test::ReadText(target_), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.hak"});
}

TEST_F(PendingFileTest, NoFolderMeansNoFileAndTheReason) {
  PendingFile pending;
  std::string error;
  EXPECT_FALSE(pending.Create(folder_ / "missing" / "out.hak", error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_TRUE(pending.Temp().empty());
  EXPECT_FALSE(pending.Commit(error));  // nothing to commit
  EXPECT_EQ(Names(), std::vector<std::string>{"out.hak"});
}

// The rename fails when the target has become a folder that holds a file: the
// reason comes back, the folder and its file stay, and the temporary file is
// removed with the object.
TEST_F(PendingFileTest, AFailedRenameKeepsTheTargetAndLeavesNoTemporaryFile) {
  const fs::path target = folder_ / "taken";
  {
    PendingFile pending;
    std::string error;
    ASSERT_TRUE(pending.Create(target, error)) << error;
    fs::create_directory(target);
    Fill(target / "inside", "kept");
    Fill(pending.Temp(), "new");
    EXPECT_FALSE(pending.Commit(error));
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(test::ReadText(target / "inside"), "kept");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.hak", "taken"}));
}

// A temporary file removed behind the object's back: the commit says why and
// the target keeps its bytes.
TEST_F(PendingFileTest, ACommitWithoutItsTemporaryFileFailsWithTheReason) {
  PendingFile pending;
  std::string error;
  ASSERT_TRUE(pending.Create(target_, error)) << error;
  fs::remove(pending.Temp());
  EXPECT_FALSE(pending.Commit(error));
  EXPECT_EQ(error, "No such file or directory");
  EXPECT_EQ(test::ReadText(target_), "previous");
  pending.Discard();  // and a discard of what is already gone is harmless
  EXPECT_EQ(Names(), std::vector<std::string>{"out.hak"});
}

TEST_F(PendingFileTest, DiscardOrANewCreateRemovesTheTemporaryFileAndKeepsTheTarget) {
  PendingFile pending;
  std::string error;
  ASSERT_TRUE(pending.Create(target_, error)) << error;
  const fs::path first = pending.Temp();
  Fill(first, "abandoned");
  ASSERT_TRUE(pending.Create(target_, error)) << error;
  EXPECT_FALSE(fs::exists(first));
  Fill(pending.Temp(), "abandoned too");
  pending.Discard();
  EXPECT_TRUE(pending.Temp().empty());
  pending.Discard();
  EXPECT_FALSE(pending.Commit(error));  // a discarded file is never committed
  EXPECT_EQ(test::ReadText(target_), "previous");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.hak"});
}

}  // namespace
}  // namespace kn
