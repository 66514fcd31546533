#include "preview/Framing.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "dsres/AspectMesh.h"
#include "dsres/NodeMesh.h"

namespace kn {

namespace {

// Nearer than this along the view axis, a framed corner would come close to
// the near plane and to the faces that picking leaves out (2 units).
constexpr float kNearestFramed = 2.5f;

std::array<Vec3, 8> Corners(const Box& box) {
  std::array<Vec3, 8> corners;
  for (int i = 0; i < 8; ++i)
    corners[static_cast<std::size_t>(i)] = {(i & 1) ? box.max.x : box.min.x, (i & 2) ? box.max.y : box.min.y,
                                            (i & 4) ? box.max.z : box.min.z};
  return corners;
}

// The camera's turn, display space to view space (rows, for row vectors).
struct Turn {
  Matrix4 m;
  explicit Turn(const Camera& camera) : m(Multiply(RotationZ(camera.yaw), RotationX(camera.pitch))) {}
  Vec3 Apply(Vec3 v) const {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0], v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
  }
  // View space back to display space (the transpose).
  Vec3 Undo(Vec3 v) const {
    return {v.x * m.m[0][0] + v.y * m.m[0][1] + v.z * m.m[0][2], v.x * m.m[1][0] + v.y * m.m[1][1] + v.z * m.m[1][2],
            v.x * m.m[2][0] + v.y * m.m[2][1] + v.z * m.m[2][2]};
  }
  Vec3 Axis() const { return Undo({0, 0, 1}); }  // the view direction in display space
};

// Where the view axis through p meets the ground (z = 0), the orbit centre's
// plane; straight below p when the view runs along the ground.
Vec3 OnGround(Vec3 p, const Turn& turn) {
  const Vec3 axis = turn.Axis();
  if (std::fabs(axis.z) < 1e-3f) return {p.x, p.y, 0};
  const float s = p.z / axis.z;
  return {p.x - s * axis.x, p.y - s * axis.y, 0};
}

struct Lens {
  float sx, sy;  // the projection's x and y scales
};

Lens LensOf(int width, int height) {
  const Matrix4 p = PreviewProjection(width, height);
  return {p.m[0][0], p.m[1][1]};
}

// The least distance at which every corner lies within fill of the edges,
// seen from the orbit centre o.
float FitDistance(const std::array<Vec3, 8>& corners, Vec3 o, const Turn& turn, Lens lens, float fill) {
  float d = -1e30f;
  for (const Vec3& c : corners) {
    const Vec3 q = turn.Apply(Sub(c, o));
    d = std::max({d, std::fabs(q.x) * lens.sx / fill - q.z, std::fabs(q.y) * lens.sy / fill - q.z,
                  kNearestFramed - q.z});
  }
  return d;
}

}  // namespace

Box Union(const Box& a, const Box& b) {
  if (IsEmpty(a)) return b;
  if (IsEmpty(b)) return a;
  Box box = a;
  Extend(box, b.min);
  Extend(box, b.max);
  return box;
}

Box NodeDisplayBox(const NodeMesh& mesh) {
  Box box;
  auto add = [&](Vec3 local) {
    const Vec3 p = Add(RotateVector(local, mesh.orientation), mesh.position);
    Extend(box, Vec3{-p.x, p.y, p.z});
  };
  for (const NodeVertex& v : mesh.vertices) add(v.position);
  if (mesh.vertices.empty()) {
    add(mesh.bounds1);
    add(mesh.bounds2);
  }
  return box;
}

Box AspectDisplayBox(const AspectMesh& mesh) {
  Box box;
  auto add = [&](Vec3 p) {
    Extend(box, Vec3{mesh.offset.x + mesh.scale * p.x, mesh.offset.y + mesh.scale * p.y, mesh.offset.z + mesh.scale * p.z});
  };
  for (const SubMesh& sub : mesh.subMeshes) {
    for (const Vec3& p : sub.positions) add(p);
    for (const WeightedCorner& c : sub.weightedCorners) add(c.position);
  }
  return box;
}

