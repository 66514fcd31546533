#pragma once
// The files of one HAK build, staged in one scratch file until they are packed.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "platform/FileSink.h"
#include "platform/Files.h"
#include "platform/Result.h"

namespace kn {

// Every write appends the file's bytes to one scratch file without a name
// (see OpenNamelessFile) in the build's temporary folder, and the store keeps
// where they lie under the file's name, the last write of a name winning.
// Only the same build reads them back, to pack them; nothing of the store is
// left on disk once it goes, however the program ends.
//
// A failure is kept: once a write or a read back has failed, every later
// write and read fails with the same error, so that no caller can miss it
// and the pack refuses to make a HAK of what is there.
class StagedFiles final : public FileSink {
public:
  // The store, or why its scratch file cannot be made in folder.
  static Result<StagedFiles> Create(std::filesystem::path folder, FileCalls& calls = SystemFileCalls());

  StagedFiles(StagedFiles&& other) noexcept;
  StagedFiles& operator=(StagedFiles&& other) noexcept;
  StagedFiles(const StagedFiles&) = delete;
  StagedFiles& operator=(const StagedFiles&) = delete;
  ~StagedFiles();

  // Writes fileName (one plain name, no folder) from the pieces in order.
  // The error names the file and the reason.
  using FileSink::Write;
  Status Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces) override;

  // Success, or the first failure of the store.
  const Status& Health() const override { return health_; }
  const std::filesystem::path& Folder() const { return folder_; }

  // Where a file's bytes lie in the scratch file.
  struct File {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;
  };
  // The files by name, sorted byte by byte.
  const std::map<std::string, File, std::less<>>& Files() const { return files_; }
  bool Holds(std::string_view fileName) const { return files_.find(fileName) != files_.end(); }
  // Reads into.size() bytes of fileName's bytes from offset within it.
  Status Read(std::string_view fileName, std::uint64_t offset, std::span<std::byte> into);
  // The whole of fileName as text.
  Result<std::string> Text(std::string_view fileName);

private:
  StagedFiles(std::filesystem::path folder, FileCalls& calls, int scratch);
  Status Fail(std::string_view fileName, const Error& error);

  std::filesystem::path folder_;
  FileCalls* calls_;
  int scratch_ = -1;
  std::uint64_t end_ = 0;  // where the next file goes
  std::map<std::string, File, std::less<>> files_;
  Status health_;
};

// Bytes set aside from any thread in one scratch file without a name (made
// when first needed, in folder), each given back as the way to read them
// again. Goes with the last of those.
class SpillFile final : public std::enable_shared_from_this<SpillFile> {
public:
  static std::shared_ptr<SpillFile> Create(std::filesystem::path folder, FileCalls& calls = SystemFileCalls());
  SpillFile(const SpillFile&) = delete;
  SpillFile& operator=(const SpillFile&) = delete;
  ~SpillFile();

  // The bytes of the pieces written to the scratch file, as the way to read
  // them back; none when the file cannot be made or written.
  std::shared_ptr<const Remake> Keep(std::span<const std::span<const std::byte>> pieces);

private:
  class Kept;
  SpillFile(std::filesystem::path folder, FileCalls& calls) : folder_(std::move(folder)), calls_(&calls) {}

  std::filesystem::path folder_;
  FileCalls* calls_;
  std::mutex mutex_;  // over making the file and where the next bytes go
  int scratch_ = -1;
  std::uint64_t end_ = 0;
};

}  // namespace kn
