#include "preview/Picking.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "preview/NodeGroupSpan.h"

namespace kn {

namespace {

constexpr float kMiss = 1e10f;
// Faces whose first corner lies this near the eye are never picked.
constexpr float kNearest = 2.0f;

struct Ray {
  Vec3 origin;
  Vec3 direction;
};

// The ray in node space from the eye through a point of a client area that is
// not zero-sized: the node world transform mirrors x, so the ray is mirrored back.
Ray RayAt(const Matrix4& projection, const Matrix4& view, int clientWidth, int clientHeight, int x, int y) {
  const auto& p = projection.m;
  const Matrix4 inverse = Inverse(view);
  const auto& i = inverse.m;
  const float px = (2.0f * static_cast<float>(x) / static_cast<float>(clientWidth) - 1) / p[0][0];
  const float py = -((2.0f * static_cast<float>(y) / static_cast<float>(clientHeight) - 1) / p[1][1]);
  return {{-i[3][0], i[3][1], i[3][2]},
          {-(px * i[0][0] + py * i[1][0] + i[2][0]), px * i[0][1] + py * i[1][1] + i[2][1],
           px * i[0][2] + py * i[1][2] + i[2][2]}};
}

struct RayHit {
  float cornerDistance;  // from the ray's origin to the triangle's first corner
  float along;           // how far along the ray, in lengths of its direction
};

// Where the ray from o along d meets the front of the triangle ahead of o.
std::optional<RayHit> HitTriangle(Vec3 o, Vec3 d, Vec3 c0, Vec3 c1, Vec3 c2) {
  const Vec3 e1 = Sub(c1, c0);
  const Vec3 e2 = Sub(c2, c0);
  const Vec3 p = Cross(d, e2);
  const float det = Dot(e1, p);
  // Back faces and faces seen edge-on.
  if (det < 0.00001f)
    return std::nullopt;
  const Vec3 s = Sub(o, c0);
  const float u = Dot(s, p);
  if (u < 0 || u > det)
    return std::nullopt;
  const Vec3 q = Cross(s, e1);
  const float v = Dot(d, q);
  if (v < 0 || u + v > det)
    return std::nullopt;
  // The hit point lies behind the origin when e2 . q (the distance along the
  // ray, times det) is negative: such a face is behind the eye, never under the cursor.
  const float along = Dot(e2, q);
  if (along < 0)
    return std::nullopt;
  return RayHit{std::sqrt(s.x * s.x + s.y * s.y + s.z * s.z), along / det};
}

// Every face of the scene's nodes that the ray from eye along d meets at its
// front, farther than kNearest from the eye by its first corner: visit(mesh,
// part index, face, hit).
template <typename Visit>
void ForEachHit(const SceneList& scene, Vec3 eye, Vec3 d, Visit&& visit) {
  for (const ScenePart& part : scene) {
    // Only nodes are picked; an aspect is never in a scene that is picked in.
    if (!part.nodeMesh)
      continue;
    NodeMesh& mesh = *part.nodeMesh;
    const NodeGroupSpan span = GroupSpan(mesh, part.partIndex);
    const Vec3 o = Sub(eye, mesh.position);
    const std::size_t triangles =
        part.triangleCount > 0 ? std::min(span.triangleCount, static_cast<std::size_t>(part.triangleCount)) : 0;
    for (std::size_t t = 0; t < triangles; ++t) {
      const auto corners = span.Triangle(t);
      if (!corners)
        continue;
      Vec3 c[3];
      for (int k = 0; k < 3; ++k)
        c[k] = RotateVector(mesh.vertices[span.firstVertex + (*corners)[static_cast<std::size_t>(k)]].position,
                       mesh.orientation);
      const std::optional<RayHit> hit = HitTriangle(o, d, c[0], c[1], c[2]);
      if (hit && hit->cornerDistance > kNearest)
        visit(mesh, part.partIndex, static_cast<int>(t), *hit);
    }
  }
}

}  // namespace

float RayTriangleDistance(Vec3 o, Vec3 d, Vec3 c0, Vec3 c1, Vec3 c2) {
  const std::optional<RayHit> hit = HitTriangle(o, d, c0, c1, c2);
  // Hits rank by the distance to the first corner, not along the ray.
  return hit ? hit->cornerDistance : kMiss;
}

std::optional<FacePick> PickFace(const SceneList& scene, const Matrix4& projection, const Matrix4& view,
                                 int clientWidth, int clientHeight, int x, int y) {
  if (clientWidth <= 0 || clientHeight <= 0 || scene.empty())
    return std::nullopt;
  const auto [eye, d] = RayAt(projection, view, clientWidth, clientHeight, x, y);
  float best = kMiss;
  std::optional<FacePick> pick;
  ForEachHit(scene, eye, d, [&](NodeMesh& mesh, int group, int face, const RayHit& hit) {
    if (hit.cornerDistance < best) {
      best = hit.cornerDistance;
      pick = FacePick{&mesh, group, face};
    }
  });
  return pick;
}

std::optional<Vec3> SurfacePointAt(const SceneList& scene, const Matrix4& projection, const Matrix4& view,
                                   int clientWidth, int clientHeight, int x, int y) {
  if (clientWidth <= 0 || clientHeight <= 0)
    return std::nullopt;
  const auto [eye, d] = RayAt(projection, view, clientWidth, clientHeight, x, y);
  std::optional<float> nearest;
  ForEachHit(scene, eye, d, [&](NodeMesh&, int, int, const RayHit& hit) {
    if (!nearest || hit.along < *nearest) nearest = hit.along;
  });
  if (!nearest)
    return GroundPointAt(projection, view, clientWidth, clientHeight, x, y);
  return Vec3{eye.x + *nearest * d.x, eye.y + *nearest * d.y, eye.z + *nearest * d.z};
}

std::optional<Vec3> GroundPointAt(const Matrix4& projection, const Matrix4& view, int clientWidth,
                                  int clientHeight, int x, int y) {
  if (clientWidth <= 0 || clientHeight <= 0)
    return std::nullopt;
  const Ray ray = RayAt(projection, view, clientWidth, clientHeight, x, y);
  if (!std::isfinite(ray.direction.z) || std::fabs(ray.direction.z) < 1e-6f)
    return std::nullopt;
  const float t = -ray.origin.z / ray.direction.z;
  if (!std::isfinite(t) || t < 0)
    return std::nullopt;
  return Vec3{ray.origin.x + t * ray.direction.x, ray.origin.y + t * ray.direction.y, 0};
}

std::optional<std::array<int, 2>> CellAt(const CellGrid& grid, const SceneList& scene, const Matrix4& projection,
                                         const Matrix4& view, int clientWidth, int clientHeight, int x, int y) {
  if (grid.columns <= 0 || grid.rows <= 0)
    return std::nullopt;
  const std::optional<Vec3> ground = SurfacePointAt(scene, projection, view, clientWidth, clientHeight, x, y);
  if (!ground)
    return std::nullopt;
  const float u = (ground->x - grid.box.min.x) / 12.0f;
  const float v = (ground->y - grid.box.min.y) / 12.0f;
  // Compared as floats first: a point far off the grid never reaches an int.
  if (!(u >= 0 && v >= 0 && u < static_cast<float>(grid.columns) && v < static_cast<float>(grid.rows)))
    return std::nullopt;
  return std::array<int, 2>{std::min(static_cast<int>(u), grid.columns - 1), std::min(static_cast<int>(v), grid.rows - 1)};
}

}  // namespace kn
