#pragma once
// Writes terrain node files (.sno) for test fixtures and the sample world.
//
//   SnoBuilder b;
//   b.AddVertex({{0, 0, 0}, {0, 1, 0}, 0xffffffff, 0, 0});  // file axes: y up
//   b.AddGroup({"b_t_abc01_floor", 0, 3, {0, 1, 2}});
//   std::vector<std::byte> file = b.Bytes();
//
// Everything is written in the file's axes; the reader turns them z up.
// Counts and bounds are derived from what was added unless overridden, so a
// fixture can also declare counts its content does not match.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "dsres/Geometry.h"

namespace kn {

struct SnoDoor {
  std::uint32_t id = 0;
  Vec3 position;
  Mat3 orientation = kIdentity3;
  std::vector<std::uint32_t> values;
};

struct SnoSpot {
  Mat3 orientation = kIdentity3;
  Vec3 position;
  std::string name;
};

struct SnoVertex {
  Vec3 position;
  Vec3 normal{0, 1, 0};
  std::uint32_t colour = 0xffffffff;
  float u = 0, v = 0;
};

struct SnoGroup {
  std::string textureName;
  std::int32_t firstVertex = 0;
  std::int32_t vertexCount = 0;
  std::vector<std::uint16_t> indices;  // three per triangle, relative to firstVertex
  // Written as the index count instead of indices.size() (the indices are
  // written as given either way).
  std::optional<std::int32_t> indexCount;
};

class SnoBuilder {
public:
  SnoBuilder& AddDoor(SnoDoor door);
  SnoBuilder& AddSpot(SnoSpot spot);
  SnoBuilder& AddVertex(SnoVertex vertex);
  SnoBuilder& AddGroup(SnoGroup group);

  // Header overrides; by default the counts of what was added, the face count
  // summed over the groups and the bounds of the vertices.
  std::optional<std::int32_t> doorCount, spotCount, vertexCount, faceCount, groupCount;
  std::optional<Vec3> boundsMin, boundsMax;

  // The whole file: "SNOD", version 7, counts, bounds, a content checksum at
  // offset 84 (the game keeps one there; ours is a byte sum of everything
  // after the header), then doors, spots, vertices and groups.
  std::vector<std::byte> Bytes() const;

  std::vector<SnoDoor> doors;
  std::vector<SnoSpot> spots;
  std::vector<SnoVertex> vertices;
  std::vector<SnoGroup> groups;
};

}  // namespace kn
