#include "dsres/ResourceArchive.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <unordered_set>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dsres/ArchiveImpl.h"
#include "dsres/ByteReader.h"

namespace kn {

namespace {

constexpr std::size_t kHeaderBytes = 788;
constexpr std::size_t kNameStorage = 51;
// Real archives nest a handful of levels; a deeper chain is damage, and
// stopping there keeps every walk of the tree off the edge of the stack.
constexpr int kMaxDepth = 256;
// The index is read in one piece when it is no larger than this.
constexpr std::uint64_t kMaxWindow = 64ull << 20;
// The fewest bytes a record takes in the index (a directory's head).
constexpr std::uint64_t kMinRecordBytes = 18;

// The index of the first zero byte among the first limit bytes of text, or
// limit. Eight bytes at a time: tree names are read by the hundred thousand.
std::size_t FirstZero(const char* text, std::size_t limit) {
  std::size_t i = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t kLow = 0x0101010101010101u;
    constexpr std::uint64_t kHigh = 0x8080808080808080u;
    for (; limit - i >= 8; i += 8) {
      std::uint64_t word;
      std::memcpy(&word, text + i, 8);
      // The lowest marked byte is the first zero byte; marks above it may be false.
      if (std::uint64_t zeros = (word - kLow) & ~word & kHigh) return i + std::countr_zero(zeros) / 8;
    }
  }
  while (i < limit && text[i] != 0) ++i;
  return i;
}

// The stored name as the program keeps it: up to its first zero byte and at
// most 51 characters.
std::string_view StoredName(std::span<const std::byte> bytes) {
  const char* text = reinterpret_cast<const char*>(bytes.data());
  return std::string_view(text, FirstZero(text, std::min(bytes.size(), kNameStorage)));
}

// Directory records already read, by position. Directory positions lie below
// the start of the file set and, in a sound archive, within the directory set:
// a bitmap covers those, a hash set the rare ones past it.
class SeenPositions {
public:
  explicit SeenPositions(std::uint64_t bound)
      : words_(static_cast<std::size_t>(std::min(bound, kBitmapLimit) / 64 + 1)) {}

  // True when position was not seen before.
  bool Insert(std::uint32_t position) {
    std::size_t word = position / 64;
    if (word >= words_.size()) return far_.insert(position).second;
    std::uint64_t bit = std::uint64_t{1} << (position % 64);
    if ((words_[word] & bit) != 0) return false;
    words_[word] |= bit;
    return true;
  }

private:
  static constexpr std::uint64_t kBitmapLimit = std::uint64_t{1} << 24;
  std::vector<std::uint64_t> words_;
  std::unordered_set<std::uint32_t> far_;
};

std::uint32_t U32At(std::span<const std::byte> bytes, std::size_t index) {
  ByteReader r(bytes.subspan(index * 4, 4));
  return r.U32();
}

// Reads the directory tree. Records are fetched from the index (directory set
// and file set) in one piece, mapped from the file or else read into a buffer,
// which the archive keeps: the names of the tree are views into it. A record
// outside it (only in odd or damaged archives) is read alone, and its name
// copied into the archive.
//
// Whatever is left out is noted: the first fault with its byte offset, and
// how many there were.
class IndexReader {
public:
  IndexReader(ResourceArchive::Impl& source, std::uint32_t directorySet, std::uint32_t fileSet,
              std::uint32_t dataOffset, std::uint64_t windowEnd)
      : source_(source),
        directorySet_(directorySet),
        dataOffset_(dataOffset),
        boundary_(static_cast<std::uint32_t>(fileSet - directorySet)),
        seen_(std::min<std::uint64_t>(boundary_, source.size - std::min<std::uint64_t>(source.size, directorySet))),
        reserveLeft_((source.size - std::min<std::uint64_t>(source.size, directorySet)) / kMinRecordBytes),
        entriesLeft_(reserveLeft_),
        childrenLeft_((source.size - std::min<std::uint64_t>(source.size, directorySet)) / 4) {
    if (source.inMemory) {
      window_ = source.memory;
      return;
    }
    windowEnd = std::min(windowEnd, source.size);
    if (windowEnd > directorySet && windowEnd - directorySet <= kMaxWindow) {
      std::size_t size = static_cast<std::size_t>(windowEnd - directorySet);
      if (auto mapped = source.Map(directorySet, size)) {
        window_ = *mapped;
        windowStart_ = directorySet;
        return;
      }
      // Left uninitialised: the read fills it whole or it is not used.
      std::unique_ptr<std::byte[]> store(new std::byte[size]);
      if (source.ReadAt(directorySet, std::span<std::byte>(store.get(), size))) {
        window_ = std::span<const std::byte>(store.get(), size);
        windowStart_ = directorySet;
        source.index = std::move(store);
      }
    }
  }

