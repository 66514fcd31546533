#include <string.h>  // memmem

#include <algorithm>
#include <iterator>
#include <limits>
#include <optional>
#include <vector>
#include <mutex>

#include "dsres/ArchiveImpl.h"
#include "dsres/ResourceArchive.h"

namespace kn {

namespace {

// The set rewrite: the segment between the second and third underscore is
// replaced by the set (to the end of the name when there is no third one).
std::string RewriteSet(std::string_view name, std::string_view set) {
  std::size_t second = name.find('_');
  if (second != std::string_view::npos) second = name.find('_', second + 1);
  if (second == std::string_view::npos) return std::string(name);
  std::string pattern(name.substr(0, second + 1));
  pattern += set;
  std::size_t third = name.find('_', second + 1);
  if (third != std::string_view::npos) pattern += name.substr(third);
  return pattern;
}

// The any-set pattern: from the first underscore at or after the fifth
// character, or from the fifth character when there is none.
std::string AnySet(std::string_view name) {
  if (name.size() <= 4) return {};
  std::size_t underscore = name.find('_', 4);
  return std::string(name.substr(underscore != std::string_view::npos ? underscore : 4));
}

// Calls visit for each file of the subtree in depth-first stored order,
// invalid entries left out, until it returns false; false then.
template <typename Visit>
bool ForEachFile(const ResourceEntry& dir, Visit& visit) {
  for (const ResourceEntry& child : dir.children) {
    if (child.isDirectory) {
      if (!ForEachFile(child, visit)) return false;
    } else if (!child.IsInvalid() && !visit(child)) {
      return false;
    }
  }
  return true;
}

// A search below some other directory than the root (the program itself
// always starts at the root): the subtree's names, one by one.
const ResourceEntry* ScanSubtree(const ResourceEntry& dir, std::string_view pattern) {
  const ResourceEntry* first = nullptr;
  auto visit = [&](const ResourceEntry& file) {
    if (file.name.find(pattern) != std::string_view::npos) first = &file;
    return first == nullptr;
  };
  ForEachFile(dir, visit);
  return first;
}

using Lookups = ResourceArchive::Impl::Lookups;
constexpr std::size_t kBlockFiles = ResourceArchive::Impl::kBlockFiles;
constexpr std::size_t kBlockWords = ResourceArchive::Impl::kBlockBits / 64;

// FNV-1a; from h, the hash of what comes before text.
std::uint64_t HashOf(std::string_view text, std::uint64_t h = 14695981039346656037ull) {
  for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  return h;
}

// The bit of a three-character piece in a block's set.
std::size_t PieceBit(const char* at) {
  const std::uint32_t piece = static_cast<std::uint32_t>(static_cast<unsigned char>(at[0])) |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(at[1])) << 8 |
                              static_cast<std::uint32_t>(static_cast<unsigned char>(at[2])) << 16;
  return static_cast<std::size_t>((piece * 2654435761u) >> 20);  // 12 bits
}

std::string_view NameOf(const Lookups& impl, std::size_t file) {
  const std::size_t start = impl.files[file].start;
  const std::size_t end = file + 1 < impl.files.size() ? impl.files[file + 1].start - 1 : impl.fileNames.size() - 1;
  return std::string_view(impl.fileNames).substr(start, end - start);
}

std::string_view StemOf(std::string_view name) { return name.substr(0, std::min(name.find('.'), name.size())); }

// A table slot of file under a key of that hash; whether a slot may hold
// such a key (its tag is the key's, so its name is worth comparing); the
// file a slot holds.
std::uint32_t SlotOf(const Lookups& impl, std::size_t file, std::uint64_t hash) {
  const auto number = static_cast<std::uint32_t>(file + 1);
  return impl.tagged ? static_cast<std::uint32_t>(hash >> 56) << 24 | number : number;
}
bool MayHold(const Lookups& impl, std::uint32_t slot, std::uint64_t hash) {
  return !impl.tagged || slot >> 24 == static_cast<std::uint32_t>(hash >> 56);
}
std::size_t FileIn(const Lookups& impl, std::uint32_t slot) { return (impl.tagged ? slot & 0xFFFFFFu : slot) - 1; }

// Puts file into the table under key, whose HashOf is hash, unless an
// earlier file holds that key.
void Insert(std::vector<std::uint32_t>& table, const Lookups& impl, std::string_view key, std::uint64_t hash,
            std::size_t file, std::string_view (*keyOf)(const Lookups&, std::size_t)) {
  const std::size_t mask = table.size() - 1;
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    if (table[slot] == 0) {
      table[slot] = SlotOf(impl, file, hash);
      return;
    }
    if (MayHold(impl, table[slot], hash) && keyOf(impl, FileIn(impl, table[slot])) == key) return;
  }
}

