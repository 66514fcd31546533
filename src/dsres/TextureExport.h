#pragma once
// The textures of a mesh written into an export run, and the terrain entry a
// node texture comes from.

#include <string_view>

namespace kn {

struct ArchiveSet;
struct ExportRun;
struct AspectMesh;
struct NodeMesh;
struct ResourceEntry;
struct TextureUse;

// Write every texture of a mesh into the run's files as TextureResRef(...) +
// ".tga". Aspect textures: objects archive, then terrain, named after the
// aspect's texture name. Node textures: FindNodeTexture, named after the
// entry found. A texture already written from the same entry is not read
// again. Textures that cannot be found or read are left out and told to the
// run's log, with the chunks that did not inflate.
void ExportAspectTextures(const AspectMesh& mesh, ExportRun& run, const ArchiveSet& archives);
void ExportNodeTextures(const NodeMesh& mesh, ExportRun& run, const ArchiveSet& archives);

// Puts the texture a use wants into the run's files, as the two functions
// above do for each texture: nothing when the run's memo holds it already.
void ApplyTextureUse(TextureUse& use, ExportRun& run);

// The terrain entry a node texture group's texture is taken from: the node's
// texture set first, then any set. Shared by the texture export and the tile
// models' bitmap lines, so that both agree.
const ResourceEntry* FindNodeTexture(const ArchiveSet& archives, std::string_view textureName,
                                     std::string_view textureSet);

}  // namespace kn
