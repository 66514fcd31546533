#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "dsres/NodeMesh.h"
#include "export/Grid.h"
#include "export/TextWriter.h"
#include "export/Walkmesh.h"
#include "project/Scene.h"

namespace kn {
namespace {

// A placed node with one texture group per call of AddGroup; every triangle
// gets its own three vertices.
struct MeshBuilder {
  NodeMesh mesh;
  MeshBuilder() { mesh.orientation = kIdentity3; }
  MeshBuilder& AddGroup(const std::vector<std::array<Vec3, 3>>& triangles, std::vector<std::uint32_t> materials) {
    TextureGroup g;
    g.textureName = "floor";
    // Both starts are taken before this group's data is appended, so they mark its first entries
    // in the mesh-wide lists. The indices below count from firstVertex: a second group after a
    // single triangle has firstVertex 3 and indices 0, 1, 2.
    g.firstVertex = static_cast<std::int32_t>(mesh.vertices.size());
    g.firstFace = static_cast<std::int32_t>(mesh.faceMaterials.size());
    for (const auto& t : triangles) {
      for (const Vec3& p : t) {
        g.indices.push_back(static_cast<std::uint16_t>(mesh.vertices.size() - static_cast<std::size_t>(g.firstVertex)));
        mesh.vertices.push_back({p, {0, 0, 1}, 0, 0, 0});
      }
    }
    g.vertexCount = static_cast<std::int32_t>(triangles.size() * 3);
    g.indexCount = g.vertexCount;
    mesh.groups.push_back(g);
    mesh.faceMaterials.insert(mesh.faceMaterials.end(), materials.begin(), materials.end());
    mesh.faceCount = static_cast<std::int32_t>(mesh.faceMaterials.size());
    mesh.groupCount = static_cast<std::int32_t>(mesh.groups.size());
    mesh.vertexCount = static_cast<std::int32_t>(mesh.vertices.size());
    return *this;
  }
};

std::array<Vec3, 3> Tri(Vec3 a, Vec3 b, Vec3 c) { return {a, b, c}; }

TEST(Walkmesh, SingleFaceNodeIsTheSameInBothFilesWithTheTreeOnTheAabbLine) {
  MeshBuilder b;
  b.AddGroup({Tri({0, 0, 1}, {6, 0, 1}, {0, -1.2f, 2.5f})}, {0x00020004});  // group 2 painted 4
  Walkmesh w;
  w.AddGroup(b.mesh, 0, {0, 0, 0});
  TextWriter model, wok;
  model.Line("...");
  WriteWalkmeshNode(model, wok, w, "tds10_0_0");
  const std::string node =
      "node aabb wokman\r\n"
      "  parent tds10_0_0\r\n"
      "  position 0.0 0.0 0.0\r\n"
      "  orientation 0 0 0 0\r\n"
      "  wirecolor 0.690196 0.101961 0.101961\r\n"
      "  verts 3\r\n"
      "    0.00000 0.00000 1.00000\r\n"
      "    5.00000 0.00000 1.00000\r\n"
      "    0.00000 -1.00000 2.50000\r\n"
      "  faces 1\r\n"
      "    0 1 2 0 0 1 2 4\r\n"
      "  aabb 0.00000 -1.00000 1.00000 5.00000 0.00000 2.50000 0\r\n"
      "endnode\r\n";
  EXPECT_EQ(model.Str(), "...\r\n" + node);
  EXPECT_EQ(wok.Str(), "beginwalkmeshgeom tds10_0_0\r\n" + node + "endwalkmeshgeom tds10_0_0\r\n");
}

TEST(Walkmesh, MaterialsAreTheLowSixteenBitsWithObscuringStoredAsNoWalk) {
  struct Row {
    std::uint32_t painted;
    bool kept;
    std::int32_t stored;
  };
  const Row rows[] = {
      {0, false, 0},  {0x00050000, false, 0}, {1, true, 1},          {2, true, 7},
      {7, true, 7},   {17, true, 17},         {0x00030011, true, 17}, {0x0000FFFF, true, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.painted);
    MeshBuilder b;
    b.AddGroup({Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, {r.painted});
    Walkmesh w;
    w.AddGroup(b.mesh, 0, {0, 0, 0});
    ASSERT_EQ(w.Materials().size(), r.kept ? 1u : 0u);
    if (r.kept) {
      EXPECT_EQ(w.Materials()[0], r.stored);
    }
    EXPECT_EQ(w.Vertices().size(), r.kept ? 3u : 0u);
  }
}

struct ClipRow {
  const char* name;
  std::array<Vec3, 3> corners;
  std::vector<Vec3> polygon;  // what the cut leaves, in order; the walkmesh fans it from its first vertex
};

// Worked by hand from the rule: passes x >= -6, x <= 6, y >= -6, y <= 6, the
// cut point interpolated from the inside vertex, equal neighbours dropped.
const ClipRow kClipRows[] = {
    {"inside", Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}},
    {"corners on the lines are inside", Tri({6, 6, 0}, {-6, -6, 0}, {6, -6, 0}), {{6, 6, 0}, {-6, -6, 0}, {6, -6, 0}}},
    {"across +x, z interpolated", Tri({0, 0, 0}, {12, 0, 4}, {0, 6, 2}),
     {{0, 0, 0}, {6, 0, 2}, {6, 3, 3}, {0, 6, 2}}},
    {"across the +x +y corner", Tri({4, 4, 0}, {10, 4, 0}, {4, 10, 0}),
     {{4, 6, 0}, {4, 4, 0}, {6, 4, 0}, {6, 6, 0}}},
    {"three corners outside, crossing the -x +y corner", Tri({-7, 0, 0}, {0, 7, 0}, {-7, 7, 0}),
     {{-6, 6, 0}, {-6, 1, 0}, {-1, 6, 0}}},
    {"three corners outside, around the whole square", Tri({-20, -20, 1}, {20, -20, 1}, {0, 30, 1}),
     {{-6, -6, 1}, {6, -6, 1}, {6, 6, 1}, {-6, 6, 1}}},
    {"three corners outside beyond +x", Tri({7, 0, 0}, {8, 0, 0}, {7, 1, 0}), {}},
    {"three outside on different sides, missing the square", Tri({8, 5, 0}, {5, 8, 0}, {9, 9, 0}), {}},
    {"a corner on the line with an edge beyond it", Tri({6, 0, 0}, {9, 3, 0}, {0, 3, 0}),
     {{6, 0, 0}, {6, 3, 0}, {0, 3, 0}}},
    {"degenerate across +x: two vertices left", Tri({0, 0, 0}, {9, 0, 0}, {9, 0, 0}), {{6, 0, 0}, {0, 0, 0}}},
};

TEST(Walkmesh, FacesAreCutToTheCellSquareOnEverySide) {
  for (const ClipRow& r : kClipRows) {
    SCOPED_TRACE(r.name);
    if (std::string_view(r.name) != "three corners outside, around the whole square") {
      EXPECT_EQ(ClipToCellSquare(r.corners), r.polygon);
    }
    MeshBuilder b;
    b.AddGroup({r.corners}, {4});
    Walkmesh w;
    w.AddGroup(b.mesh, 0, {0, 0, 0});
    const std::size_t fan = r.polygon.size() < 3 ? 0 : r.polygon.size() - 2;
    ASSERT_EQ(w.Triangles().size(), fan);
    ASSERT_EQ(w.Vertices().size(), fan > 0 ? r.polygon.size() : 0u);
    for (std::size_t k = 0; k < fan; ++k) {
      // The fan's corners are the polygon's vertices, shared in order of first use.
      EXPECT_EQ(w.Triangles()[k], (WalkmeshTriangle{0, static_cast<std::int32_t>(k + 1),
                                                    static_cast<std::int32_t>(k + 2)}));
      EXPECT_EQ(w.Materials()[k], 4);
    }
  }
}

TEST(Walkmesh, TheSquareAroundWhichATriangleLiesIsCutWhole) {
  // Which corner comes first depends on where the cuts start; the square's
  // four corners come out in order around it.
  const std::vector<Vec3> polygon = ClipToCellSquare(std::array<Vec3, 3>{{{-20, -20, 1}, {20, -20, 1}, {0, 30, 1}}});
  ASSERT_EQ(polygon.size(), 4u);
  const std::vector<Vec3> square = {{-6, -6, 1}, {6, -6, 1}, {6, 6, 1}, {-6, 6, 1}};
  const auto first = std::find(square.begin(), square.end(), polygon[0]);
  ASSERT_NE(first, square.end());
  for (std::size_t k = 0; k < 4; ++k)
    EXPECT_EQ(polygon[k], square[(static_cast<std::size_t>(first - square.begin()) + k) % 4]);
}

TEST(Walkmesh, CutPointsAreRoundedInSinglePrecisionAndHeldInTheSquare) {
  // t = (6 - 0) / (9 - 0) rounds to 0.6666667f; 3 + t * -3 rounds to exactly 1.
  EXPECT_EQ(ClipToCellSquare(std::array<Vec3, 3>{{{0, 0, 0}, {9, 0, 0}, {0, 3, 0}}}),
            (std::vector<Vec3>{{0, 0, 0}, {6, 0, 0}, {6, 1, 0}, {0, 3, 0}}));
  // Long thin faces reaching far out: every vertex stays within the square,
  // also where an interpolated x would round past it.
  for (float far : {1000.0f, 123456.7f, -98765.4f}) {
    for (float y : {5.9999995f, -5.9999995f, 0.3f}) {
      const std::vector<Vec3> polygon =
          ClipToCellSquare(std::array<Vec3, 3>{{{far, far * 0.7f, 2}, {5.9999995f, y, 0}, {-far, -far * 1.3f, 1}}});
      for (const Vec3& v : polygon) {
        EXPECT_GE(v.x, -6.0f);
        EXPECT_LE(v.x, 6.0f);
        EXPECT_GE(v.y, -6.0f);
        EXPECT_LE(v.y, 6.0f);
      }
    }
  }
}

TEST(Walkmesh, AFaceWithACornerThatIsNotANumberIsLeftOut) {
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                    -std::numeric_limits<float>::infinity()}) {
    for (std::size_t k = 0; k < 3; ++k) {
      SCOPED_TRACE(k);
      std::array<Vec3, 3> corners = Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
      (k == 2 ? corners[k].z : corners[k].x) = bad;
      MeshBuilder b;
      b.AddGroup({corners, Tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0})}, {1, 1});
      Walkmesh w;
      w.AddGroup(b.mesh, 0, {0, 0, 0});
      ASSERT_EQ(w.Triangles().size(), 1u);
      EXPECT_EQ(w.Vertices().size(), 3u);
    }
  }
}

