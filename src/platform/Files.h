#pragma once
// File helpers shared by every writer.

#include <signal.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kn {

// The calls the build's own files are made, written, flushed and read back
// with: the system's, or in tests ones that fail on cue (a full disk, a
// failing flush or read, a filesystem without files that have no name).
class FileCalls {
public:
  virtual ~FileCalls() = default;
  // As pwrite(2): the bytes written, or -1 with errno set.
  virtual ssize_t WriteAt(int fd, const std::byte* data, std::size_t size, std::uint64_t offset);
  // As pread(2): the bytes read, or -1 with errno set.
  virtual ssize_t ReadAt(int fd, std::byte* data, std::size_t size, std::uint64_t offset);
  // As fsync(2): 0, or -1 with errno set.
  virtual int Sync(int fd);
  // As open(folder, O_TMPFILE | O_RDWR | O_CLOEXEC, mode): a file without a
  // name, or -1 with errno set (EOPNOTSUPP where the filesystem has none).
  virtual int OpenNameless(const std::filesystem::path& folder, unsigned mode);
};
FileCalls& SystemFileCalls();

// Writes every piece in order from offset; the system's reason on failure.
Status WriteAllAt(FileCalls& calls, int fd, std::uint64_t offset,
                  std::span<const std::span<const std::byte>> pieces);
// Reads into.size() bytes from offset; fails when they are not all there.
Status ReadAllAt(int fd, std::uint64_t offset, std::span<std::byte> into, FileCalls& calls = SystemFileCalls());

// Makes a file in folder that has no name (Linux O_TMPFILE), readable and
// writable by its owner only; where the filesystem cannot, a fresh file named
// from prefix that is removed at once. Either way nothing of it outlives its
// last descriptor. The descriptor, or the reason.
Result<int> OpenNamelessFile(const std::filesystem::path& folder, std::string_view prefix,
                             FileCalls& calls = SystemFileCalls());

// A file under construction: a file beside its target, without a name where
// the filesystem allows it, given the target's name only once complete
// (flushed, then renamed over the target); otherwise it goes. The target
// itself is never opened, so a write that fails or is abandoned leaves a
// previous file as it was. A named one (the fallback, ".<target name>.XXXXXX")
// is removed also when the program is ended by SIGTERM, SIGINT or SIGHUP
// during a build (see InterruptCleanup); it is locked while it lives, and
// making the next one for the same target removes those left by a program
// killed outright that no one holds and that are older than a minute.
class PendingFile {
public:
  PendingFile() = default;
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() { Discard(); }

  // Fails, with the reason, when no file can be made in the target's folder.
  Status Create(const std::filesystem::path& target, FileCalls& calls = SystemFileCalls());
  int Fd() const { return fd_; }
  const std::filesystem::path& Target() const { return target_; }
  // Flushes the finished file to disk through calls and puts it in place of the target.
  Status Commit(FileCalls& calls = SystemFileCalls());
  void Discard();

private:
  std::filesystem::path target_;
  std::string named_;  // the fallback's name while it has one
  int fd_ = -1;
};

// Writes the bytes to a pending file and puts it in place of the target, so
// that a failed write never destroys the previous file. The error names the
// target.
Status WriteFileAtomically(const std::filesystem::path& target, std::span<const std::byte> bytes);
Status WriteFileAtomically(const std::filesystem::path& target, std::string_view text);

// Reads a whole file; the error names it with the system's reason.
Result<std::vector<std::byte>> ReadWholeFile(const std::filesystem::path& path);

// The folder for temporary files: $TMPDIR, or /tmp when it is unset or empty.
std::filesystem::path TempFilesFolder();

// A fresh private folder (mode 0700) in TempFilesFolder() named prefix + six characters.
Result<std::filesystem::path> MakePrivateTempFolder(std::string_view prefix = "hak");

// The folder of the running executable.
std::filesystem::path ExecutableFolder();

// Blocks SIGTERM, SIGINT and SIGHUP in the calling thread for its life; one
// that comes meanwhile is delivered when it goes, unless Swallow took it.
class SignalsHeld {
public:
  SignalsHeld();
  ~SignalsHeld();
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;
  // Takes the held signals that came so far, so that they end nothing.
  void Swallow();

private:
  sigset_t old_;
};

// While one lives, SIGTERM, SIGINT and SIGHUP end the program with exit code
// 128 + the signal, after removing the named pending files (the fallback of
// PendingFile) that exist at that moment; files without a name go with the
// process. The dispositions before it come back when it goes. One at a time.
class InterruptCleanup {
public:
  InterruptCleanup();
  ~InterruptCleanup();
  InterruptCleanup(const InterruptCleanup&) = delete;
  InterruptCleanup& operator=(const InterruptCleanup&) = delete;
};

}  // namespace kn
