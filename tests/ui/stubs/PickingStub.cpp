// Stands in for picking while its code is not in src/preview: nothing is hit.
#include "preview/Picking.h"

namespace kn {

[[gnu::weak]] std::optional<FacePick> PickFace(const SceneList&, const Matrix4&, const Matrix4&, int, int, int, int) {
  return std::nullopt;
}
[[gnu::weak]] float RayTriangleDistance(Vec3, Vec3, Vec3, Vec3, Vec3) { return 1e10f; }

}  // namespace kn
