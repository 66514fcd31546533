/*
 * Turns a tree of directories and files into an archive image in memory. Adding entries grows the
 * tree and copies their content. Building then walks the tree, compresses file content and works
 * out record sizes, assigns a position to each record, and finally writes the bytes front to back.
 * Positions are settled before writing because a directory record holds the positions of children
 * written after it. The computed sizes and the bytes written must agree, so a change to a record's
 * fields has to be made in both places.
 */
#include "ArchiveWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <unordered_map>

#include "platform/Files.h"

namespace kn {

namespace {

// Header version 1.0.2: major in the high 16 bits, minor and patch below.
constexpr std::uint32_t kHeaderVersion = (1u << 16) | (0u << 8) | 2u;

// Two length bytes, the name and at least one zero byte, rounded up to a multiple of 4. A
// 5-character name takes 8 bytes, a 6-character name 12, and an empty name 4.
std::uint32_t NameFieldSize(std::size_t length) { return static_cast<std::uint32_t>((length + 3 + 3) / 4 * 4); }

// Appends little-endian values to a vector it borrows, so the vector must outlive it. Shifting out
// one byte at a time gives the same file on any host: 0x1234 becomes 34 12.
class Out {
public:
  explicit Out(std::vector<std::byte>& bytes) : bytes_(bytes) {}
  void U16(std::uint16_t v) {
    for (int i = 0; i < 2; ++i) bytes_.push_back(static_cast<std::byte>(v >> (8 * i)));
  }
  void U32(std::uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::byte>(v >> (8 * i)));
  }
  void U64(std::uint64_t v) {
    U32(static_cast<std::uint32_t>(v));
    U32(static_cast<std::uint32_t>(v >> 32));
  }
  void Raw(std::span<const std::byte> b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Text(std::string_view s) {
    for (char c : s) bytes_.push_back(static_cast<std::byte>(c));
  }
  void Zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, std::byte{0}); }
  // The name field: 16-bit length, the name, a zero byte, zeros up to a multiple of 4.
  void Name(std::string_view name) {
    std::size_t start = bytes_.size();
    U16(static_cast<std::uint16_t>(name.size()));
    Text(name);
    Zeros(NameFieldSize(name.size()) - (bytes_.size() - start));
  }
  // Counts the whole vector. Build starts with an empty one, so there this is also the absolute
  // file offset of the next byte.
  std::size_t Size() const { return bytes_.size(); }

private:
  std::vector<std::byte>& bytes_;
};

struct Chunk {
  std::uint32_t uncompressedSize = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t extraBytes = 0;
  std::uint32_t offset = 0;
};

// One file between the sizing and writing passes. The node pointer is borrowed from the tree,
// which must not change meanwhile. The record position counts from the directory set, the data
// position from the start of the data area.
struct PreparedFile {
  const ArchiveNode* node = nullptr;
  std::string path;
  std::uint16_t kind = 0;
  bool compressed = false;  // has the compressed-data header
  std::uint32_t chunkSize = 0;
  std::vector<Chunk> chunks;
  std::vector<std::byte> data;  // stored bytes of the entry
  std::uint32_t recordSize = 0;
  std::uint32_t position = 0;
  std::uint32_t dataPosition = 0;
};

struct PreparedDirectory {
  const ArchiveNode* node = nullptr;
  std::string path;
  std::uint32_t recordSize = 0;
  std::uint32_t position = 0;
};

// Returns an empty vector on failure. Successful zlib output has at least a header and checksum,
// so callers can take empty to mean that nothing was compressed.
std::vector<std::byte> Deflate(std::span<const std::byte> input) {
  uLongf length = compressBound(static_cast<uLong>(input.size()));
  std::vector<std::byte> out(length);
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &length, reinterpret_cast<const Bytef*>(input.data()),
                static_cast<uLong>(input.size()), Z_DEFAULT_COMPRESSION) != Z_OK) {
    return {};
  }
  out.resize(length);
  return out;
}

