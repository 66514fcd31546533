/*
 * Finds which texture sets an archive offers for a texture by looking for files whose names differ
 * from it only in the set part. ListTextureSets turns the texture name into a pattern, CollectSets
 * walks the directories for names containing it, and SetOfFile cuts the set out of each match.
 * PreselectedTextureSet and ChosenTextureSet link the listed entries to the shorter name a node
 * keeps.
 */
#include "ui/edit/TextureSets.h"

#include <algorithm>

#include "dsres/ResourceArchive.h"

namespace kn {

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  // The sizes must be compared first, because this form of std::equal reads b for the whole length
  // of a.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

// An empty start matches any text, so a node without a texture set preselects the first entry.
bool BeginsIgnoringCase(std::string_view text, std::string_view start) {
  return text.size() >= start.size() && EqualIgnoringCase(text.substr(0, start.size()), start);
}

// The set a texture file's name stands for: from its fifth character, at
// most 20 characters, up to the first '_'.
std::optional<std::string_view> SetOfFile(std::string_view fileName) {
  if (fileName.size() <= 4)
    return std::nullopt;
  // For "b_t_grass_01.raw" the window is "grass_01.raw" and the result "grass". The result is a
  // view into fileName and must not outlive it.
  const std::string_view window = fileName.substr(4, 20);
  const std::size_t cut = window.find('_');
  if (cut == std::string_view::npos)
    return std::nullopt;
  return window.substr(0, cut);
}

void CollectSets(const ResourceEntry& directory, std::string_view pattern, std::vector<std::string>& list) {
  for (const ResourceEntry& child : directory.children) {
    if (child.isDirectory) {
      CollectSets(child, pattern, list);
      continue;
    }
    // A file the lookup would not return offers no set either.
    if (child.IsInvalid() || child.name.find(pattern) == std::string_view::npos)
      continue;
    const std::optional<std::string_view> set = SetOfFile(child.name.View());
    if (!set)
      continue;
    const bool known = std::any_of(list.begin(), list.end(),
                                   [&](const std::string& entry) { return EqualIgnoringCase(entry, *set); });
    // The list gets its own copy of the characters, in the spelling met first.
    if (!known)
      list.emplace_back(*set);
  }
}

}  // namespace

void ListTextureSets(std::string_view textureName, const ResourceEntry& directory, std::string_view extension,
                     std::vector<std::string>& list) {
  // "b_t_grass_01" with ".raw" gives the pattern "_01.raw", which also matches "b_t_stone_01.raw"
  // and so lists "stone".
  const std::string text = std::string(textureName).append(extension);
  // The first four characters hold the texture's kind ("b_t_"); the set
  // follows, and the pattern starts after it.
  const std::size_t underscore = text.size() > 4 ? text.find('_', 4) : std::string::npos;
  if (underscore == std::string::npos)
    return;
  CollectSets(directory, std::string_view(text).substr(underscore), list);
}

std::vector<std::string> ListTextureSets(std::string_view textureName, const ResourceArchive& terrain,
                                         std::string_view extension) {
  std::vector<std::string> list;
  ListTextureSets(textureName, terrain.Root(), extension, list);
  return list;
}

std::optional<std::size_t> PreselectedTextureSet(const std::vector<std::string>& sets, std::string_view textureSet) {
  if (sets.empty())
    return std::nullopt;
  // Beginnings are compared because the node's name may have been cut: "mountainpass" is kept as
  // "mountainp" and still finds its entry.
  for (std::size_t i = 0; i < sets.size(); ++i)
    if (BeginsIgnoringCase(sets[i], textureSet))
      return i;
  return 0;
}

std::string ChosenTextureSet(std::string_view entry) { return std::string(entry.substr(0, kTextureSetLength)); }

}  // namespace kn
