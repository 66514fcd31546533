#include "dsres/AspectMesh.h"

#include <algorithm>

#include "dsres/ByteReader.h"

namespace kn {

namespace {

constexpr std::size_t kMaxNameLength = 49;
// A BSUB chunk, its tag included.
constexpr std::size_t kBsubChunkSize = 28;

std::string_view Tag(ByteReader& in) {
  static constexpr std::size_t kTagSize = 4;
  auto b = in.Bytes(kTagSize);
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

// What the reader knows while walking the chunks. Sub-mesh chunks are laid out
// by the counts of the latest BSUB even when there is no record to store them
// in (current == nullptr), so that such chunks are skipped, not misread.
struct ParseState {
  AspectMesh mesh;
  bool haveHeader = false;
  SubMesh* current = nullptr;
  std::int32_t vertexCount = 0, cornerCount = 0, faceCount = 0;
  std::int32_t materialCount = 0;  // of the latest BSMM since that BSUB
  bool haveMaterials = false;
};

enum class Step { Next, Stop, Fail };

Step ReadBmsh(ByteReader& in, ParseState& st) {
  in.Skip(4);  // version
  std::uint32_t tableSize = in.U32();
  std::int32_t boneCount = in.I32();
  std::int32_t textureCount = in.I32();
  std::int32_t vertexCount = in.I32();
  std::int32_t subMeshCount = in.I32();
  std::int32_t renderFlags = in.I32();
  if (in.Failed() || !in.Fits(tableSize, 1)) return Step::Fail;
  if (boneCount < 0 || textureCount < 0 || vertexCount < 0 || subMeshCount < 0) return Step::Fail;
  ByteReader table(in.Bytes(tableSize));
  // Counts are bounded by the file before anything is sized by them: every
  // texture name takes 4 bytes of the table at least, every bone a few bytes
  // of a later chunk, and every sub-mesh a BSUB chunk of its own (a record in
  // memory is far larger than 4 bytes of file).
  if (!table.Fits(textureCount, 4) || !in.Fits(boneCount, 4) || !in.Fits(subMeshCount, kBsubChunkSize)) {
    return Step::Fail;
  }

  AspectMesh& m = st.mesh;
  m.boneCount = boneCount;
  m.textureCount = textureCount;
  m.vertexCount = vertexCount;
  m.subMeshCount = subMeshCount;
  m.renderFlags = renderFlags;
  // One record more than the count: BSUB k fills record k + 1, and files
  // number their sub-meshes from -1 or from 0 depending on their version.
  m.subMeshes.assign(static_cast<std::size_t>(subMeshCount) + 1, SubMesh{});
  m.bones.assign(static_cast<std::size_t>(boneCount), {0, 0});
  m.textureNames.clear();
  m.textureNames.reserve(static_cast<std::size_t>(textureCount));
  for (std::int32_t t = 0; t < textureCount; ++t) {
    std::size_t start = table.Position();
    std::string name = table.CString();
    if (table.Failed()) return Step::Fail;
    // Names are zero-padded to a multiple of 4, the terminator counted; the
    // padding of the table's last name may be cut off.
    std::size_t next = start + (name.size() + 1 + 3) / 4 * 4;
    table.Seek(std::min<std::size_t>(next, tableSize));
    m.textureNames.push_back(Cut(std::move(name), kMaxNameLength));
  }
  st.haveHeader = true;
  st.current = nullptr;
  return Step::Next;
}

Step ReadBonh(ByteReader& in, ParseState& st) {
  in.Skip(4);
  AspectMesh& m = st.mesh;
  if (!in.Fits(m.boneCount, 12)) return Step::Fail;
  for (std::int32_t i = 0; i < m.boneCount; ++i) {
    std::uint32_t bone = in.U32();
    std::uint32_t first = in.U32();
    std::uint32_t second = in.U32();
    if (bone < m.bones.size()) m.bones[bone] = {first, second};
  }
  return Step::Next;
}

Step ReadBsub(ByteReader& in, ParseState& st) {
  in.Skip(4);
  std::int32_t number = in.I32();
  in.Skip(4);  // the sub-mesh's texture count
  std::int32_t vertexCount = in.I32();
  std::int32_t cornerCount = in.I32();
  std::int32_t faceCount = in.I32();
  if (in.Failed() || vertexCount < 0 || cornerCount < 0 || faceCount < 0) return Step::Fail;
  st.vertexCount = vertexCount;
  st.cornerCount = cornerCount;
  st.faceCount = faceCount;
  st.materialCount = 0;
  st.haveMaterials = false;
  std::int64_t record = std::int64_t{number} + 1;
  AspectMesh& m = st.mesh;
  if (!st.haveHeader || record < 0 || record >= static_cast<std::int64_t>(m.subMeshes.size())) {
    st.current = nullptr;
    return Step::Next;
  }
  m.currentSubMesh = static_cast<std::int32_t>(record);
  st.current = &m.subMeshes[static_cast<std::size_t>(record)];
  st.current->vertexCount = vertexCount;
  st.current->cornerCount = cornerCount;
  st.current->faceCount = faceCount;
  return Step::Next;
}

Step ReadBsmm(ByteReader& in, ParseState& st) {
  in.Skip(4);
  std::int32_t count = in.I32();
  if (!in.Fits(count, 8)) return Step::Fail;
  std::vector<AspectMaterial> materials(static_cast<std::size_t>(count));
  for (AspectMaterial& mat : materials) {
    mat.textureIndex = in.U32();
    mat.faceCount = in.U32();
  }
  st.materialCount = count;
  st.haveMaterials = true;
  if (st.current) {
    st.current->materialCount = count;
    st.current->materials = std::move(materials);
  }
  return Step::Next;
}

Step ReadBvtx(ByteReader& in, ParseState& st) {
  in.Skip(8);
  if (!in.Fits(st.vertexCount, 12)) return Step::Fail;
  std::vector<Vec3> positions(static_cast<std::size_t>(st.vertexCount));
  for (Vec3& p : positions) p = ReadVec3(in);
  if (st.current) st.current->positions = std::move(positions);
  return Step::Next;
}

Step ReadBcrn(ByteReader& in, ParseState& st) {
  in.Skip(8);
  if (!in.Fits(st.cornerCount, 32)) return Step::Fail;
  std::vector<AspectCorner> corners(static_cast<std::size_t>(st.cornerCount));
  for (AspectCorner& c : corners) {
    c.vertex = in.U32();
    in.Skip(20);  // normal and colour
    c.u = in.F32();
    c.v = in.F32();
  }
  if (st.current) st.current->corners = std::move(corners);
  return Step::Next;
}

Step ReadWcrn(ByteReader& in, ParseState& st) {
  in.Skip(8);
  if (!in.Fits(st.cornerCount, 56)) return Step::Fail;
  std::vector<WeightedCorner> corners(static_cast<std::size_t>(st.cornerCount));
  for (WeightedCorner& c : corners) {
    c.position = ReadVec3(in);
    in.Skip(36);  // weights, bones, normal and colour
    c.u = in.F32();
    c.v = in.F32();
  }
  if (st.current) st.current->weightedCorners = std::move(corners);
  return Step::Next;
}

// Reads count lists of (u32 n, n records of recordSize bytes); the first u32
// of each record is kept when keep is given.
bool ReadLists(ByteReader& in, std::int64_t count, std::size_t recordSize,
               std::vector<std::vector<std::uint32_t>>* keep) {
  if (!in.Fits(count, 4)) return false;
  if (keep) keep->resize(static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) {
    std::uint32_t n = in.U32();
    if (!in.Fits(n, recordSize)) return false;
    if (!keep) {
      in.Skip(std::size_t{n} * recordSize);
      continue;
    }
    auto& list = (*keep)[static_cast<std::size_t>(i)];
    list.resize(n);
    for (auto& v : list) {
      v = in.U32();
      in.Skip(recordSize - 4);
    }
  }
  return !in.Failed();
}

Step ReadBvmp(ByteReader& in, ParseState& st) {
  in.Skip(4);
  std::vector<std::vector<std::uint32_t>> map;
  if (!ReadLists(in, st.vertexCount, 4, &map)) return Step::Fail;
  if (st.current) st.current->vertexMap = std::move(map);
  return Step::Next;
}

Step ReadBtri(ByteReader& in, ParseState& st) {
  int major = in.I8();
  int minor = in.I8();
  in.Skip(6);
  if (in.Failed()) return Step::Fail;
  int version = major * 10 + minor;
  auto materials = static_cast<std::size_t>(st.materialCount);
  std::vector<std::uint32_t> starts(materials, 0), spans(materials, 0);
  if (version == 22) {
    // Spans only; each material's corners follow those of the one before.
    if (!in.Fits(st.materialCount, 4)) return Step::Fail;
    std::uint32_t start = 0;
    for (std::size_t i = 0; i < materials; ++i) {
      spans[i] = in.U32();
      starts[i] = start;
      start += spans[i];
    }
  } else if (version > 22) {
    // Later files store a (start, span) pair per material.
    if (!in.Fits(st.materialCount, 8)) return Step::Fail;
    for (std::size_t i = 0; i < materials; ++i) {
      starts[i] = in.U32();
      spans[i] = in.U32();
    }
  } else {
    // Early files store no ranges: every material may use every corner.
    for (auto& span : spans) span = static_cast<std::uint32_t>(st.cornerCount);
  }
  if (!in.Fits(st.faceCount, 12)) return Step::Fail;
  std::vector<std::array<std::uint32_t, 3>> faces(static_cast<std::size_t>(st.faceCount));
  for (auto& face : faces)
    for (auto& corner : face) corner = in.U32();
  if (st.current && st.haveMaterials) {
    st.current->cornerStart = std::move(starts);
    st.current->cornerSpan = std::move(spans);
    st.current->faces = std::move(faces);
  }
  return Step::Next;
}

// Bone weights: per bone of BMSH, n (corner, weight) pairs.
Step SkipBvwl(ByteReader& in, const ParseState& st) {
  in.Skip(4);
  return ReadLists(in, st.mesh.boneCount, 8, nullptr) ? Step::Next : Step::Fail;
}

// Stitches: S records of (token, n, n vertex numbers).
Step SkipStch(ByteReader& in) {
  in.Skip(4);
  std::uint32_t count = in.U32();
  if (!in.Fits(count, 8)) return Step::Fail;
  for (std::uint32_t i = 0; i < count; ++i) {
    in.Skip(4);  // token
    std::uint32_t n = in.U32();
    if (!in.Fits(n, 4)) return Step::Fail;
    in.Skip(std::size_t{n} * 4);
  }
  return in.Failed() ? Step::Fail : Step::Next;
}

// Rest poses: two records of quaternion and position per bone.
Step SkipRpos(ByteReader& in) {
  in.Skip(4);
  std::uint32_t bones = in.U32();
  if (!in.Fits(std::int64_t{bones} * 2, 28)) return Step::Fail;
  in.Skip(std::size_t{bones} * 2 * 28);
  return Step::Next;
}

// Every known file has a zero here; anything else has a layout we do not know.
Step SkipBbox(ByteReader& in) {
  in.Skip(4);
  std::uint32_t value = in.U32();
  if (in.Failed()) return Step::Fail;
  return value == 0 ? Step::Next : Step::Stop;
}

Step ReadChunk(std::string_view tag, ByteReader& in, ParseState& st) {
  if (tag == "BMSH") return ReadBmsh(in, st);
  if (tag == "BONH") return ReadBonh(in, st);
  if (tag == "BSUB") return ReadBsub(in, st);
  if (tag == "BSMM") return ReadBsmm(in, st);
  if (tag == "BVTX") return ReadBvtx(in, st);
  if (tag == "BCRN") return ReadBcrn(in, st);
  if (tag == "WCRN") return ReadWcrn(in, st);
  if (tag == "BVMP") return ReadBvmp(in, st);
  if (tag == "BTRI") return ReadBtri(in, st);
  if (tag == "BVWL") return SkipBvwl(in, st);
  if (tag == "STCH") return SkipStch(in);
  if (tag == "RPOS") return SkipRpos(in);
  if (tag == "BBOX") return SkipBbox(in);
  return Step::Stop;  // BEND and every tag we do not know
}

}  // namespace

std::optional<AspectMesh> ParseAspectMesh(std::span<const std::byte> bytes, std::string_view name) {
  auto mesh = ParseAspectMeshWithReason(bytes, name);
  if (!mesh) return std::nullopt;
  return std::move(mesh.value());
}

Result<AspectMesh> ParseAspectMeshWithReason(std::span<const std::byte> bytes, std::string_view name) {
  ByteReader in(bytes);
  ParseState st;
  // Fewer than four bytes left hold no tag: the mesh data ends there.
  while (in.Left() >= 4) {
    const std::size_t at = in.Position();
    std::string tag(Tag(in));
    Step step = ReadChunk(tag, in, st);
    if (step == Step::Fail || in.Failed()) {
      return Error{"the " + tag + " chunk does not fit the " + std::to_string(bytes.size() - at) +
                       " bytes left, or a count in it is negative",
                   {}, at};
    }
    if (step == Step::Stop) break;
  }
  AspectMesh mesh = std::move(st.mesh);
  mesh.name = Cut(std::string(name), kMaxNameLength);
  mesh.offset = {};
  mesh.orientation = {};
  mesh.scale = 1.0f;
  return mesh;
}

}  // namespace kn
