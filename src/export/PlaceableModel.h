#pragma once
// NWN ASCII models of placeables.

#include <string>
#include <string_view>

#include "dsres/Geometry.h"

namespace kn {

struct ExportRun;
class TextWriter;
struct ArchiveSet;
struct AspectMesh;
struct Placeable;

// One trimesh node per material (sub-mesh records in order, their materials in
// order), numbered from firstNode; the bitmap is TextureResRef of the texture
// name at the material's texture index, empty when there is none. Returns
// firstNode + the number of materials.
int WriteAspectTrimeshes(TextWriter& out, const AspectMesh& mesh, std::string_view parent, int firstNode);

// modelName + ".mdl" and the aspect's textures into the run's files; nothing
// when the aspect cannot be loaded (told to the run's log).
void WritePlaceableModel(const Placeable& placeable, ExportRun& run, std::string_view modelName,
                         const ArchiveSet& archives);

}  // namespace kn
