/*
 * Feeds aspect files made in memory to ParseAspectMesh and checks the mesh it returns, or that it
 * returns none. Tests of well-formed files describe whole sub-meshes to an AspBuilder; tests of
 * order, damage and limits string single chunks together with an AspChunkWriter, mostly from
 * Header and WriteSubMesh. The chunks depend on their order: BMSH sizes the records, BSUB picks
 * the one to fill, and BSMM must come before the BTRI that brings the faces. That makes filled
 * faces the sign that a sub-mesh was read to its end, and FilledRecords counts those.
 */
#include "dsres/AspectMesh.h"

#include <gtest/gtest.h>

#include "tools/formats/AspWriter.h"

namespace kn {
namespace {

using Faces = std::vector<std::array<std::uint32_t, 3>>;
using U32s = std::vector<std::uint32_t>;

constexpr AspVersion k50{5, 0};

// Sub-mesh with `materials` materials, each owning one face over its own three corners.
AspSubMeshSpec Quadish(std::uint32_t materials, std::uint32_t firstTexture, float x) {
  // Material m owns corners m * 3 to m * 3 + 2, and its face {0, 1, 2} counts from that start, not
  // from the sub-mesh's first corner. With two materials and firstTexture 1 the texture indices
  // come out as 3 and 1, so a reader that used the running number instead would be noticed.
  AspSubMeshSpec s;
  for (std::uint32_t m = 0; m < materials; ++m) {
    for (std::uint32_t c = 0; c < 3; ++c) {
      s.positions.push_back({x + static_cast<float>(c), static_cast<float>(m), 0});
      s.corners.push_back({m * 3 + c, 0.5f * static_cast<float>(c), 0.25f});
    }
    // Texture indices that are not the materials' running numbers.
    s.materials.push_back({firstTexture + 2 * (materials - 1 - m), m * 3, 3, {{0, 1, 2}}});
  }
  return s;
}

// Sub-meshes of 6 and 3 vertices that use textures 3, 1 and 4 of the five names. The name lengths
// differ so that a wrong step through the string table shows.
AspBuilder TwoSubMeshAspect(AspVersion version) {
  AspBuilder b;
  b.version = version;
  b.textureNames = {"m_a", "m_bb", "m_ccc", "m_dddd", "m_eeeee"};
  b.boneNames = {"root", "lid"};
  b.subMeshes.push_back(Quadish(2, 1, 0));
  b.subMeshes.push_back(Quadish(1, 4, 10));
  // Lists of two entries and of one: getting past them takes each list's own count, not a fixed
  // size.
  b.subMeshes[1].stitches = {{7, {0, 1}}, {8, {2}}};
  return b;
}

TEST(AspectMesh, ReadsEverySubMeshPastTheGamesTrailingChunks) {
  auto mesh = ParseAspectMesh(TwoSubMeshAspect(k50).Bytes(), "m_barrel.asp");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->name, "m_barrel.asp");
  EXPECT_EQ(mesh->textureNames, (std::vector<std::string>{"m_a", "m_bb", "m_ccc", "m_dddd", "m_eeeee"}));
  EXPECT_EQ(mesh->boneCount, 2);
  EXPECT_EQ(mesh->textureCount, 5);
  EXPECT_EQ(mesh->vertexCount, 9);
  EXPECT_EQ(mesh->subMeshCount, 2);
  EXPECT_EQ(mesh->scale, 1.0f);
  EXPECT_EQ(mesh->offset, Vec3{});
  EXPECT_EQ(mesh->orientation, Mat3{});
  ASSERT_EQ(mesh->bones.size(), 2u);
  EXPECT_EQ(mesh->bones[1], (std::array<std::uint32_t, 2>{0, 0}));

  // Version 5.0 numbers sub-meshes from 0: records 1 and 2, record 0 stays empty.
  ASSERT_EQ(mesh->subMeshes.size(), 3u);
  EXPECT_EQ(mesh->subMeshes[0].materialCount, 0);
  EXPECT_TRUE(mesh->subMeshes[0].materials.empty());

