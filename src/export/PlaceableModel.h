#pragma once
// NWN ASCII models of placeables.

#include <optional>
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

// The placeable walkmesh (.pwk) of an aspect placed as its model is: a box
// around all its corners (offset + scale x corner, as the model's vertices),
// faces of material 7 ("7- No Walk") wound to face out, so that creatures
// walk round the placeable, and the two use points a creature walks to when
// told to use it, half a metre in front of and behind the box. None when the
// aspect has no corner to block.
std::optional<std::string> PlaceableWalkmeshText(const AspectMesh& mesh, std::string_view modelName);

// modelName + ".mdl", its walkmesh modelName + ".pwk" and the aspect's
// textures into the run's files, all named in lower case; nothing when the
// aspect cannot be loaded (told to the run's log).
void WritePlaceableModel(const Placeable& placeable, ExportRun& run, std::string_view modelName,
                         const ArchiveSet& archives);

}  // namespace kn