// The first file whose key is key, or none.
std::optional<std::size_t> Lookup(const std::vector<std::uint32_t>& table, const Lookups& impl, std::string_view key,
                                  std::string_view (*keyOf)(const Lookups&, std::size_t)) {
  if (table.empty()) return std::nullopt;
  const std::uint64_t hash = HashOf(key);
  const std::size_t mask = table.size() - 1;
  for (std::size_t slot = static_cast<std::size_t>(hash) & mask;; slot = (slot + 1) & mask) {
    if (table[slot] == 0) return std::nullopt;
    if (MayHold(impl, table[slot], hash) && keyOf(impl, FileIn(impl, table[slot])) == key)
      return FileIn(impl, table[slot]);
  }
}

std::string_view WholeName(const Lookups& impl, std::size_t file) { return NameOf(impl, file); }
std::string_view StemName(const Lookups& impl, std::size_t file) { return StemOf(NameOf(impl, file)); }

void ListFiles(Lookups& impl, const ResourceEntry& root) {
  std::size_t count = 0;
  std::size_t bytes = 0;
  auto measure = [&](const ResourceEntry& file) {
    ++count;
    bytes += file.name.size() + 1;
    return true;
  };
  ForEachFile(root, measure);
  impl.fileNames.reserve(bytes);
  impl.files.reserve(count);
  auto append = [&](const ResourceEntry& file) {
    impl.files.push_back({impl.fileNames.size(), &file});
    impl.fileNames.append(file.name.View());
    impl.fileNames.push_back('\0');
    return true;
  };
  ForEachFile(root, append);
  if (count > std::numeric_limits<std::uint32_t>::max() - 1) return;  // no index: every search reads the text

  impl.tagged = count < (std::size_t{1} << 24) - 1;
  std::size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  impl.names.assign(slots, 0);
  impl.stems.assign(slots, 0);
  impl.pieces.assign((count + kBlockFiles - 1) / kBlockFiles * kBlockWords, 0);
  // The files go in by batches, in order: first the hashes of each file's
  // name and stem (the stem's is where the name's stands at its first '.'),
  // asking for the slots they start at, then the inserts, which then seldom
  // wait for memory.
  constexpr std::size_t kBatch = 32;
  const std::size_t mask = slots - 1;
  std::uint64_t nameHash[kBatch], stemHash[kBatch];
  for (std::size_t first = 0; first < count; first += kBatch) {
    const std::size_t batch = std::min(kBatch, count - first);
    for (std::size_t k = 0; k < batch; ++k) {
      const std::string_view name = NameOf(impl, first + k);
      const std::size_t stem = StemOf(name).size();
      stemHash[k] = HashOf(name.substr(0, stem));
      nameHash[k] = HashOf(name.substr(stem), stemHash[k]);
      __builtin_prefetch(impl.names.data() + (nameHash[k] & mask));
      __builtin_prefetch(impl.stems.data() + (stemHash[k] & mask));
    }
    for (std::size_t k = 0; k < batch; ++k) {
      const std::size_t file = first + k;
      const std::string_view name = NameOf(impl, file);
      Insert(impl.names, impl, name, nameHash[k], file, WholeName);
      Insert(impl.stems, impl, StemOf(name), stemHash[k], file, StemName);
      std::uint64_t* block = impl.pieces.data() + file / kBlockFiles * kBlockWords;
      for (std::size_t i = 0; i + 3 <= name.size(); ++i) {
        const std::size_t bit = PieceBit(name.data() + i);
        block[bit / 64] |= std::uint64_t{1} << (bit % 64);
      }
    }
  }
}

