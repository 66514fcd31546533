#pragma once

#include <cerrno>
#include <cstdint>
#include <limits>

#include "platform/Files.h"

namespace kn::test {

// Writes through the system's calls until budget bytes are written, then
// fails as a full disk does (a short write first, then ENOSPC); a flush fails
// with EIO when failSync is set, and so does every read with failReads;
// without nameless, files without a name are
// refused as a filesystem without O_TMPFILE does. Counts what it was asked to
// write.
class FailingWriter final : public FileCalls {
public:
  explicit FailingWriter(std::uint64_t bytes = std::numeric_limits<std::uint64_t>::max()) : budget(bytes) {}
  ssize_t WriteAt(int fd, const std::byte* data, std::size_t size, std::uint64_t offset) override {
    asked += size;
    if (budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    const std::size_t now = size < budget ? size : static_cast<std::size_t>(budget);
    const ssize_t n = FileCalls::WriteAt(fd, data, now, offset);
    if (n > 0) budget -= static_cast<std::uint64_t>(n);
    return n;
  }
  int OpenNameless(const std::filesystem::path& folder, unsigned mode) override {
    if (!nameless) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return FileCalls::OpenNameless(folder, mode);
  }
  ssize_t ReadAt(int fd, std::byte* data, std::size_t size, std::uint64_t offset) override {
    if (failReads) {
      errno = EIO;
      return -1;
    }
    return FileCalls::ReadAt(fd, data, size, offset);
  }
  int Sync(int fd) override {
    if (failSync) {
      errno = EIO;
      return -1;
    }
    return FileCalls::Sync(fd);
  }

  std::uint64_t budget;
  bool failSync = false;
  bool failReads = false;
  bool nameless = true;
  std::uint64_t asked = 0;
};

}  // namespace kn::test
