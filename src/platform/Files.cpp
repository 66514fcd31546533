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

}  // namespace

bool PendingFile::Create(const fs::path& target, std::string& error) {
  Discard();
  fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string pattern = folder.string();
  if (pattern.back() != '/') pattern += '/';
  pattern += '.';
  pattern += target.filename().string();
  pattern += ".XXXXXX";
  int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = std::strerror(errno);
    return false;
  }
  // mkstemp makes the file 0600; the finished file gets the usual mode of a new file.
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  ::close(fd);
  target_ = target;
  temp_ = pattern;
  return true;
}

bool PendingFile::Commit(std::string& error) {
  int fd = ::open(temp_.c_str(), O_RDONLY);
  if (fd < 0 || ::fsync(fd) != 0) {
    error = std::strerror(errno);
    if (fd >= 0) ::close(fd);
    return false;
  }
  ::close(fd);
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    error = std::strerror(errno);
    return false;
  }
  temp_.clear();
  return true;
}

void PendingFile::Discard() {
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  temp_.clear();
}

bool WriteFileAtomically(const fs::path& target, std::span<const std::byte> bytes, std::string* error) {
  PendingFile pending;
  std::string reason;
  bool ok = pending.Create(target, reason);
  if (ok) {
    int fd = ::open(pending.Temp().c_str(), O_WRONLY | O_TRUNC);
    ok = fd >= 0 && WriteAll(fd, bytes.data(), bytes.size());
    if (!ok) reason = std::strerror(errno);
    if (fd >= 0 && ::close(fd) != 0 && ok) {
      ok = false;
      reason = std::strerror(errno);
    }
    ok = ok && pending.Commit(reason);
  }
  if (!ok && error) *error = "cannot write " + target.string() + ": " + reason;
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
