#pragma once
// Where a model node's vertices lie in the model's own frame: its position
// and orientation (axis and angle), and those of every parent up to the root.

#include <vector>

#include "check/AsciiModel.h"
#include "dsres/Geometry.h"

namespace kn {

std::vector<Vec3> ModelSpaceVerts(const AsciiModel& model, const MdlNode& node);

}  // namespace kn
