#include "dsres/ResourceArchive.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <unordered_set>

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
// Children arrays up to this count are reserved whole before reading.
constexpr std::uint32_t kMaxReserve = 1u << 16;

// The name field: a 16-bit length L, L bytes, a zero byte, zeros up to a
// multiple of 4 counted from the length.
std::uint64_t NameFieldSize(std::uint16_t length) { return (std::uint64_t{length} + 3 + 3) / 4 * 4; }

// The stored name as the program keeps it: up to its first zero byte and at
// most 51 characters.
std::string StoredName(std::span<const std::byte> bytes) {
  const char* text = reinterpret_cast<const char*>(bytes.data());
  std::size_t limit = std::min(bytes.size(), kNameStorage);
  const void* zero = std::memchr(text, 0, limit);
  return std::string(text, zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text) : limit);
}

// Reads the directory tree. Records are fetched from one large read of the
// index; a record outside it (only in odd or damaged archives) is read alone.
class IndexReader {
public:
  IndexReader(const ResourceArchive::Impl& source, std::uint32_t directorySet, std::uint32_t fileSet,
              std::uint64_t windowEnd)
      : source_(source),
        directorySet_(directorySet),
        boundary_(static_cast<std::uint32_t>(fileSet - directorySet)) {
    if (source.inMemory) {
      window_ = source.memory;
      return;
    }
    windowEnd = std::min(windowEnd, source.size);
    if (windowEnd > directorySet && windowEnd - directorySet <= kMaxWindow) {
      // Left uninitialised: the read fills it whole or it is not used.
      std::size_t size = static_cast<std::size_t>(windowEnd - directorySet);
      store_.reset(new std::byte[size]);
      if (source.ReadAt(directorySet, std::span<std::byte>(store_.get(), size))) {
        window_ = std::span<const std::byte>(store_.get(), size);
        windowStart_ = directorySet;
      }
    }
  }

  // Reads the directory record at position into entry; false (entry untouched)
  // when the record is not all in the file.
  bool ReadDirectory(ResourceEntry& entry, std::uint32_t position, int depth) {
    std::uint64_t at = std::uint64_t{directorySet_} + position;
    auto head = Get(at, 18);
    if (!head) return false;
    ByteReader r(*head);
    r.U32();  // parent position
    std::uint32_t count = r.U32();
    r.Skip(8);
    std::uint16_t length = r.U16();
    std::string name = "unknown";
    if (length > 0) {
      auto text = Get(at + 18, std::uint64_t{length} + 1);
      if (!text) return false;
      name = StoredName(*text);
    }
    std::uint64_t listAt = at + 16 + NameFieldSize(length);
    if (!source_.Fits(listAt, 0)) return false;
    // A child table that runs past the end of the file is cut to what is there.
    count = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, (source_.size - listAt) / 4));
    std::vector<std::uint32_t> positions(count);
    if (count > 0) {
      auto list = Get(listAt, std::uint64_t{count} * 4);
      if (!list) return false;
      ByteReader lr(*list);
      for (auto& p : positions) p = lr.U32();
    }

    std::vector<ResourceEntry> children;
    auto readChild = [&](ResourceEntry& child, std::uint32_t childPosition) {
      child.recordPosition = childPosition;
      if (childPosition >= boundary_) return ReadFile(child, childPosition);
      // Each directory record is read once: a repeat (a cycle, or a shared
      // subtree) is damage and is left out.
      return depth < kMaxDepth && seen_.insert(childPosition).second && ReadDirectory(child, childPosition, depth + 1);
    };
    if (count <= kMaxReserve) {
      // Built in place: the reserved array never moves while children are read.
      children.reserve(count);
      for (std::uint32_t childPosition : positions) {
        if (!readChild(children.emplace_back(), childPosition)) children.pop_back();
      }
    } else {
      // A count this large is most likely damage: grow only by what is read.
      for (std::uint32_t childPosition : positions) {
        ResourceEntry child;
        if (readChild(child, childPosition)) children.push_back(std::move(child));
      }
    }
    entry.size = static_cast<std::uint32_t>(children.size());
    entry.nameLength = length;
    entry.name = std::move(name);
    entry.recordPosition = position;
    entry.isDirectory = true;
    entry.children = std::move(children);
    return true;
  }

  void MarkSeen(std::uint32_t position) { seen_.insert(position); }

