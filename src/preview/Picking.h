#pragma once
// Which node face lies under a point of the preview.

#include <array>
#include <optional>

#include "dsres/Geometry.h"
#include "preview/Matrix.h"
#include "preview/Overlay.h"
#include "project/Scene.h"

namespace kn {

struct FacePick {
  NodeMesh* mesh = nullptr;
  int group = 0;  // the hit part's part index
  int face = 0;   // triangle inside the group, 0-based
};

// None for a miss, an empty scene or a zero-sized client area. x, y in
// logical pixels from the client area's top-left corner.
std::optional<FacePick> PickFace(const SceneList& scene, const Matrix4& projection, const Matrix4& view,
                                 int clientWidth, int clientHeight, int x, int y);
// Distance from o to c0 when the ray from o along d hits the front of the
// triangle ahead of o, else 1e10.
float RayTriangleDistance(Vec3 o, Vec3 d, Vec3 c0, Vec3 c1, Vec3 c2);

// The point of the ground (z = 0, node space) under a point of the preview;
// none for a zero-sized client area or a ray that meets the ground only
// behind the eye or never (parallel to it).
std::optional<Vec3> GroundPointAt(const Matrix4& projection, const Matrix4& view, int clientWidth,
                                  int clientHeight, int x, int y);
// The point of the scene's nodes under a point of the preview: the nearest
// along the ray of the faces PickFace could pick there; where the ray meets
// none, the ground's (GroundPointAt).
std::optional<Vec3> SurfacePointAt(const SceneList& scene, const Matrix4& projection, const Matrix4& view,
                                   int clientWidth, int clientHeight, int x, int y);
// The grid's cell under a point of the preview, by the point of the scene
// there (SurfacePointAt): column and row, 0-based from the box's least
// corner (as the export cuts the cells); none off the grid.
std::optional<std::array<int, 2>> CellAt(const CellGrid& grid, const SceneList& scene, const Matrix4& projection,
                                         const Matrix4& view, int clientWidth, int clientHeight, int x, int y);

}  // namespace kn