// The first file whose name contains pattern in the text from file `from` to
// file `to` (not included), or none.
std::optional<std::size_t> SearchText(const Lookups& impl, std::string_view pattern, std::size_t from,
                                      std::size_t to) {
  if (from >= to) return std::nullopt;
  const std::size_t begin = impl.files[from].start;
  const std::size_t end = to < impl.files.size() ? impl.files[to].start : impl.fileNames.size();
  const void* at = memmem(impl.fileNames.data() + begin, end - begin, pattern.data(), pattern.size());
  if (at == nullptr) return std::nullopt;
  std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(at) - impl.fileNames.data());
  // The name the match begins in is the last one starting at or before it.
  auto after = std::upper_bound(impl.files.begin(), impl.files.end(), offset,
                                [](std::size_t value, const auto& file) { return value < file.start; });
  return static_cast<std::size_t>(std::prev(after) - impl.files.begin());
}

// The first listed file whose name contains pattern.
const ResourceEntry* SearchListed(const Lookups& impl, std::string_view pattern) {
  if (impl.files.empty()) return nullptr;
  // No name holds a zero byte; in the joined text such a pattern could only
  // match across the end of a name.
  if (pattern.find('\0') != std::string_view::npos) return nullptr;
  if (pattern.empty()) return impl.files.front().entry;

  // A file of that name or stem holds the pattern: nothing after it need be searched.
  std::size_t limit = impl.files.size();
  if (auto named = Lookup(impl.names, impl, pattern, WholeName)) limit = std::min(limit, *named + 1);
  if (auto stem = Lookup(impl.stems, impl, pattern, StemName)) limit = std::min(limit, *stem + 1);
  if (pattern.size() < 3 || impl.pieces.empty()) {
    auto found = SearchText(impl, pattern, 0, limit);
    return found ? impl.files[*found].entry : nullptr;
  }

  std::vector<std::size_t> bits;
  bits.reserve(pattern.size() - 2);
  for (std::size_t i = 0; i + 3 <= pattern.size(); ++i) bits.push_back(PieceBit(pattern.data() + i));
  const std::size_t blocks = (limit + kBlockFiles - 1) / kBlockFiles;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint64_t* block = impl.pieces.data() + b * kBlockWords;
    bool holds = true;
    for (std::size_t bit : bits) {
      if ((block[bit / 64] >> (bit % 64) & 1) == 0) {
        holds = false;
        break;
      }
    }
    if (!holds) continue;
    if (auto found = SearchText(impl, pattern, b * kBlockFiles, std::min(limit, (b + 1) * kBlockFiles)))
      return impl.files[*found].entry;
  }
  return nullptr;
}

}  // namespace

std::string BuildSearchPattern(std::string_view name, std::optional<std::string_view> suffix,
                               std::optional<std::string_view> set) {
  std::string pattern;
  if (!set) {
    pattern = name;
  } else if (set->empty()) {
    pattern = AnySet(name);
  } else {
    pattern = RewriteSet(name, *set);
  }
  if (suffix) {
    pattern += *suffix;
    // ASCII letters only, whatever the locale.
    for (char& c : pattern) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
  }
  return pattern;
}

const ResourceEntry* ResourceArchive::Find(std::string_view name, const ResourceEntry* start,
                                           std::optional<std::string_view> suffix,
                                           std::optional<std::string_view> set) const {
  if (start == nullptr) return nullptr;
  std::string pattern = BuildSearchPattern(name, suffix, set);
  if (!start->isDirectory) return !start->IsInvalid() && start->name.find(pattern) != std::string::npos ? start : nullptr;

  if (start != &root_) return ScanSubtree(*start, pattern);
  Impl::Lookups& lookups = impl_->lookups;
  // The tree does not change once read, so the first match of a pattern
  // stays the first match.
  {
    std::lock_guard lock(lookups.foundMutex);
    if (auto it = lookups.found.find(pattern); it != lookups.found.end()) return it->second;
  }
  std::call_once(lookups.listed, [&] { ListFiles(lookups, root_); });
  // The list is only read from here on; two callers searching the same new
  // pattern at once find the same entry, and the first to finish keeps it.
  const ResourceEntry* entry = SearchListed(lookups, pattern);
  std::lock_guard lock(lookups.foundMutex);
  lookups.found.emplace(std::move(pattern), entry);
  return entry;
}

}  // namespace kn
