#pragma once
// A parsed aspect (.asp): texture names, sub-meshes, materials, corners, faces.

#include <array>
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

struct AspectMaterial {
  std::uint32_t textureIndex = 0;  // index into the aspect's texture names
  std::uint32_t faceCount = 0;
};

struct AspectCorner {
  std::uint32_t vertex = 0;
  float u = 0, v = 0;
};

struct WeightedCorner {
  Vec3 position;
  float u = 0, v = 0;
};

struct SubMesh {
  std::int32_t materialCount = 0;
  std::int32_t vertexCount = 0, cornerCount = 0, faceCount = 0;
  std::vector<AspectMaterial> materials;
  std::vector<Vec3> positions;                 // BVTX, empty when none
  std::vector<AspectCorner> corners;           // BCRN, empty when none
  std::vector<WeightedCorner> weightedCorners;  // WCRN, empty when none
  std::vector<std::vector<std::uint32_t>> vertexMap;  // BVMP, kept only
  std::vector<std::uint32_t> cornerStart, cornerSpan;  // one per material (BTRI)
  std::vector<std::array<std::uint32_t, 3>> faces;     // corner numbers from the material's start
};

struct AspectMesh {
  std::int32_t currentSubMesh = 0;
  std::vector<SubMesh> subMeshes;  // sub-mesh count + 1 records: BSUB k fills record k + 1
  std::vector<std::array<std::uint32_t, 2>> bones;
  std::vector<std::string> textureNames;  // at most 49 characters each
  std::int32_t boneCount = 0, textureCount = 0, vertexCount = 0, subMeshCount = 0, renderFlags = 0;
  Vec3 offset;
  Mat3 orientation{};
  float scale = 1.0f;
  std::string name;  // at most 49 characters
};

// Reads the chunks in order: BMSH, BONH, BSUB, BSMM, BVTX, BCRN, WCRN, BVMP,
// BTRI are kept; BVWL, STCH, RPOS and a zero BBOX are skipped by their
// layouts; BEND, a non-zero BBOX or any other tag ends the mesh data.
// Chunks that need an earlier one (sub-mesh chunks before BMSH or BSUB, BTRI
// before BSMM, a BSUB number outside the array) are skipped by their layout,
// as are bone numbers outside the bone array. Names are cut to 49 characters.
// None when a chunk is too short for its counts, a count is negative, the
// header counts more sub-meshes than BSUB chunks could follow it, or a name
// has no terminator; callers skip such an aspect like a missing one.
//
// The arrays hold what their chunks gave; a missing chunk leaves its array
// empty. Consumers check the counts, material face runs, corner ranges and
// corner numbers against the arrays' sizes before indexing.
std::optional<AspectMesh> ParseAspectMesh(std::span<const std::byte> bytes, std::string_view name);
// The same, with the reason and the byte offset of the chunk that does not
// fit when the bytes are refused.
Result<AspectMesh> ParseAspectMeshWithReason(std::span<const std::byte> bytes, std::string_view name);

}  // namespace kn
