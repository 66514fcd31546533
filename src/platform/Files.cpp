#include "platform/Files.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <limits>
#include <random>
#include <system_error>
#include <utility>

namespace kn {

namespace fs = std::filesystem;

ssize_t FileCalls::WriteAt(int fd, const std::byte* data, std::size_t size, std::uint64_t offset) {
  return ::pwrite(fd, data, size, static_cast<off_t>(offset));
}

ssize_t FileCalls::ReadAt(int fd, std::byte* data, std::size_t size, std::uint64_t offset) {
  return ::pread(fd, data, size, static_cast<off_t>(offset));
}

int FileCalls::Sync(int fd) { return ::fsync(fd); }

int FileCalls::OpenNameless(const fs::path& folder, unsigned mode) {
  return ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, static_cast<mode_t>(mode));
}

FileCalls& SystemFileCalls() {
  static FileCalls calls;  // stateless
  return calls;
}

namespace {

Error SystemError(int error) { return Error{std::strerror(error), {}, {}}; }

// The named pending files that SIGTERM, SIGINT and SIGHUP remove: fixed
// storage, so that the handler needs nothing but unlink. Changed only with
// those signals blocked.
struct NamedFiles {
  static constexpr std::size_t kSlots = 8;
  std::array<std::array<char, PATH_MAX>, kSlots> paths{};
  std::array<volatile sig_atomic_t, kSlots> used{};
};
NamedFiles& Named() {
  static NamedFiles files;
  return files;
}

void Remember(const std::string& path) {
  NamedFiles& named = Named();
  if (path.size() >= PATH_MAX) return;
  for (std::size_t i = 0; i < NamedFiles::kSlots; ++i) {
    if (named.used[i]) continue;
    std::copy_n(path.c_str(), path.size() + 1, named.paths[i].data());
    named.used[i] = 1;
    return;
  }
}

void Forget(const std::string& path) {
  NamedFiles& named = Named();
  for (std::size_t i = 0; i < NamedFiles::kSlots; ++i)
    if (named.used[i] && path == named.paths[i].data()) named.used[i] = 0;
}

extern "C" void RemoveNamedAndExit(int signal) {
  NamedFiles& named = Named();
  for (std::size_t i = 0; i < NamedFiles::kSlots; ++i)
    if (named.used[i]) ::unlink(named.paths[i].data());
  ::_exit(128 + signal);
}

// folder/.name.XXXXXX with six random letters and digits.
std::string RandomName(const fs::path& folder, std::string_view name) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::minstd_rand random(std::random_device{}());
  std::string path = folder.empty() ? std::string(".") : folder.string();
  if (path.back() != '/') path += '/';
  path += '.';
  path.append(name);
  path += '.';
  for (int i = 0; i < 6; ++i) path += kLetters[random() % (sizeof kLetters - 1)];
  return path;
}

// Creates a new file under a fresh random name beside name in folder.
Result<int> CreateNamed(const fs::path& folder, std::string_view name, mode_t mode, std::string& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    path = RandomName(folder, name);
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) return fd;
    if (errno != EEXIST) return SystemError(errno);
  }
  return SystemError(EEXIST);
}

fs::path FolderOf(const fs::path& target) { return target.has_parent_path() ? target.parent_path() : fs::path("."); }

// Whether file is a name RandomName gives for name: ".name." and six letters or digits.
bool IsPendingName(std::string_view file, std::string_view name) {
  if (file.size() != name.size() + 8 || file[0] != '.' || file.substr(1, name.size()) != name ||
      file[name.size() + 1] != '.')
    return false;
  return std::all_of(file.end() - 6, file.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  });
}

// Removes the named pending files for name in folder that a build ended
// without cleaning up (killed outright): those no live build holds locked,
// and older than a minute, so that one just made and not locked yet stays.
void RemoveStalePending(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    if (!IsPendingName(entry.path().filename().string(), name)) continue;
    const int fd = ::open(entry.path().c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) continue;
    struct stat info {};
    const bool old = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_mtime + 60 < ::time(nullptr);
    if (old && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(entry.path().c_str());
    ::close(fd);
  }
}

}  // namespace

Status WriteAllAt(FileCalls& calls, int fd, std::uint64_t offset,
                  std::span<const std::span<const std::byte>> pieces) {
  for (std::span<const std::byte> piece : pieces) {
    const std::byte* data = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return SystemError(EFBIG);
      const ssize_t n = calls.WriteAt(fd, data, std::min<std::size_t>(left, SSIZE_MAX), offset);
      if (n < 0) {
        if (errno == EINTR) continue;
        return SystemError(errno);
      }
      if (n == 0) return SystemError(ENOSPC);
      data += n;
      left -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
  }
  return {};
}

Status ReadAllAt(int fd, std::uint64_t offset, std::span<std::byte> into, FileCalls& calls) {
  std::byte* data = into.data();
  std::size_t left = into.size();
  while (left > 0) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return SystemError(EFBIG);
    const ssize_t n = calls.ReadAt(fd, data, std::min<std::size_t>(left, SSIZE_MAX), offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return SystemError(errno);
    }
    if (n == 0) return Error{"the file ends early", {}, offset};
    data += n;
    left -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return {};
}

Result<int> OpenNamelessFile(const fs::path& folder, std::string_view prefix, FileCalls& calls) {
  const fs::path where = folder.empty() ? fs::path(".") : folder;
  const int fd = calls.OpenNameless(where, 0600);
  if (fd >= 0) return fd;
  // Filesystems without O_TMPFILE refuse it in one of these ways.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return SystemError(errno);
  SignalsHeld held;  // the name lives for two calls, and no signal ends the program between them
  std::string path;
  Result<int> made = CreateNamed(where, prefix, 0600, path);
  if (made) ::unlink(path.c_str());
  return made;
}

