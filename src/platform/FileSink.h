#pragma once
// Where an export's files go: a store that keeps them by name, the last write
// of a name winning, and keeps its first failure.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kn {

// A file's bytes made once more: pieces in order, pointing into what is held.
struct RemadeBytes {
  std::vector<std::vector<std::byte>> held;
  std::vector<std::span<const std::byte>> pieces;
  std::uint64_t Size() const {
    std::uint64_t size = 0;
    for (std::span<const std::byte> piece : pieces) size += piece.size();
    return size;
  }
};

// Makes a file's bytes once more, exactly as they were first given: a store
// may let such bytes go and ask for them again when it needs them.
class Remake {
public:
  virtual ~Remake() = default;
  // The bytes, or why they cannot be made again.
  virtual Result<RemadeBytes> Make() const = 0;
};

class FileSink {
public:
  virtual ~FileSink() = default;
  // Writes fileName (one plain name, no folder) from the pieces in order.
  // The error names the file and the reason; once one write has failed,
  // every later one fails with the same error.
  virtual Status Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces) = 0;
  // The same, for bytes that again can make once more.
  virtual Status Write(std::string_view fileName, std::span<const std::span<const std::byte>> pieces,
                       std::shared_ptr<const Remake> again) {
    (void)again;
    return Write(fileName, pieces);
  }
  // A file of size bytes that again makes; the store makes them when it
  // needs them (this one at once).
  virtual Status WriteRemade(std::string_view fileName, std::uint64_t size, std::shared_ptr<const Remake> again) {
    Result<RemadeBytes> made = again->Make();
    if (!made) return made.error();
    if (made->Size() != size) return Error{"made again in another size", std::string(fileName), {}};
    return Write(fileName, made->pieces);
  }
  // The same as writing the bytes, which the store may take over.
  virtual Status Write(std::string_view fileName, std::vector<std::byte>&& bytes) {
    return Write(fileName, std::span<const std::byte>(bytes));
  }
  Status Write(std::string_view fileName, std::span<const std::byte> bytes) {
    const std::span<const std::byte> pieces[] = {bytes};
    return Write(fileName, pieces);
  }
  Status Write(std::string_view fileName, std::string_view text) {
    return Write(fileName, std::as_bytes(std::span(text.data(), text.size())));
  }
  // Success, or the first failure of the store.
  virtual const Status& Health() const = 0;
};

}  // namespace kn
