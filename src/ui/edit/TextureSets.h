#pragma once
// The texture sets the tile view offers for a picked node: the sets in which
// the terrain archive holds the node's textures.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kn {

class ResourceArchive;
struct ResourceEntry;

// A texture set holds at most this many characters (the project file's field).
inline constexpr std::size_t kTextureSetLength = 9;

// Appends to list the sets of textureName found below directory. The pattern
// is textureName + extension from its first '_' at or after the fifth
// character, so that the files of every set of that texture match (a name
// without such a '_' adds nothing). Files are visited depth-first in stored
// order; a matching file name gives the text from its fifth character on,
// at most 20 characters, cut at its first '_' (a file whose window holds no
// '_' gives nothing). A result already listed, ignoring case, is not
// repeated; the list is not sorted.
void ListTextureSets(std::string_view textureName, const ResourceEntry& directory, std::string_view extension,
                     std::vector<std::string>& list);
// The same over the whole terrain archive, into a new list.
std::vector<std::string> ListTextureSets(std::string_view textureName, const ResourceArchive& terrain,
                                         std::string_view extension);

// The entry to select for a node whose texture set is textureSet: the first
// that begins with it, ignoring case, else the first; none for an empty list.
std::optional<std::size_t> PreselectedTextureSet(const std::vector<std::string>& sets, std::string_view textureSet);

// A chosen entry as the node keeps it: cut to kTextureSetLength characters,
// which is what the project file stores and a reload gives back.
std::string ChosenTextureSet(std::string_view entry);

}  // namespace kn