void PrepareContent(PreparedFile& file) {
  const ArchiveNode& node = *file.node;
  const ArchiveFileOptions& options = node.options;
  std::span<const std::byte> content = node.content;
  bool zlib = options.storage == ArchiveFileOptions::Storage::Zlib;
  file.kind = static_cast<std::uint16_t>(options.kindOverride >= 0 ? options.kindOverride : (zlib ? 1 : 0));
  file.compressed = file.kind != 0;
  // The kind decides whether the record gets a compression header, the storage option whether the
  // bytes are compressed. Kind 0 forced on a zlib entry gives plain bytes without a header; a
  // nonzero kind on a stored entry gives plain bytes with a header, chunk size 0 and no chunks.
  if (!file.compressed || !zlib) {
    file.data.assign(content.begin(), content.end());
    return;
  }
  file.chunkSize = options.chunkSize;
  if (options.chunkSize == 0) {
    // One chunk without a chunk table; stored when zlib cannot shrink it.
    std::vector<std::byte> packed = Deflate(content);
    if (!packed.empty() && packed.size() < content.size()) {
      file.data = std::move(packed);
    } else {
      file.data.assign(content.begin(), content.end());
    }
    return;
  }
  // With 40000 bytes and a chunk size of 16384, the chunks hold 16384, 16384 and 7232 bytes. Empty
  // content gives no chunks.
  for (std::size_t begin = 0, index = 0; begin < content.size(); begin += options.chunkSize, ++index) {
    std::size_t length = std::min<std::size_t>(options.chunkSize, content.size() - begin);
    std::span<const std::byte> piece = content.subspan(begin, length);
    Chunk chunk;
    // Counted from the start of this entry's data, whose final place is not known yet.
    chunk.offset = static_cast<std::uint32_t>(file.data.size());
    bool forceStored = std::find(options.storedChunks.begin(), options.storedChunks.end(), index) !=
                       options.storedChunks.end();
    // Limited to the chunk's length, since the last chunk can be shorter than extraBytes. If the
    // extra bytes take up the whole chunk, body is 0, nothing is compressed and the chunk is
    // stored.
    std::size_t extra = std::min<std::size_t>(options.extraBytes, length);
    std::size_t body = length - extra;
    std::vector<std::byte> packed;
    if (!forceStored && body > 0) packed = Deflate(piece.first(body));
    // A chunk whose two sizes are equal is read as stored, so a chunk that
    // does not shrink is written stored whole.
    if (forceStored || packed.empty() || packed.size() >= body) {
      chunk.uncompressedSize = chunk.compressedSize = static_cast<std::uint32_t>(length);
      file.data.insert(file.data.end(), piece.begin(), piece.end());
    } else {
      chunk.uncompressedSize = static_cast<std::uint32_t>(body);
      chunk.compressedSize = static_cast<std::uint32_t>(packed.size());
      chunk.extraBytes = static_cast<std::uint32_t>(extra);
      file.data.insert(file.data.end(), packed.begin(), packed.end());
      file.data.insert(file.data.end(), piece.begin() + static_cast<std::ptrdiff_t>(body), piece.end());
    }
    file.chunks.push_back(chunk);
  }
}

void Collect(const ArchiveNode& dir, const std::string& path, std::vector<PreparedDirectory>& dirs,
             std::vector<PreparedFile>& files) {
  // The fixed 16 bytes are parent position, child count and the 8-byte file time; each child adds
  // a 4-byte position. A directory is listed before its descendants, so the root comes first.
  dirs.push_back({&dir, path, 16 + NameFieldSize(dir.name.size()) + 4 * static_cast<std::uint32_t>(dir.children.size()), 0});
  for (const auto& child : dir.children) {
    std::string childPath = path.empty() ? child->name : path + "/" + child->name;
    if (child->isDirectory) {
      Collect(*child, childPath, dirs, files);
    } else {
      PreparedFile file;
      file.node = child.get();
      file.path = std::move(childPath);
      PrepareContent(file);
      // The fixed 28 bytes are four 32-bit fields, the 8-byte file time and two 16-bit fields. The
      // compression header adds 8 bytes, and each chunk row 16.
      file.recordSize = 28 + NameFieldSize(child->name.size());
      if (file.compressed) file.recordSize += 8 + 16 * static_cast<std::uint32_t>(file.chunks.size());
      files.push_back(std::move(file));
    }
  }
}

