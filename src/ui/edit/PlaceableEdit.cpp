/*
 * Changes the placement of the aspect shown in the placeable view and turns it into a new
 * placeable. The functions reach that aspect through ShownAspect and write its offset and scale in
 * place; AddPlaceable then commits the scene to a freshly appended placeable.
 */
#include "ui/edit/PlaceableEdit.h"

#include <cmath>

#include "export/PlaceableModel.h"
#include "export/TrimeshBlock.h"
#include "project/Project.h"

namespace kn {

AspectMesh* ShownAspect(const SceneList& scene) {
  return scene.empty() ? nullptr : scene.front().aspectMesh.get();
}

bool AutoCenter(const SceneList& scene) {
  AspectMesh* aspect = ShownAspect(scene);
  if (!aspect)
    return false;
  const Box box = AspectBounds(*aspect);
  const float s = aspect->scale;
  // The box is unscaled, so its centre is scaled before it is negated: x from 2 to 6 at scale 0.5
  // has its centre at 2 and gets offset -2.
  aspect->offset.x = -0.5f * (box.min.x + box.max.x) * s;
  aspect->offset.y = -0.5f * (box.min.y + box.max.y) * s;
  aspect->offset.z = -(box.min.z * s);
  return true;
}

bool TransformDrag(const SceneList& scene, const Camera& camera, const PreviewDrag& drag) {
  AspectMesh* aspect = ShownAspect(scene);
  if (!aspect)
    return false;
  if (drag.count == 1) {
    // Worked in double precision; each step is kept as the float it is stored in.
    const double yaw = camera.yaw;
    // The step grows with the camera distance: at distance 30 and yaw 0, a dx of 10 moves the
    // offset by 10 * 0.06 = 0.6 along x.
    const double k = camera.distance * 0.002;
    const double dx = drag.dx;
    const double dy = drag.dy;
    Vec3& offset = aspect->offset;
    offset.x = static_cast<float>(offset.x + dx * std::cos(yaw) * k);
    offset.y = static_cast<float>(offset.y - dx * std::sin(yaw) * k);
    offset.x = static_cast<float>(offset.x + dy * std::sin(yaw) * k);
    offset.y = static_cast<float>(offset.y + dy * std::cos(yaw) * k);
    return true;
  }
  if (drag.count == 2) {
    aspect->scale -= static_cast<float>(drag.dy) * 0.02f;
    // A drag past zero stops there: scale 0.1 with a dy of 10 would become -0.1 and is set to 0.
    if (aspect->scale < 0)
      aspect->scale = 0;
    return true;
  }
  return false;
}

std::string_view ToggleTransformMode(bool& transformMode) {
  transformMode = !transformMode;
  return transformMode ? "Done" : "Scale";
}

bool CanAddPlaceable(const Placeable* currentPlaceable, const SceneList& scene) {
  return !currentPlaceable && ShownAspect(scene);
}

Placeable* AddPlaceable(Project& project, const SceneList& scene) {
  // Tested before anything is appended, so a refused call leaves the project as it was.
  if (!CanAddPlaceable(project.currentPlaceable, scene))
    return nullptr;
  Placeable& placeable = AppendPlaceable(project);
  CommitSceneToPlaceable(placeable, scene);
  return &placeable;
}

}  // namespace kn