// The area of a walkmesh's triangles seen from above, and whether every
// vertex lies within the cell's square.
double Area(const Walkmesh& w) {
  double area = 0;
  for (const WalkmeshTriangle& t : w.Triangles()) {
    const Vec3 a = w.Vertices()[static_cast<std::size_t>(t[0])];
    const Vec3 b = w.Vertices()[static_cast<std::size_t>(t[1])];
    const Vec3 c = w.Vertices()[static_cast<std::size_t>(t[2])];
    area += std::fabs((static_cast<double>(b.x) - a.x) * (static_cast<double>(c.y) - a.y) -
                      (static_cast<double>(c.x) - a.x) * (static_cast<double>(b.y) - a.y)) / 2;
  }
  return area;
}

bool InsideSquare(const Walkmesh& w) {
  return std::all_of(w.Vertices().begin(), w.Vertices().end(), [](const Vec3& v) {
    return v.x >= -6 && v.x <= 6 && v.y >= -6 && v.y <= 6 && kCellScale * v.x >= -5.00001f &&
           kCellScale * v.x <= 5.00001f && kCellScale * v.y >= -5.00001f && kCellScale * v.y <= 5.00001f;
  });
}

// Rectangles cut in two along a diagonal, each painted; the overlap of a
// rectangle with a square is known without any cutting of triangles.
struct Rect {
  float x0, x1, y0, y1;
};
double Overlap(const Rect& r, float cx, float cy) {
  const double w = std::max(0.0, std::min<double>(r.x1, cx + 6) - std::max<double>(r.x0, cx - 6));
  const double h = std::max(0.0, std::min<double>(r.y1, cy + 6) - std::max<double>(r.y0, cy - 6));
  return w * h;
}

