#pragma once
// Aiming the camera at what is being worked on: the boxes of what the
// preview shows, in display space (the space after the world transforms,
// where node space is mirrored in x), and the camera that fits a box into
// the preview. Yaw and pitch are always kept; only the orbit centre and the
// distance change.

#include "dsres/Geometry.h"
#include "preview/Camera.h"
#include "project/Scene.h"

namespace kn {

// The part of the preview's half-size a framed box may take: 0.9 leaves a
// margin of 5 % of the preview's width (and height) on each side.
inline constexpr float kFrameFill = 0.9f;
// The wheel's zoom: each notch (120 eighths of a degree) multiplies the
// distance by 0.9, kept within these limits.
inline constexpr float kWheelNotchFactor = 0.9f;
inline constexpr float kMinWheelDistance = 2.0f;
inline constexpr float kMaxWheelDistance = 500.0f;

inline bool IsEmpty(const Box& box) {
  return !(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z);
}
Box Union(const Box& a, const Box& b);

// A node mesh's vertices as shown, or its two header corners when it has
// none; an aspect's positions and weighted corners scaled and offset.
Box NodeDisplayBox(const NodeMesh& mesh);
Box AspectDisplayBox(const AspectMesh& mesh);
// Everything the scene shows; empty for an empty scene.
Box SceneDisplayBox(const SceneList& scene);
// The highlighted cell's outline (12 x 12 around its centre at height 0).
Box CellMarkerBox(int column, int row);

// The camera of the same yaw and pitch that shows the whole box centred in
// a preview of width x height, its farthest corner at kFrameFill of the way
// to the edge. An empty box or a zero-sized preview changes nothing.
Camera FrameBox(const Camera& camera, const Box& box, int width, int height);
// Whether every corner of the box lies in front of the eye (beyond the near
// plane) and within fill of the way to the preview's edges.
bool BoxInView(const Camera& camera, const Box& box, int width, int height, float fill = 1.0f);
// FrameBox, only when the box is not already fully in view.
Camera KeepInView(const Camera& camera, const Box& box, int width, int height);

// The window's first view: tilted 45 degrees from straight down, looking
// towards +y (framed on what is shown once the preview has a size).
Camera StartCamera();
// One wheel step of delta eighths of a degree (120 a notch; positive turns
// away from the user and zooms in).
void WheelZoom(Camera& camera, int delta);
// The far plane the preview's projection needs for the camera: 100 as long
// as that holds a scene framed at this distance, further out beyond.
float FarPlaneFor(const Camera& camera);

}  // namespace kn
