// What two recorded frames differ in, without GL: the frame in clip space
// (identity transforms) on a viewport of 100 x 100 pixels, 16 small
// triangles in a 4 x 4 grid drawn by one command, and changes to it. The
// vertex buffer also holds a 17th triangle, far to the right of the view.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "preview/gl/GlFrame.h"

namespace kn {
namespace {

Matrix4 Ident() {
  Matrix4 m;
  for (std::size_t i = 0; i < 4; ++i) m.m[i][i] = 1;
  return m;
}

class Frames {
public:
  // Triangle t around ((t % 4) * 0.5 - 0.75, (t / 4) * 0.5 - 0.75), 0.05 across;
  // in window pixels around (12.5 + 25 (t % 4), 12.5 + 25 (t / 4)).
  static std::vector<PreviewVertex> Vertices() {
    std::vector<PreviewVertex> v;
    for (int t = 0; t < 17; ++t) {
      const float x = t == 16 ? 5 : static_cast<float>(t % 4) * 0.5f - 0.75f;
      const float y = t == 16 ? 0 : static_cast<float>(t / 4) * 0.5f - 0.75f;
      // Clockwise on the screen.
      v.push_back({x, y + 0.05f, 0.5f, 0, 0});
      v.push_back({x + 0.05f, y - 0.05f, 0.5f, 0, 0});
      v.push_back({x - 0.05f, y - 0.05f, 0.5f, 0, 0});
    }
    return v;
  }
  std::shared_ptr<const GlBufferData> VertexBuffer(const std::vector<PreviewVertex>& v) {
    std::vector<std::byte> bytes(v.size() * sizeof(PreviewVertex));
    std::memcpy(bytes.data(), v.data(), bytes.size());
    return std::make_shared<GlBufferData>(objects, false, std::move(bytes), static_cast<int>(v.size()), -1);
  }
  std::shared_ptr<const GlBufferData> IndexBuffer(const std::vector<std::uint16_t>& i) {
    std::vector<std::byte> bytes(i.size() * 2);
    std::memcpy(bytes.data(), i.data(), bytes.size());
    return std::make_shared<GlBufferData>(objects, true, std::move(bytes), static_cast<int>(i.size()),
                                          *std::max_element(i.begin(), i.end()));
  }
  static std::vector<std::uint16_t> Triangles(const std::vector<int>& triangles) {
    std::vector<std::uint16_t> indices;
    for (int t : triangles)
      for (int k = 0; k < 3; ++k) indices.push_back(static_cast<std::uint16_t>(3 * t + k));
    return indices;
  }
  static std::vector<int> AllBut(int left) {
    std::vector<int> triangles;
    for (int t = 0; t < 16; ++t)
      if (t != left) triangles.push_back(t);
    return triangles;
  }

  // Cleared grey, then the triangles (a material each draw).
  GlFrame Frame(const std::shared_ptr<const GlBufferData>& stream,
                const std::vector<std::pair<std::vector<int>, Colour>>& draws, Colour clear = {0.5f, 0.5f, 0.5f, 1}) {
    GlFrame frame;
    frame.width = frame.height = 100;
    GlCommand c;
    c.colour = clear;
    frame.commands.push_back(c);
    for (const auto& [triangles, material] : draws) {
      GlDrawState state;
      for (Matrix4& m : state.transforms) m = Ident();
      state.material = material;
      frame.states.push_back(state);
      GlCommand draw;
      draw.kind = GlCommand::Kind::Triangles;
      draw.state = static_cast<std::uint32_t>(frame.states.size() - 1);
      draw.stream = stream;
      draw.indices = IndexBuffer(Triangles(triangles));
      draw.count = static_cast<int>(triangles.size());
      frame.commands.push_back(draw);
    }
    return frame;
  }

