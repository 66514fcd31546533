#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dsres/NodeMesh.h"
#include "project/Scene.h"

namespace kn::test {

// A scene showing a copy of mesh: one part per texture group, as a loaded
// tile's scene holds it, without device objects.
inline SceneList SceneOf(const NodeMesh& mesh) {
  auto shared = std::make_shared<NodeMesh>(mesh);
  SceneList scene;
  for (std::size_t g = 0; g < mesh.groups.size(); ++g) {
    ScenePart part;
    part.nodeMesh = shared;
    part.partIndex = static_cast<std::int32_t>(g);
    scene.push_back(std::move(part));
  }
  return scene;
}

}  // namespace kn::test
