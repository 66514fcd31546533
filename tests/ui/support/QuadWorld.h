#pragma once
// The archives of the editing and undo tests: two floor nodes of the same
// shape to build tiles from, their textures in two texture sets, and a box.

#include <cstddef>
#include <filesystem>
#include <vector>

namespace kn::test {

// An 8 x 8 floor node centred on its origin: group 0 holds the square's two
// triangles, group 1 one triangle beside it; doors on the right and left
// edges, facing outwards. Written in the file's axes (ours (x, y, z) is the file's (x, z, -y)).
std::vector<std::byte> QuadNode();

// Terrain: art/terrain/grass/t_grs01_quad-a and t_grs01_quad-b (both
// QuadNode), the floor's texture in the sets grs01 and drt02, the wall's in
// grs01. Objects: art/meshes/items/m_box (BoxAspect).
void WriteQuadArchives(const std::filesystem::path& folder);

}  // namespace kn::test
