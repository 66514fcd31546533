/*
 * Gathers the parts of a terrain node and serialises them in one pass. The Add methods only append
 * to the public vectors, in the order the parts will have in the file; Bytes then derives counts
 * and bounds, writes header and content, and fills in the checksum last, since it depends on the
 * content.
 */
#include "tools/formats/SnoWriter.h"

#include <algorithm>

#include "tools/formats/MeshFileOut.h"

namespace kn {

SnoBuilder& SnoBuilder::AddDoor(SnoDoor door) {
  doors.push_back(std::move(door));
  return *this;
}
SnoBuilder& SnoBuilder::AddSpot(SnoSpot spot) {
  spots.push_back(std::move(spot));
  return *this;
}
SnoBuilder& SnoBuilder::AddVertex(SnoVertex vertex) {
  vertices.push_back(vertex);
  return *this;
}
SnoBuilder& SnoBuilder::AddGroup(SnoGroup group) {
  groups.push_back(std::move(group));
  return *this;
}

std::vector<std::byte> SnoBuilder::Bytes() const {
  std::int32_t faces = 0;
  // Uses the declared index count when there is one. The division is per group and drops
  // remainders: 7 indices count as 2 faces.
  for (const SnoGroup& g : groups) faces += g.indexCount.value_or(static_cast<std::int32_t>(g.indices.size())) / 3;

  Vec3 lo{}, hi{};
  if (!vertices.empty()) {
    // Starting from a real vertex keeps the origin out of the bounds; without vertices both
    // corners stay zero.
    lo = hi = vertices.front().position;
    for (const SnoVertex& v : vertices) {
      lo = {std::min(lo.x, v.position.x), std::min(lo.y, v.position.y), std::min(lo.z, v.position.z)};
      hi = {std::max(hi.x, v.position.x), std::max(hi.y, v.position.y), std::max(hi.z, v.position.z)};
    }
  }

  MeshFileOut out;
  out.Text("SNOD").U32(7).U32(0);
  out.I32(doorCount.value_or(static_cast<std::int32_t>(doors.size())));
  out.I32(spotCount.value_or(static_cast<std::int32_t>(spots.size())));
  out.I32(vertexCount.value_or(static_cast<std::int32_t>(vertices.size())));
  out.I32(faceCount.value_or(faces));
  out.I32(groupCount.value_or(static_cast<std::int32_t>(groups.size())));
  out.Vec(boundsMin.value_or(lo)).Vec(boundsMax.value_or(hi));
  // The fields so far take 56 bytes, so this adds 32 zeros, the last four being the checksum's
  // slot at 84.
  out.Zeros(88 - out.Size());

  for (const SnoDoor& d : doors) {
    out.U32(d.id).Vec(d.position).Mat(d.orientation).I32(static_cast<std::int32_t>(d.values.size()));
    for (std::uint32_t v : d.values) out.U32(v);
  }
  for (const SnoSpot& s : spots) out.Mat(s.orientation).Vec(s.position).CString(s.name);
  for (const SnoVertex& v : vertices) out.Vec(v.position).Vec(v.normal).U32(v.colour).F32(v.u).F32(v.v);
  for (const SnoGroup& g : groups) {
    out.CString(g.textureName).I32(g.firstVertex).I32(g.vertexCount);
    out.I32(g.indexCount.value_or(static_cast<std::int32_t>(g.indices.size())));
    for (std::uint16_t i : g.indices) out.U16(i);
  }

  // The sum wraps modulo 2^32 and skips the header, so header overrides leave it unchanged.
  std::uint32_t sum = 0;
  for (std::size_t i = 88; i < out.Size(); ++i) sum += std::to_integer<std::uint32_t>(out.Bytes()[i]);
  out.PatchU32(84, sum);
  return std::move(out.Bytes());
}

}  // namespace kn
