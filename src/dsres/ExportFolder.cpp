/*
 * Writes export files in one of three ways, chosen in Write by the folder's flags. A staged folder
 * appends the bytes to one scratch file and records offset and size under the file's name, for
 * ReadStaged to fetch by offset. A private folder creates the file directly and falls back to a
 * renamed temporary only when the name is taken. Any other folder hands the bytes to
 * WriteFileAtomically. Separately, a map remembers which entry a texture file came from; Write
 * does not update it, so the caller reports to TextureWritten after writing.
 */
#include "dsres/ExportFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <limits>
#include <utility>
#include <vector>

#include "platform/Files.h"

namespace kn {

namespace {

// Writes every piece in order; false on the first failure.
bool WritePieces(int fd, std::span<const std::span<const std::byte>> pieces) {
  for (std::span<const std::byte> piece : pieces) {
    const std::byte* data = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      // One call may take fewer bytes than asked, so the loop advances by n; the count is capped
      // because the result must fit ssize_t.
      const ssize_t n = ::write(fd, data, std::min<std::size_t>(left, SSIZE_MAX));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  return true;
}

// Creates path (which must not exist yet) holding the pieces; nothing is left on failure.
bool WriteNew(const std::string& path, std::span<const std::span<const std::byte>> pieces, bool& existed) {
  existed = false;
  // O_EXCL makes the open fail on an existing file instead of truncating it, so the earlier
  // contents survive until Replace has a full substitute.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    existed = errno == EEXIST;
    return false;
  }
  bool ok = WritePieces(fd, pieces);
  // close can report a write error that came late, so its result counts too.
  if (::close(fd) != 0) ok = false;
  // Reached only after this call created the file, so the unlink cannot remove an earlier one.
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// Replaces path by a complete new file: written beside it, then renamed over it.
bool Replace(const std::filesystem::path& folder, const std::string& path, std::string_view fileName,
             std::span<const std::span<const std::byte>> pieces) {
  // The temporary lies in the same folder because rename cannot cross file systems. Folder "out"
  // and file "a.txt" give "out/.a.txt.XXXXXX", whose X's mkstemp fills in.
  std::string temp = folder.string();
  if (temp.empty() || temp.back() != '/') temp += '/';
  temp += '.';
  temp.append(fileName);
  temp += ".XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) return false;
  // mkstemp makes the file 0600; the finished file gets the usual mode of a new file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  bool ok = WritePieces(fd, pieces);
  if (::close(fd) != 0) ok = false;
  ok = ok && ::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(temp.c_str());
  return ok;
}

// Writes every piece in order at offset; false on the first failure.
bool WritePiecesAt(int fd, std::uint64_t offset, std::span<const std::span<const std::byte>> pieces) {
  for (std::span<const std::byte> piece : pieces) {
    const std::byte* data = piece.data();
    std::size_t left = piece.size();
    while (left > 0) {
      // Checked before the cast, which could otherwise turn a large offset negative.
      if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
      const ssize_t n = ::pwrite(fd, data, std::min<std::size_t>(left, SSIZE_MAX), static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      // Without progress the loop would never end.
      if (n == 0) return false;
      data += n;
      left -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
  }
  return true;
}

// Whether fileName could be created as a file of its own in a folder: one
// path component, not "." or "..", within the usual name limit.
bool IsPlainFileName(std::string_view fileName) {
  // The explicit length 2 keeps the NUL in the searched set; a plain literal would stop before it.
  return !fileName.empty() && fileName.size() <= NAME_MAX && fileName != "." && fileName != ".." &&
         fileName.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

constexpr std::string_view kScratchName = ".staged";

}  // namespace

ExportFolder::ExportFolder(std::filesystem::path path, bool isPrivate) : path_(std::move(path)), private_(isPrivate) {}

ExportFolder ExportFolder::Staged(std::filesystem::path path) {
  // Staged implies private, so IsPrivate is true here as well; Write therefore tests staged_
  // first.
  ExportFolder folder(std::move(path), true);
  folder.staged_ = true;
  return folder;
}

// The source's descriptor becomes -1, so that only one of the two objects closes it.
ExportFolder::ExportFolder(ExportFolder&& other) noexcept
    : path_(std::move(other.path_)),
      private_(other.private_),
      staged_(other.staged_),
      scratch_(std::exchange(other.scratch_, -1)),
      scratchEnd_(other.scratchEnd_),
      stagedFiles_(std::move(other.stagedFiles_)),
      textures_(std::move(other.textures_)) {}

ExportFolder& ExportFolder::operator=(ExportFolder&& other) noexcept {
  // Without this test, self-assignment would close the descriptor still in use.
  if (this != &other) {
    if (scratch_ >= 0) ::close(scratch_);
    path_ = std::move(other.path_);
    private_ = other.private_;
    staged_ = other.staged_;
    scratch_ = std::exchange(other.scratch_, -1);
    scratchEnd_ = other.scratchEnd_;
    stagedFiles_ = std::move(other.stagedFiles_);
    textures_ = std::move(other.textures_);
  }
  return *this;
}

ExportFolder::~ExportFolder() {
  if (scratch_ >= 0) ::close(scratch_);
}

bool ExportFolder::ReadStaged(std::uint64_t offset, std::span<std::byte> into) const {
  // Before the first write there is no scratch file: reading zero bytes from a staged folder
  // succeeds, anything else fails.
  if (scratch_ < 0) return into.empty() && staged_;
  std::byte* data = into.data();
  std::size_t left = into.size();
  while (left > 0) {
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
    const ssize_t n = ::pread(scratch_, data, std::min<std::size_t>(left, SSIZE_MAX), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;  // the scratch file ends early
    data += n;
    left -= static_cast<std::size_t>(n);
    offset += static_cast<std::uint64_t>(n);
  }
  return true;
}

bool ExportFolder::Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces) {
  if (staged_) {
    if (!IsPlainFileName(fileName)) return false;
    if (scratch_ < 0) {
      const std::string scratch = (path_ / kScratchName).string();
      // A scratch file already present makes this fail; scratch_ then stays negative, and the next
      // Write tries again.
      scratch_ = ::open(scratch.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (scratch_ < 0) return false;
    }
    std::uint64_t size = 0;
    for (std::span<const std::byte> piece : pieces) size += piece.size();
    // A failed write leaves what the name held before; its bytes are written over by the next file.
    if (!WritePiecesAt(scratch_, scratchEnd_, pieces)) return false;
    // Files of 100 and 40 bytes get {0, 100} and {100, 40}. Writing the first name again with 60
    // bytes gives {140, 60}; its old 100 bytes stay in the scratch file, unreferenced.
    const StagedFile file{scratchEnd_, size};
    scratchEnd_ += size;
    auto it = stagedFiles_.find(fileName);
    if (it != stagedFiles_.end())
      it->second = file;
    else
      stagedFiles_.emplace(std::string(fileName), file);
    return true;
  }
  if (!private_) {
    // A single piece goes through without a copy; several are joined first, as the call takes one
    // run of bytes.
    if (pieces.size() == 1) return WriteFileAtomically(path_ / fileName, pieces[0]);
    std::vector<std::byte> whole;
    for (std::span<const std::byte> piece : pieces) whole.insert(whole.end(), piece.begin(), piece.end());
    return WriteFileAtomically(path_ / fileName, whole);
  }
  const std::string path = (path_ / fileName).string();
  bool existed = false;
  if (WriteNew(path, pieces, existed)) return true;
  // Only a taken name leads to Replace; any other failure is returned as it is.
  return existed && Replace(path_, path, fileName, pieces);
}

bool ExportFolder::Write(std::string_view fileName, std::span<const std::byte> bytes) {
  const std::span<const std::byte> pieces[] = {bytes};
  return Write(fileName, pieces);
}

bool ExportFolder::Write(std::string_view fileName, std::string_view text) {
  return Write(fileName, std::as_bytes(std::span(text.data(), text.size())));
}

bool ExportFolder::HoldsTexture(std::string_view fileName, const ResourceEntry* entry) const {
  // TextureWritten may store null for a name, so a null entry must not count as a match.
  if (entry == nullptr) return false;
  auto it = textures_.find(std::string(fileName));
  return it != textures_.end() && it->second == entry;
}

void ExportFolder::TextureWritten(std::string_view fileName, const ResourceEntry* entryOrNone) {
  textures_.insert_or_assign(std::string(fileName), entryOrNone);
}

}  // namespace kn
