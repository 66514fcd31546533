#pragma once
// Painting walkmesh materials onto the faces of a tile's nodes.

#include <optional>

#include "preview/Picking.h"

namespace kn {

// A plain left click in the walkmesh view, at the face picked there (none
// for a miss). Stores currentMaterial | group << 16 in the picked face's
// entry of faceMaterials, or with paintWholeGroup in the entry of every face
// of its texture group. Only faces that lie inside both the group's record
// and the node's faceMaterials array are written: a group record claiming
// more faces than the node holds paints what the node holds. Returns the
// number of entries written; the preview is redrawn either way.
int PaintClick(const std::optional<FacePick>& pick, int currentMaterial, bool paintWholeGroup);

}  // namespace kn