  std::shared_ptr<GlObjects> objects = std::make_shared<GlObjects>();
};

constexpr Colour kRed{1, 0, 0, 1}, kGreen{0, 1, 0, 1};

struct ChangeCase {
  const char* name;
  // The frame after the change, from the frames' maker and the first frame's vertices.
  std::function<GlFrame(Frames&, const std::shared_ptr<const GlBufferData>&)> now;
  FrameChange::Kind kind;
  std::vector<int> damaged;  // Part: triangles whose pixels must be in the damage
};

// Triangles 0 to 14 red, then 15 green, as a part's faces drawn a colour at a time.
std::vector<int> Red(std::vector<int> but = {}) {
  std::vector<int> red;
  for (int t = 0; t < 15; ++t)
    if (std::ranges::find(but, t) == but.end()) red.push_back(t);
  return red;
}

void PrintTo(const ChangeCase& c, std::ostream* os) { *os << c.name; }

class FrameChanges : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(FrameChanges, AreNothingAFewRectanglesOrTheWholeView) {
  Frames frames;
  const auto stream = frames.VertexBuffer(frames.Vertices());
  const GlFrame before = frames.Frame(stream, {{Red(), kRed}, {{15}, kGreen}});
  const GlFrame now = GetParam().now(frames, stream);
  const FrameChange change = CompareFrames(before, now);
  ASSERT_EQ(change.kind, GetParam().kind);
  if (change.kind != FrameChange::Kind::Part) return;
  ASSERT_GE(change.damage.size(), 1u);
  ASSERT_LE(change.damage.size(), kMaxDamage);
  long area = 0;
  for (const PixelRect& r : change.damage) area += (r.x1 - r.x0) * (r.y1 - r.y0);
  // Each triangle covers about 2.5 x 2.5 pixels, with the margins about 8 x 8;
  // rectangles joined take in some pixels between them.
  EXPECT_LE(area, 250 * static_cast<long>(GetParam().damaged.size()));
  for (int t : GetParam().damaged) {
    const int x = 12 + 25 * (t % 4), y = 12 + 25 * (t / 4);
    bool inside = false;
    for (const PixelRect& r : change.damage)
      inside = inside || (r.x0 <= x - 2 && x + 2 < r.x1 && r.y0 <= y - 2 && y + 2 < r.y1);
    EXPECT_TRUE(inside) << "triangle " << t;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameChanges,
    ::testing::Values(
        ChangeCase{"theSameFrame", [](Frames& f, const auto& s) { return f.Frame(s, {{Red(), kRed}, {{15}, kGreen}}); },
                   FrameChange::Kind::None, {}},
        ChangeCase{"theSameVerticesInAnotherBuffer",
                   [](Frames& f, const auto&) {
                     return f.Frame(f.VertexBuffer(Frames::Vertices()), {{Red(), kRed}, {{15}, kGreen}});
                   },
                   FrameChange::Kind::None, {}},
        ChangeCase{"oneTrianglePaintedGreen",
                   [](Frames& f, const auto& s) { return f.Frame(s, {{Red({5}), kRed}, {{5, 15}, kGreen}}); },
                   FrameChange::Kind::Part, {5}},
        ChangeCase{"oneTriangleLeftOut",
                   [](Frames& f, const auto& s) { return f.Frame(s, {{Red({9}), kRed}, {{15}, kGreen}}); },
                   FrameChange::Kind::Part, {9}},
        ChangeCase{"trianglesAtTwoCornersSwappingColours",
                   [](Frames& f, const auto& s) {
                     std::vector<int> red = Red({0});
                     red.push_back(15);
                     return f.Frame(s, {{red, kRed}, {{0}, kGreen}});
                   },
                   FrameChange::Kind::Part, {0, 15}},
        ChangeCase{"tenTrianglesApartPaintedInAtMostEightRectangles",
                   [](Frames& f, const auto& s) {
                     return f.Frame(s, {{{10, 11, 12, 13, 14}, kRed}, {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 15}, kGreen}});
                   },
                   FrameChange::Kind::Part, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
        // Drawn in another order, two triangles could blend or win a depth
        // tie the other way: the frame is drawn whole.
        ChangeCase{"twoTrianglesInAnotherOrderAndOnePainted",
                   [](Frames& f, const auto& s) {
                     std::vector<int> red = Red({5});
                     std::swap(red[0], red[1]);
                     return f.Frame(s, {{red, kRed}, {{5, 15}, kGreen}});
                   },
                   FrameChange::Kind::Whole, {}},
        ChangeCase{"anotherClearColour",
                   [](Frames& f, const auto& s) { return f.Frame(s, {{Red(), kRed}, {{15}, kGreen}}, {0, 0, 0, 1}); },
                   FrameChange::Kind::Whole, {}},
        // The red state is no longer drawn with: most of the frame differs.
        ChangeCase{"everyTrianglePainted",
                   [](Frames& f, const auto& s) { return f.Frame(s, {{Frames::AllBut(-1), kGreen}}); },
                   FrameChange::Kind::Whole, {}},
        ChangeCase{"everyVertexMoved",
                   [](Frames& f, const auto&) {
                     std::vector<PreviewVertex> v = Frames::Vertices();
                     for (PreviewVertex& p : v) p.x += 0.01f;
                     return f.Frame(f.VertexBuffer(v), {{Red(), kRed}, {{15}, kGreen}});
                   },
                   FrameChange::Kind::Whole, {}},
        // Drawn past the near plane it is clipped there; it stays in front of
        // the camera, and within its corners' rectangle.
        ChangeCase{"oneTriangleMovedPastTheNearPlane",
                   [](Frames& f, const auto& s) {
                     GlFrame frame = f.Frame(s, {{Red({6}), kRed}, {{6}, kRed}, {{15}, kGreen}});
                     frame.states[1].transforms[0].m[3][2] = -2;
                     return frame;
                   },
                   FrameChange::Kind::Part, {6}},
        // A projection that gives its vertices w = -1: behind the camera, no
        // place on the screen.
        ChangeCase{"oneTriangleMovedBehindTheCamera",
                   [](Frames& f, const auto& s) {
                     GlFrame frame = f.Frame(s, {{Red({3}), kRed}, {{3}, kRed}, {{15}, kGreen}});
                     frame.states[1].transforms[2].m[3][3] = -1;
                     return frame;
                   },
                   FrameChange::Kind::Whole, {}},
        ChangeCase{"aTriangleOffTheViewDrawnToo",
                   [](Frames& f, const auto& s) {
                     std::vector<int> red = Red();
                     red.push_back(16);
                     return f.Frame(s, {{red, kRed}, {{15}, kGreen}});
                   },
                   FrameChange::Kind::None, {}}),
    [](const ::testing::TestParamInfo<ChangeCase>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace kn

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