Status PendingFile::Create(const fs::path& target, FileCalls& calls) {
  Discard();
  const fs::path folder = FolderOf(target);
  // The mode given here is the usual mode of a new file once the umask is applied.
  int fd = calls.OpenNameless(folder, 0666);
  if (fd < 0) {
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return SystemError(errno);
    // Here the file has a name from the start: it is locked while it lives,
    // so that a later build can tell the leftovers of one killed outright.
    RemoveStalePending(folder, target.filename().string());
    SignalsHeld held;
    std::string path;
    Result<int> made = CreateNamed(folder, target.filename().string(), 0666, path);
    if (!made) return made.error();
    fd = *made;
    ::flock(fd, LOCK_EX | LOCK_NB);
    named_ = path;
    Remember(named_);
  }
  fd_ = fd;
  target_ = target;
  return {};
}

Status PendingFile::Commit(FileCalls& calls) {
  if (fd_ < 0) return SystemError(EBADF);
  if (calls.Sync(fd_) != 0) return SystemError(errno);
  SignalsHeld held;  // a name given here is taken again before any signal ends the program
  if (named_.empty()) {
    // The file gets a name of its own beside the target, then takes the target's.
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    std::string path;
    int linked = -1;
    for (int attempt = 0; attempt < 100 && linked != 0; ++attempt) {
      path = RandomName(FolderOf(target_), target_.filename().string());
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW);
      if (linked != 0 && errno == ENOENT)  // no /proc: the call that needs no path
        linked = ::linkat(fd_, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH);
      if (linked != 0 && errno != EEXIST) return SystemError(errno);
    }
    if (linked != 0) return SystemError(EEXIST);
    named_ = path;
    Remember(named_);
  }
  if (::rename(named_.c_str(), target_.c_str()) != 0) return SystemError(errno);
  Forget(named_);
  named_.clear();
  ::close(fd_);
  fd_ = -1;
  return {};
}

void PendingFile::Discard() {
  if (!named_.empty()) {
    SignalsHeld held;
    ::unlink(named_.c_str());
    Forget(named_);
    named_.clear();
  }
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Status WriteFileAtomically(const fs::path& target, std::span<const std::byte> bytes) {
  auto fail = [&](const Error& error) { return Error{"cannot write " + target.string() + ": " + error.Text(), {}, {}}; };
  PendingFile pending;
  if (Status made = pending.Create(target); !made) return fail(made.error());
  const std::span<const std::byte> pieces[] = {bytes};
  if (Status written = WriteAllAt(SystemFileCalls(), pending.Fd(), 0, pieces); !written) return fail(written.error());
  if (Status committed = pending.Commit(); !committed) return fail(committed.error());
  return {};
}

Status WriteFileAtomically(const fs::path& target, std::string_view text) {
  return WriteFileAtomically(target, std::as_bytes(std::span(text.data(), text.size())));
}

Result<std::vector<std::byte>> ReadWholeFile(const fs::path& path) {
  auto fail = [&](int error) { return Error{std::strerror(error), path.string(), {}}; };
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(errno);
  struct stat info {};
  std::vector<std::byte> bytes;
  if (::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
    ::close(fd);
    return fail(EISDIR);
  }
  if (info.st_size > 0) bytes.reserve(static_cast<std::size_t>(info.st_size));
  std::byte buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int error = errno;
      ::close(fd);
      return fail(error);
    }
    if (n == 0) break;
    bytes.insert(bytes.end(), buffer, buffer + n);
  }
  ::close(fd);
  return bytes;
}

fs::path TempFilesFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return (tmp && *tmp) ? fs::path(tmp) : fs::path("/tmp");
}

Result<fs::path> MakePrivateTempFolder(std::string_view prefix) {
  std::string pattern = (TempFilesFolder() / (std::string(prefix) + "XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) return Error{std::strerror(errno), TempFilesFolder().string(), {}};
  return fs::path(pattern);  // mode 0700
}

fs::path ExecutableFolder() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return fs::current_path(ec);
  return self.parent_path();
}

namespace {
struct SavedActions {
  struct sigaction term {}, interrupt{}, hangup{};
};
SavedActions& Saved() {
  static SavedActions saved;
  return saved;
}
// SIGTERM, SIGINT and SIGHUP: the signals held and cleaned up after.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, s);
  return set;
}
}  // namespace

SignalsHeld::SignalsHeld() {
  const sigset_t set = EndingSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, &old_);
}

SignalsHeld::~SignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

void SignalsHeld::Swallow() {
  const sigset_t set = EndingSignals();
  const timespec now{};
  while (::sigtimedwait(&set, nullptr, &now) > 0) {
  }
}

InterruptCleanup::InterruptCleanup() {
  struct sigaction action {};
  action.sa_handler = RemoveNamedAndExit;
  action.sa_mask = EndingSignals();
  SavedActions& saved = Saved();
  // A signal ignored from the start (SIGINT of a job started in the
  // background) stays ignored.
  for (auto [s, old] : {std::pair{SIGTERM, &saved.term}, std::pair{SIGINT, &saved.interrupt},
                        std::pair{SIGHUP, &saved.hangup}}) {
    ::sigaction(s, &action, old);
    if (old->sa_handler == SIG_IGN) ::sigaction(s, old, nullptr);
  }
}

InterruptCleanup::~InterruptCleanup() {
  SavedActions& saved = Saved();
  ::sigaction(SIGTERM, &saved.term, nullptr);
  ::sigaction(SIGINT, &saved.interrupt, nullptr);
  ::sigaction(SIGHUP, &saved.hangup, nullptr);
}

}  // namespace kn
