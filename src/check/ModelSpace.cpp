#include "check/ModelSpace.h"

#include <cmath>

namespace kn {

namespace {

// The axis-angle rotation of v (a zero axis or angle leaves it as it is).
Vec3 Rotate(Vec3 v, const std::array<float, 4>& o) {
  const double ax = o[0], ay = o[1], az = o[2], angle = o[3];
  const double length = std::sqrt(ax * ax + ay * ay + az * az);
  if (length == 0 || angle == 0) return v;
  const double x = ax / length, y = ay / length, z = az / length;
  const double c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const double vx = v.x, vy = v.y, vz = v.z;
  return {static_cast<float>((t * x * x + c) * vx + (t * x * y - s * z) * vy + (t * x * z + s * y) * vz),
          static_cast<float>((t * x * y + s * z) * vx + (t * y * y + c) * vy + (t * y * z - s * x) * vz),
          static_cast<float>((t * x * z - s * y) * vx + (t * y * z + s * x) * vy + (t * z * z + c) * vz)};
}

}  // namespace

std::vector<Vec3> ModelSpaceVerts(const AsciiModel& model, const MdlNode& node) {
  std::vector<Vec3> verts = node.verts;
  const MdlNode* at = &node;
  // A parent chain longer than the node list is a cycle; it stops there.
  for (std::size_t steps = 0; at && steps <= model.nodes.size(); ++steps) {
    for (Vec3& v : verts) v = Add(Rotate(v, at->orientation), at->position);
    if (at->parent.empty() || at->parent == "NULL") break;
    const MdlNode* parent = model.Find(at->parent);
    at = parent == at ? nullptr : parent;
  }
  return verts;
}

}  // namespace kn
