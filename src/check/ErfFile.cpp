#include "check/ErfFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "dsres/ByteReader.h"
#include "package/HakFormat.h"
#include "platform/Files.h"

namespace kn {

namespace {

struct TypeName {
  std::uint16_t type;
  std::string_view extension;
};
// The resource types of the game's key and ERF files that a HAK may hold.
constexpr TypeName kTypes[] = {
    {1, "bmp"},    {3, "tga"},    {4, "wav"},    {6, "plt"},    {7, "ini"},    {10, "txt"},   {2002, "mdl"},
    {2009, "nss"}, {2010, "ncs"}, {2012, "are"}, {2013, "set"}, {2014, "ifo"}, {2015, "bic"}, {2016, "wok"},
    {2017, "2da"}, {2018, "tlk"}, {2022, "txi"}, {2023, "git"}, {2025, "uti"}, {2027, "utc"}, {2029, "dlg"},
    {2030, "itp"}, {2032, "utt"}, {2033, "dds"}, {2035, "uts"}, {2036, "ltr"}, {2037, "gff"}, {2038, "fac"},
    {2040, "ute"}, {2042, "utd"}, {2044, "utp"}, {2045, "dft"}, {2046, "gic"}, {2047, "gui"}, {2051, "utm"},
    {2052, "dwk"}, {2053, "pwk"}, {2056, "jrl"}, {2058, "utw"}, {2060, "ssf"}, {2064, "ndb"}, {2065, "ptm"},
    {2066, "ptt"},
};

Error Fail(std::string text, std::optional<std::uint64_t> offset = std::nullopt) {
  return Error{std::move(text), {}, offset};
}

}  // namespace

std::string_view ResourceExtension(std::uint16_t type) {
  for (const TypeName& t : kTypes)
    if (t.type == type) return t.extension;
  return HakExtension(type);
}

std::string ResourceFileName(std::string_view resRef, std::uint16_t type) {
  std::string_view ext = ResourceExtension(type);
  return std::string(resRef) + "." + (ext.empty() ? std::to_string(type) : std::string(ext));
}

Result<ErfIndex> ParseErfIndex(std::span<const std::byte> head, std::uint64_t fileSize) {
  ErfIndex index;
  index.fileSize = fileSize;
  ByteReader reader(head);
  index.fileType = reader.FixedText(4);
  index.version = reader.FixedText(4);
  reader.Skip(8);  // LanguageCount, LocalizedStringSize
  const std::uint32_t entryCount = reader.U32();
  reader.Skip(4);  // OffsetToLocalizedString
  const std::uint32_t keyListOffset = reader.U32();
  const std::uint32_t resourceListOffset = reader.U32();
  if (reader.Failed() || fileSize < kHakHeaderSize) return Fail("shorter than an ERF header");
  if (index.fileType != "HAK " && index.fileType != "ERF " && index.fileType != "MOD ")
    return Fail("not an ERF archive (file type \"" + index.fileType + "\")", 0);
  if (index.version != "V1.0") return Fail("unsupported ERF version \"" + index.version + "\"", 4);
  if (keyListOffset > fileSize || entryCount > (fileSize - keyListOffset) / kHakKeySize)
    return Fail("key list outside the file", 24);
  if (resourceListOffset > fileSize || entryCount > (fileSize - resourceListOffset) / kHakResourceSize)
    return Fail("resource list outside the file", 28);

  reader.Seek(keyListOffset);
  if (!reader.Fits(entryCount, kHakKeySize)) return Fail("key list not read", 24);
  index.entries.resize(entryCount);
  for (ErfEntry& entry : index.entries) {
    auto ref = reader.Bytes(kHakResRefSize);
    for (std::byte b : ref) {
      if (b == std::byte{0}) break;
      entry.resRef.push_back(static_cast<char>(b));
    }
    entry.resRefFull = entry.resRef.size() == kHakResRefSize;
    entry.id = reader.U32();
    entry.type = reader.U16();
    reader.Skip(2);
  }
  reader.Seek(resourceListOffset);
  if (!reader.Fits(entryCount, kHakResourceSize)) return Fail("resource list not read", 28);
  for (ErfEntry& entry : index.entries) {
    entry.offset = reader.U32();
    entry.size = reader.U32();
    entry.inFile = entry.offset <= fileSize && entry.size <= fileSize - entry.offset;
  }
  if (reader.Failed()) return Fail("index not read");
  return index;
}

ErfFile::ErfFile(ErfFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), index_(std::move(other.index_)) {}

ErfFile& ErfFile::operator=(ErfFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
    index_ = std::move(other.index_);
  }
  return *this;
}

ErfFile::~ErfFile() {
  if (fd_ >= 0) ::close(fd_);
}

Result<ErfFile> ErfFile::Open(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Error{std::string("cannot open it: ") + std::strerror(errno), path.string(), {}};
  return Adopt(fd, path);
}

Result<ErfFile> ErfFile::Adopt(int fd, const std::filesystem::path& path) {
  ErfFile file;
  file.path_ = path;
  file.fd_ = fd;
  struct stat info {};
  if (::fstat(file.fd_, &info) != 0) return Error{std::string("cannot read it: ") + std::strerror(errno), path.string(), {}};
  if (!S_ISREG(info.st_mode)) return Error{"not a regular file", path.string(), {}};
  const auto size = static_cast<std::uint64_t>(info.st_size);

  // The header first, then as much of the file as holds both lists.
  std::vector<std::byte> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHakHeaderSize)));
  if (Status read = ReadAllAt(file.fd_, 0, head); !read) return Error{read.error().reason, path.string(), {}};
  if (head.size() >= kHakHeaderSize) {
    ByteReader header(head);
    header.Skip(16);
    const std::uint64_t count = header.U32();
    header.Skip(4);
    const std::uint64_t keys = header.U32();
    const std::uint64_t resources = header.U32();
    const std::uint64_t end = std::max(keys + count * kHakKeySize, resources + count * kHakResourceSize);
    if (end <= size && end > head.size()) {
      head.resize(static_cast<std::size_t>(end));
      if (Status read = ReadAllAt(file.fd_, 0, head); !read) return Error{read.error().reason, path.string(), {}};
    }
  }
  auto index = ParseErfIndex(head, size);
  if (!index) return Error{index.error().reason, path.string(), index.error().offset};
  file.index_ = std::move(index).value();
  return file;
}

Status ErfFile::ReadInto(const ErfEntry& entry, std::span<std::byte> into) const {
  if (Status read = ReadAllAt(fd_, entry.offset, into); !read)
    return Error{read.error().reason, ResourceFileName(entry.resRef, entry.type), {}};
  return {};
}

Result<std::vector<std::byte>> ErfFile::Read(const ErfEntry& entry, std::uint32_t limit) const {
  if (!entry.inFile) return Error{"outside the file", ResourceFileName(entry.resRef, entry.type), {}};
  std::vector<std::byte> bytes(std::min(entry.size, limit));
  if (Status read = ReadInto(entry, bytes); !read) return read.error();
  return bytes;
}

Result<std::string> ErfFile::ReadText(const ErfEntry& entry) const {
  if (!entry.inFile) return Error{"outside the file", ResourceFileName(entry.resRef, entry.type), {}};
  std::string text(entry.size, '\0');  // read straight into the text
  if (Status read = ReadInto(entry, std::as_writable_bytes(std::span(text.data(), text.size()))); !read)
    return read.error();
  return text;
}

}  // namespace kn