// Only directories match, so a file of the same name does not stop a new directory from being
// added beside it. Among directories with equal names the first is used.
ArchiveNode& ChildDirectory(ArchiveNode& parent, std::string_view name) {
  for (auto& child : parent.children) {
    if (child->isDirectory && child->name == name) return *child;
  }
  return parent.AddDirectory(std::string(name));
}

// The directory that holds path's last component; leaf receives that component.
ArchiveNode& ParentOf(ArchiveNode& root, std::string_view path, std::string_view& leaf) {
  ArchiveNode* dir = &root;
  std::size_t slash;
  while ((slash = path.find('/')) != std::string_view::npos) {
    dir = &ChildDirectory(*dir, path.substr(0, slash));
    path.remove_prefix(slash + 1);
  }
  leaf = path;
  return *dir;
}

}  // namespace

ArchiveNode& ArchiveNode::AddDirectory(std::string childName) {
  auto node = std::make_unique<ArchiveNode>();
  node->name = std::move(childName);
  children.push_back(std::move(node));
  // The reference stays valid when more children are added: the vector may move its pointers, but
  // the node itself stays where it is on the heap.
  return *children.back();
}

ArchiveNode& ArchiveNode::AddFile(std::string childName, std::span<const std::byte> bytes,
                                  const ArchiveFileOptions& fileOptions) {
  auto node = std::make_unique<ArchiveNode>();
  node->name = std::move(childName);
  node->isDirectory = false;
  node->content.assign(bytes.begin(), bytes.end());
  node->options = fileOptions;
  children.push_back(std::move(node));
  return *children.back();
}

ArchiveNode& ArchiveNode::AddFile(std::string childName, std::string_view text, const ArchiveFileOptions& fileOptions) {
  return AddFile(std::move(childName), std::as_bytes(std::span(text.data(), text.size())), fileOptions);
}

ArchiveNode& ArchiveBuilder::AddFile(std::string_view path, std::span<const std::byte> bytes,
                                     const ArchiveFileOptions& options) {
  std::string_view leaf;
  ArchiveNode& dir = ParentOf(root_, path, leaf);
  return dir.AddFile(std::string(leaf), bytes, options);
}

ArchiveNode& ArchiveBuilder::AddFile(std::string_view path, std::string_view text, const ArchiveFileOptions& options) {
  return AddFile(path, std::as_bytes(std::span(text.data(), text.size())), options);
}

ArchiveNode& ArchiveBuilder::AddDirectory(std::string_view path) {
  std::string_view leaf;
  ArchiveNode& dir = ParentOf(root_, path, leaf);
  return ChildDirectory(dir, leaf);
}

