#pragma once
// The preview's orbit camera. No limits: angles wrap freely, the distance
// may become zero or negative.

#include "preview/Matrix.h"

namespace kn {

struct Camera {
  float yaw = -3.1415927f;
  float pitch = -3.1415927f;
  float distance = 20;
  float targetX = 0;
  float targetY = 0;
};

// yaw, pitch -pi, distance 30 (not the start value 20), target 0.
void ResetCamera(Camera& camera);
// Translation(targetX, targetY, 0) x RotationZ(yaw) x RotationX(pitch) x Translation(0, 0, distance).
Matrix4 ViewMatrix(const Camera& camera);
// The drag of the pressed-button count: 3 orbits (0.4 degrees a pixel), 1
// pans, 2 zooms, others nothing.
void CameraDrag(Camera& camera, int count, int dx, int dy);
// The preview's projection for a client area: PerspectiveFovLH(0.7853982,
// width / height, 1, 100). Callers skip a zero-sized area.
Matrix4 PreviewProjection(int width, int height);
// The same with another far plane, for a camera further out than 100 allows.
Matrix4 PreviewProjection(int width, int height, float farZ);

}  // namespace kn