  // Number 0 in the file lands in record 1, number 1 in record 2.
  const SubMesh& first = mesh->subMeshes[1];
  EXPECT_EQ(first.materialCount, 2);
  EXPECT_EQ(first.vertexCount, 6);
  EXPECT_EQ(first.cornerCount, 6);
  EXPECT_EQ(first.faceCount, 2);
  ASSERT_EQ(first.materials.size(), 2u);
  EXPECT_EQ(first.materials[0].textureIndex, 3u);
  EXPECT_EQ(first.materials[1].textureIndex, 1u);
  EXPECT_EQ(first.materials[1].faceCount, 1u);
  EXPECT_EQ(first.cornerStart, (U32s{0, 3}));
  EXPECT_EQ(first.cornerSpan, (U32s{3, 3}));
  // Faces stay relative to their material. The second {0, 1, 2} means corners 3, 4 and 5, found by
  // adding cornerStart[1].
  EXPECT_EQ(first.faces, (Faces{{0, 1, 2}, {0, 1, 2}}));
  ASSERT_EQ(first.positions.size(), 6u);
  // Vertex 4 is corner 1 of material 1: x = 0 + 1, y = 1.
  EXPECT_EQ(first.positions[4], (Vec3{1, 1, 0}));
  ASSERT_EQ(first.corners.size(), 6u);
  EXPECT_EQ(first.corners[5].vertex, 5u);
  EXPECT_EQ(first.corners[5].u, 1.0f);
  EXPECT_EQ(first.corners[5].v, 0.25f);
  EXPECT_TRUE(first.weightedCorners.empty());
  ASSERT_EQ(first.vertexMap.size(), 6u);
  // Each vertex is used by the one corner with its own index, so its list holds just that index.
  EXPECT_EQ(first.vertexMap[2], (U32s{2}));

  const SubMesh& second = mesh->subMeshes[2];
  EXPECT_EQ(second.materialCount, 1);
  EXPECT_EQ(second.materials[0].textureIndex, 4u);
  EXPECT_EQ(second.positions[0], (Vec3{10, 0, 0}));
  // Stays on the record of the last sub-mesh read.
  EXPECT_EQ(mesh->currentSubMesh, 2);
}

TEST(AspectMesh, EarlyFilesNumberTheirSubMeshesFromMinusOne) {
  auto mesh = ParseAspectMesh(TwoSubMeshAspect({4, 0}).Bytes(), "m_barrel");
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->subMeshes.size(), 3u);
  // Numbers -1 and 0 go to records 0 and 1, which leaves the spare record at the end instead of at
  // the front. The count of records is the same for both numberings.
  EXPECT_EQ(mesh->subMeshes[0].materialCount, 2);
  EXPECT_EQ(mesh->subMeshes[1].materialCount, 1);
  EXPECT_EQ(mesh->subMeshes[2].materialCount, 0);
}