  // Reads the directory record at position into entry; false (entry untouched)
  // when the record is not all in the file.
  bool ReadDirectory(ResourceEntry& entry, std::uint32_t position, int depth) {
    std::uint64_t at = std::uint64_t{directorySet_} + position;
    auto head = Get(at, 18);
    if (!head) return PastTheEnd("the directory record", at);
    ByteReader r(*head);
    r.U32();  // parent position
    std::uint32_t count = r.U32();
    r.Skip(8);
    std::uint16_t length = r.U16();
    EntryName name = "unknown";
    if (length > 0 && !ReadName(at + 18, length, name)) {
      return PastTheEnd("the name of the directory record", at);
    }
    std::uint64_t listAt = at + 16 + NameFieldSize(length);
    if (!source_.Fits(listAt, 0)) {
      return PastTheEnd("the directory record", at);
    }
    // A child table that runs past the end of the file is cut to what is there.
    std::uint64_t fitting = (source_.size - listAt) / 4;
    if (count > fitting) {
      PastTheEnd("the child table", listAt);
      count = static_cast<std::uint32_t>(fitting);
    }
    // The child tables of a sound archive lie apart, four bytes a child:
    // together they cannot name more children than the rest of the file has
    // room for. Damage that makes tables overlap (a count or a position
    // changed) would otherwise have the same bytes read again and again.
    if (count > childrenLeft_) {
      TooManyChildren(listAt, count);
      count = static_cast<std::uint32_t>(childrenLeft_);
    }
    childrenLeft_ -= count;
    // The child positions are read where they lie in the index; only a table
    // outside it is copied, since reading the children reuses the scratch.
    std::span<const std::byte> list;
    std::vector<std::uint32_t> listApart;
    if (count > 0) {
      if (auto inWindow = Window(listAt, std::uint64_t{count} * 4)) {
        list = *inWindow;
      } else {
        auto read = Get(listAt, std::uint64_t{count} * 4);
        if (!read) return PastTheEnd("the child table", listAt);
        listApart.resize(count);
        for (std::uint32_t i = 0; i < count; ++i) listApart[i] = U32At(*read, i);
      }
    }
    auto childPosition = [&](std::uint32_t i) { return listApart.empty() ? U32At(list, i) : listApart[i]; };

    std::vector<ResourceEntry> children;
    auto readChild = [&](ResourceEntry& child, std::uint32_t childAt) {
      child.recordPosition = childAt;
      if (childAt >= boundary_) return ReadFile(child, childAt);
      // Each directory record is read once: a repeat (a cycle, or a shared
      // subtree) is damage and is left out.
      if (depth >= kMaxDepth) return TooDeep(std::uint64_t{directorySet_} + childAt);
      if (!seen_.Insert(childAt)) return Repeated(std::uint64_t{directorySet_} + childAt);
      return ReadDirectory(child, childAt, depth + 1);
    };
    // Reserved from the stored count, but never past the records the index
    // can still hold: the reservations of the whole tree together stay within
    // what the index can give, however a damaged one states its counts. Each
    // child is built in place; only the array's growth (past what was
    // reserved) moves the children already read, never the one being read.
    const auto reserved = static_cast<std::size_t>(std::min<std::uint64_t>(count, reserveLeft_));
    reserveLeft_ -= reserved;
    children.reserve(reserved);
    for (std::uint32_t i = 0; i < count; ++i) {
      // Each record takes its own bytes of the index: more entries than it
      // has room for are damage, and the tree stays within the file's measure.
      if (entriesLeft_ == 0) {
        TooManyRecords(listAt + std::uint64_t{i} * 4);
        break;
      }
      if (readChild(children.emplace_back(), childPosition(i)))
        --entriesLeft_;
      else
        children.pop_back();
    }
    // What was reserved and not read is given back, so the tree holds no untouched capacity.
    if (children.size() < reserved) reserveLeft_ += reserved - children.size();
    if (children.capacity() > children.size()) children.shrink_to_fit();
    entry.size = static_cast<std::uint32_t>(children.size());
    entry.nameLength = length;
    entry.name = name;
    entry.recordPosition = position;
    entry.isDirectory = true;
    entry.children = std::move(children);
    return true;
  }