TEST(Walkmesh, ACellsWalkmeshIsThePaintedAreaInsideItsSquareAndCellsDoNotOverlap) {
  // A 3 x 2 patch of rectangles straddling two cells side by side (centres x
  // 0 and 12), reaching out of both on every side, one rectangle unpainted.
  std::vector<Rect> rects;
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 4; ++j)
      rects.push_back({-8.5f + 4.25f * static_cast<float>(i), -8.5f + 4.25f * static_cast<float>(i + 1),
                       -8.0f + 4.5f * static_cast<float>(j), -8.0f + 4.5f * static_cast<float>(j + 1)});
  std::vector<std::array<Vec3, 3>> triangles;
  std::vector<std::uint32_t> materials;
  for (std::size_t r = 0; r < rects.size(); ++r) {
    const Rect& q = rects[r];
    const float z = 0.25f * static_cast<float>(r % 3);
    triangles.push_back(Tri({q.x0, q.y0, z}, {q.x1, q.y0, z}, {q.x1, q.y1, z}));
    triangles.push_back(Tri({q.x0, q.y0, z}, {q.x1, q.y1, z}, {q.x0, q.y1, z}));
    const std::uint32_t m = r == 5 ? 0 : 3;
    materials.insert(materials.end(), {m, m});
  }
  MeshBuilder b;
  b.AddGroup(triangles, materials);
  double total = 0;
  for (float cx : {0.0f, 12.0f}) {
    SCOPED_TRACE(cx);
    Walkmesh w;
    w.AddGroup(b.mesh, 0, {cx, 0, 0});
    double painted = 0, bare = 0;
    for (std::size_t r = 0; r < rects.size(); ++r) (r == 5 ? bare : painted) += Overlap(rects[r], cx, 0);
    EXPECT_TRUE(InsideSquare(w));
    EXPECT_NEAR(Area(w), painted, 1e-3);
    EXPECT_NEAR(w.BareGround(), bare, 1e-3);
    total += Area(w);
  }
  // Both cells' walkmeshes lie within their own squares, which touch only
  // along x = 6: together they are the painted area inside both, once.
  double paintedInBoth = 0;
  for (std::size_t r = 0; r < rects.size(); ++r)
    if (r != 5) paintedInBoth += Overlap(rects[r], 0, 0) + Overlap(rects[r], 12, 0);
  EXPECT_NEAR(total, paintedInBoth, 1e-3);
}

