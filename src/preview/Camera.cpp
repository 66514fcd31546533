#include "preview/Camera.h"

#include <cmath>

namespace kn {

namespace {

constexpr float kOrbitPerPixel = 0.0069813170f;  // 0.4 degrees

}  // namespace

void ResetCamera(Camera& camera) {
  camera.yaw = -3.1415927f;
  camera.pitch = -3.1415927f;
  camera.distance = 30;
  camera.targetX = 0;
  camera.targetY = 0;
}

Matrix4 ViewMatrix(const Camera& camera) {
  Matrix4 view = Multiply(Translation(camera.targetX, camera.targetY, 0), RotationZ(camera.yaw));
  view = Multiply(view, RotationX(camera.pitch));
  return Multiply(view, Translation(0, 0, camera.distance));
}

// Every step rounds to single precision, as the camera's fields are floats.
void CameraDrag(Camera& camera, int count, int dx, int dy) {
  const float fx = static_cast<float>(dx);
  const float fy = static_cast<float>(dy);
  switch (count) {
    case 3:
      camera.yaw = camera.yaw - fx * kOrbitPerPixel;
      camera.pitch = camera.pitch - fy * kOrbitPerPixel;
      break;
    case 1: {
      // The pan turns with the yaw, so that seen from above the scene follows the mouse.
      const float kc = std::cos(camera.yaw) * camera.distance * 0.002f;
      const float ks = std::sin(camera.yaw) * camera.distance * 0.002f;
      camera.targetX = camera.targetX + fx * kc + fy * ks;
      camera.targetY = camera.targetY - fx * ks + fy * kc;
      break;
    }
    case 2:
      camera.distance = camera.distance + fy * 0.1f;
      break;
    default:
      break;
  }
}

Matrix4 PreviewProjection(int width, int height) { return PreviewProjection(width, height, 100); }

Matrix4 PreviewProjection(int width, int height, float farZ) {
  return PerspectiveFovLH(0.7853982f, static_cast<float>(width) / static_cast<float>(height), 1, farZ);
}

}  // namespace kn