  void MarkSeen(std::uint32_t position) { seen_.Insert(position); }

  // False, with the fault counted and its reason kept when it is the first,
  // so that a reader can return one of these where it gives up on a record.
  // Out of line: a sound archive never comes here.
  [[gnu::cold, gnu::noinline]] bool Fault(std::uint64_t offset, std::string reason) {
    if (faults_++ == 0) first_ = Error{std::move(reason), {}, offset};
    return false;
  }
  [[gnu::cold, gnu::noinline]] bool PastTheEnd(const char* what, std::uint64_t at) {
    return Fault(at, std::string(what) + " at byte " + std::to_string(at) + " runs past the end of the file (" +
                         std::to_string(source_.size) + " bytes)");
  }
  [[gnu::cold, gnu::noinline]] bool TooDeep(std::uint64_t at) {
    return Fault(at, "directories nest deeper than " + std::to_string(kMaxDepth) + " levels at byte " +
                         std::to_string(at));
  }
  [[gnu::cold, gnu::noinline]] void TooManyChildren(std::uint64_t at, std::uint32_t count) {
    Fault(at, "the child table at byte " + std::to_string(at) + " names " + std::to_string(count) +
                  " children, more than the rest of the file (" + std::to_string(source_.size) +
                  " bytes) has room for");
  }
  [[gnu::cold, gnu::noinline]] void TooManyRecords(std::uint64_t at) {
    Fault(at, "the child table at byte " + std::to_string(at) + " names more records than the file (" +
                  std::to_string(source_.size) + " bytes) has room for");
  }
  [[gnu::cold, gnu::noinline]] bool Repeated(std::uint64_t at) {
    return Fault(at, "the directory record at byte " + std::to_string(at) + " is reached a second time");
  }
  [[gnu::cold, gnu::noinline]] void DataPastTheEnd(const ResourceEntry& entry, std::uint64_t at, std::uint64_t start) {
    Fault(start, "the data of " + std::string(entry.name.View()) + " (record at byte " + std::to_string(at) +
                     ") at byte " + std::to_string(start) + " runs past the end of the file (" +
                     std::to_string(source_.size) + " bytes)");
  }
  // The first fault and the count of them all; ok when there was none.
  Status Faults() const {
    if (faults_ == 0) return {};
    Error error = first_;
    if (faults_ > 1) error.reason += " (" + std::to_string(faults_) + " faults in all)";
    return error;
  }

private:

  bool ReadFile(ResourceEntry& entry, std::uint32_t position) {
    std::uint64_t at = std::uint64_t{directorySet_} + position;
    auto head = Get(at, 30);
    if (!head) return PastTheEnd("the file record", at);
    ByteReader r(*head);
    r.U32();  // parent position
    entry.size = r.U32();
    entry.dataPosition = r.U32();
    r.Skip(12);  // CRC-32 and file time
    entry.compression = r.U16();
    entry.flags = r.U16();
    std::uint16_t length = r.U16();
    entry.nameLength = length;
    entry.isDirectory = false;
    // The usual case: the whole name field lies in the index.
    if (auto field = Window(at + 28, NameFieldSize(length))) {
      if (length > 0) entry.name = EntryName(StoredName(field->subspan(2, std::size_t{length} + 1)));
      CheckData(entry, at);
      return true;
    }
    if (!source_.Fits(at + 28, NameFieldSize(length)) || (length > 0 && !ReadName(at + 30, length, entry.name))) {
      return PastTheEnd("the name of the file record", at);
    }
    CheckData(entry, at);
    return true;
  }

