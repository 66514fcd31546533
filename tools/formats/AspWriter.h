#pragma once
// Writes aspect files (.asp) for test fixtures and the sample world.
//
// AspChunkWriter writes single chunks in any order (for fixtures that need an
// odd order or a spoiled chunk); AspBuilder writes a whole aspect laid out as
// the game's files are:
//
//   AspBuilder b;                       // version 5.0
//   b.textureNames = {"m_barrel", "m_lid"};
//   AspSubMeshSpec s;
//   s.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
//   s.corners = {{0}, {1}, {2}};
//   s.materials = {{1, 0, 3, {{0, 1, 2}}}};  // texture 1, corners 0..2, one face
//   b.subMeshes.push_back(s);
//   std::vector<std::byte> file = b.Bytes();

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dsres/AspectMesh.h"
#include "dsres/Geometry.h"
#include "tools/formats/MeshFileOut.h"

namespace kn {

// A chunk version: major in the byte at offset 4 of the chunk, minor at 5.
// The game used 1.2, 1.3, 2.0 to 2.5, 4.0, 4.1 and 5.0.
struct AspVersion {
  std::int8_t major = 5;
  std::int8_t minor = 0;
  int Number() const { return major * 10 + minor; }
};

struct AspCorner {
  std::uint32_t vertex = 0;
  float u = 0, v = 0;
  Vec3 normal{0, 0, 1};
  std::uint32_t colour = 0xffffffff;
};

struct AspWeightedCorner {
  Vec3 position;
  float u = 0, v = 0;
  Vec3 normal{0, 0, 1};
  std::uint32_t colour = 0xffffffff;
};

struct AspStitch {
  std::uint32_t token = 0;
  std::vector<std::uint32_t> vertices;
};

using AspFace = std::array<std::uint32_t, 3>;
using AspBoneWeights = std::vector<std::pair<std::uint32_t, float>>;  // (corner, weight)

class AspChunkWriter {
public:
  // Bone count = boneNames.size(); the string table holds the texture names,
  // then the bone names, each zero-terminated and padded to 4 bytes.
  AspChunkWriter& Bmsh(AspVersion v, std::span<const std::string> textureNames,
                       std::span<const std::string> boneNames, std::int32_t vertexCount,
                       std::int32_t subMeshCount, std::int32_t renderFlags = 0);
  // Records {bone number, first value, second value}.
  AspChunkWriter& Bonh(AspVersion v, std::span<const std::array<std::uint32_t, 3>> records);
  AspChunkWriter& Bsub(AspVersion v, std::int32_t number, std::uint32_t textureCount, std::int32_t vertexCount,
                       std::int32_t cornerCount, std::int32_t faceCount);
  AspChunkWriter& Bsmm(AspVersion v, std::span<const AspectMaterial> materials);
  AspChunkWriter& Bvtx(AspVersion v, std::span<const Vec3> positions);
  AspChunkWriter& Bcrn(AspVersion v, std::span<const AspCorner> corners);
  AspChunkWriter& Wcrn(AspVersion v, std::span<const AspWeightedCorner> corners);
  AspChunkWriter& Bvmp(AspVersion v, const std::vector<std::vector<std::uint32_t>>& cornersOfVertex);
  // Corner ranges as the version lays them out: none below 2.2, spans at 2.2,
  // (start, span) pairs above.
  AspChunkWriter& Btri(AspVersion v, std::span<const std::uint32_t> starts, std::span<const std::uint32_t> spans,
                       std::span<const AspFace> faces);
  AspChunkWriter& Bvwl(AspVersion v, const std::vector<AspBoneWeights>& perBone);
  AspChunkWriter& Stch(AspVersion v, std::span<const AspStitch> stitches);
  AspChunkWriter& Rpos(AspVersion v, std::uint32_t boneCount);
  AspChunkWriter& Bbox(AspVersion v, std::uint32_t value);
  AspChunkWriter& Bend();
  AspChunkWriter& Info(std::span<const std::string> lines);
  AspChunkWriter& Raw(std::span<const std::byte> bytes);

  std::vector<std::byte> Bytes() const { return out_.Bytes(); }

private:
  MeshFileOut& Head(std::string_view tag, AspVersion v);
  MeshFileOut out_;
};

struct AspMaterialSpec {
  std::uint32_t textureIndex = 0;
  std::uint32_t cornerStart = 0, cornerSpan = 0;
  std::vector<AspFace> faces;  // corner numbers counted from cornerStart
};

struct AspSubMeshSpec {
  std::vector<Vec3> positions;        // BVTX
  std::vector<AspCorner> corners;     // BCRN (and the vertex map)
  bool weighted = false;              // also WCRN, positions taken from the corners' vertices
  std::vector<AspMaterialSpec> materials;
  std::optional<AspVersion> btriVersion;  // instead of the aspect's version
  // BVWL, one list per bone; empty: every corner fully on bone 0.
  std::vector<AspBoneWeights> boneWeights;
  std::vector<AspStitch> stitches;  // STCH
};

class AspBuilder {
public:
  AspVersion version{5, 0};
  std::map<std::string, AspVersion, std::less<>> chunkVersions;  // by tag, instead of version
  std::vector<std::string> textureNames;
  std::vector<std::string> boneNames{"root"};
  std::int32_t renderFlags = 0;
  std::vector<AspSubMeshSpec> subMeshes;
  // BVWL and STCH after each sub-mesh's BTRI, RPOS, BBOX, BEND and INFO at the
  // end, as the game's files have them.
  bool trailingChunks = true;
  std::uint32_t bboxValue = 0;

  // BMSH, BONH, then per sub-mesh BSUB (numbered from -1 up to version 4.0,
  // from 0 above), BSMM, BVTX, BCRN, WCRN, BVMP, BTRI, [BVWL, STCH]; then
  // [RPOS, BBOX, BEND, INFO].
  std::vector<std::byte> Bytes() const;

private:
  AspVersion VersionOf(std::string_view tag) const;
};

}  // namespace kn