private:
  bool ReadFile(ResourceEntry& entry, std::uint32_t position) {
    std::uint64_t at = std::uint64_t{directorySet_} + position;
    auto head = Get(at, 30);
    if (!head) return false;
    ByteReader r(*head);
    r.U32();  // parent position
    entry.size = r.U32();
    entry.dataPosition = r.U32();
    r.Skip(12);  // CRC-32 and file time
    entry.compression = r.U16();
    entry.flags = r.U16();
    entry.nameLength = r.U16();
    if (!source_.Fits(at + 28, NameFieldSize(entry.nameLength))) return false;
    if (entry.nameLength > 0) {
      auto text = Get(at + 30, std::uint64_t{entry.nameLength} + 1);
      if (!text) return false;
      entry.name = StoredName(*text);
    }
    entry.isDirectory = false;
    return true;
  }

  std::optional<std::span<const std::byte>> Get(std::uint64_t pos, std::uint64_t count) {
    if (!source_.Fits(pos, count)) return std::nullopt;
    if (pos >= windowStart_ && pos - windowStart_ <= window_.size() && count <= window_.size() - (pos - windowStart_)) {
      return window_.subspan(static_cast<std::size_t>(pos - windowStart_), static_cast<std::size_t>(count));
    }
    scratch_.resize(static_cast<std::size_t>(count));
    if (!source_.ReadAt(pos, scratch_)) return std::nullopt;
    return std::span<const std::byte>(scratch_);
  }

  const ResourceArchive::Impl& source_;
  std::uint32_t directorySet_;
  std::uint32_t boundary_;  // positions below it name directory records
  std::unique_ptr<std::byte[]> store_;
  std::span<const std::byte> window_;
  std::uint64_t windowStart_ = 0;
  std::vector<std::byte> scratch_;
  std::unordered_set<std::uint32_t> seen_;
};

void ReadIndex(ResourceArchive& archive) {
  const ResourceArchive::Impl& source = archive.impl();
  std::vector<std::byte> header(std::min<std::uint64_t>(kHeaderBytes, source.size));
  if (!source.ReadAt(0, header)) return;
  ByteReader r(header);
  r.Skip(12);
  archive.directorySetOffset = r.U32();
  archive.fileSetOffset = r.U32();
  r.U32();  // index size
  archive.dataOffset = r.U32();
  if (r.Failed()) {
    archive.directorySetOffset = archive.fileSetOffset = archive.dataOffset = 0;
    return;
  }

  // The index ends where the data begins when the data follows it, else at
  // the end of the file.
  std::uint64_t windowEnd = archive.dataOffset > archive.directorySetOffset ? archive.dataOffset : source.size;
  IndexReader reader(source, archive.directorySetOffset, archive.fileSetOffset, windowEnd);
  std::vector<std::byte> set(8);
  if (!source.ReadAt(archive.directorySetOffset, set)) return;
  ByteReader sr(set);
  std::uint32_t count = sr.U32();
  std::uint32_t rootPosition = sr.U32();
  if (count == 0) return;
  reader.MarkSeen(rootPosition);
  reader.ReadDirectory(archive.Root(), rootPosition, 0);
}

}  // namespace

bool ResourceArchive::Impl::ReadAt(std::uint64_t pos, std::span<std::byte> out) const {
  if (!Fits(pos, out.size())) return false;
  if (inMemory) {
    std::copy_n(memory.begin() + static_cast<std::ptrdiff_t>(pos), out.size(), out.begin());
    return true;
  }
  if (!file || fseeko(file.get(), static_cast<off_t>(pos), SEEK_SET) != 0) return false;
  return std::fread(out.data(), 1, out.size(), file.get()) == out.size();
}

ResourceArchive::ResourceArchive() : impl_(std::make_unique<Impl>()) {}
ResourceArchive::~ResourceArchive() = default;

bool ResourceArchive::IsOpen() const { return impl_->file != nullptr || impl_->inMemory; }

std::unique_ptr<ResourceArchive> OpenArchive(const std::filesystem::path& path) {
  auto archive = std::make_unique<ResourceArchive>();
  archive->path_ = path;
  ResourceArchive::Impl& impl = archive->impl();
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return archive;
  impl.file.reset(std::fopen(path.c_str(), "rb"));
  if (!impl.file) return archive;
  if (fseeko(impl.file.get(), 0, SEEK_END) == 0) {
    off_t end = ftello(impl.file.get());
    impl.size = end > 0 ? static_cast<std::uint64_t>(end) : 0;
  }
  ReadIndex(*archive);
  return archive;
}

std::unique_ptr<ResourceArchive> OpenArchiveFromMemory(std::vector<std::byte> bytes) {
  auto archive = std::make_unique<ResourceArchive>();
  ResourceArchive::Impl& impl = archive->impl();
  impl.memory = std::move(bytes);
  impl.inMemory = true;
  impl.size = impl.memory.size();
  ReadIndex(*archive);
  return archive;
}

void CloseArchive(std::unique_ptr<ResourceArchive>& archive) { archive.reset(); }

}  // namespace kn
