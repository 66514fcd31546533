#pragma once
// Raw textures (.raw), their TGA export and the output names of textures.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace kn {

struct ArchiveSet;
struct ExportRun;
struct AspectMesh;
struct NodeMesh;

struct RawImage {
  std::uint32_t header[3] = {0, 0, 0};
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::byte> pixels;  // width * height * 4, B G R A
};

// The image, or why there is none: the entry is shorter than its header or
// its first level (with the offset where that starts).
Result<RawImage> LoadRawImage(std::span<const std::byte> bytes);

// The output name (at most 16 characters) of a texture, shared by the .tga
// files and the models' bitmap lines: the name without its first four
// characters, dots among the first 16 made '_', a longer tail folded into the
// first 16 as lower-case letters. Path separators, NUL and control characters
// become '_', so that no name leaves the folder it is written into.
std::string TextureResRef(std::string_view name);

// The TGA file bytes of an image: an 18-byte header (uncompressed
// true-colour, 32 bits, bottom-left origin) and the rows as they stand.
std::vector<std::byte> EncodeTga(const RawImage& image);

// The TGA of a .raw entry's largest level without copying its pixels: the
// header and a view of the pixels in bytes, together the same bytes as
// EncodeTga(*LoadRawImage(bytes)). Fails where LoadRawImage fails.
struct RawTga {
  std::array<std::byte, 18> header{};
  std::span<const std::byte> pixels;
};
Result<RawTga> TgaOfRaw(std::span<const std::byte> bytes);

// Write every texture of a mesh into the run's files as TextureResRef(...) +
// ".tga". Aspect textures: objects archive, then terrain, named after the
// aspect's texture name. Node textures: FindNodeTexture, named after the
// entry found. A texture already written from the same entry is not read
// again. Textures that cannot be found or read are left out and told to the
// run's log, with the chunks that did not inflate.
void ExportAspectTextures(const AspectMesh& mesh, ExportRun& run, const ArchiveSet& archives);
void ExportNodeTextures(const NodeMesh& mesh, ExportRun& run, const ArchiveSet& archives);

// The terrain entry a node texture group's texture is taken from: the node's
// texture set first, then any set. Shared by the texture export and the tile
// models' bitmap lines, so that both agree.
const struct ResourceEntry* FindNodeTexture(const ArchiveSet& archives, std::string_view textureName,
                                            std::string_view textureSet);

}  // namespace kn
