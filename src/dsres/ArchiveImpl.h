#pragma once
// What a ResourceArchive keeps besides its tree: where its bytes come from
// (an open file or a buffer) and the memo of name lookups.

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dsres/ResourceArchive.h"

namespace kn {

struct ResourceArchive::Impl {
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  std::unique_ptr<std::FILE, FileCloser> file;
  std::vector<std::byte> memory;
  bool inMemory = false;
  std::uint64_t size = 0;  // bytes in the file or buffer

  // A read-only private mapping of a file range, unmapped when it goes.
  class Mapping {
  public:
    Mapping() = default;
    Mapping(const Mapping&) = delete;
    Mapping& operator=(const Mapping&) = delete;
    ~Mapping();
    explicit operator bool() const { return base_ != nullptr; }
    // Takes over a mapping; only when it holds none.
    void Keep(void* base, std::size_t length) {
      base_ = base;
      length_ = length;
    }

  private:
    void* base_ = nullptr;
    std::size_t length_ = 0;
  };

  // What the tree's names point into, kept as long as the archive: the index
  // of a file in one piece, mapped (or read into memory when it cannot be
  // mapped; a buffer's own bytes serve the same way), and copies of the few
  // names read apart from it. A deque never moves what it holds.
  Mapping indexMapping;
  std::unique_ptr<std::byte[]> index;
  std::deque<std::string> namesApart;

  // Copies out.size() bytes from pos; false (and nothing promised about out)
  // when they are not all there.
  bool ReadAt(std::uint64_t pos, std::span<std::byte> out) const;
  bool Fits(std::uint64_t pos, std::uint64_t count) const { return pos <= size && count <= size - pos; }
  // Maps count bytes of the file from pos, read-only, into indexMapping; the
  // bytes, or nothing when the file cannot be mapped (then it is read).
  std::optional<std::span<const std::byte>> Map(std::uint64_t pos, std::size_t count);

  // Lookups. At the first search from the root the valid file names are laid
  // end to end in depth-first stored order, each followed by a zero byte (a
  // stored name ends at its first zero, so none holds one): the first place a
  // pattern occurs in that text lies in the first file whose name contains it.
  // Beside it, where each name starts, and the result of every pattern
  // searched. The tree never changes after opening, so all of it stays true.
  struct FileName {
    std::size_t start;  // offset of the name in fileNames
    const ResourceEntry* entry;
  };
  bool filesListed = false;
  std::string fileNames;
  std::vector<FileName> files;  // by start, ascending
  std::unordered_map<std::string, const ResourceEntry*> found;
};

}  // namespace kn