TEST(AspectMesh, CornerRangesFollowTheTriangleChunkVersion) {
  struct Row {
    AspVersion version;
    U32s starts, spans;        // written
    U32s wantStarts, wantSpans;  // read
  };
  // The spans of each stored row add up to the 12 corners. The last row has its starts out of
  // order (6, 0, 2), so a reader that summed spans instead of using the stored starts would fail
  // there.
  const Row rows[] = {
      // Up to 2.1 no ranges are stored: every material may use all 12 corners.
      {{1, 3}, {}, {}, {0, 0, 0}, {12, 12, 12}},
      {{2, 1}, {}, {}, {0, 0, 0}, {12, 12, 12}},
      // 2.2 stores spans; starts run on from the previous material.
      {{2, 2}, {}, {3, 5, 4}, {0, 3, 8}, {3, 5, 4}},
      // Later versions store a (start, span) pair per material.
      {{2, 3}, {0, 3, 8}, {3, 5, 4}, {0, 3, 8}, {3, 5, 4}},
      {{4, 1}, {6, 0, 2}, {6, 2, 4}, {6, 0, 2}, {6, 2, 4}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.version.Number());
    AspBuilder b;
    b.textureNames = {"a", "b", "c"};
    AspSubMeshSpec s;
    for (std::uint32_t c = 0; c < 12; ++c) {
      s.positions.push_back({static_cast<float>(c), 0, 0});
      s.corners.push_back({c});
    }
    for (std::uint32_t m = 0; m < 3; ++m) {
      std::uint32_t start = row.starts.empty() ? 0 : row.starts[m];
      std::uint32_t span = row.spans.empty() ? 0 : row.spans[m];
      s.materials.push_back({2 - m, start, span, {{m, m + 1, m + 2}, {0, 0, 0}}});
    }
    // Changes the version of the triangle chunk alone; b.version is left as it was.
    s.btriVersion = row.version;
    b.subMeshes = {s, Quadish(1, 0, 5)};
    auto mesh = ParseAspectMesh(b.Bytes(), "m_x");
    ASSERT_TRUE(mesh);
    const SubMesh& sm = mesh->subMeshes[1];
    EXPECT_EQ(sm.cornerStart, row.wantStarts);
    EXPECT_EQ(sm.cornerSpan, row.wantSpans);
    // Two faces per material, material after material, with indices as written: the starts are not
    // added to them, whatever the version.
    EXPECT_EQ(sm.faces, (Faces{{0, 1, 2}, {0, 0, 0}, {1, 2, 3}, {0, 0, 0}, {2, 3, 4}, {0, 0, 0}}));
    // The sub-mesh after it is read from the right place.
    EXPECT_EQ(mesh->subMeshes[2].faces, (Faces{{0, 1, 2}}));
  }
}

TEST(AspectMesh, StringTableNamesArePaddedToFourBytes) {
  AspBuilder b;
  // With its terminator "abc" fills four bytes exactly, while "abcd" needs a fifth and is padded
  // to eight.
  b.textureNames = {"abc", "abcd", "", std::string(60, 'x')};
  b.boneNames = {"bone_after_textures"};
  b.subMeshes.push_back(Quadish(1, 0, 0));
  auto mesh = ParseAspectMesh(b.Bytes(), std::string(60, 'n'));
  ASSERT_TRUE(mesh);
  // Names are cut to 49 characters, but the reader must still step over all 60 in the file to find
  // what follows. The mesh's own name has the same limit.
  EXPECT_EQ(mesh->textureNames,
            (std::vector<std::string>{"abc", "abcd", "", std::string(49, 'x')}));
  EXPECT_EQ(mesh->name, std::string(49, 'n'));
  // The chunks after the table (bone names included) are found at 32 + T.
  EXPECT_EQ(mesh->subMeshes[1].faces, (Faces{{0, 1, 2}}));
}

TEST(AspectMesh, WeightedCornersWithoutPlainOnes) {
  // BMSH (2 sub-meshes), BSUB k = 0, BSMM, BVTX, WCRN, BTRI, then a tag of another kind.
  const std::string names[] = {"m_a"};
  const Vec3 positions[] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  const AspWeightedCorner corners[] = {{{1, 2, 3}, 0, 1}, {{4, 5, 6}, 1, 1}, {{7, 8, 9}, 1, 0}};
  const AspectMaterial materials[] = {{0, 1}};
  const AspFace faces[] = {{0, 1, 2}};
  AspChunkWriter w;
  w.Bmsh(k50, names, {}, 3, 2).Bsub(k50, 0, 1, 3, 3, 1).Bsmm(k50, materials).Bvtx(k50, positions);
  // The length of 4 leaves out the literal's closing zero, so the file ends right after the tag.
  w.Wcrn(k50, corners).Btri({1, 0}, {}, {}, faces).Raw(std::as_bytes(std::span("ZZZZ", 4)));
  auto mesh = ParseAspectMesh(w.Bytes(), "m_a");
  ASSERT_TRUE(mesh);
  ASSERT_EQ(mesh->subMeshes.size(), 3u);
  EXPECT_EQ(mesh->subMeshes[0].materialCount, 0);
  const SubMesh& sm = mesh->subMeshes[1];
  EXPECT_TRUE(sm.corners.empty());
  ASSERT_EQ(sm.weightedCorners.size(), 3u);
  EXPECT_EQ(sm.weightedCorners[1].position, (Vec3{4, 5, 6}));
  EXPECT_EQ(sm.weightedCorners[1].u, 1.0f);
  EXPECT_EQ(sm.weightedCorners[2].v, 0.0f);
  // A version 1.0 BTRI stores no ranges, so the material gets all 3 corners, although the plain
  // corner list is empty.
  EXPECT_EQ(sm.cornerStart, (U32s{0}));
  EXPECT_EQ(sm.cornerSpan, (U32s{3}));
}

