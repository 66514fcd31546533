#include "platform/StagedFiles.h"

#include <limits.h>
#include <unistd.h>

#include <utility>

namespace kn {

namespace {

// Whether fileName could be created as a file of its own in a folder: one
// path component, not "." or "..", within the usual name limit.
bool IsPlainFileName(std::string_view fileName) {
  return !fileName.empty() && fileName.size() <= NAME_MAX && fileName != "." && fileName != ".." &&
         fileName.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace

Result<StagedFiles> StagedFiles::Create(std::filesystem::path folder, FileCalls& calls) {
  Result<int> scratch = OpenNamelessFile(folder, "hak", calls);
  if (!scratch) return Error{scratch.error().reason, folder.string(), {}};
  return StagedFiles(std::move(folder), calls, *scratch);
}

StagedFiles::StagedFiles(std::filesystem::path folder, FileCalls& calls, int scratch)
    : folder_(std::move(folder)), calls_(&calls), scratch_(scratch) {}

StagedFiles::StagedFiles(StagedFiles&& other) noexcept
    : folder_(std::move(other.folder_)),
      calls_(other.calls_),
      scratch_(std::exchange(other.scratch_, -1)),
      end_(other.end_),
      files_(std::move(other.files_)),
      health_(std::move(other.health_)) {}

StagedFiles& StagedFiles::operator=(StagedFiles&& other) noexcept {
  if (this != &other) {
    if (scratch_ >= 0) ::close(scratch_);
    folder_ = std::move(other.folder_);
    calls_ = other.calls_;
    scratch_ = std::exchange(other.scratch_, -1);
    end_ = other.end_;
    files_ = std::move(other.files_);
    health_ = std::move(other.health_);
  }
  return *this;
}

StagedFiles::~StagedFiles() {
  if (scratch_ >= 0) ::close(scratch_);
}

Status StagedFiles::Fail(std::string_view fileName, const Error& error) {
  if (health_) health_ = Error{error.reason, std::string(fileName) + " (staged in " + folder_.string() + ")", {}};
  return health_;
}

Status StagedFiles::Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces) {
  if (!health_) return health_;
  if (!IsPlainFileName(fileName)) return Fail(fileName, Error{"not a plain file name", {}, {}});
  std::uint64_t size = 0;
  for (std::span<const std::byte> piece : pieces) size += piece.size();
  if (Status written = WriteAllAt(*calls_, scratch_, end_, pieces); !written) return Fail(fileName, written.error());
  const File file{end_, size};
  end_ += size;
  auto it = files_.find(fileName);
  if (it != files_.end())
    it->second = file;
  else
    files_.emplace(std::string(fileName), file);
  return {};
}

Status StagedFiles::Read(std::string_view fileName, std::uint64_t offset, std::span<std::byte> into) {
  if (!health_) return health_;
  auto it = files_.find(fileName);
  if (it == files_.end()) return Fail(fileName, Error{"not staged", {}, {}});
  if (offset > it->second.size || into.size() > it->second.size - offset)
    return Fail(fileName, Error{"read beyond the file's end", {}, {}});
  if (Status read = ReadAllAt(scratch_, it->second.offset + offset, into, *calls_); !read) return Fail(fileName, read.error());
  return {};
}

Result<std::string> StagedFiles::Text(std::string_view fileName) {
  auto it = files_.find(fileName);
  std::string text(it == files_.end() ? 0 : static_cast<std::size_t>(it->second.size), '\0');
  if (Status read = Read(fileName, 0, std::as_writable_bytes(std::span(text.data(), text.size()))); !read)
    return read.error();
  return text;
}

class SpillFile::Kept final : public Remake {
public:
  Kept(std::shared_ptr<const SpillFile> file, std::uint64_t offset, std::uint64_t size)
      : file_(std::move(file)), offset_(offset), size_(size) {}
  Result<RemadeBytes> Make() const override {
    RemadeBytes made;
    made.held.emplace_back(static_cast<std::size_t>(size_));
    if (Status read = ReadAllAt(file_->scratch_, offset_, made.held.back(), *file_->calls_); !read)
      return Error{read.error().reason + " (set aside in " + file_->folder_.string() + ")", {}, {}};
    made.pieces.push_back(made.held.back());
    return made;
  }

private:
  std::shared_ptr<const SpillFile> file_;
  std::uint64_t offset_;
  std::uint64_t size_;
};

std::shared_ptr<SpillFile> SpillFile::Create(std::filesystem::path folder, FileCalls& calls) {
  return std::shared_ptr<SpillFile>(new SpillFile(std::move(folder), calls));
}

SpillFile::~SpillFile() {
  if (scratch_ >= 0) ::close(scratch_);
}

std::shared_ptr<const Remake> SpillFile::Keep(std::span<const std::span<const std::byte>> pieces) {
  std::uint64_t size = 0;
  for (std::span<const std::byte> piece : pieces) size += piece.size();
  std::uint64_t offset = 0;
  {
    std::lock_guard lock(mutex_);
    if (scratch_ < 0) {
      Result<int> made = OpenNamelessFile(folder_, "spill", *calls_);
      if (!made) return nullptr;
      scratch_ = *made;
    }
    offset = end_;
    end_ += size;
  }
  // Each keeper writes its own stretch of the file, at the same time as others.
  if (!WriteAllAt(*calls_, scratch_, offset, pieces)) return nullptr;
  return std::make_shared<Kept>(shared_from_this(), offset, size);
}

}  // namespace kn
