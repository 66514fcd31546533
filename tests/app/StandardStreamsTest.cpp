#include "app/StandardStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace kn {
namespace {

bool IsDevNull(int fd) {
  struct stat st {}, null {};
  return ::fstat(fd, &st) == 0 && ::stat("/dev/null", &null) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == null.st_rdev;
}

// Each standard stream closed at start (alone, and all three) is /dev/null
// afterwards, so the next file opened cannot take its number; open ones are
// left as they are.
TEST(StandardStreamsTest, ClosedStreamsBecomeDevNullAndOpenOnesStay) {
  const std::vector<std::vector<int>> closings = {{0}, {1}, {2}, {0, 1, 2}};
  for (const auto& closed : closings) {
    int saved[3];
    struct stat before[3];
    for (int fd = 0; fd < 3; ++fd) {
      saved[fd] = ::dup(fd);
      ASSERT_GE(saved[fd], 0);
      ASSERT_EQ(::fstat(fd, &before[fd]), 0);
    }
    for (int fd : closed) ::close(fd);
    OpenClosedStandardStreams();
    int next = ::open("/dev/zero", O_RDONLY);
    bool devNull[3], same[3];
    for (int fd = 0; fd < 3; ++fd) {
      struct stat now {};
      devNull[fd] = IsDevNull(fd);
      same[fd] = ::fstat(fd, &now) == 0 && now.st_ino == before[fd].st_ino && now.st_dev == before[fd].st_dev;
    }
    for (int fd = 0; fd < 3; ++fd) {
      ::dup2(saved[fd], fd);
      ::close(saved[fd]);
    }
    if (next >= 0) ::close(next);
    EXPECT_GT(next, 2);
    for (int fd = 0; fd < 3; ++fd) {
      bool wasClosed = std::find(closed.begin(), closed.end(), fd) != closed.end();
      if (wasClosed) {
        EXPECT_TRUE(devNull[fd]) << "fd " << fd;
      } else {
        EXPECT_TRUE(same[fd]) << "fd " << fd;
      }
    }
  }
}

}  // namespace
}  // namespace kn
