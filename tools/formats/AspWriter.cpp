/*
 * Serialises aspect chunks into one growing buffer and lays out a whole aspect from a description
 * of its sub-meshes. The chunk methods append to the shared out_ and return the writer, so the
 * order of calls is the order in the file, and no chunk is checked against another.
 * AspBuilder::Bytes derives the counts and lookup lists from its vectors, asks VersionOf for each
 * chunk's version and feeds a fresh writer, so the builder is unchanged and can be used again.
 */
#include "tools/formats/AspWriter.h"

#include <set>

namespace kn {

// Eight bytes in all: four of tag, two of version, two of zero. Returning out_ lets the caller
// chain the chunk's body straight on.
MeshFileOut& AspChunkWriter::Head(std::string_view tag, AspVersion v) {
  out_.Text(tag).U8(static_cast<std::uint8_t>(v.major)).U8(static_cast<std::uint8_t>(v.minor)).U8(0).U8(0);
  return out_;
}

AspChunkWriter& AspChunkWriter::Bmsh(AspVersion v, std::span<const std::string> textureNames,
                                     std::span<const std::string> boneNames, std::int32_t vertexCount,
                                     std::int32_t subMeshCount, std::int32_t renderFlags) {
  // The table is built in its own buffer because its size is written ahead of it.
  MeshFileOut table;
  auto put = [&table](const std::string& name) {
    // The padding counts from the table's start: "m_lid" takes 5 + 1 bytes and grows to 8,
    // "m_barrel" takes 8 + 1 and grows to 12.
    table.CString(name);
    while (table.Size() % 4 != 0) table.U8(0);
  };
  for (const auto& n : textureNames) put(n);
  for (const auto& n : boneNames) put(n);
  Head("BMSH", v).U32(static_cast<std::uint32_t>(table.Size()));
  // The bone count goes before the texture count, although the table holds the texture names
  // first.
  out_.I32(static_cast<std::int32_t>(boneNames.size())).I32(static_cast<std::int32_t>(textureNames.size()));
  out_.I32(vertexCount).I32(subMeshCount).I32(renderFlags).Raw(table.Bytes());
  return *this;
}

AspChunkWriter& AspChunkWriter::Bonh(AspVersion v, std::span<const std::array<std::uint32_t, 3>> records) {
  Head("BONH", v);
  // No record count is written, so records should match the bone count given to BMSH.
  for (const auto& r : records) out_.U32(r[0]).U32(r[1]).U32(r[2]);
  return *this;
}

AspChunkWriter& AspChunkWriter::Bsub(AspVersion v, std::int32_t number, std::uint32_t textureCount,
                                     std::int32_t vertexCount, std::int32_t cornerCount, std::int32_t faceCount) {
  Head("BSUB", v).I32(number).U32(textureCount).I32(vertexCount).I32(cornerCount).I32(faceCount);
  return *this;
}

AspChunkWriter& AspChunkWriter::Bsmm(AspVersion v, std::span<const AspectMaterial> materials) {
  Head("BSMM", v).I32(static_cast<std::int32_t>(materials.size()));
  for (const auto& m : materials) out_.U32(m.textureIndex).U32(m.faceCount);
  return *this;
}

AspChunkWriter& AspChunkWriter::Bvtx(AspVersion v, std::span<const Vec3> positions) {
  Head("BVTX", v).U32(static_cast<std::uint32_t>(positions.size()));
  for (const auto& p : positions) out_.Vec(p);
  return *this;
}

AspChunkWriter& AspChunkWriter::Bcrn(AspVersion v, std::span<const AspCorner> corners) {
  Head("BCRN", v).U32(static_cast<std::uint32_t>(corners.size()));
  for (const auto& c : corners) out_.U32(c.vertex).Vec(c.normal).U32(c.colour).U32(0).F32(c.u).F32(c.v);
  return *this;
}

AspChunkWriter& AspChunkWriter::Wcrn(AspVersion v, std::span<const AspWeightedCorner> corners) {
  Head("WCRN", v).U32(static_cast<std::uint32_t>(corners.size()));
  for (const auto& c : corners) {
    out_.Vec(c.position);
    // The whole weight sits in the first of four slots and all four bone numbers are 0, which ties
    // every corner to bone 0.
    out_.F32(1).F32(0).F32(0).F32(0);  // weights
    out_.U8(0).U8(0).U8(0).U8(0);      // bones
    out_.Vec(c.normal).U32(c.colour).F32(c.u).F32(c.v);
  }
  return *this;
}

AspChunkWriter& AspChunkWriter::Bvmp(AspVersion v, const std::vector<std::vector<std::uint32_t>>& cornersOfVertex) {
  Head("BVMP", v);
  // Only the inner lists carry a length. A vertex without corners still needs its empty list,
  // written as a single 0, or the later lists would shift to the wrong vertex.
  for (const auto& list : cornersOfVertex) {
    out_.U32(static_cast<std::uint32_t>(list.size()));
    for (std::uint32_t c : list) out_.U32(c);
  }
  return *this;
}

AspChunkWriter& AspChunkWriter::Btri(AspVersion v, std::span<const std::uint32_t> starts,
                                     std::span<const std::uint32_t> spans, std::span<const AspFace> faces) {
  // Bytes 8 to 11, unused by readers, hold the face count.
  Head("BTRI", v).U32(static_cast<std::uint32_t>(faces.size()));
  // Number() folds 2.2 into 22. Below that neither branch runs and the faces follow the count
  // directly.
  if (v.Number() == 22) {
    for (std::uint32_t s : spans) out_.U32(s);
  } else if (v.Number() > 22) {
    // spans decides how many pairs are written; a missing start becomes 0.
    for (std::size_t i = 0; i < spans.size(); ++i) out_.U32(i < starts.size() ? starts[i] : 0).U32(spans[i]);
  }
  for (const auto& f : faces) out_.U32(f[0]).U32(f[1]).U32(f[2]);
  return *this;
}

AspChunkWriter& AspChunkWriter::Bvwl(AspVersion v, const std::vector<AspBoneWeights>& perBone) {
  Head("BVWL", v);
  // As in BVMP, the number of lists is not stored, so there must be one for each bone, empty or
  // not.
  for (const auto& list : perBone) {
    out_.U32(static_cast<std::uint32_t>(list.size()));
    for (const auto& [corner, weight] : list) out_.U32(corner).F32(weight);
  }
  return *this;
}

AspChunkWriter& AspChunkWriter::Stch(AspVersion v, std::span<const AspStitch> stitches) {
  Head("STCH", v).U32(static_cast<std::uint32_t>(stitches.size()));
  for (const auto& s : stitches) {
    out_.U32(s.token).U32(static_cast<std::uint32_t>(s.vertices.size()));
    for (std::uint32_t vertex : s.vertices) out_.U32(vertex);
  }
  return *this;
}

AspChunkWriter& AspChunkWriter::Rpos(AspVersion v, std::uint32_t boneCount) {
  Head("RPOS", v).U32(boneCount);
  // Per bone a relative and an absolute rest pose: identity rotation at the origin.
  for (std::uint32_t i = 0; i < boneCount * 2; ++i) out_.F32(0).F32(0).F32(0).F32(1).Vec({});
  return *this;
}

AspChunkWriter& AspChunkWriter::Bbox(AspVersion v, std::uint32_t value) {
  Head("BBOX", v).U32(value);
  return *this;
}

AspChunkWriter& AspChunkWriter::Bend() {
  // Just the four tag bytes, with no version, so Head is not used.
  out_.Text("BEND");
  return *this;
}

AspChunkWriter& AspChunkWriter::Info(std::span<const std::string> lines) {
  // The line count takes the place where other chunks have their version. The strings are
  // zero-terminated but not padded.
  out_.Text("INFO").U32(static_cast<std::uint32_t>(lines.size()));
  for (const auto& l : lines) out_.CString(l);
  return *this;
}

AspChunkWriter& AspChunkWriter::Raw(std::span<const std::byte> bytes) {
  out_.Raw(bytes);
  return *this;
}

// The transparent comparator of chunkVersions lets find take the string_view without building a
// string.
AspVersion AspBuilder::VersionOf(std::string_view tag) const {
  auto it = chunkVersions.find(tag);
  return it == chunkVersions.end() ? version : it->second;
}

std::vector<std::byte> AspBuilder::Bytes() const {
  // BMSH comes first in the file but holds the vertex total of all sub-meshes, so the sum is made
  // before anything is written.
  std::int32_t totalVertices = 0;
  for (const auto& s : subMeshes) totalVertices += static_cast<std::int32_t>(s.positions.size());

  AspChunkWriter w;
  w.Bmsh(VersionOf("BMSH"), textureNames, boneNames, totalVertices, static_cast<std::int32_t>(subMeshes.size()),
         renderFlags);
  if (!boneNames.empty()) {
    std::vector<std::array<std::uint32_t, 3>> bones;
    // The second value links each bone to the one before it, bone 0 to itself: three bones give
    // {0, 0, 0}, {1, 0, 0}, {2, 1, 0}.
    for (std::uint32_t i = 0; i < boneNames.size(); ++i) bones.push_back({i, i == 0 ? 0 : i - 1, 0});
    w.Bonh(VersionOf("BONH"), bones);
  }

  // Files up to 4.0 number their sub-meshes from -1, later ones from 0.
  const std::int32_t firstNumber = version.Number() <= 40 ? -1 : 0;
  for (std::size_t i = 0; i < subMeshes.size(); ++i) {
    const AspSubMeshSpec& s = subMeshes[i];
    std::vector<AspectMaterial> materials;
    std::vector<std::uint32_t> starts, spans;
    std::vector<AspFace> faces;
    // BSUB gets the number of distinct textures: materials using textures 1, 0 and 1 count as 2,
    // while BSMM still lists three entries.
    std::set<std::uint32_t> textures;
    for (const auto& m : s.materials) {
      materials.push_back({m.textureIndex, static_cast<std::uint32_t>(m.faces.size())});
      starts.push_back(m.cornerStart);
      spans.push_back(m.cornerSpan);
      // Faces of all materials form one run in material order, and the face counts in BSMM tell
      // where each material ends. Corner numbers stay relative to the material's cornerStart.
      faces.insert(faces.end(), m.faces.begin(), m.faces.end());
      textures.insert(m.textureIndex);
    }
    w.Bsub(VersionOf("BSUB"), firstNumber + static_cast<std::int32_t>(i), static_cast<std::uint32_t>(textures.size()),
           static_cast<std::int32_t>(s.positions.size()), static_cast<std::int32_t>(s.corners.size()),
           static_cast<std::int32_t>(faces.size()));
    w.Bsmm(VersionOf("BSMM"), materials);
    w.Bvtx(VersionOf("BVTX"), s.positions);
    w.Bcrn(VersionOf("BCRN"), s.corners);
    if (s.weighted) {
      std::vector<AspWeightedCorner> weighted;
      // WCRN stores positions instead of vertex numbers, so each is looked up here; a vertex
      // number out of range gives the default Vec3.
      for (const auto& c : s.corners)
        weighted.push_back({c.vertex < s.positions.size() ? s.positions[c.vertex] : Vec3{}, c.u, c.v, c.normal,
                            c.colour});
      w.Wcrn(VersionOf("WCRN"), weighted);
    }
    // Inverts the corner-to-vertex links: corners on vertices 0, 1, 0 give the lists {0, 2} and
    // {1}. Corners with a vertex out of range are left out of the map but stay in BCRN.
    std::vector<std::vector<std::uint32_t>> map(s.positions.size());
    for (std::uint32_t c = 0; c < s.corners.size(); ++c)
      if (s.corners[c].vertex < map.size()) map[s.corners[c].vertex].push_back(c);
    w.Bvmp(VersionOf("BVMP"), map);
    // The sub-mesh's own version wins over both chunkVersions and the aspect's version.
    w.Btri(s.btriVersion.value_or(VersionOf("BTRI")), starts, spans, faces);
    if (trailingChunks) {
      std::vector<AspBoneWeights> weights = s.boneWeights;
      if (weights.empty()) {
        weights.resize(boneNames.size());
        // Without bones there is no weights[0] to fill.
        if (!weights.empty())
          for (std::uint32_t c = 0; c < s.corners.size(); ++c) weights[0].push_back({c, 1.0f});
      }
      // Lists given by the caller may be too few or too many; this pads or cuts them to one per
      // bone.
      weights.resize(boneNames.size());
      w.Bvwl(VersionOf("BVWL"), weights);
      w.Stch(VersionOf("STCH"), s.stitches);
    }
  }
  if (trailingChunks) {
    w.Rpos(VersionOf("RPOS"), static_cast<std::uint32_t>(boneNames.size()));
    w.Bbox(VersionOf("BBOX"), bboxValue);
    w.Bend();
    const std::string info[] = {"exported by the kestrel sample tools"};
    w.Info(info);
  }
  return w.Bytes();
}

}  // namespace kn
