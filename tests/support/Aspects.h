#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "tools/formats/AspWriter.h"

namespace kn::test {

// A placeable's aspect file of one sub-mesh holding one triangle (0,0,0),
// (1,0,0), (0,1,0) of material 0 in the given texture.
inline std::vector<std::byte> OneTriangleAspect(const std::string& textureName) {
  AspBuilder b;
  b.textureNames = {textureName};
  AspSubMeshSpec s;
  s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  s.corners = {{0}, {1}, {2}};
  s.materials = {{0, 0, 3, {{0, 1, 2}}}};
  b.subMeshes.push_back(s);
  return b.Bytes();
}

}  // namespace kn::test
