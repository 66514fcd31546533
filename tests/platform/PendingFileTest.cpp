#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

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

void WriteTo(const PendingFile& pending, const std::string& text) {
  ASSERT_EQ(::write(pending.Fd(), text.data(), text.size()), static_cast<ssize_t>(text.size()));
}

TEST_F(PendingFileTest, CommitReplacesTheTargetWithWhatWasWritten) {
  PendingFile pending;
  Status created = pending.Create(target_);
  ASSERT_TRUE(created) << created.error().Text();
  WriteTo(pending, "new");
  EXPECT_EQ(test::ReadText(target_), "previous");  // the target is not touched before the commit
  Status committed = pending.Commit();
  ASSERT_TRUE(committed) << committed.error().Text();
  EXPECT_EQ(test::ReadText(target_), "new");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.hak"});
}

TEST_F(PendingFileTest, NoFolderMeansNoFileAndTheReason) {
  PendingFile pending;
  Status created = pending.Create(folder_ / "missing" / "out.hak");
  ASSERT_FALSE(created);
  EXPECT_NE(created.error().Text().find("No such file or directory"), std::string::npos) << created.error().Text();
  EXPECT_FALSE(pending.Commit());  // nothing to commit
  EXPECT_EQ(Names(), std::vector<std::string>{"out.hak"});
}

// The rename fails when the target has become a folder that holds a file: the
// reason comes back, the folder and its file stay, and nothing else is left
// once the object goes.
TEST_F(PendingFileTest, AFailedCommitKeepsTheTargetAndLeavesNothingElse) {
  const fs::path target = folder_ / "taken";
  {
    PendingFile pending;
    ASSERT_TRUE(pending.Create(target));
    fs::create_directory(target);
    Fill(target / "inside", "kept");
    WriteTo(pending, "new");
    Status committed = pending.Commit();
    EXPECT_FALSE(committed);
    if (!committed) {
      EXPECT_FALSE(committed.error().Text().empty());
    }
    EXPECT_EQ(test::ReadText(target / "inside"), "kept");
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"out.hak", "taken"}));
}

TEST_F(PendingFileTest, DiscardOrANewCreateDropsWhatWasWrittenAndKeepsTheTarget) {
  PendingFile pending;
  ASSERT_TRUE(pending.Create(target_));
  WriteTo(pending, "abandoned");
  ASSERT_TRUE(pending.Create(target_));
  WriteTo(pending, "abandoned too");
  pending.Discard();
  pending.Discard();  // a second discard is harmless
  EXPECT_FALSE(pending.Commit());  // a discarded file is never committed
  EXPECT_EQ(test::ReadText(target_), "previous");
  EXPECT_EQ(Names(), std::vector<std::string>{"out.hak"});
}

}  // namespace
}  // namespace kn
