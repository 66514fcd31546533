#include "platform/Settings.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/Files.h"
#include "support/TempFolder.h"

namespace kn {
namespace {

namespace fs = std::filesystem;

class SettingsTest : public ::testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(dir_);
  }
  test::TempFolder dir_{"settings"};
};

TEST_F(SettingsTest, WrittenSettingsReadBackAndCreateTheFolder) {
  fs::path file = dir_ / "a" / "kestrel-nwn" / "settings.ini";
  Settings written{"/games/ds/", "/home/me/hak/", "/home/me/work/my tiles.knw"};
  Status status = WriteSettings(file, written);
  ASSERT_TRUE(status) << status.error().Text();

  Settings read;
  ASSERT_EQ(ReadSettings(file, read), SettingsRead::Read);
  EXPECT_EQ(read.dsPath, written.dsPath);
  EXPECT_EQ(read.hakPath, written.hakPath);
  EXPECT_EQ(read.curPath, written.curPath);
}

TEST_F(SettingsTest, MissingStoreLeavesSettingsEmpty) {
  Settings read;
  EXPECT_EQ(ReadSettings(dir_ / "none.ini", read), SettingsRead::Missing);
  EXPECT_EQ(read.dsPath, "");
  EXPECT_EQ(read.hakPath, "");
  EXPECT_EQ(read.curPath, "");
}

TEST_F(SettingsTest, UnknownLinesAreIgnoredAndCrLfAccepted) {
  fs::path file = dir_ / "settings.ini";
  std::ofstream(file, std::ios::binary) << "# note\r\nds_path=/d/\r\ncolour=blue\r\nhak_path=/h/=x\r\nno equals\r\n";
  Settings read;
  read.curPath = "kept";
  ASSERT_EQ(ReadSettings(file, read), SettingsRead::Read);
  EXPECT_EQ(read.dsPath, "/d/");
  EXPECT_EQ(read.hakPath, "/h/=x");  // only the first '=' separates
  EXPECT_EQ(read.curPath, "kept");
}

TEST_F(SettingsTest, StoreThatIsAFolderIsUnreadable) {
  Settings read;
  EXPECT_EQ(ReadSettings(dir_, read), SettingsRead::Unreadable);
}

TEST_F(SettingsTest, WriteIntoAFolderThatCannotBeMadeFailsNamingIt) {
  fs::path blocker = dir_ / "file";
  std::ofstream(blocker) << "x";
  Status status = WriteSettings(blocker / "kestrel-nwn" / "settings.ini", Settings{});
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().file, (blocker / "kestrel-nwn" / "settings.ini").string());
  EXPECT_EQ(status.error().reason, "Not a directory");
}

TEST_F(SettingsTest, WriteIntoAFolderWithoutWriteAccessGivesTheReasonAlone) {
  if (::geteuid() == 0) GTEST_SKIP() << "root writes into any folder";
  fs::create_directories(dir_ / "kestrel-nwn");
  fs::permissions(dir_ / "kestrel-nwn", fs::perms::owner_read | fs::perms::owner_exec);
  Status status = WriteSettings(dir_ / "kestrel-nwn" / "settings.ini", Settings{});
  fs::permissions(dir_ / "kestrel-nwn", fs::perms::owner_all);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().reason, "Permission denied");
}

TEST(DefaultSettingsPathTest, FollowsXdgConfigHomeThenHome) {
  std::string oldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
  std::string oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
  ::setenv("XDG_CONFIG_HOME", "/x/config", 1);
  ::setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(DefaultSettingsPath(), fs::path("/x/config/kestrel-nwn/settings.ini"));
  ::setenv("XDG_CONFIG_HOME", "", 1);
  EXPECT_EQ(DefaultSettingsPath(), fs::path("/home/someone/.config/kestrel-nwn/settings.ini"));
  ::unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(DefaultSettingsPath(), fs::path("/home/someone/.config/kestrel-nwn/settings.ini"));
  if (!oldXdg.empty()) ::setenv("XDG_CONFIG_HOME", oldXdg.c_str(), 1);
  ::setenv("HOME", oldHome.c_str(), 1);
}

}  // namespace
}  // namespace kn