TEST(Walkmesh, BareGroundCountsUnpaintedFacesFacingUpOnly) {
  MeshBuilder b;
  b.AddGroup({Tri({0, 0, 0}, {4, 0, 0}, {0, 3, 0}),      // up, 6
              Tri({0, 0, 0}, {0, 3, 0}, {4, 0, 0}),      // facing down
              Tri({0, 0, 0}, {4, 0, 0}, {4, 0, 5}),      // a wall
              Tri({4, 0, 0}, {10, 0, 0}, {10, 4, 0}),    // up, half of it inside: 12 - 4/3 ... cut at x = 6
              Tri({-1, -1, 0}, {1, -1, 0}, {1, 1, 0})},  // up but painted
             {0, 0, 0, 0, 3});
  Walkmesh w;
  w.AddGroup(b.mesh, 0, {0, 0, 0});
  // The fourth triangle inside x <= 6: from (4, 0) to (6, 0) to (6, 4/3): 4/3.
  EXPECT_NEAR(w.BareGround(), 6.0 + 4.0 / 3.0, 1e-5);
  EXPECT_EQ(w.Triangles().size(), 1u);
}

TEST(Walkmesh, CornersArePlacedByTheNodeAndTakenRelativeToTheCellCentre) {
  MeshBuilder b;
  b.AddGroup({Tri({1, 0, 0}, {0, 2, 0}, {0, 0, 3})}, {1});
  b.mesh.orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter turn: (1, 0) -> (0, 1)
  b.mesh.position = {20, 5, 1};
  Walkmesh w;
  w.AddGroup(b.mesh, 0, {18, 6, 0});
  ASSERT_EQ(w.Vertices().size(), 3u);
  EXPECT_EQ(w.Vertices()[0], (Vec3{2, 0, 1}));
  EXPECT_EQ(w.Vertices()[1], (Vec3{0, -1, 1}));
  EXPECT_EQ(w.Vertices()[2], (Vec3{2, -1, 4}));
}

