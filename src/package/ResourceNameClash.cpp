#include "package/ResourceNameClash.h"

#include <string_view>
#include <unordered_map>
#include <vector>

#include "dsres/ExportRun.h"
#include "dsres/TextureResRef.h"
#include "package/HakWriter.h"
#include "platform/StagedFiles.h"

namespace kn {

std::optional<std::string> ResourceNameClash(const StagedFiles& files, const TextureMemo& textures) {
  std::vector<std::string_view> names;
  for (const auto& [name, staged] : files.Files()) names.push_back(name);
  return ResourceNameClash(names, textures);
}

std::optional<std::string> ResourceNameClash(std::span<const std::string_view> fileNames, const TextureMemo& textures) {
  if (const auto& clash = textures.FirstClash()) {
    return "The textures " + clash->first + " and " + clash->second + " would both be the resource " +
           ResourceKey(clash->fileName) + " in the HAK, and the game would show one of them for both.";
  }
  // The files the HAK would pack, as PackHak picks them.
  std::unordered_map<std::string, std::string_view> owner;
  for (std::string_view name : fileNames) {
    if (name.empty() || name[0] == '.' || !HakResourceType(name)) continue;
    auto [it, first] = owner.try_emplace(ResourceKey(name), name);
    if (!first) {
      return "The files " + std::string(it->second) + " and " + std::string(name) + " would both be the resource " +
             it->first +
             " in the HAK (a resource name has at most 16 characters, in any case), and the game would read one "
             "of them for both.";
    }
  }
  return std::nullopt;
}

}  // namespace kn
