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

// Files of the subtree in depth-first stored order, invalid entries left out.
void ListFiles(const ResourceEntry& dir, std::vector<ResourceArchive::Impl::FileName>& out) {
  for (const ResourceEntry& child : dir.children) {
    if (child.isDirectory) {
      ListFiles(child, out);
    } else if (!child.IsInvalid()) {
      out.push_back({child.name, &child});
    }
  }
}

const ResourceEntry* Scan(const std::vector<ResourceArchive::Impl::FileName>& files, std::string_view pattern) {
  for (const auto& f : files) {
    if (f.name.find(pattern) != std::string_view::npos) return f.entry;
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

const ResourceEntry* FindEntry(const ResourceArchive& archive, std::string_view name, const ResourceEntry* start,
                               std::optional<std::string_view> suffix, std::optional<std::string_view> set) {
  if (start == nullptr) return nullptr;
  std::string pattern = BuildSearchPattern(name, suffix, set);
  if (!start->isDirectory) return !start->IsInvalid() && start->name.find(pattern) != std::string::npos ? start : nullptr;

  ResourceArchive::Impl& impl = archive.impl();
  if (start != &archive.Root()) {
    std::vector<ResourceArchive::Impl::FileName> files;
    ListFiles(*start, files);
    return Scan(files, pattern);
  }
  // The tree does not change once read, so the first match of a pattern
  // stays the first match.
  if (auto it = impl.found.find(pattern); it != impl.found.end()) return it->second;
  if (!impl.filesListed) {
    ListFiles(archive.Root(), impl.files);
    impl.filesListed = true;
  }
  const ResourceEntry* entry = Scan(impl.files, pattern);
  impl.found.emplace(std::move(pattern), entry);
  return entry;
}

}  // namespace kn
