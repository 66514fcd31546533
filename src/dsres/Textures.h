#pragma once
// Raw textures (.raw), their TGA export and the output names of textures.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kn {

struct ArchiveSet;
struct AspectMesh;
struct NodeMesh;

struct RawImage {
  std::uint32_t header[3] = {0, 0, 0};
  std::uint16_t width = 0;
  std::uint16_t height = 0;
  std::vector<std::byte> pixels;  // width * height * 4, B G R A
};

// None when the entry is shorter than its header and first level.
std::optional<RawImage> LoadRawImage(std::span<const std::byte> bytes);

// The output name (at most 16 characters) of a texture, shared by the .tga
// files and the models' bitmap lines.
std::string TextureResRef(std::string_view name);

// The TGA file bytes of an image.
std::vector<std::byte> EncodeTga(const RawImage& image);
bool WriteTga(const RawImage& image, const std::filesystem::path& path);

// Write every texture of a mesh as folder / TextureResRef(...) + ".tga".
void ExportAspectTextures(const AspectMesh& mesh, const std::filesystem::path& folder,
                          const ArchiveSet& archives);
void ExportNodeTextures(const NodeMesh& mesh, const std::filesystem::path& folder,
                        const ArchiveSet& archives);

// The terrain entry a node texture group's texture is taken from: the node's
// texture set first, then any set. Shared by the texture export and the tile
// models' bitmap lines, so that both agree.
const struct ResourceEntry* FindNodeTexture(const ArchiveSet& archives, std::string_view textureName,
                                            std::string_view textureSet);

}  // namespace kn
