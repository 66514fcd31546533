#pragma once
// Small node meshes for the preview's tests, built in code.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dsres/NodeMesh.h"
#include "dsres/ResourceArchive.h"
#include "tools/formats/ArchiveWriter.h"
#include "tools/formats/RawWriter.h"

namespace kn::test {

using Triangle = std::array<Vec3, 3>;

// One texture group per list of triangles, named "b_t_abc01_tex<g>"; every triangle
// has three vertices of its own (u = corner number, v = group), stored
// in the given order. Face materials all 0, identity orientation.
inline std::shared_ptr<NodeMesh> TriangleNode(const std::vector<std::vector<Triangle>>& groups, Vec3 position = {},
                                              std::string name = "t_abc01_floor") {
  auto mesh = std::make_shared<NodeMesh>();
  mesh->name = std::move(name);
  mesh->textureSet = "abc01";
  mesh->orientation = kIdentity3;
  mesh->position = position;
  int faces = 0;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    TextureGroup group;
    group.textureName = "b_t_abc01_tex" + std::to_string(g);
    group.firstVertex = static_cast<std::int32_t>(mesh->vertices.size());
    group.firstFace = faces;
    for (const Triangle& t : groups[g])
      for (int k = 0; k < 3; ++k) {
        group.indices.push_back(static_cast<std::uint16_t>(mesh->vertices.size() - std::size_t(group.firstVertex)));
        mesh->vertices.push_back({t[std::size_t(k)], {0, 0, 1}, 0, float(k), float(g)});
      }
    group.vertexCount = static_cast<std::int32_t>(mesh->vertices.size()) - group.firstVertex;
    group.indexCount = static_cast<std::int32_t>(group.indices.size());
    faces += static_cast<int>(groups[g].size());
    mesh->groups.push_back(std::move(group));
  }
  mesh->groupCount = static_cast<std::int32_t>(groups.size());
  mesh->vertexCount = static_cast<std::int32_t>(mesh->vertices.size());
  mesh->faceCount = faces;
  mesh->faceMaterials.assign(static_cast<std::size_t>(faces), 0);
  return mesh;
}

// A triangle around (x, y) at height z, counter-clockwise seen from above.
inline Triangle Flat(float x, float y, float z, float size = 1) {
  return {Vec3{x - size, y - size, z}, Vec3{x + size, y - size, z}, Vec3{x, y + size, z}};
}

// A node of F = 10 faces whose two groups claim 18 indices (6 triangles)
// each: group 1's faces 10 and 11 have no faceMaterials entry. Group 1's
// record also claims two vertices more than the node holds, and its
// triangle 1 names a corner past the group's vertices. Triangle t of group
// g lies around (3t, 5g, 0).
inline std::shared_ptr<NodeMesh> OverclaimingNode() {
  std::vector<Triangle> row0, row1;
  for (int t = 0; t < 6; ++t) {
    row0.push_back(Flat(float(3 * t), 0, 0));
    row1.push_back(Flat(float(3 * t), 5, 0));
  }
  auto mesh = TriangleNode({row0, row1});
  mesh->faceCount = 10;
  mesh->faceMaterials.assign(10, 0);
  TextureGroup& second = mesh->groups[1];
  second.vertexCount += 2;
  second.indices[4] = static_cast<std::uint16_t>(second.vertexCount + 5);
  return mesh;
}

// A width x height texture whose pixel i has the bytes i, i + 1, i + 2, i + 3
// (blue, green, red, fourth byte), in .raw form.
inline std::vector<std::byte> RawTexture(std::uint16_t width, std::uint16_t height) {
  std::vector<std::byte> pixels(std::size_t{width} * height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<std::byte>(i / 4 + i % 4);
  return RawBytes(width, height, pixels);
}

// An archive read by the program's reader from what our writer makes of files (path, bytes).
inline std::unique_ptr<ResourceArchive> ArchiveOf(
    const std::vector<std::pair<std::string, std::vector<std::byte>>>& files) {
  ArchiveBuilder builder;
  for (const auto& [path, bytes] : files)
    builder.AddFile(path, bytes);
  return OpenArchiveFromMemory(builder.Bytes());
}

}  // namespace kn::test
