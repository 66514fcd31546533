#pragma once
// The check before packing that every resource of the HAK has a name of its
// own: the game keeps one resource per name and type, whatever the HAK holds.

#include <optional>
#include <string>

namespace kn {

class StagedFiles;
class TextureMemo;

// None when no two resources would share a name; otherwise the message naming
// both sources and the name. Names compare as the HAK keeps them
// (ResourceKey: cut to 16 characters, case-insensitive): two staged files
// whose names become one resource, or two texture entries of different names
// whose textures were written under one file name (the second replaced the first).
std::optional<std::string> ResourceNameClash(const StagedFiles& files, const TextureMemo& textures);

}  // namespace kn
