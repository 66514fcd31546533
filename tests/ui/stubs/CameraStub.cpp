// Stands in for the camera's code while it is not in src/preview: the reset
// values and no movement. Weak, so the real code wins wherever it is linked.
#include "preview/Camera.h"

namespace kn {

[[gnu::weak]] void ResetCamera(Camera& camera) {
  camera = Camera{};
  camera.distance = 30;
}
[[gnu::weak]] Matrix4 ViewMatrix(const Camera&) {
  Matrix4 m;
  for (int i = 0; i < 4; ++i) m.m[static_cast<std::size_t>(i)][static_cast<std::size_t>(i)] = 1;
  return m;
}
[[gnu::weak]] void CameraDrag(Camera& camera, int count, int, int dy) {
  if (count == 2) camera.distance += static_cast<float>(dy);
}
[[gnu::weak]] Matrix4 PreviewProjection(int, int) { return ViewMatrix(Camera{}); }

}  // namespace kn
