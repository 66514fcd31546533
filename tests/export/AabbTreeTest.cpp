#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "export/Grid.h"
#include "export/TextWriter.h"
#include "export/Walkmesh.h"

namespace kn {
namespace {

struct Faces {
  std::vector<Vec3> vertices;
  std::vector<WalkmeshTriangle> triangles;
  void Add(Vec3 a, Vec3 b, Vec3 c) {
    const auto n = static_cast<std::int32_t>(vertices.size());
    vertices.insert(vertices.end(), {a, b, c});
    triangles.push_back({n, n + 1, n + 2});
  }
  std::vector<std::int32_t> List() const {
    std::vector<std::int32_t> list(triangles.size());
    for (std::size_t i = 0; i < list.size(); ++i) list[i] = static_cast<std::int32_t>(i);
    return list;
  }
};

struct TreeText {
  std::string model, wok;
};

TreeText Tree(const Faces& faces) {
  TextWriter model, wok;
  std::vector<std::int32_t> list = faces.List();
  WriteAabbTree(model, wok, faces.vertices, faces.triangles, list, 0);
  return {model.Str(), wok.Str()};
}

// A right triangle of legs 1 in the plane z = 0 with its corner at (x, y).
void AddUnit(Faces& f, float x, float y) { f.Add({x, y, 0}, {x + 1, y, 0}, {x, y + 1, 0}); }

TEST(AabbTree, TwoFacesGiveRootAndLeavesIndentedOnlyInTheWalkmesh) {
  Faces f;
  AddUnit(f, 0, 0);
  AddUnit(f, 2, 0);
  const TreeText t = Tree(f);
  EXPECT_EQ(t.model,
            " 0.00000 0.00000 0.00000 2.50000 0.83333 0.00000 -1\r\n"
            " 0.00000 0.00000 0.00000 0.83333 0.83333 0.00000 0\r\n"
            " 1.66667 0.00000 0.00000 2.50000 0.83333 0.00000 1\r\n");
  EXPECT_EQ(t.wok,
            " 0.00000 0.00000 0.00000 2.50000 0.83333 0.00000 -1\r\n"
            "  0.00000 0.00000 0.00000 0.83333 0.83333 0.00000 0\r\n"
            "  1.66667 0.00000 0.00000 2.50000 0.83333 0.00000 1\r\n");
}

TEST(AabbTree, SmallerSumOnTheSplitAxisComesFirstWhateverTheListOrder) {
  Faces f;
  AddUnit(f, 2, 0);  // face 0 lies to the right of face 1
  AddUnit(f, 0, 0);
  const TreeText t = Tree(f);
  EXPECT_EQ(t.model,
            " 0.00000 0.00000 0.00000 2.50000 0.83333 0.00000 -1\r\n"
            " 0.00000 0.00000 0.00000 0.83333 0.83333 0.00000 1\r\n"
            " 1.66667 0.00000 0.00000 2.50000 0.83333 0.00000 0\r\n");
}

TEST(AabbTree, ThreeFacesSplitOneThenTwoInPreOrder) {
  Faces f;
  AddUnit(f, 4, 0);
  AddUnit(f, 0, 0);
  AddUnit(f, 2, 0);
  const TreeText t = Tree(f);
  // Sorted on x: 1, 2, 0. First half {1}; second half {2, 0}, whose box
  // (2..5 x 0..1) splits on x again.
  EXPECT_EQ(t.wok,
            " 0.00000 0.00000 0.00000 4.16667 0.83333 0.00000 -1\r\n"
            "  0.00000 0.00000 0.00000 0.83333 0.83333 0.00000 1\r\n"
            "  1.66667 0.00000 0.00000 4.16667 0.83333 0.00000 -1\r\n"
            "   1.66667 0.00000 0.00000 2.50000 0.83333 0.00000 2\r\n"
            "   3.33333 0.00000 0.00000 4.16667 0.83333 0.00000 0\r\n");
}

// Face 0 sits at the top of the box on the expected split axis and at the
// bottom on the other two, face 1 the other way round: face 1 comes first
// only when the expected axis is split.
TEST(AabbTree, SplitAxisPrefersYOnTiesAndZOnlyWhenStrictlyLonger) {
  struct Row {
    const char* name;
    Vec3 extent;
    int axis;
  };
  const Row rows[] = {
      {"x longest", {4, 2, 1}, 0},     {"y longest", {2, 4, 1}, 1},      {"x equals y: y", {4, 4, 1}, 1},
      {"z longest", {2, 3, 4}, 2},     {"z equals x: x", {4, 2, 4}, 0},  {"z equals y: y", {2, 4, 4}, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    const float e[3] = {r.extent.x, r.extent.y, r.extent.z};
    float top[3], bottom[3];
    for (int i = 0; i < 3; ++i) {
      top[i] = i == r.axis ? e[i] : 0;
      bottom[i] = i == r.axis ? 0 : e[i];
    }
    Faces f;
    const Vec3 p0{top[0], top[1], top[2]}, p1{bottom[0], bottom[1], bottom[2]};
    f.Add(p0, p0, p0);
    f.Add(p1, p1, p1);
    std::vector<std::int32_t> list = f.List();
    TextWriter model, wok;
    WriteAabbTree(model, wok, f.vertices, f.triangles, list, 0);
    EXPECT_EQ(list, (std::vector<std::int32_t>{1, 0}));
  }
}

TEST(AabbTree, EqualSumsKeepTheirListOrder) {
  Faces g;
  for (int i = 0; i < 6; ++i) g.Add({i % 2 == 0 ? 0.0f : 10.0f, 0, 0}, {0, 0, 0}, {0, 1, 0});
  std::vector<std::int32_t> list = g.List();
  TextWriter model, wok;
  WriteAabbTree(model, wok, g.vertices, g.triangles, list, 0);
  // Sums on x: 0 for even faces, 10 for odd ones; the evens stay 0, 2, 4 and
  // the odds 1, 3, 5 in the first split, and so on down.
  EXPECT_EQ(list, (std::vector<std::int32_t>{0, 2, 4, 1, 3, 5}));
}

// The tree as first formulated: an insertion sort that recomputes the sums,
// each face put before the first earlier face whose sum is strictly greater.
void ReferenceTree(std::string& model, std::string& wok, const Faces& f, std::vector<std::int32_t> list, int depth) {
  Box box;
  for (std::int32_t face : list) {
    const Box b = FaceBounds(f.vertices, f.triangles[face]);
    if (b.min.x < box.min.x) box.min.x = b.min.x;
    if (b.min.y < box.min.y) box.min.y = b.min.y;
    if (b.min.z < box.min.z) box.min.z = b.min.z;
    if (b.max.x > box.max.x) box.max.x = b.max.x;
    if (b.max.y > box.max.y) box.max.y = b.max.y;
    if (b.max.z > box.max.z) box.max.z = b.max.z;
  }
  const std::int32_t leaf = list.size() == 1 ? list[0] : -1;
  TextWriter line;
  line.Char(' ').Float5(kCellScale * box.min.x).Char(' ').Float5(kCellScale * box.min.y).Char(' ').Float5(box.min.z);
  line.Char(' ').Float5(kCellScale * box.max.x).Char(' ').Float5(kCellScale * box.max.y).Char(' ').Float5(box.max.z);
  line.Char(' ').Int(leaf).EndLine();
  model += line.Str();
  wok += std::string(static_cast<std::size_t>(depth), ' ') + line.Str();
  if (leaf >= 0) return;
  const float dx = box.max.x - box.min.x, dy = box.max.y - box.min.y, dz = box.max.z - box.min.z;
  int axis = dx > dy ? 0 : 1;
  if (dz > (axis == 0 ? dx : dy)) axis = 2;
  auto sum = [&](std::int32_t face) {
    float s = 0;
    bool first = true;
    for (std::int32_t v : f.triangles[face]) {
      const Vec3 p = f.vertices[v];
      const float c = axis == 0 ? p.x : axis == 1 ? p.y : p.z;
      s = first ? c : s + c;
      first = false;
    }
    return s;
  };
  std::vector<std::int32_t> sorted;
  for (std::int32_t face : list) {
    std::size_t at = 0;
    while (at < sorted.size() && !(sum(sorted[at]) > sum(face))) ++at;
    sorted.insert(sorted.begin() + static_cast<std::ptrdiff_t>(at), face);
  }
  const std::size_t half = sorted.size() / 2;
  ReferenceTree(model, wok, f, {sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(half)}, depth + 1);
  ReferenceTree(model, wok, f, {sorted.begin() + static_cast<std::ptrdiff_t>(half), sorted.end()}, depth + 1);
}

// Coarse coordinates make many equal sums and equal extents, so ties in the
// sort and in the axis choice are exercised; a few rows carry NaN corners.
TEST(AabbTree, MatchesTheInsertionSortFormulationOnRandomCells) {
  std::mt19937 random(12345);
  std::uniform_int_distribution<int> coarse(-12, 12);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    Faces f;
    const int count = 1 + round * 7;
    for (int i = 0; i < count; ++i) {
      auto c = [&] { return static_cast<float>(coarse(random)); };
      auto p = [&] { return Vec3{c() * 0.5f, c() * 0.5f, c() * 0.25f}; };
      f.Add(p(), p(), p());
    }
    if (round % 10 == 9) f.vertices[1].x = std::nanf("");
    std::string model, wok;
    ReferenceTree(model, wok, f, f.List(), 0);
    const TreeText t = Tree(f);
    EXPECT_EQ(t.model, model);
    EXPECT_EQ(t.wok, wok);
  }
}

TEST(AabbTree, FaceBoundsArePerAxisOverTheThreeCorners) {
  const std::vector<Vec3> v = {{1, 5, -2}, {3, -1, 0}, {2, 2, 4}};
  const Box b = FaceBounds(v, {0, 1, 2});
  EXPECT_EQ(b.min, (Vec3{1, -1, -2}));
  EXPECT_EQ(b.max, (Vec3{3, 5, 4}));
}

}  // namespace
}  // namespace kn
