#pragma once
// What of a node's texture group lies inside the node's own arrays. A group
// record may claim more vertices, indices or faces than the node holds; the
// preview draws, picks and paints only what both the group and the arrays
// hold, and a triangle with a corner past the group's held vertices is left out.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "dsres/NodeMesh.h"

namespace kn {

struct NodeGroupSpan {
  const TextureGroup* group = nullptr;  // null: the node has no such group
  std::size_t firstVertex = 0;          // into the node's vertices
  std::size_t vertexCount = 0;          // of the group's vertices, those the node holds
  std::size_t triangleCount = 0;        // of the group's triangles, those its index array holds
  std::size_t firstFace = 0;            // into the node's faceMaterials
  std::size_t faceCount = 0;            // of the group's triangles, those faceMaterials holds an entry for

  // The corners of triangle t, relative to the group's first vertex; none
  // when t is past the held triangles or a corner past the held vertices.
  std::optional<std::array<std::uint16_t, 3>> Triangle(std::size_t t) const;
};

NodeGroupSpan GroupSpan(const NodeMesh& mesh, int group);

}  // namespace kn