  // A file whose data starts (or, stored, ends) past the end of the archive
  // stays in the tree, but the archive is not whole: it was cut short or its
  // record is damaged.
  void CheckData(const ResourceEntry& entry, std::uint64_t at) {
    // Both terms are below 2^32: the sum cannot wrap.
    std::uint64_t start = std::uint64_t{dataOffset_} + entry.dataPosition;
    std::uint64_t stored = entry.compression == 0 ? entry.size : 0;
    if (start + stored <= source_.size || entry.IsInvalid() || entry.size == 0) return;
    DataPastTheEnd(entry, at, start);
  }

  // The name of length bytes at pos (with its zero byte) into name: a view
  // into the index, or into a copy the archive keeps when it lies outside.
  // False (name untouched) when the bytes are not all in the file.
  bool ReadName(std::uint64_t pos, std::uint16_t length, EntryName& name) {
    std::uint64_t count = std::uint64_t{length} + 1;
    if (auto inWindow = Window(pos, count)) {
      name = EntryName(StoredName(*inWindow));
      return true;
    }
    auto text = Get(pos, count);
    if (!text) return false;
    name = EntryName(source_.namesApart.emplace_back(StoredName(*text)));
    return true;
  }

  // The bytes at pos when they all lie in the index read in one piece.
  std::optional<std::span<const std::byte>> Window(std::uint64_t pos, std::uint64_t count) const {
    if (pos >= windowStart_ && pos - windowStart_ <= window_.size() && count <= window_.size() - (pos - windowStart_)) {
      return window_.subspan(static_cast<std::size_t>(pos - windowStart_), static_cast<std::size_t>(count));
    }
    return std::nullopt;
  }

  // The bytes at pos, from the index or read alone into the scratch, which
  // the next read reuses.
  std::optional<std::span<const std::byte>> Get(std::uint64_t pos, std::uint64_t count) {
    if (!source_.Fits(pos, count)) return std::nullopt;
    if (auto inWindow = Window(pos, count)) return inWindow;
    scratch_.resize(static_cast<std::size_t>(count));
    if (!source_.ReadAt(pos, scratch_)) return std::nullopt;
    return std::span<const std::byte>(scratch_);
  }

  ResourceArchive::Impl& source_;
  std::uint32_t directorySet_;
  std::uint32_t dataOffset_;
  std::uint32_t boundary_;  // positions below it name directory records
  std::span<const std::byte> window_;  // the index: the buffer's own bytes, or the archive's mapping or copy
  std::uint64_t windowStart_ = 0;
  std::vector<std::byte> scratch_;
  SeenPositions seen_;
  std::uint64_t reserveLeft_;  // children the index can still hold, by its size
  std::uint64_t entriesLeft_;  // records the tree may still take, by the same measure
  std::uint64_t childrenLeft_;  // child positions the tables may still name: four bytes each
  std::uint64_t faults_ = 0;
  Error first_;
};

}  // namespace

