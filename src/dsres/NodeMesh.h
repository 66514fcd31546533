#pragma once
// A parsed terrain node (.sno), z up.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dsres/Geometry.h"
#include "platform/Result.h"

namespace kn {

struct NodeDoor {
  std::uint32_t id = 0;
  Vec3 position;
  Mat3 orientation{};
  std::vector<std::uint32_t> values;
};

struct NodeSpot {
  Mat3 orientation{};
  Vec3 position;
  std::string name;  // at most 51 characters
};

struct NodeVertex {
  Vec3 position;
  Vec3 normal;
  std::uint32_t colour = 0;
  float u = 0, v = 0;
};

struct TextureGroup {
  std::string textureName;  // at most 51 characters
  std::int32_t firstVertex = 0;
  std::int32_t vertexCount = 0;
  std::int32_t indexCount = 0;
  std::int32_t firstFace = 0;          // triangles of all earlier groups
  std::vector<std::uint16_t> indices;  // floor(indexCount / 3) * 3, relative to firstVertex
  std::int32_t TriangleCount() const { return indexCount / 3; }
};

struct NodeMesh {
  std::int32_t doorCount = 0, spotCount = 0, vertexCount = 0, faceCount = 0, groupCount = 0;
  Vec3 bounds1;  // bounds corners from the header, axis-converted
  Vec3 bounds2;
  std::vector<NodeSpot> spots;
  std::vector<NodeDoor> doors;
  std::vector<NodeVertex> vertices;
  std::vector<TextureGroup> groups;
  Vec3 position;      // placement in tile space, set by the caller
  Mat3 orientation{};
  std::string name;        // resource name as passed to the parser (at most 49 characters)
  std::string textureSet;  // at most 9 characters; empty when the name has no such segment
  std::vector<std::uint32_t> faceMaterials;  // faceCount values; low 16 bits: walkmesh material
  std::uint32_t placedId = 0;  // the id of the project's placed node it shows; 0 for none yet
};

// File axes to ours: (x, y, z) becomes (x, -z, y).
Vec3 ToNwnAxes(Vec3 v);
Mat3 ToNwnAxes(const Mat3& m);

// None when the bytes are too short for their counts or otherwise unreadable:
// negative counts, names without a terminator, a group whose vertices lie
// outside the vertex list or whose indices pass its vertex count, or groups
// with more triangles than the header's face count. Callers skip such a node
// like a missing one. Names longer than their storage are cut.
std::optional<NodeMesh> ParseNodeMesh(std::span<const std::byte> bytes, std::string_view name);
// The same, with the reason and the byte offset of the part that does not fit
// when the bytes are refused.
Result<NodeMesh> ParseNodeMeshWithReason(std::span<const std::byte> bytes, std::string_view name);

}  // namespace kn
