/*
 * Checks how Walkmesh gathers faces from placed node meshes and how WriteWalkmeshNode prints them.
 * A test builds a NodeMesh with MeshBuilder, passes it to a Walkmesh through AddGroup or AddPart
 * with a cell centre and open-side bits, then reads the result from Vertices, Triangles and
 * Materials or as text. Face i has its corners in Triangles()[i] and its material in
 * Materials()[i]. Stored corners keep the node's units; they are scaled when the text is written.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dsres/NodeMesh.h"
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
  // The text holds 5/6 of the stored x and y, so 6 becomes 5 and -1.2 becomes -1, while z is
  // unchanged. The aabb line carries the bounds of these scaled corners and then face 0.
  b.AddGroup({Tri({0, 0, 1}, {6, 0, 1}, {0, -1.2f, 2.5f})}, {0x00020004});  // group 2 painted 4
  Walkmesh w;
  w.AddGroup(b.mesh, 0, {0, 0, 0}, 0);
  TextWriter model, wok;
  // Text already in the model must survive: the node is appended after it.
  model.Line("...");
  WriteWalkmeshNode(model, wok, w, "tds10_0_0");
  const std::string node =
      "node aabb WOKMAN\r\n"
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
  // 0x00050000 has nothing in its low half and is dropped like 0. 0x00030011 leaves 0x11, which is
  // 17, and 0xFFFF is read as a signed value, giving -1.
  const Row rows[] = {
      {0, false, 0},  {0x00050000, false, 0}, {1, true, 1},          {2, true, 7},
      {7, true, 7},   {17, true, 17},         {0x00030011, true, 17}, {0x0000FFFF, true, -1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.painted);
    MeshBuilder b;
    b.AddGroup({Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, {r.painted});
    Walkmesh w;
    w.AddGroup(b.mesh, 0, {0, 0, 0}, 0);
    ASSERT_EQ(w.Materials().size(), r.kept ? 1u : 0u);
    if (r.kept) {
      EXPECT_EQ(w.Materials()[0], r.stored);
    }
    EXPECT_EQ(w.Vertices().size(), r.kept ? 3u : 0u);
  }
}

TEST(Walkmesh, FaceIsKeptWholeWhileOneCornerIsInsideAClosedSide) {
  struct Row {
    const char* name;
    std::array<Vec3, 3> corners;
    int openSides;
    bool kept;
  };
  // The cell reaches from -6 to 6 in x and y, borders included. In openSides, 1 opens -x, 2 opens
  // +x and 8 opens +y. A corner is inside when it lies past no closed side, and one such corner
  // keeps the face. For (-7, 0), (-8, 7), (-7, 9) with just -x open, the first corner is enough.
  // Corners past different closed sides drop the face even where the triangle crosses the cell.
  const Row rows[] = {
      {"corners on the border lines are inside", Tri({6, 6, 0}, {-6, -6, 0}, {6, -6, 0}), 0, true},
      {"two corners outside, one inside", Tri({0, 0, 0}, {9, 0, 0}, {0, -9, 0}), 0, true},
      {"three outside +x", Tri({7, 0, 0}, {8, 0, 0}, {7, 1, 0}), 0, false},
      {"three outside on different sides", Tri({7, 0, 0}, {-7, 0, 0}, {0, 6.5f, 0}), 0, false},
      {"just past -y", Tri({0, -6.001f, 0}, {1, -7, 0}, {0, -8, 0}), 0, false},
      {"outside +x, which is open", Tri({7, 0, 0}, {8, 0, 0}, {7, 1, 0}), 2, true},
      {"outside +x, only -x open", Tri({7, 0, 0}, {8, 0, 0}, {7, 1, 0}), 1, false},
      {"outside -x and +y, both open", Tri({-7, 0, 0}, {-8, 7, 0}, {-7, 9, 0}), 1 | 8, true},
      {"outside -x and +y, only -x open", Tri({-7, 0, 0}, {-8, 7, 0}, {-7, 9, 0}), 1, true},
      {"outside +x and -y, +y open", Tri({7, -7, 0}, {8, -7, 0}, {7, -9, 0}), 8, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    MeshBuilder b;
    b.AddGroup({r.corners}, {4});
    Walkmesh w;
    w.AddGroup(b.mesh, 0, {0, 0, 0}, r.openSides);
    EXPECT_EQ(w.Triangles().size(), r.kept ? 1u : 0u);
  }
}

TEST(Walkmesh, CornersArePlacedByTheNodeAndTakenRelativeToTheCellCentre) {
  MeshBuilder b;
  b.AddGroup({Tri({1, 0, 0}, {0, 2, 0}, {0, 0, 3})}, {1});
  b.mesh.orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // a quarter turn: (1, 0) -> (0, 1)
  b.mesh.position = {20, 5, 1};
  Walkmesh w;
  w.AddGroup(b.mesh, 0, {18, 6, 0}, 0);
  ASSERT_EQ(w.Vertices().size(), 3u);
  // Rotation comes first, then the position, then the centre is taken off: (1, 0, 0) turns to (0,
  // 1, 0), moves to (20, 6, 1) and ends at (2, 0, 1).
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
  w.AddGroup(a.mesh, 0, {}, 0);
  w.AddGroup(a.mesh, 1, {}, 0);
  w.AddGroup(b.mesh, 0, {}, 0);
  ASSERT_EQ(w.Vertices().size(), 5u);
  ASSERT_EQ(w.Triangles().size(), 3u);
  // Vertices are numbered in the order they are first met, so (1, 1, 0) from the second group
  // becomes 3 and the near miss becomes 4.
  EXPECT_EQ(w.Triangles()[0], (WalkmeshTriangle{0, 1, 2}));
  EXPECT_EQ(w.Triangles()[1], (WalkmeshTriangle{1, 3, 2}));
  EXPECT_EQ(w.Triangles()[2], (WalkmeshTriangle{0, 3, 4}));
  EXPECT_EQ(w.Materials()[2], 5);
}

TEST(Walkmesh, DroppedFaceLeavesNoVerticesBehind) {
  MeshBuilder b;
  // The face to be dropped comes first, so corners stored before the side test would show up as 3,
  // 4, 5 in the surviving face.
  b.AddGroup({Tri({7, 0, 0}, {8, 0, 0}, {7, 1, 0}), Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, {1, 1});
  Walkmesh w;
  w.AddGroup(b.mesh, 0, {}, 0);
  ASSERT_EQ(w.Triangles().size(), 1u);
  EXPECT_EQ(w.Vertices().size(), 3u);
  EXPECT_EQ(w.Triangles()[0], (WalkmeshTriangle{0, 1, 2}));
}

TEST(Walkmesh, IndicesPastSixteenBitsAreWrittenWhole) {
  MeshBuilder b;
  std::vector<std::array<Vec3, 3>> triangles;
  for (int i = 0; i < 22000; ++i) {
    // The steps keep x distinct, so no vertices merge, and below 3.8, so no face leaves the cell.
    // Each triangle's corners lie on one line; faces without area are kept too.
    const float x = -5.0f + static_cast<float>(i) * 0.0004f;
    triangles.push_back(Tri({x, 0, 0}, {x, 1, 0}, {x, 2, 0}));
  }
  // One group's indices are 16-bit relative to its first vertex; split the
  // faces over groups as a node would.
  for (std::size_t at = 0; at < triangles.size(); at += 5000) {
    // 5000 faces use 15000 indices, well within 16 bits; the fifth group takes the last 2000.
    const std::size_t end = std::min(triangles.size(), at + 5000);
    b.AddGroup({triangles.begin() + static_cast<std::ptrdiff_t>(at), triangles.begin() + static_cast<std::ptrdiff_t>(end)},
               std::vector<std::uint32_t>(end - at, 1));
  }
  Walkmesh w;
  for (int g = 0; g < static_cast<int>(b.mesh.groups.size()); ++g) w.AddGroup(b.mesh, g, {}, 0);
  ASSERT_EQ(w.Vertices().size(), 66000u);
  TextWriter model, wok;
  WriteWalkmeshNode(model, wok, w, "m");
  // The last face line holds its three vertices, its own index 21999, the vertices again and the
  // material.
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
  w.AddGroup(b.mesh, 0, {}, 0);
  w.AddGroup(b.mesh, 7, {}, 0);  // no such group
  ASSERT_EQ(w.Triangles().size(), 1u);
  // Triangle 1 fails at its third corner, and its second, (2, 0, 0), must not have been stored by
  // then.
  EXPECT_EQ(w.Vertices().size(), 3u);
}

TEST(Walkmesh, ScenePartsAddTheirOwnGroup) {
  MeshBuilder b;
  b.AddGroup({Tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}, {1});
  b.AddGroup({Tri({0, 0, 0}, {2, 0, 0}, {0, 2, 0})}, {2});
  auto mesh = std::make_shared<NodeMesh>(b.mesh);
  ScenePart second;
  second.nodeMesh = mesh;
  // Selects the mesh's second group, painted 2, which is why the one stored material is 7. The
  // part with just an aspect mesh adds nothing.
  second.partIndex = 1;
  ScenePart aspect;
  aspect.aspectMesh = std::make_shared<AspectMesh>();
  Walkmesh w;
  w.AddPart(second, {}, 0);
  w.AddPart(aspect, {}, 0);
  ASSERT_EQ(w.Materials().size(), 1u);
  EXPECT_EQ(w.Materials()[0], 7);
}

}  // namespace
}  // namespace kn
