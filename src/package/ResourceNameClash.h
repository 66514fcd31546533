#pragma once
// The check before packing that every resource of the HAK has a name of its
// own: the game keeps one resource per name and type, whatever the HAK holds.

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kn {

class StagedFiles;
class TextureMemo;

// None when no two resources would share a name; otherwise the message naming
// both sources and the name. Names compare as the HAK keeps them
// (ResourceKey: cut to 16 characters, case-insensitive): two staged files
// whose names become one resource, or two texture entries of different names
// whose textures were written under one file name (the second replaced the first).
std::optional<std::string> ResourceNameClash(const StagedFiles& files, const TextureMemo& textures);
// The same for the files of these names, sorted byte by byte.
std::optional<std::string> ResourceNameClash(std::span<const std::string_view> fileNames, const TextureMemo& textures);

}  // namespace kn