ArchiveImage ArchiveBuilder::Build() const {
  std::vector<PreparedDirectory> dirs;
  std::vector<PreparedFile> files;
  Collect(root_, "", dirs, files);

  ArchiveImage image;
  image.directorySetOffset = kHeaderSize;
  // Positions count from the directory set, whose count and position table come before the first
  // record. With only a root holding one file with a short name, the root record is at 8.
  std::uint32_t position = 4 + 4 * static_cast<std::uint32_t>(dirs.size());
  std::unordered_map<const ArchiveNode*, std::uint32_t> positions;
  for (auto& d : dirs) {
    d.position = position;
    positions[d.node] = position;
    position += d.recordSize;
  }
  std::uint32_t fileSetPosition = position;
  position += 4 + 4 * static_cast<std::uint32_t>(files.size());
  std::uint32_t dataPosition = 0;
  for (auto& f : files) {
    f.position = position;
    positions[f.node] = position;
    position += f.recordSize;
    f.dataPosition = dataPosition;
    // Each entry's data is rounded up to 4 bytes, matching the padding written after it at the
    // end: 5 bytes take 8.
    dataPosition += static_cast<std::uint32_t>((f.data.size() + 3) / 4 * 4);
  }
  image.fileSetOffset = image.directorySetOffset + fileSetPosition;
  std::uint32_t indexEnd = image.directorySetOffset + position;
  image.dataOffset = (indexEnd + 3) / 4 * 4;

  std::vector<std::byte>& bytes = image.bytes;
  bytes.reserve(image.dataOffset + dataPosition);
  Out out(bytes);
  out.Text("DSig");
  out.Text("Tank");
  out.U32(kHeaderVersion);
  out.U32(image.directorySetOffset);
  out.U32(image.fileSetOffset);
  out.U32(indexEnd - image.directorySetOffset);  // index size
  out.U32(image.dataOffset);
  out.Zeros(kHeaderSize - out.Size());

  out.U32(static_cast<std::uint32_t>(dirs.size()));
  for (const auto& d : dirs) out.U32(d.position);
  for (const auto& d : dirs) {
    const ArchiveNode& node = *d.node;
    image.entries[d.path] = {d.position, image.directorySetOffset + d.position, 0, {}};
    out.U32(0);  // parent position
    out.U32(static_cast<std::uint32_t>(node.children.size()));
    out.U64(ArchiveFileOptions{}.fileTime);
    out.Name(node.name);
    // Child positions, for files as well as directories, count from the directory set.
    for (const auto& child : node.children) out.U32(positions.at(child.get()));
  }

  out.U32(static_cast<std::uint32_t>(files.size()));
  // This table counts from the file set instead. If the file set starts at 32 and holds one file,
  // that record is at 40 in its parent's child list but at 8 here.
  for (const auto& f : files) out.U32(f.position - fileSetPosition);
  for (const auto& f : files) {
    const ArchiveNode& node = *f.node;
    ArchiveEntryLayout layout{f.position, image.directorySetOffset + f.position, image.dataOffset + f.dataPosition, {}};
    out.U32(0);  // parent position
    out.U32(static_cast<std::uint32_t>(node.content.size()));
    out.U32(f.dataPosition);
    // Size and checksum cover the original content, whatever the storage; the stored size goes
    // into the compression header.
    out.U32(static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(node.content.data()), static_cast<uInt>(node.content.size()))));
    out.U64(node.options.fileTime);
    out.U16(f.kind);
    out.U16(node.options.invalid ? 0x8000 : 0);
    out.Name(node.name);
    if (f.compressed) {
      out.U32(static_cast<std::uint32_t>(f.data.size()));
      out.U32(f.chunkSize);
      for (const auto& c : f.chunks) {
        out.U32(c.uncompressedSize);
        out.U32(c.compressedSize);
        out.U32(c.extraBytes);
        out.U32(c.offset);
        layout.chunkOffsets.push_back(layout.dataOffset + c.offset);
      }
    }
    image.entries[f.path] = std::move(layout);
  }
  // The unsigned subtraction relies on the records having filled exactly their computed sizes;
  // writing more would make it wrap to a huge count.
  out.Zeros(image.dataOffset - out.Size());
  for (const auto& f : files) {
    out.Raw(f.data);
    out.Zeros((4 - f.data.size() % 4) % 4);
  }
  return image;
}

// The error text is optional and is set only on failure, so a string passed in keeps its old value
// on success.
bool ArchiveBuilder::Save(const std::filesystem::path& path, std::string* error) const {
  ArchiveImage image = Build();
  Status saved = WriteFileAtomically(path, std::span<const std::byte>(image.bytes));
  if (!saved && error) *error = saved.error().Text();
  return saved.ok();
}

// Overwrites in place and never grows the vector; bytes that would fall past the end are dropped.
// Writing 0x1234 at the last byte stores only 34.
void PutU16(std::vector<std::byte>& bytes, std::size_t offset, std::uint16_t value) {
  for (std::size_t i = 0; i < 2 && offset + i < bytes.size(); ++i) bytes[offset + i] = static_cast<std::byte>(value >> (8 * i));
}

void PutU32(std::vector<std::byte>& bytes, std::size_t offset, std::uint32_t value) {
  for (std::size_t i = 0; i < 4 && offset + i < bytes.size(); ++i) bytes[offset + i] = static_cast<std::byte>(value >> (8 * i));
}

}  // namespace kn
