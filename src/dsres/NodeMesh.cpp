#include "dsres/NodeMesh.h"

#include "dsres/ByteReader.h"

namespace kn {

namespace {

constexpr std::size_t kHeaderSize = 88;
constexpr std::size_t kDoorFixedSize = 56;
constexpr std::size_t kSpotFixedSize = 48;
constexpr std::size_t kVertexSize = 36;
// A texture group holds at least its name's terminator and three counts.
constexpr std::size_t kGroupMinSize = 13;

constexpr std::size_t kMaxNameLength = 49;
constexpr std::size_t kMaxTextNameLength = 51;
constexpr std::size_t kMaxTextureSetLength = 9;

// The texture set is the part of the node name from its third character up to
// the next underscore ("t_abc01_floor" -> "abc01"). A name without that
// underscore has no set segment.
std::string TextureSetOf(std::string_view name) {
  if (name.size() <= 2) return {};
  std::size_t end = name.find('_', 2);
  if (end == std::string_view::npos) return {};
  return Cut(std::string(name.substr(2, end - 2)), kMaxTextureSetLength);
}

}  // namespace

Vec3 ToNwnAxes(Vec3 v) { return {v.x, -v.z, v.y}; }

Mat3 ToNwnAxes(const Mat3& m) {
  return {m[0], -m[2], m[1], -m[6], m[8], -m[7], m[3], -m[5], m[4]};
}

std::optional<NodeMesh> ParseNodeMesh(std::span<const std::byte> bytes, std::string_view name) {
  auto mesh = ParseNodeMeshWithReason(bytes, name);
  if (!mesh) return std::nullopt;
  return std::move(mesh.value());
}

Result<NodeMesh> ParseNodeMeshWithReason(std::span<const std::byte> bytes, std::string_view name) {
  ByteReader in(bytes);
  NodeMesh mesh;
  auto fault = [](std::string reason, std::size_t at) { return Error{std::move(reason), {}, at}; };
  auto tooShort = [&](std::string_view what, std::int64_t count, std::size_t at) {
    return fault("too short for its " + std::to_string(count) + " " + std::string(what), at);
  };

  in.Skip(12);  // signature and version: not tested
  mesh.doorCount = in.I32();
  mesh.spotCount = in.I32();
  mesh.vertexCount = in.I32();
  mesh.faceCount = in.I32();
  mesh.groupCount = in.I32();
  mesh.bounds1 = ToNwnAxes(ReadVec3(in));
  mesh.bounds2 = ToNwnAxes(ReadVec3(in));
  in.Skip(kHeaderSize - 56);
  if (in.Failed()) return fault("too short for the header of a node (" + std::to_string(bytes.size()) + " bytes)", 0);

  // Every count is checked against the bytes left before anything is sized by it.
  if (!in.Fits(mesh.doorCount, kDoorFixedSize)) return tooShort("doors", mesh.doorCount, in.Position());
  mesh.doors.reserve(static_cast<std::size_t>(mesh.doorCount));
  for (std::int32_t d = 0; d < mesh.doorCount; ++d) {
    const std::size_t at = in.Position();
    NodeDoor door;
    door.id = in.U32();
    door.position = ToNwnAxes(ReadVec3(in));
    door.orientation = ToNwnAxes(ReadMat3(in));
    std::int32_t valueCount = in.I32();
    if (!in.Fits(valueCount, 4)) return fault("door " + std::to_string(d) + " does not fit", at);
    door.values.resize(static_cast<std::size_t>(valueCount));
    for (auto& v : door.values) v = in.U32();
    mesh.doors.push_back(std::move(door));
  }

  if (!in.Fits(mesh.spotCount, kSpotFixedSize + 1)) return tooShort("spots", mesh.spotCount, in.Position());
  mesh.spots.reserve(static_cast<std::size_t>(mesh.spotCount));
  for (std::int32_t s = 0; s < mesh.spotCount; ++s) {
    const std::size_t at = in.Position();
    NodeSpot spot;
    spot.orientation = ToNwnAxes(ReadMat3(in));
    spot.position = ToNwnAxes(ReadVec3(in));
    spot.name = Cut(in.CString(), kMaxTextNameLength);
    if (in.Failed()) return fault("spot " + std::to_string(s) + " has no end to its name", at);
    mesh.spots.push_back(std::move(spot));
  }

  if (!in.Fits(mesh.vertexCount, kVertexSize)) return tooShort("vertices", mesh.vertexCount, in.Position());
  mesh.vertices.resize(static_cast<std::size_t>(mesh.vertexCount));
  for (NodeVertex& v : mesh.vertices) {
    v.position = ToNwnAxes(ReadVec3(in));
    v.normal = ToNwnAxes(ReadVec3(in));
    v.colour = in.U32();
    v.u = in.F32();
    v.v = in.F32();
  }

  if (!in.Fits(mesh.groupCount, kGroupMinSize)) return tooShort("texture groups", mesh.groupCount, in.Position());
  mesh.groups.reserve(static_cast<std::size_t>(mesh.groupCount));
  std::int64_t faces = 0;
  for (std::int32_t g = 0; g < mesh.groupCount; ++g) {
    const std::size_t at = in.Position();
    const std::string which = "texture group " + std::to_string(g);
    TextureGroup group;
    group.textureName = Cut(in.CString(), kMaxTextNameLength);
    group.firstVertex = in.I32();
    group.vertexCount = in.I32();
    group.indexCount = in.I32();
    if (in.Failed()) return fault(which + " does not fit", at);
    if (group.firstVertex < 0 || group.vertexCount < 0 || group.indexCount < 0) {
      return fault(which + " has a negative count", at);
    }
    // The consumers address vertex firstVertex + index: the group's range must
    // lie inside the vertex list and every index inside the group.
    if (std::int64_t{group.firstVertex} + group.vertexCount > mesh.vertexCount) {
      return fault(which + " uses vertices past the node's " + std::to_string(mesh.vertexCount), at);
    }
    std::int32_t triangles = group.TriangleCount();
    if (!in.Fits(triangles, 6)) return fault(which + " is too short for its " + std::to_string(triangles) + " triangles", at);
    group.indices.resize(static_cast<std::size_t>(triangles) * 3);
    for (auto& index : group.indices) {
      index = in.U16();
      if (index >= group.vertexCount) {
        return fault(which + " names vertex " + std::to_string(index) + " of its " + std::to_string(group.vertexCount),
                     in.Position() - 2);
      }
    }
    group.firstFace = static_cast<std::int32_t>(faces);
    faces += triangles;
    mesh.groups.push_back(std::move(group));
  }

  // faceMaterials is indexed by the groups' face numbers, so they must all be
  // inside the header's face count; and a face count beyond what the file
  // could hold (6 bytes of indices per face) is not a node.
  if (mesh.faceCount < 0 || faces > mesh.faceCount ||
      static_cast<std::uint64_t>(mesh.faceCount) > bytes.size() / 6)
    return fault("the face count " + std::to_string(mesh.faceCount) + " does not match the " + std::to_string(faces) +
                     " triangles of the groups",
                 28);
  mesh.faceMaterials.assign(static_cast<std::size_t>(mesh.faceCount), 0);

  mesh.name = Cut(std::string(name), kMaxNameLength);
  mesh.textureSet = TextureSetOf(name);
  return mesh;
}

}  // namespace kn