TEST(Walkmesh, EqualPositionsShareOneVertexAcrossGroupsAndNodes) {
  MeshBuilder a;
  a.AddGroup({Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, {1});
  a.AddGroup({Tri({1, 0, 0}, {1, 1, 0}, {0, 1, 0})}, {3});
  MeshBuilder b;  // another node: -0 equals +0, and a near miss stays apart
  b.AddGroup({Tri({-0.0f, -0.0f, 0}, {1, 1, 0}, {1, 1, 0.0001f})}, {5});
  Walkmesh w;
  w.AddGroup(a.mesh, 0, {});
  w.AddGroup(a.mesh, 1, {});
  w.AddGroup(b.mesh, 0, {});
  ASSERT_EQ(w.Vertices().size(), 5u);
  ASSERT_EQ(w.Triangles().size(), 3u);
  EXPECT_EQ(w.Triangles()[0], (WalkmeshTriangle{0, 1, 2}));
  EXPECT_EQ(w.Triangles()[1], (WalkmeshTriangle{1, 3, 2}));
  EXPECT_EQ(w.Triangles()[2], (WalkmeshTriangle{0, 3, 4}));
  EXPECT_EQ(w.Materials()[2], 5);
}

TEST(Walkmesh, DroppedFaceLeavesNoVerticesBehind) {
  MeshBuilder b;
  b.AddGroup({Tri({7, 0, 0}, {8, 0, 0}, {7, 1, 0}), Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, {1, 1});
  Walkmesh w;
  w.AddGroup(b.mesh, 0, {});
  ASSERT_EQ(w.Triangles().size(), 1u);
  EXPECT_EQ(w.Vertices().size(), 3u);
  EXPECT_EQ(w.Triangles()[0], (WalkmeshTriangle{0, 1, 2}));
}

TEST(Walkmesh, IndicesPastSixteenBitsAreWrittenWhole) {
  MeshBuilder b;
  std::vector<std::array<Vec3, 3>> triangles;
  for (int i = 0; i < 22000; ++i) {
    const float x = -5.0f + static_cast<float>(i) * 0.0004f;
    triangles.push_back(Tri({x, 0, 0}, {x, 1, 0}, {x, 2, 0}));
  }
  // One group's indices are 16-bit relative to its first vertex; split the
  // faces over groups as a node would.
  for (std::size_t at = 0; at < triangles.size(); at += 5000) {
    const std::size_t end = std::min(triangles.size(), at + 5000);
    b.AddGroup({triangles.begin() + static_cast<std::ptrdiff_t>(at), triangles.begin() + static_cast<std::ptrdiff_t>(end)},
               std::vector<std::uint32_t>(end - at, 1));
  }
  Walkmesh w;
  for (int g = 0; g < static_cast<int>(b.mesh.groups.size()); ++g) w.AddGroup(b.mesh, g, {});
  ASSERT_EQ(w.Vertices().size(), 66000u);
  TextWriter model, wok;
  WriteWalkmeshNode(model, wok, w, "m");
  EXPECT_NE(model.Str().find("\r\n    65997 65998 65999 21999 65997 65998 65999 1\r\n"), std::string::npos);
}

TEST(Walkmesh, WhatCannotBeReadIsSkipped) {
  MeshBuilder b;
  b.AddGroup({Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), Tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0}),
              Tri({0, 0, 0}, {3, 0, 0}, {0, 3, 0})},
             {1, 1, 1});
  b.mesh.groups[0].indices[5] = 60000;  // triangle 1: a corner past the vertices
  b.mesh.faceMaterials.resize(2);       // triangle 2: no material entry
  Walkmesh w;
  w.AddGroup(b.mesh, 0, {});
  w.AddGroup(b.mesh, 7, {});  // no such group
  ASSERT_EQ(w.Triangles().size(), 1u);
  EXPECT_EQ(w.Vertices().size(), 3u);
}

TEST(Walkmesh, ScenePartsAddTheirOwnGroup) {
  MeshBuilder b;
  b.AddGroup({Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, {1});
  b.AddGroup({Tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0})}, {2});
  auto mesh = std::make_shared<NodeMesh>(b.mesh);
  ScenePart second;
  second.nodeMesh = mesh;
  second.partIndex = 1;
  ScenePart aspect;
  aspect.aspectMesh = std::make_shared<AspectMesh>();
  Walkmesh w;
  w.AddPart(second, {});
  w.AddPart(aspect, {});
  ASSERT_EQ(w.Materials().size(), 1u);
  EXPECT_EQ(w.Materials()[0], 7);
}

}  // namespace
}  // namespace kn
