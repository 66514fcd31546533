#include "dsres/ExportFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    existed = errno == EEXIST;
    return false;
  }
  bool ok = WritePieces(fd, pieces);
  if (::close(fd) != 0) ok = false;
  if (!ok) ::unlink(path.c_str());
  return ok;
}

// Replaces path by a complete new file: written beside it, then renamed over it.
bool Replace(const std::filesystem::path& folder, const std::string& path, std::string_view fileName,
             std::span<const std::span<const std::byte>> pieces) {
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

}  // namespace

ExportFolder::ExportFolder(std::filesystem::path path, bool isPrivate) : path_(std::move(path)), private_(isPrivate) {}

bool ExportFolder::Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces) {
  if (!private_) {
    if (pieces.size() == 1) return WriteFileAtomically(path_ / fileName, pieces[0]);
    std::vector<std::byte> whole;
    for (std::span<const std::byte> piece : pieces) whole.insert(whole.end(), piece.begin(), piece.end());
    return WriteFileAtomically(path_ / fileName, whole);
  }
  const std::string path = (path_ / fileName).string();
  bool existed = false;
  if (WriteNew(path, pieces, existed)) return true;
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
  if (entry == nullptr) return false;
  auto it = textures_.find(std::string(fileName));
  return it != textures_.end() && it->second == entry;
}

void ExportFolder::TextureWritten(std::string_view fileName, const ResourceEntry* entryOrNone) {
  textures_.insert_or_assign(std::string(fileName), entryOrNone);
}

}  // namespace kn
