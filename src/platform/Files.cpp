#include "platform/Files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

namespace kn {

namespace fs = std::filesystem;

namespace {

bool WriteAll(int fd, const std::byte* data, std::size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

void SetError(std::string* error, const fs::path& target, int err) {
  if (error) *error = "cannot write " + target.string() + ": " + std::strerror(err);
}

}  // namespace

bool WriteFileAtomically(const fs::path& target, std::span<const std::byte> bytes, std::string* error) {
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    SetError(error, target, errno);
    return false;
  }
  // mkstemp makes the file 0600; a saved document gets the usual mode.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && ::fsync(fd) == 0;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(pattern.c_str(), target.c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(pattern.c_str());
    SetError(error, target, err);
  }
  return ok;
}

bool WriteFileAtomically(const fs::path& target, std::string_view text, std::string* error) {
  return WriteFileAtomically(target, std::as_bytes(std::span(text.data(), text.size())), error);
}

std::optional<std::vector<std::byte>> ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  std::vector<std::byte> bytes;
  if (!ec) bytes.reserve(size);
  char buf[65536];
  while (in.read(buf, sizeof buf) || in.gcount() > 0) {
    auto n = static_cast<std::size_t>(in.gcount());
    auto* b = reinterpret_cast<const std::byte*>(buf);
    bytes.insert(bytes.end(), b, b + n);
  }
  if (in.bad()) return std::nullopt;
  return bytes;
}

std::optional<fs::path> MakePrivateTempFolder(std::string_view prefix) {
  const char* tmp = std::getenv("TMPDIR");
  fs::path base = (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
  std::string pattern = (base / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return std::nullopt;  // mode 0700
  return fs::path(pattern);
}

fs::path ExecutableFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return self.parent_path();
}

}  // namespace kn
