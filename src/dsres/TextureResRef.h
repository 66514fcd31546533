#pragma once
// The output names of textures.

#include <string>
#include <string_view>

namespace kn {

// The output name (at most 16 characters) of a texture, shared by the .tga
// files and the models' bitmap lines: the name without its first four
// characters, dots among the first 16 made '_', a longer tail folded into the
// first 16 as lower-case letters. Path separators, NUL and control characters
// become '_', so that no name leaves the folder it is written into. Then
// the name is put in lower case (LowerResRef).
std::string TextureResRef(std::string_view name);

// NWN's resource names are case-insensitive and stored in lower case: every
// name of a resource in the HAK, and every reference to one inside its files,
// is written with the ASCII letters A-Z made a-z (nothing else changes).
std::string LowerResRef(std::string_view name);

// What a HAK keeps of a file's name, in the form two names that the game
// takes for one compare equal: the name up to its first dot cut to 16
// characters and the type (the three characters after the dot), lower-cased
// ("Smp01_1000000_100.MDL" -> "smp01_1000000_10.mdl").
std::string ResourceKey(std::string_view fileName);

}  // namespace kn
