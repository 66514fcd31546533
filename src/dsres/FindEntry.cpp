#include <string.h>  // memmem

#include <algorithm>
#include <iterator>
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

void ListFiles(ResourceArchive::Impl::Lookups& impl, const ResourceEntry& root) {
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
}

// The first listed file whose name contains pattern.
const ResourceEntry* SearchListed(const ResourceArchive::Impl::Lookups& impl, std::string_view pattern) {
  if (impl.files.empty()) return nullptr;
  // No name holds a zero byte; in the joined text such a pattern could only
  // match across the end of a name.
  if (pattern.find('\0') != std::string_view::npos) return nullptr;
  if (pattern.empty()) return impl.files.front().entry;
  const void* at = memmem(impl.fileNames.data(), impl.fileNames.size(), pattern.data(), pattern.size());
  if (at == nullptr) return nullptr;
  std::size_t offset = static_cast<std::size_t>(static_cast<const char*>(at) - impl.fileNames.data());
  // The name the match begins in is the last one starting at or before it.
  auto after = std::upper_bound(impl.files.begin(), impl.files.end(), offset,
                                [](std::size_t value, const auto& file) { return value < file.start; });
  return std::prev(after)->entry;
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