Box SceneDisplayBox(const SceneList& scene) {
  Box box;
  for (const ScenePart& part : scene) {
    if (part.nodeMesh && part.partIndex == 0)
      box = Union(box, NodeDisplayBox(*part.nodeMesh));
    else if (part.aspectMesh && part.partIndex == 0)
      box = Union(box, AspectDisplayBox(*part.aspectMesh));
  }
  // A box of broken coordinates frames nothing.
  for (float v : {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z})
    if (!std::isfinite(v)) return Box{};
  return box;
}

Box CellMarkerBox(int column, int row) {
  const float x = 12.0f * static_cast<float>(column);
  const float y = -12.0f * static_cast<float>(row);
  return Box{{x - 6, y - 6, 0}, {x + 6, y + 6, 0.01f}};
}

Camera FrameBox(const Camera& camera, const Box& box, int width, int height) {
  if (IsEmpty(box) || width <= 0 || height <= 0) return camera;
  const Turn turn(camera);
  const Lens lens = LensOf(width, height);
  const std::array<Vec3, 8> corners = Corners(box);
  // The aim is a point of the view axis near the box, the distance the
  // eye's from it; perspective makes the nearer side look larger, so a few
  // steps move the aim until the box's picture is centred as well as held.
  Vec3 aim{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2};
  float d = FitDistance(corners, aim, turn, lens, kFrameFill);
  for (int step = 0; step < 12; ++step) {
    float x0 = 1e30f, x1 = -1e30f, y0 = 1e30f, y1 = -1e30f;
    for (const Vec3& c : corners) {
      const Vec3 q = turn.Apply(Sub(c, aim));
      const float w = q.z + d;
      x0 = std::min(x0, q.x * lens.sx / w);
      x1 = std::max(x1, q.x * lens.sx / w);
      y0 = std::min(y0, q.y * lens.sy / w);
      y1 = std::max(y1, q.y * lens.sy / w);
    }
    const float ex = (x0 + x1) / 2, ey = (y0 + y1) / 2;
    if (std::fabs(ex) < 1e-4f && std::fabs(ey) < 1e-4f) break;
    aim = Add(aim, turn.Undo({ex * d / lens.sx, ey * d / lens.sy, 0}));
    d = FitDistance(corners, aim, turn, lens, kFrameFill);
  }
  // The orbit centre is where the axis meets the ground: the same eye, seen
  // from there.
  const Vec3 o = OnGround(aim, turn);
  d = FitDistance(corners, o, turn, lens, kFrameFill);
  Camera framed = camera;
  framed.targetX = -o.x;
  framed.targetY = -o.y;
  framed.distance = d;
  return framed;
}

bool BoxInView(const Camera& camera, const Box& box, int width, int height, float fill) {
  if (IsEmpty(box) || width <= 0 || height <= 0) return true;
  const Turn turn(camera);
  const Lens lens = LensOf(width, height);
  const Vec3 o{-camera.targetX, -camera.targetY, 0};
  for (const Vec3& c : Corners(box)) {
    const Vec3 q = turn.Apply(Sub(c, o));
    const float w = q.z + camera.distance;
    if (w < 1.0f) return false;
    if (std::fabs(q.x * lens.sx) > fill * w || std::fabs(q.y * lens.sy) > fill * w) return false;
  }
  return true;
}

Camera KeepInView(const Camera& camera, const Box& box, int width, int height) {
  return BoxInView(camera, box, width, height) ? camera : FrameBox(camera, box, width, height);
}

Camera StartCamera() {
  Camera camera;
  camera.pitch = -2.3561945f;  // -3 pi / 4
  return camera;
}

void WheelZoom(Camera& camera, int delta) {
  const float factor = std::pow(kWheelNotchFactor, static_cast<float>(delta) / 120.0f);
  camera.distance = std::clamp(camera.distance * factor, kMinWheelDistance, kMaxWheelDistance);
}

float FarPlaneFor(const Camera& camera) { return std::max(100.0f, 3.0f * std::fabs(camera.distance)); }

}  // namespace kn
