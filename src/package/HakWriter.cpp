#include "package/HakWriter.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include "dsres/ByteWriter.h"
#include "platform/StagedFiles.h"

namespace kn {

namespace {

// The piece a staged file is copied in.
constexpr std::size_t kPiece = std::size_t{1} << 18;

Status WriteOne(FileCalls& calls, int fd, std::uint64_t offset, std::span<const std::byte> bytes) {
  const std::span<const std::byte> pieces[] = {bytes};
  return WriteAllAt(calls, fd, offset, pieces);
}

}  // namespace

std::optional<std::uint16_t> HakResourceType(std::string_view fileName) {
  auto dot = fileName.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  std::string_view extension = fileName.substr(dot + 1, 3);
  for (const HakResourceKind& kind : kHakResourceKinds)
    if (kind.extension == extension) return kind.type;
  return std::nullopt;
}

std::optional<HakFileEntry> HakFileOf(std::string_view fileName, std::uint64_t size) {
  if (fileName.empty() || fileName[0] == '.') return std::nullopt;
  auto type = HakResourceType(fileName);
  if (!type) return std::nullopt;
  return HakFileEntry{fileName, std::string(fileName.substr(0, std::min(fileName.find('.'), kHakResRefSize))), *type,
                      size};
}

Result<std::vector<std::byte>> HakHead(std::span<const HakFileEntry> packed) {
  const auto count = static_cast<std::uint32_t>(packed.size());

  // The localized string's size counts one byte more than the text and its NUL.
  const auto textSize = static_cast<std::uint32_t>(kHakDescription.size());
  const std::uint32_t keyListOffset = kHakHeaderSize + textSize + 9;
  const std::uint64_t resourceListOffset = keyListOffset + std::uint64_t{kHakKeySize} * packed.size();
  const std::uint64_t dataOffset = resourceListOffset + std::uint64_t{kHakResourceSize} * packed.size();
  if (dataOffset > std::numeric_limits<std::uint32_t>::max()) return Error{"too many files to pack", {}, {}};

  // Header, description, key list, then the resource list (known already:
  // every file's size is).
  std::vector<std::byte> headBytes;
  headBytes.reserve(static_cast<std::size_t>(dataOffset));
  ByteWriter head(headBytes);
  head.Text("HAK V1.0").U32(1).U32(0).U32(count).U32(kHakHeaderSize).U32(keyListOffset);
  head.U32(static_cast<std::uint32_t>(resourceListOffset)).U32(0).U32(0).U32(0).Zeros(116);
  head.U32(0).U32(textSize + 2).Text(kHakDescription).Zeros(1);
  for (std::uint32_t i = 0; i < count; ++i) {
    head.Text(packed[i].resRef).Zeros(kHakResRefSize - packed[i].resRef.size());
    head.U32(i).U16(packed[i].type).U16(0);
  }
  std::uint64_t position = dataOffset;
  for (const HakFileEntry& file : packed) {
    if (file.size > std::numeric_limits<std::uint32_t>::max() - position)
      return Error{"the HAK would be larger than 4 GiB", std::string(file.fileName), {}};
    head.U32(static_cast<std::uint32_t>(position)).U32(static_cast<std::uint32_t>(file.size));
    position += file.size;
  }
  return headBytes;
}

Status PackHak(StagedFiles& files, int fd, FileCalls& calls) {
  if (!files.Health()) return files.Health();
  std::vector<HakFileEntry> packed;
  for (const auto& [name, staged] : files.Files())
    if (auto file = HakFileOf(name, staged.size)) packed.push_back(std::move(*file));
  Result<std::vector<std::byte>> head = HakHead(packed);
  if (!head) return head.error();
  if (Status written = WriteOne(calls, fd, 0, *head); !written) return written;

  std::vector<std::byte> buffer(kPiece);
  std::uint64_t position = head->size();
  for (const HakFileEntry& file : packed) {
    for (std::uint64_t done = 0; done < file.size;) {
      const std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(file.size - done, buffer.size()));
      const std::span<std::byte> bytes(buffer.data(), piece);
      if (Status read = files.Read(file.fileName, done, bytes); !read) return read;
      if (Status written = WriteOne(calls, fd, position, bytes); !written) return written;
      position += piece;
      done += piece;
    }
  }
  return {};
}

}  // namespace kn