bool ResourceArchive::Impl::ReadAt(std::uint64_t pos, std::span<std::byte> out) const {
  if (!Fits(pos, out.size())) return false;
  if (inMemory) {
    std::copy_n(memory.begin() + static_cast<std::ptrdiff_t>(pos), out.size(), out.begin());
    return true;
  }
  if (!file) return false;
  // pread keeps no file position: reads from several threads do not meet.
  std::size_t done = 0;
  while (done < out.size()) {
    ssize_t n = ::pread(file.Fd(), out.data() + done, out.size() - done, static_cast<off_t>(pos + done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

ResourceArchive::Impl::FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

ResourceArchive::Impl::Mapping::~Mapping() {
  if (base_ != nullptr) ::munmap(base_, length_);
}

std::optional<std::span<const std::byte>> ResourceArchive::Impl::Map(std::uint64_t pos, std::size_t count) {
  // Only a regular file whose size still holds the range: the archive is
  // opened read-only and nothing changes it while the program runs.
  if (inMemory || !file || count == 0 || indexMapping || !Fits(pos, count)) return std::nullopt;
  int fd = file.Fd();
  struct stat st {};
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0) return std::nullopt;
  auto fileSize = static_cast<std::uint64_t>(st.st_size);
  if (pos > fileSize || count > fileSize - pos) return std::nullopt;
  long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0) return std::nullopt;
  std::uint64_t start = pos - pos % static_cast<std::uint64_t>(page);
  std::size_t lead = static_cast<std::size_t>(pos - start);
  if (count > SIZE_MAX - lead) return std::nullopt;
  std::size_t length = lead + count;
  void* base = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(start));
  if (base == MAP_FAILED) return std::nullopt;
  // Read front to back once; measured no slower than populating it up front.
  ::madvise(base, length, MADV_SEQUENTIAL);
  indexMapping.Keep(base, length);
  return std::span<const std::byte>(static_cast<const std::byte*>(base) + lead, count);
}

ResourceArchive::ResourceArchive() : impl_(std::make_unique<Impl>()) {}
ResourceArchive::~ResourceArchive() = default;

bool ResourceArchive::IsOpen() const { return static_cast<bool>(impl_->file) || impl_->inMemory; }

void ResourceArchive::ReadIndex() {
  Impl& source = *impl_;
  std::vector<std::byte> header(std::min<std::uint64_t>(kHeaderBytes, source.size));
  if (!source.ReadAt(0, header)) {
    health_ = Error{"the header cannot be read", {}, 0};
    return;
  }
  ByteReader r(header);
  r.Skip(12);
  std::uint32_t directorySet = r.U32();
  std::uint32_t fileSet = r.U32();
  r.U32();  // index size
  std::uint32_t data = r.U32();
  if (r.Failed()) {
    health_ = Error{"too short for an archive (" + std::to_string(source.size) + " bytes)", {}, 0};
    return;
  }
  directorySetOffset_ = directorySet;
  fileSetOffset_ = fileSet;
  dataOffset_ = data;

  // The index ends where the data begins when the data follows it, else at
  // the end of the file.
  std::uint64_t windowEnd = data > directorySet ? data : source.size;
  IndexReader reader(source, directorySet, fileSet, data, windowEnd);
  std::vector<std::byte> set(8);
  if (!source.ReadAt(directorySet, set)) {
    health_ = Error{"the directory set at byte " + std::to_string(directorySet) + " runs past the end of the file (" +
                        std::to_string(source.size) + " bytes)",
                    {}, directorySet};
    return;
  }
  ByteReader sr(set);
  std::uint32_t count = sr.U32();
  std::uint32_t rootPosition = sr.U32();
  if (count == 0) return;
  reader.MarkSeen(rootPosition);
  reader.ReadDirectory(root_, rootPosition, 0);
  health_ = reader.Faults();
}

std::unique_ptr<ResourceArchive> OpenArchive(const std::filesystem::path& path) {
  auto archive = std::make_unique<ResourceArchive>();
  archive->path_ = path;
  ResourceArchive::Impl& impl = *archive->impl_;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    archive->health_ = Error{std::strerror(errno), {}, {}};
    return archive;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    archive->health_ = Error{std::strerror(S_ISDIR(st.st_mode) ? EISDIR : errno), {}, {}};
    ::close(fd);
    return archive;
  }
  // Only a regular file (or a device with an end) is read; a pipe would wait.
  if (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) {
    archive->health_ = Error{"not a regular file", {}, {}};
    ::close(fd);
    return archive;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  impl.file.Keep(fd);
  off_t end = ::lseek(fd, 0, SEEK_END);
  impl.size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  archive->ReadIndex();
  return archive;
}

std::unique_ptr<ResourceArchive> OpenArchiveFromMemory(std::vector<std::byte> bytes) {
  auto archive = std::make_unique<ResourceArchive>();
  ResourceArchive::Impl& impl = *archive->impl_;
  impl.memory = std::move(bytes);
  impl.inMemory = true;
  impl.size = impl.memory.size();
  archive->ReadIndex();
  return archive;
}

}  // namespace kn
