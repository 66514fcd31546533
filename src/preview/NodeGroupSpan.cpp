#include "preview/NodeGroupSpan.h"

#include <algorithm>

namespace kn {

namespace {

std::size_t NonNegative(std::int32_t v) { return v > 0 ? static_cast<std::size_t>(v) : 0; }

}  // namespace

NodeGroupSpan GroupSpan(const NodeMesh& mesh, int group) {
  NodeGroupSpan span;
  if (group < 0 || static_cast<std::size_t>(group) >= mesh.groups.size())
    return span;
  const TextureGroup& g = mesh.groups[static_cast<std::size_t>(group)];
  span.group = &g;
  span.firstVertex = NonNegative(g.firstVertex);
  if (span.firstVertex < mesh.vertices.size())
    span.vertexCount = std::min(NonNegative(g.vertexCount), mesh.vertices.size() - span.firstVertex);
  span.triangleCount = std::min(NonNegative(g.TriangleCount()), g.indices.size() / 3);
  span.firstFace = NonNegative(g.firstFace);
  if (span.firstFace < mesh.faceMaterials.size())
    span.faceCount = std::min(span.triangleCount, mesh.faceMaterials.size() - span.firstFace);
  return span;
}

std::optional<std::array<std::uint16_t, 3>> NodeGroupSpan::Triangle(std::size_t t) const {
  if (!group || t >= triangleCount)
    return std::nullopt;
  const std::array<std::uint16_t, 3> corners = {group->indices[3 * t], group->indices[3 * t + 1],
                                                group->indices[3 * t + 2]};
  for (std::uint16_t c : corners)
    if (c >= vertexCount)
      return std::nullopt;
  return corners;
}

}  // namespace kn
