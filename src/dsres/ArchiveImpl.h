#pragma once
// What a ResourceArchive keeps besides its tree: where its bytes come from
// (an open file or a buffer) and the memo of name lookups. Everything but the
// memo is set while the archive is opened and only read afterwards; reads
// take no shared file position (pread), so they may run side by side.

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dsres/ResourceArchive.h"

namespace kn {

// A record's name field: a 16-bit length L, L bytes, a zero byte, zeros up to
// a multiple of 4 counted from the length.
inline std::uint64_t NameFieldSize(std::uint16_t length) { return (std::uint64_t{length} + 3 + 3) / 4 * 4; }

struct ResourceArchive::Impl {
  // The archive's file, open for reading for the archive's life.
  class FileHandle {
  public:
    FileHandle() = default;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle();
    void Keep(int fd) { fd_ = fd; }
    int Fd() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }

  private:
    int fd_ = -1;
  };

  FileHandle file;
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
  // The list is made once (whichever caller comes first makes it, the others
  // wait) and only read afterwards; the results are guarded by their mutex.
  struct FileName {
    std::size_t start;  // offset of the name in fileNames
    const ResourceEntry* entry;
  };
  //
  // Beside the list, made with it, two things that spare most searches the
  // whole text. Hash tables of the names and of their stems (up to the first
  // dot), each keeping the first file of a name: a file found there contains
  // the pattern, so the first match lies at or before it. And for every block
  // of kBlockFiles files, the set of three-character pieces their names hold
  // (hashed into kBlockBits bits): a block lacking any piece of the pattern
  // holds no match and is passed over. The search is still the text's own
  // first match, only over fewer bytes.
  static constexpr std::size_t kBlockFiles = 64;
  static constexpr std::size_t kBlockBits = 4096;
  struct Lookups {
    std::once_flag listed;
    std::string fileNames;
    std::vector<FileName> files;  // by start, ascending
    // Open addressing: file index + 1, 0 for none; when tagged (fewer than
    // 2^24 - 1 files), the top 8 bits of the key's hash above the low 24.
    std::vector<std::uint32_t> names, stems;
    bool tagged = false;
    std::vector<std::uint64_t> pieces;        // kBlockBits / 64 words per block
    std::mutex foundMutex;
    std::unordered_map<std::string, const ResourceEntry*> found;
  };
  mutable Lookups lookups;
};

}  // namespace kn