// Chunks of one sub-mesh with one material and one face over three corners.
void WriteSubMesh(AspChunkWriter& w, std::int32_t number) {
  // The counts given to Bsub (1 material, 3 vertices, 3 corners, 1 face) must match these arrays,
  // since the reader sizes the later chunks by them.
  const Vec3 positions[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const AspCorner corners[] = {{0}, {1}, {2}};
  const AspectMaterial materials[] = {{0, 1}};
  const std::uint32_t starts[] = {0}, spans[] = {3};
  const AspFace faces[] = {{0, 1, 2}};
  w.Bsub(k50, number, 1, 3, 3, 1).Bsmm(k50, materials).Bvtx(k50, positions).Bcrn(k50, corners);
  w.Btri(k50, starts, spans, faces);
}

// Starts a file with room for the given number of sub-meshes, which need not match what is written
// after it; the tests of bad counts rely on that. The 6 vertices are those of two WriteSubMesh
// calls.
AspChunkWriter Header(std::int32_t subMeshes) {
  const std::string names[] = {"m_a"};
  const std::string bones[] = {"root"};
  AspChunkWriter w;
  w.Bmsh(k50, names, bones, 6, subMeshes);
  return w;
}

std::int32_t FilledRecords(const AspectMesh& mesh) {
  std::int32_t n = 0;
  // Faces arrive with BTRI, the last chunk WriteSubMesh writes, so a record begun but not finished
  // is not counted.
  for (const SubMesh& s : mesh.subMeshes) n += s.faces.empty() ? 0 : 1;
  return n;
}

TEST(AspectMesh, WhereTheMeshDataEnds) {
  struct Row {
    const char* what;
    void (*between)(AspChunkWriter&);  // written between two sub-meshes
    // 2 when reading goes on past the chunk in between, 1 when that chunk ends the mesh data and
    // the second sub-mesh is never reached.
    std::int32_t filled;
  };
  const Row rows[] = {
      {"zero BBOX", [](AspChunkWriter& w) { w.Bbox(k50, 0); }, 2},
      {"RPOS", [](AspChunkWriter& w) { w.Rpos(k50, 3); }, 2},
      {"BVWL and STCH", [](AspChunkWriter& w) {
         w.Bvwl(k50, {{{0, 1.0f}, {2, 0.5f}}});
         const AspStitch stitches[] = {{1, {0, 1, 2}}};
         w.Stch(k50, stitches);
       }, 2},
      {"non-zero BBOX", [](AspChunkWriter& w) { w.Bbox(k50, 1); }, 1},
      {"BEND", [](AspChunkWriter& w) { w.Bend(); }, 1},
      {"unknown tag", [](AspChunkWriter& w) { w.Raw(std::as_bytes(std::span("BXYZ\0\0\0\0", 8))); }, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    AspChunkWriter w = Header(2);
    WriteSubMesh(w, 0);
    row.between(w);
    WriteSubMesh(w, 1);
    auto mesh = ParseAspectMesh(w.Bytes(), "m_a");
    ASSERT_TRUE(mesh);
    EXPECT_EQ(FilledRecords(*mesh), row.filled);
  }
}

TEST(AspectMesh, ChunksWithoutTheirPredecessorsAreSkipped) {
  const AspectMaterial materials[] = {{0, 1}};
  const std::uint32_t spans[] = {3};
  const AspFace faces[] = {{0, 1, 2}};
  const std::array<std::uint32_t, 3> bones[] = {{5, 1, 2}};  // bone 5 of 1

  // Each misplaced chunk is well formed, so it must be stepped over by its right length without
  // touching a record.
  AspChunkWriter w;
  WriteSubMesh(w, 0);  // before BMSH
  w.Raw(Header(2).Bytes());
  w.Bonh(k50, bones);
  w.Bsmm(k50, materials).Btri(k50, {}, spans, faces);  // before any BSUB
  WriteSubMesh(w, 5);  // record 6 of 3
  WriteSubMesh(w, -2);  // record -1
  // BTRI before BSMM: laid out as if without materials, not kept.
  w.Bsub(k50, 0, 1, 3, 3, 1).Btri({2, 2}, {}, {}, faces);
  // Goes to record 2. It can only be read whole if everything skipped before it was measured
  // correctly.
  WriteSubMesh(w, 1);
  auto mesh = ParseAspectMesh(w.Bytes(), "m_a");
  ASSERT_TRUE(mesh);
  EXPECT_EQ(mesh->bones[0], (std::array<std::uint32_t, 2>{0, 0}));
  EXPECT_TRUE(mesh->subMeshes[0].faces.empty());
  // BSUB had already set the counts when the early BTRI came, so the record keeps them but gets no
  // faces or ranges.
  EXPECT_EQ(mesh->subMeshes[1].vertexCount, 3);
  EXPECT_TRUE(mesh->subMeshes[1].faces.empty());
  EXPECT_TRUE(mesh->subMeshes[1].cornerStart.empty());
  EXPECT_EQ(mesh->subMeshes[2].faces, (Faces{{0, 1, 2}}));
  EXPECT_EQ(FilledRecords(*mesh), 1);
}

TEST(AspectMesh, RejectsChunksThatDoNotHoldTheirCounts) {
  struct Row {
    const char* what;
    std::vector<std::byte> (*bytes)();
  };
  const Row rows[] = {
      {"negative sub-mesh count", [] { return Header(-1).Bytes(); }},
      {"sub-mesh count beyond the file", [] { return Header(0x7fffffff).Bytes(); }},
      {"negative face count", [] {
         AspChunkWriter w = Header(1);
         w.Bsub(k50, 0, 1, 3, 3, -1);
         return w.Bytes();
       }},
      {"more faces than bytes", [] {
         AspChunkWriter w = Header(1);
         const AspectMaterial materials[] = {{0, 1}};
         const AspFace faces[] = {{0, 1, 2}};
         // Claims 1000 faces and writes one. Version 1.0 has no ranges, so the faces are all that
         // can run short.
         w.Bsub(k50, 0, 1, 3, 3, 1000).Bsmm(k50, materials).Btri({1, 0}, {}, {}, faces);
         return w.Bytes();
       }},
      {"negative material count", [] {
         AspChunkWriter w = Header(1);
         // Tag, version 5 and a count of -1, written by hand as 12 bytes.
         w.Bsub(k50, 0, 1, 3, 3, 1).Raw(std::as_bytes(std::span("BSMM\5\0\0\0\xff\xff\xff\xff", 12)));
         return w.Bytes();
       }},
      {"vertex map list beyond the file", [] {
         AspChunkWriter w = Header(1);
         w.Bsub(k50, 0, 1, 1, 3, 1).Bvmp(k50, {{0}});
         auto b = w.Bytes();
         // The chunk ends with the list's count and its single entry, 4 bytes each. Setting the
         // low byte of the count makes it 255 with one entry present.
         b[b.size() - 8] = std::byte{0xff};  // n of the only list
         return b;
       }},
      {"stitch list beyond the file", [] {
         AspChunkWriter w = Header(1);
         WriteSubMesh(w, 0);
         const AspStitch stitches[] = {{1, {0, 1}}};
         w.Stch(k50, stitches);
         auto b = w.Bytes();
         b.resize(b.size() - 1);
         return b;
       }},
      {"rest poses beyond the file", [] {
         AspChunkWriter w = Header(1);
         WriteSubMesh(w, 0);
         w.Rpos(k50, 1);
         auto b = w.Bytes();
         b.resize(b.size() - 4);
         return b;
       }},
      {"texture name without terminator", [] {
         AspChunkWriter w;
         // A 32-byte header announces a string table of 4 bytes, and all four are letters, so the
         // name has no end within the table.
         w.Raw(std::as_bytes(std::span("BMSH\5\0\0\0\4\0\0\0\0\0\0\0\1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0abcd", 36)));
         return w.Bytes();
       }},
      {"string table beyond the file", [] {
         auto b = Header(1).Bytes();
         b.resize(b.size() - 2);
         return b;
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_FALSE(ParseAspectMesh(row.bytes(), "m_a"));
  }
}

TEST(AspectMesh, TruncatedFilesNeverReadPastTheirEnd) {
  // Cut anywhere, a file either reads as the chunks that are whole or fails;
  // cut inside the last sub-mesh's triangles it must fail.
  auto bytes = TwoSubMeshAspect(k50).Bytes();
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    // Either result is allowed here; the point is that no length makes the parser read outside the
    // span, which a memory checker would report.
    auto mesh = ParseAspectMesh(std::span(bytes).first(size), "m_a");
    if (mesh) {
      EXPECT_LE(FilledRecords(*mesh), 2) << size;
    }
  }
  AspChunkWriter w = Header(1);
  WriteSubMesh(w, 0);
  auto whole = w.Bytes();
  EXPECT_TRUE(ParseAspectMesh(whole, "m_a"));
  // BTRI is the last chunk, so one byte less cuts into its only face.
  EXPECT_FALSE(ParseAspectMesh(std::span(whole).first(whole.size() - 1), "m_a"));
  // No bytes at all is not an error: the mesh has its name and no records, as no BMSH sized them.
  auto empty = ParseAspectMesh({}, "m_empty");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->subMeshes.empty());
  EXPECT_EQ(empty->name, "m_empty");
}

// A sub-mesh record takes far more memory than the 28 bytes of its BSUB
// chunk: a header counting more sub-meshes than the rest of the file could
// hold chunks for is refused before anything is sized by it, with its place.
TEST(AspectMesh, SubMeshCountIsBoundByTheChunksTheFileCanHold) {
  AspChunkWriter fits = Header(2);
  WriteSubMesh(fits, 0);
  WriteSubMesh(fits, 1);
  ASSERT_TRUE(ParseAspectMesh(fits.Bytes(), "m_a"));

  // 40 sub-meshes claimed, one written: 4 bytes a sub-mesh would fit, 28 do not.
  AspChunkWriter claims = Header(40);
  WriteSubMesh(claims, 0);
  auto bytes = claims.Bytes();
  // The size must lie between 260 and 1120 bytes. Below that a weaker bound of 4 bytes a sub-mesh
  // might refuse the file too, and above it the 28-byte bound would accept it, so the test would
  // prove nothing.
  ASSERT_LT(bytes.size(), 40u * 28);
  ASSERT_GT(bytes.size(), 40u * 4 + 100);
  auto refused = ParseAspectMeshWithReason(bytes, "m_a");
  ASSERT_FALSE(refused);
  // Points at the start of the BMSH chunk, the first in the file, and not at the place where the
  // data runs out.
  EXPECT_EQ(refused.error().offset, 0u);
  // rfind with position 0 matches only at the start, so the reason may go on with details after
  // these words.
  EXPECT_EQ(refused.error().reason.rfind("the BMSH chunk does not fit", 0), 0u) << refused.error().reason;
  EXPECT_FALSE(ParseAspectMesh(bytes, "m_a"));
}

}  // namespace
}  // namespace kn
