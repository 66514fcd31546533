// The OpenGL preview on a real GL (Mesa's llvmpipe under a virtual X
// server): what it shows, checked pixel by pixel, how its objects live
// without the context, how a failed set-up ends, and the input it reports.
// Positions in the frames are fractions of the image, so the whole suite
// also runs at a device pixel ratio of 2.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMainWindow>
#include <QMouseEvent>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "dsres/Archives.h"
#include "platform/ScriptedShell.h"
#include "preview/Camera.h"
#include "preview/Input.h"
#include "preview/Overlay.h"
#include "preview/PartObjects.h"
#include "preview/PreviewFixtures.h"
#include "preview/RecordingDevice.h"
#include "preview/Render.h"
#include "preview/gl/GlPreviewWidget.h"
#include "preview/gl/GlStartup.h"
#include "preview_gl/GlDriver.h"

namespace kn {
namespace {

// Filled at the very start of main from /proc/self/exe, so the child runs start this same binary
// whatever the working directory is.
std::string executablePath;  // of this test, for the child runs

// Only the diagonal is written; the zeros elsewhere rely on Matrix4's own default initialisation.
// Back, StartView and Perspective rely on it too.
Matrix4 Ident() {
  Matrix4 m;
  for (std::size_t i = 0; i < 4; ++i) m.m[i][i] = 1;
  return m;
}

// The textbook left-handed perspective with depth 0 .. 1.
Matrix4 Perspective(float fovY, float aspect, float zn, float zf) {
  // ys is the cotangent of half the field of view: 45 degrees (0.7853982) gives 2.414, and at an
  // aspect of 1.3 xs is 1.857.
  const float ys = 1.0f / std::tan(fovY / 2), xs = ys / aspect;
  Matrix4 m;
  m.m[0][0] = xs;
  m.m[1][1] = ys;
  // For near 1 and far 100 this is 1.0101, and the last row takes 1.0101 away again: z = 1 gives 0
  // / 1 = 0, z = 100 gives 100 / 100 = 1.
  m.m[2][2] = zf / (zf - zn);
  // w becomes the view-space z, so points ahead have positive z and the divide by w shrinks with
  // distance.
  m.m[2][3] = 1;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

// Translation(0, 0, distance) for row vectors: the translation is the last row.
Matrix4 Back(float distance) {
  Matrix4 m = Ident();
  m.m[3][2] = distance;
  return m;
}

// The start camera's view (yaw and pitch -pi, distance 20): x mirrored,
// z turned away, 20 ahead.
Matrix4 StartView() {
  // A point (x, y, z) goes to (-x, y, 20 - z), so z = 0.01 ends 19.99 ahead. Two axes are negated,
  // which is a half turn and not a mirror image: the winding of triangles stays as it was.
  Matrix4 m = Back(20);
  m.m[0][0] = -1;
  m.m[2][2] = -1;
  return m;
}

// Each row of a table is named by its name field.
struct ByName {
  // A template, so one namer serves each table whose rows have a name field. GoogleTest accepts
  // only letters, digits and underscores in these names, and they must be unique within a suite.
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& row) const {
    return row.param.name;
  }
};

// A failing row prints as its name.
template <class T>
  requires requires(const T& t) { t.name; }
// GoogleTest finds this by argument-dependent lookup. The constraint keeps it away from types
// without a name field, which go on using the library's own printing.
void PrintTo(const T& row, std::ostream* os) {
  *os << row.name;
}

// Channels run from 0 to 255 but are signed, so that Near can subtract them in either order.
struct Rgb {
  int r, g, b;
};

std::string Text(Rgb c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

// The fractions count from the top left and are truncated to a pixel: 0.5 of 650 is column 325.
// They must stay below 1, since 1 itself is one past the last pixel.
Rgb Pixel(const QImage& image, double fx, double fy) {
  const QColor c = image.pixelColor(static_cast<int>(fx * image.width()), static_cast<int>(fy * image.height()));
  return {c.red(), c.green(), c.blue()};
}

::testing::AssertionResult Near(Rgb got, Rgb want, int tolerance = 2) {
  // Each channel is compared by itself. The default tolerance of 2 takes up rounding, such as 0.7
  // * 255 = 178.5 against an expected 179.
  if (std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
      std::abs(got.b - want.b) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "pixel " << Text(got) << ", expected " << Text(want);
}

constexpr Rgb kBackground{128, 128, 128};
// The same grey as kBackground, written as 128 / 255 so that it lands on 128 again. Its alpha is
// 0, which lets the empty-scene test tell whether the clear colour's alpha gets into the frame.
constexpr Colour kClear{128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 0};
constexpr Colour kWhite{1, 1, 1, 1};

// A quad in clip space (identity transforms), clockwise on screen, row 0 of a
// texture along its top edge.
std::vector<PreviewVertex> Quad(float x0, float y0, float x1, float y1, float z) {
  // The corners run top left, top right, bottom right, bottom left, as y points up in clip space.
  // The index lists in the tests count on this order.
  return {{x0, y1, z, 0, 0}, {x1, y1, z, 1, 0}, {x1, y0, z, 1, 1}, {x0, y0, z, 0, 1}};
}
// Both triangles are clockwise and share the diagonal from top left to bottom right. The first
// covers the upper right half and the second the lower left, which is why tests probe (0.6, 0.4)
// for one and (0.4, 0.6) for the other.
const std::vector<std::uint16_t> kQuadIndices{0, 1, 2, 0, 2, 3};

// What the window does with the surface, recorded; PreviewPaint draws with paint.
class Events : public PreviewEvents {
public:
  // Stays set after a frame, so a later repaint runs the last one again. While it is empty a paint
  // is counted but draws nothing.
  std::function<void(Device&)> paint;
  // One entry per event in order of arrival. The input tests compare the strings exactly, so a
  // change of wording here has to be made there too.
  std::vector<std::string> log;
  // Counted whether or not paint is set, so a test can also prove that no frame was asked for.
  int paints = 0;

  void PreviewPressed(MouseButton button, int x, int y, bool ctrl) override {
    log.push_back("press " + Name(button) + " " + std::to_string(x) + "," + std::to_string(y) + (ctrl ? " ctrl" : ""));
  }
  void PreviewReleased(MouseButton button) override { log.push_back("release " + Name(button)); }
  void PreviewMoved(int x, int y) override { log.push_back("move " + std::to_string(x) + "," + std::to_string(y)); }
  void PreviewDeleteKey() override { log.push_back("delete"); }
  void PreviewResized(int width, int height) override {
    log.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  void PreviewPaint(Device& device) override {
    ++paints;
    if (paint) paint(device);
  }

private:
  // A value other than Left or Right is named middle.
  static std::string Name(MouseButton b) {
    return b == MouseButton::Left ? "left" : b == MouseButton::Right ? "right" : "middle";
  }
};

// A drawable part: its buffers and texture.
struct Part {
  // The part owns its objects, while the device is handed plain pointers to them. Dropping a part
  // therefore also tests how the widget deals with an object that it still has bound.
  std::unique_ptr<DeviceBuffer> vertices, indices;
  std::unique_ptr<DeviceTexture> texture;
};

class GlPreview : public ::testing::Test {
protected:
  // The events are attached before the window is shown, so the first size and paint already reach
  // them. A failed assertion here makes GoogleTest skip the test body, so tests can take a working
  // GL set-up for granted.
  void SetUp() override {
    widget = std::make_unique<GlPreviewWidget>();
    widget->SetEvents(&events);
    widget->resize(650, 500);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    ASSERT_EQ(widget->SetupFailure(), "");
  }

  // Runs outside a frame, with no GL context made current by the test. The texture is left empty
  // for the caller to fill.
  Part MakeQuad(float x0, float y0, float x1, float y1, float z) {
    Part part;
    part.vertices = widget->CreateVertexBuffer(Quad(x0, y0, x1, y1, z));
    part.indices = widget->CreateIndexBuffer(kQuadIndices);
    return part;
  }

  // One frame: cleared to the preview's grey, then draw.
  QImage Frame(const std::function<void(Device&)>& draw) {
    // draw is captured by value, so the function itself survives for repaints after Frame has
    // returned. What it refers to must still be alive whenever the widget paints.
    events.paint = [draw](Device& d) {
      d.Clear(kClear, 1.0f);
      d.BeginScene();
      draw(d);
      d.EndScene();
      d.Present();
    };
    // Draws a frame at once by way of PreviewPaint and returns it in device pixels: 650 x 500
    // logical pixels give a 1300 x 1000 image at a ratio of 2.
    return widget->grabFramebuffer();
  }

  // Sets the material and all three bindings each time, so nothing leaks in from the part drawn
  // before. Transforms and fill mode are left alone and must be set by the caller.
  static void Draw(Device& d, const Part& part, Colour material, bool textured = true) {
    d.SetMaterial(material);
    d.SetTexture(textured ? part.texture.get() : nullptr);
    d.SetStreamSource(part.vertices.get());
    d.SetIndices(part.indices.get());
    // The third argument is the first index and the fourth the number of triangles: from index 0,
    // two triangles use the six entries of kQuadIndices over 4 vertices.
    d.DrawIndexedTriangles(0, 4, 0, 2);
  }

  // With three identities a vertex position is the clip position with w = 1: x and y from -1 to 1
  // across the window, and z directly the depth from 0 to 1.
  static void Identities(Device& d) {
    for (TransformSlot s : {TransformSlot::World, TransformSlot::View, TransformSlot::Projection})
      d.SetTransform(s, Ident());
  }

  // Declared before the widget, so it is destroyed after it: the widget holds a pointer to these
  // events until it goes.
  Events events;
  std::unique_ptr<GlPreviewWidget> widget;
};

TEST_F(GlPreview, AnEmptySceneIsTheOpaqueClearColourWithTheWhiteCellMarker) {
  const std::vector<PreviewVertex> outline{
      {-6, -6, 0.01f, 0, 0}, {6, -6, 0.01f, 0, 0}, {6, 6, 0.01f, 0, 0}, {-6, 6, 0.01f, 0, 0}, {-6, -6, 0.01f, 0, 0}};
  auto marker = widget->CreateVertexBuffer(outline);
  int alpha = -1;
  GLint depthBits = 0;
  const QImage image = Frame([&](Device& d) {
    d.SetTransform(TransformSlot::Projection, Perspective(0.7853982f, 650.0f / 500.0f, 1, 100));
    d.SetTransform(TransformSlot::View, StartView());
    d.SetTransform(TransformSlot::World, Ident());
    d.SetStreamSource(marker.get());
    d.SetMaterial(kWhite);
    d.SetTexture(nullptr);
    d.SetFillMode(FillMode::Wireframe);
    d.DrawLineStrip(0, 4);
    d.SetFillMode(FillMode::Solid);
  });
  // The frame's own alpha where only the clear colour (alpha 0) lies: the
  // widget's framebuffer keeps the frame after it is drawn.
  widget->makeCurrent();
  QOpenGLFunctions* f = QOpenGLContext::currentContext()->functions();
  f->glBindFramebuffer(GL_FRAMEBUFFER, widget->defaultFramebufferObject());
  unsigned char rgba[4] = {};
  f->glReadPixels(2, 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  alpha = rgba[3];
  f->glGetIntegerv(GL_DEPTH_BITS, &depthBits);
  widget->doneCurrent();
  EXPECT_GE(depthBits, 16);
  EXPECT_EQ(alpha, 255) << "the widget must not turn see-through";
  EXPECT_TRUE(Near(Pixel(image, 0.02, 0.02), kBackground));
  EXPECT_TRUE(Near(Pixel(image, 0.5, 0.5), kBackground)) << "the outline is not filled";

  // The outline's edges at +-6 lie at these fractions of the image.
  const float depth = 20 - 0.01f, ys = 1 / std::tan(0.7853982f / 2), xs = ys / 1.3f;
  const double right = (1 + 6 * xs / depth) / 2, top = (1 - 6 * ys / depth) / 2;
  auto whiteNear = [&](double fx, double fy, bool alongX) {
    for (int step = -2; step <= 2; ++step) {
      const int x = static_cast<int>(fx * image.width()) + (alongX ? step : 0);
      const int y = static_cast<int>(fy * image.height()) + (alongX ? 0 : step);
      if (image.pixelColor(x, y) == QColor(255, 255, 255)) return true;
    }
    return false;
  };
  EXPECT_TRUE(whiteNear(right, 0.5, true));
  EXPECT_TRUE(whiteNear(1 - right, 0.5, true));
  EXPECT_TRUE(whiteNear(0.5, top, false));
  EXPECT_TRUE(whiteNear(0.5, 1 - top, false));
}

TEST_F(GlPreview, ATwoByTwoTextureShowsItsFourTexelsTimesTheMaterialNearest) {
  Part quad = MakeQuad(-1, -1, 1, 1, 0.5f);
  // Blue, green, red, fourth byte; row 0 first.
  const std::vector<std::byte> texels = [] {
    // Row 0 shows at the top because Quad gives its top edge v = 0. Each texel is a pure colour or
    // white, so swapped channels, rows or columns would each change a checked pixel.
    const unsigned char b[] = {0, 0, 255, 0, 0, 255, 0, 0,  // row 0: red, green
                               255, 0, 0, 0, 255, 255, 255, 0};  // row 1: blue, white
    std::vector<std::byte> v;
    for (unsigned char c : b) v.push_back(std::byte{c});
    return v;
  }();
  quad.texture = widget->CreateTexture(2, 2, TextureFormat::X8R8G8B8, texels);
  ASSERT_TRUE(quad.texture);
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    // Halving only green turns the green texel into (0, 128, 0) and the white one into (255, 128,
    // 255), and leaves red and blue as they are.
    Draw(d, quad, {1, 0.5f, 1, 1});
  });
  struct Case {
    double fx, fy;
    Rgb want;
  };
  // At a width of 650 the last two probes are columns 318 and 331, on either side of the boundary
  // at 325. A blending filter would mix nearly half of each texel there.
  for (const Case& c : {Case{0.25, 0.25, {255, 0, 0}}, Case{0.75, 0.25, {0, 128, 0}},
                        Case{0.25, 0.75, {0, 0, 255}}, Case{0.75, 0.75, {255, 128, 255}},
                        // Nearest: no blend even next to the texel boundary.
                        Case{0.49, 0.25, {255, 0, 0}}, Case{0.51, 0.25, {0, 128, 0}}}) {
    EXPECT_TRUE(Near(Pixel(image, c.fx, c.fy), c.want)) << "at " << c.fx << ", " << c.fy;
  }
}

struct WindingCase {
  const char* name;
  // Three numbers into the corners of Quad. Both rows name the same three corners, so they cover
  // the same pixels and only the order can decide whether they show.
  std::vector<std::uint16_t> indices;
  bool drawn;
};

class GlWinding : public GlPreview, public ::testing::WithParamInterface<WindingCase> {};

TEST_P(GlWinding, ClockwiseTrianglesAreDrawnCounterClockwiseOnesCulled) {
  Part tri;
  tri.vertices = widget->CreateVertexBuffer(Quad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f));
  tri.indices = widget->CreateIndexBuffer(GetParam().indices);
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    d.SetMaterial({1, 0, 0, 1});
    d.SetTexture(nullptr);
    d.SetStreamSource(tri.vertices.get());
    d.SetIndices(tri.indices.get());
    d.DrawIndexedTriangles(0, 4, 0, 1);
  });
  // The triangle top-left, top-right, bottom-right covers the point right of the centre, above it.
  EXPECT_TRUE(Near(Pixel(image, 0.6, 0.4), GetParam().drawn ? Rgb{255, 0, 0} : kBackground));
}

INSTANTIATE_TEST_SUITE_P(Orders, GlWinding,
                         ::testing::Values(WindingCase{"clockwise", {0, 1, 2}, true},
                                           WindingCase{"counterClockwise", {0, 2, 1}, false}),
                         ByName());

struct DepthCase {
  const char* name;
  std::vector<std::pair<float, Rgb>> quads;  // depth and colour, in drawing order
  Rgb want;
};

class GlDepth : public GlPreview, public ::testing::WithParamInterface<DepthCase> {};

// The quads all fill the window, so the centre pixel shows which one the depth test let through.
// Under identity transforms a quad's z is its depth.
TEST_P(GlDepth, TheNearerQuadWinsAndDepthRunsFromZeroToOne) {
  std::vector<Part> parts;
  for (const auto& q : GetParam().quads) parts.push_back(MakeQuad(-1, -1, 1, 1, q.first));
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    for (std::size_t i = 0; i < parts.size(); ++i) {
      const Rgb c = GetParam().quads[i].second;
      // The colours become materials with alpha 1, so a later quad replaces what it covers and
      // does not blend with it.
      Draw(d, parts[i], {static_cast<float>(c.r) / 255.0f, static_cast<float>(c.g) / 255.0f, static_cast<float>(c.b) / 255.0f, 1}, false);
    }
  });
  EXPECT_TRUE(Near(Pixel(image, 0.5, 0.5), GetParam().want));
}

constexpr Rgb kRed{255, 0, 0}, kGreen{0, 255, 0};
// Without a depth test nearFirst would end up green, and with a reversed one farFirst would. The
// quad at -0.2 lies within GL's native clip range of -1 to 1, so it vanishes only if the range 0
// to 1 is really in force.
INSTANTIATE_TEST_SUITE_P(
    Orders, GlDepth,
    ::testing::Values(DepthCase{"nearFirst", {{0.3f, kRed}, {0.6f, kGreen}}, kRed},
                      DepthCase{"farFirst", {{0.6f, kGreen}, {0.3f, kRed}}, kRed},
                      // Less-or-equal: a coplanar later draw (a painted face over its wire) shows.
                      DepthCase{"equalDepthLaterWins", {{0.4f, kRed}, {0.4f, kGreen}}, kGreen},
                      // Depth below 0 lies before the near plane, above 1 beyond the far one.
                      DepthCase{"beforeNearIsClipped", {{-0.2f, kRed}}, kBackground},
                      DepthCase{"nearPlaneShows", {{0.001f, kRed}}, kRed},
                      DepthCase{"farPlaneShows", {{0.999f, kRed}}, kRed},
                      DepthCase{"beyondFarIsClipped", {{1.2f, kRed}}, kBackground}),
    ByName());

struct MaterialCase {
  const char* name;
  Colour material;
  Rgb want;
};

class GlMaterial : public GlPreview, public ::testing::WithParamInterface<MaterialCase> {};

// The quad has no texture, so the material alone decides the colour, and its alpha weighs that
// colour against the cleared background.
TEST_P(GlMaterial, AnUntexturedFaceTakesTheMaterialsColourAndAlpha) {
  Part quad = MakeQuad(-1, -1, 1, 1, 0.5f);
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    Draw(d, quad, GetParam().material, false);
  });
  EXPECT_TRUE(Near(Pixel(image, 0.5, 0.5), GetParam().want));
}

// The wanted values are channel times 255, rounded: 0.7, 0.5 and 0.2 give 179, 128 and 51. For the
// blended row it is 0.85 * 216.75 + 0.15 * 128 = 203.4.
INSTANTIATE_TEST_SUITE_P(
    Colours, GlMaterial,
    ::testing::Values(MaterialCase{"dirt", {0.7f, 0.5f, 0.2f, 1}, {179, 128, 51}},
                      MaterialCase{"wood", {0.4f, 0.3f, 0.1f, 1}, {102, 77, 26}},
                      // 0.85 grey at alpha 0.85 over the grey background.
                      MaterialCase{"greyBlends", {0.85f, 0.85f, 0.85f, 0.85f}, {203, 203, 203}}),
    ByName());

struct AlphaCase {
  const char* name;
  TextureFormat format;
  Rgb want;
};

class GlTextureAlpha : public GlPreview, public ::testing::WithParamInterface<AlphaCase> {};

TEST_P(GlTextureAlpha, OnlyA8TexturesUseTheirFourthByte) {
  Part quad = MakeQuad(-1, -1, 1, 1, 0.5f);
  // A fourth byte of 0 separates the two formats as far as possible: ignored, the texel is solid
  // red; used as alpha, it is wholly transparent.
  const std::byte texel[] = {std::byte{0}, std::byte{0}, std::byte{255}, std::byte{0}};  // red, fourth byte 0
  quad.texture = widget->CreateTexture(1, 1, GetParam().format, texel);
  // The untextured grey's alpha does not reach a textured face: the texel's alpha alone counts.
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    // If this 0.85 took part, the x8 texel would blend to about (236, 19, 19), far outside the
    // tolerance, and the test would fail.
    Draw(d, quad, {1, 1, 1, 0.85f});
  });
  EXPECT_TRUE(Near(Pixel(image, 0.5, 0.5), GetParam().want));
}

INSTANTIATE_TEST_SUITE_P(Formats, GlTextureAlpha,
                         ::testing::Values(AlphaCase{"x8IsOpaque", TextureFormat::X8R8G8B8, {255, 0, 0}},
                                           AlphaCase{"a8AlphaZeroShowsTheBackground", TextureFormat::A8R8G8B8,
                                                     kBackground}),
                         ByName());

TEST_F(GlPreview, AWideViewportKeepsSquaresSquareInDevicePixels) {
  widget->resize(400, 200);
  // Lets the resize be delivered before a frame is grabbed; the image size is checked against it
  // below.
  QApplication::processEvents();
  Part square = MakeQuad(-2, -2, 2, 2, 0);
  const QImage image = Frame([&](Device& d) {
    d.SetTransform(TransformSlot::Projection, Perspective(0.7853982f, 400.0f / 200.0f, 1, 100));
    d.SetTransform(TransformSlot::View, Back(10));
    d.SetTransform(TransformSlot::World, Ident());
    Draw(d, square, kWhite, false);
  });
  const qreal ratio = widget->devicePixelRatioF();
  // Makes sure that a run with QT_SCALE_FACTOR set really has that ratio. Otherwise the suite
  // could pass at a ratio of 1 while claiming to cover 2.
  EXPECT_EQ(ratio, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble() : 1.0);
  ASSERT_EQ(image.size(), QSize(static_cast<int>(400 * ratio), static_cast<int>(200 * ratio)));
  // Counts the pure white pixels along the middle row or column, which is the square's width or
  // height in device pixels.
  auto extent = [&](bool alongX) {
    int count = 0;
    const int n = alongX ? image.width() : image.height();
    for (int i = 0; i < n; ++i) {
      const QColor c = alongX ? image.pixelColor(i, image.height() / 2) : image.pixelColor(image.width() / 2, i);
      count += c == QColor(255, 255, 255);
    }
    return count;
  };
  // 4 units at distance 10 under a 45 degree field: 200 / 2.414 * 0.4 = 33 logical pixels.
  EXPECT_NEAR(extent(true), extent(false), 1.5);
  // The field is 2 * tan(22.5 degrees) = 0.828 units high per unit of distance, so 4 units at
  // distance 10 fill 0.4 / 0.828 of 200, about 96.6 logical pixels. Dividing by the ratio makes
  // the same number hold at 2.
  EXPECT_NEAR(extent(false) / ratio, 200 * 0.4 / (2 * 0.41421356), 1.5);
}

TEST_F(GlPreview, AWireFrameShowsOnlyEdgesAndAPaintedFaceFillsOverItsOwnWire) {
  Part quad = MakeQuad(-0.5f, -0.5f, 0.5f, 0.5f, 0.5f);
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    d.SetFillMode(FillMode::Wireframe);
    // Draws the edges of both triangles, including the diagonal they share.
    Draw(d, quad, kWhite, false);
    // The walkmesh view's painted face: the first triangle again, solid, at the same depth.
    d.SetFillMode(FillMode::Solid);
    d.SetMaterial({0.7f, 0.5f, 0.2f, 1});
    // Same vertices and same depth as the wire, so it shows only because an equal depth passes.
    // The start index 0 picks the upper right triangle and leaves the other one as wire.
    d.DrawIndexedTriangles(0, 4, 0, 1);
    d.SetFillMode(FillMode::Wireframe);
  });
  EXPECT_TRUE(Near(Pixel(image, 0.6, 0.4), {179, 128, 51})) << "the painted triangle";
  EXPECT_TRUE(Near(Pixel(image, 0.4, 0.6), kBackground)) << "the unpainted one shows only its edges";
  int white = 0;  // the left edge, x = -0.5, crossing the unpainted triangle
  // x = -0.5 is a quarter of the way across the image. The quad's left edge belongs to the second
  // triangle alone, so the painted face cannot be what covers it.
  for (int x = image.width() / 4 - 2; x <= image.width() / 4 + 2; ++x)
    white += image.pixelColor(x, image.height() * 6 / 10) == QColor(255, 255, 255);
  EXPECT_GT(white, 0);
}

// The lines of a wire frame stay with its index buffer: two draws from one
// index buffer in a frame each show their own edges, not the last one's twice.
TEST_F(GlPreview, TwoWireFramesFromOneIndexBufferEachShowTheirOwnEdges) {
  std::vector<PreviewVertex> vertices = Quad(-0.9f, -0.5f, -0.1f, 0.5f, 0.5f);
  const std::vector<PreviewVertex> right = Quad(0.1f, -0.5f, 0.9f, 0.5f, 0.5f);
  vertices.insert(vertices.end(), right.begin(), right.end());
  std::vector<std::uint16_t> indices = kQuadIndices;
  for (const std::uint16_t i : kQuadIndices) indices.push_back(static_cast<std::uint16_t>(i + 4));
  const auto stream = widget->CreateVertexBuffer(vertices);
  const auto both = widget->CreateIndexBuffer(indices);
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    d.SetFillMode(FillMode::Wireframe);
    d.SetMaterial(kWhite);
    d.SetTexture(nullptr);
    d.SetStreamSource(stream.get());
    d.SetIndices(both.get());
    d.DrawIndexedTriangles(0, 8, 0, 2);
    d.DrawIndexedTriangles(0, 8, 6, 2);
  });
  // The vertical edges, crossing the middle row: x = -0.9 and 0.9.
  const int y = image.height() / 2 + image.height() / 10;
  for (const double fx : {0.05, 0.95}) {
    const int cx = static_cast<int>(fx * image.width());
    int white = 0;
    for (int x = cx - 3; x <= cx + 3; ++x) white += image.pixelColor(x, y) == QColor(255, 255, 255);
    EXPECT_GT(white, 0) << "the edge at " << fx;
  }
}

TEST_F(GlPreview, MatricesAreRowMajorForRowVectorsWithoutAVerticalFlip) {
  // A world translation in the last row moves the quad to the upper left.
  Part quad = MakeQuad(-0.25f, -0.25f, 0.25f, 0.25f, 0.5f);
  Matrix4 world = Ident();
  // The quad's centre goes to (-0.5, 0.5), the point (0.25, 0.25) of the image. With the matrix
  // transposed the centre would stay in the middle, and with a vertical flip it would be at (0.25,
  // 0.75); the two background checks rule these out.
  world.m[3][0] = -0.5f;
  world.m[3][1] = 0.5f;
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    d.SetTransform(TransformSlot::World, world);
    Draw(d, quad, kWhite, false);
  });
  EXPECT_TRUE(Near(Pixel(image, 0.25, 0.25), {255, 255, 255}));
  EXPECT_TRUE(Near(Pixel(image, 0.5, 0.5), kBackground));
  EXPECT_TRUE(Near(Pixel(image, 0.25, 0.75), kBackground));
}

// Textured and untextured draws go through programs of their own: the
// transform and material set before a switch hold after it, both ways.
TEST_F(GlPreview, StateSetBeforeASwitchBetweenTexturedAndUntexturedDrawsHoldsAfterIt) {
  Part quad = MakeQuad(-0.25f, -0.25f, 0.25f, 0.25f, 0.5f);
  Part lower = MakeQuad(-0.25f, -1.25f, 0.25f, -0.75f, 0.5f);
  const std::vector<std::byte> texel{std::byte{255}, std::byte{128}, std::byte{255}, std::byte{0}};
  quad.texture = widget->CreateTexture(1, 1, TextureFormat::X8R8G8B8, texel);
  ASSERT_TRUE(quad.texture);
  const auto at = [](float x, float y) {
    Matrix4 m = Ident();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return m;
  };
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    d.SetTransform(TransformSlot::World, at(-0.5f, 0.5f));
    Draw(d, quad, {1, 0, 0, 1});  // upper left, textured
    d.SetTransform(TransformSlot::World, at(0.5f, 0.5f));
    d.SetMaterial({0.5f, 1, 1, 1});
    d.SetTexture(nullptr);
    d.DrawIndexedTriangles(0, 4, 0, 2);  // upper right, untextured
    d.SetTexture(quad.texture.get());
    d.SetStreamSource(lower.vertices.get());
    d.SetIndices(lower.indices.get());
    d.DrawIndexedTriangles(0, 4, 0, 2);  // lower right, textured again with the same state
  });
  EXPECT_TRUE(Near(Pixel(image, 0.25, 0.25), {255, 0, 0}));
  EXPECT_TRUE(Near(Pixel(image, 0.75, 0.25), {128, 255, 255}));
  EXPECT_TRUE(Near(Pixel(image, 0.75, 0.75), {128, 128, 255}));
  EXPECT_TRUE(Near(Pixel(image, 0.25, 0.75), kBackground));
}

TEST_F(GlPreview, ObjectsMadeBeforeTheContextExistDrawOnceItDoes) {
  auto fresh = std::make_unique<GlPreviewWidget>();
  fresh->SetEvents(&events);
  fresh->resize(200, 200);
  Part quad;
  // The widget has not been shown yet, so the contents must be kept until a first frame can upload
  // them.
  quad.vertices = fresh->CreateVertexBuffer(Quad(-1, -1, 1, 1, 0.5f));
  quad.indices = fresh->CreateIndexBuffer(kQuadIndices);
  fresh->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(fresh.get()));
  events.paint = [&](Device& d) {
    d.Clear(kClear, 1);
    Identities(d);
    Draw(d, quad, {0, 0, 1, 1}, false);
  };
  EXPECT_TRUE(Near(Pixel(fresh->grabFramebuffer(), 0.5, 0.5), {0, 0, 255}));
}

TEST_F(GlPreview, AnObjectDroppedBetweenFramesIsNoLongerBound) {
  Part quad = MakeQuad(-1, -1, 1, 1, 0.5f);
  const std::byte red[] = {std::byte{0}, std::byte{0}, std::byte{255}, std::byte{255}};
  quad.texture = widget->CreateTexture(1, 1, TextureFormat::X8R8G8B8, red);
  // The first frame leaves the texture bound and the material white, and the second frame relies
  // on both.
  EXPECT_TRUE(Near(Pixel(Frame([&](Device& d) {
                     Identities(d);
                     Draw(d, quad, kWhite);
                   }), 0.5, 0.5),
                   {255, 0, 0}));
  // The widget still has this texture bound here.
  quad.texture.reset();  // as when a scene is released outside a frame
  // The next frame binds nothing new: the face is drawn untextured.
  const QImage image = Frame([&](Device& d) {
    d.SetStreamSource(quad.vertices.get());
    d.SetIndices(quad.indices.get());
    d.DrawIndexedTriangles(0, 4, 0, 2);
  });
  EXPECT_TRUE(Near(Pixel(image, 0.5, 0.5), {255, 255, 255}));
}

TEST_F(GlPreview, StateSetOutsideAFrameIsKeptAndDrawingThereIgnored) {
  Part quad = MakeQuad(-1, -1, 1, 1, 0.5f);
  // The widget is itself the Device, so state can be set on it directly, without waiting for a
  // paint.
  Identities(*widget);
  widget->SetMaterial({0, 1, 0, 1});
  widget->SetTexture(nullptr);
  widget->SetStreamSource(quad.vertices.get());
  widget->SetIndices(quad.indices.get());
  // Frame clears again anyway, so what the result shows is that these three calls return and leave
  // the kept state as it was.
  widget->Clear({1, 0, 0, 1}, 1);  // no context current: ignored
  widget->DrawIndexedTriangles(0, 4, 0, 2);
  widget->DrawLineStrip(0, 2);
  // Sets no state of its own: the green, the quad and its placing can come only from the calls
  // made before the frame.
  const QImage image = Frame([&](Device& d) { d.DrawIndexedTriangles(0, 4, 0, 2); });
  EXPECT_TRUE(Near(Pixel(image, 0.5, 0.5), {0, 255, 0}));
}

TEST_F(GlPreview, ADrawReachingPastItsBuffersIsLeftOut) {
  Part quad = MakeQuad(-1, -1, 1, 1, 0.5f);
  // Six indices over four vertices. The first triangle is valid and the second one names a vertex
  // far beyond the buffer.
  auto wild = widget->CreateIndexBuffer(std::vector<std::uint16_t>{0, 1, 2, 0, 2, 40000});
  const QImage image = Frame([&](Device& d) {
    Identities(d);
    d.SetMaterial(kWhite);
    d.SetStreamSource(quad.vertices.get());
    d.SetIndices(wild.get());
    d.DrawIndexedTriangles(0, 4, 3, 1);  // the triangle naming vertex 40000
    d.SetIndices(quad.indices.get());
    // Starting at index 3, two triangles need indices up to 8. The first of them would fit and
    // would cover (0.25, 0.75), so the check there proves that the whole call is dropped, not just
    // its excess.
    d.DrawIndexedTriangles(0, 4, 3, 2);  // past the six indices
    // Two segments from vertex 2 need vertices 2, 3 and 4, and the last valid one is 3.
    d.DrawLineStrip(2, 2);               // past the four vertices
  });
  EXPECT_TRUE(Near(Pixel(image, 0.5, 0.5), kBackground));
  EXPECT_TRUE(Near(Pixel(image, 0.25, 0.75), kBackground));
}

TEST_F(GlPreview, ObjectsThatCannotBeMadeAreNone) {
  GLint limit = 0;
  // Outside a frame a context has to be made current by hand before GL can be asked for its limit.
  widget->makeCurrent();
  QOpenGLContext::currentContext()->functions()->glGetIntegerv(GL_MAX_TEXTURE_SIZE, &limit);
  widget->doneCurrent();
  ASSERT_GT(limit, 0);
  // Exactly enough bytes for one row of limit + 1 texels, so the refusal below must come from the
  // width and not from a lack of data. The row of limit texels is accepted with four bytes to
  // spare.
  const std::vector<std::byte> wide(static_cast<std::size_t>(limit + 1) * 4);
  EXPECT_FALSE(widget->CreateTexture(limit + 1, 1, TextureFormat::X8R8G8B8, wide));
  EXPECT_TRUE(widget->CreateTexture(limit, 1, TextureFormat::X8R8G8B8, wide));
  // Two by two texels at four bytes each need 16 bytes, one more than is given.
  EXPECT_FALSE(widget->CreateTexture(2, 2, TextureFormat::A8R8G8B8, std::vector<std::byte>(15)));
  EXPECT_FALSE(widget->CreateTexture(0, 1, TextureFormat::A8R8G8B8, wide));
  // The product of the two sides is 1, which looks valid, so each side has to be checked by
  // itself.
  EXPECT_FALSE(widget->CreateTexture(-1, -1, TextureFormat::A8R8G8B8, wide));
  EXPECT_FALSE(widget->CreateVertexBuffer({}));
  EXPECT_FALSE(widget->CreateIndexBuffer({}));
  // The probe's limit refuses the same before the widget's context exists.
  GlPreviewWidget unshown(nullptr, limit);
  // This widget has never had a context to ask, so only the limit given to its constructor can
  // cause the refusal.
  EXPECT_FALSE(unshown.CreateTexture(limit + 1, 1, TextureFormat::X8R8G8B8, wide));
}

// Covers the states an object can be in when the context goes: uploaded and still held, never
// uploaded, and uploaded but already dropped.
TEST_F(GlPreview, ObjectsOutliveTheWidgetAndItsContext) {
  Part quad = MakeQuad(-1, -1, 1, 1, 0.5f);
  const std::byte red[] = {std::byte{0}, std::byte{0}, std::byte{255}, std::byte{255}};
  quad.texture = widget->CreateTexture(1, 1, TextureFormat::X8R8G8B8, red);
  Part unused = MakeQuad(0, 0, 1, 1, 0.5f);  // never uploaded
  Frame([&](Device& d) {
    Identities(d);
    Draw(d, quad, kWhite);
  });
  Part dropped = MakeQuad(-1, -1, 0, 0, 0.5f);
  // Drawing it once uploads it, so that dropping it leaves GL objects to be deleted.
  Frame([&](Device& d) { Draw(d, dropped, kWhite, false); });
  dropped = {};  // queued for the next frame, which never comes
  widget.reset();  // the context goes while parts are live
  quad = {};       // no GL call without a context (a crash under the sanitizer otherwise)
  unused = {};
}

TEST_F(GlPreview, AContextMadeAgainUploadsTheObjectsAgain) {
  Part quad = MakeQuad(-1, -1, 1, 1, 0.5f);
  const std::byte blue[] = {std::byte{255}, std::byte{0}, std::byte{0}, std::byte{255}};
  quad.texture = widget->CreateTexture(1, 1, TextureFormat::X8R8G8B8, blue);
  auto draw = [&](Device& d) {
    Identities(d);
    Draw(d, quad, kWhite);
  };
  EXPECT_TRUE(Near(Pixel(Frame(draw), 0.5, 0.5), {0, 0, 255}));
  // Moving the widget into another window gives it a new context.
  QMainWindow other;
  // The main window takes ownership of its central widget, so the fixture must let go of the
  // pointer or the widget would be deleted twice.
  GlPreviewWidget* moved = widget.release();
  other.setCentralWidget(moved);
  other.resize(300, 300);
  other.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
  // Set by hand because Frame works on the fixture's widget pointer, which is now null.
  events.paint = [&](Device& d) {
    d.Clear(kClear, 1);
    draw(d);
  };
  EXPECT_EQ(moved->SetupFailure(), "");
  EXPECT_TRUE(Near(Pixel(moved->grabFramebuffer(), 0.5, 0.5), {0, 0, 255}));
  // Released while the window, and with it the new context, still exists.
  quad = {};
}

// A set-up step that fails: the reason names it, the failure is told once,
// nothing is drawn, and the objects and the widget go without GL calls on
// what was never made.
struct SetupCase {
  const char* name;
  // An empty string keeps the default shader of that stage, so a row replaces only what it means
  // to break.
  std::string vertex, fragment;
  // Looked for as a part of the reported reason, so the compiler's own message around it may vary
  // between drivers.
  const char* reason;
};

class GlSetup : public ::testing::TestWithParam<SetupCase> {};

TEST_P(GlSetup, AFailedStepIsReportedOnceAndReleasesOnlyWhatExists) {
  GlShaderSources shaders = DefaultGlShaders();
  if (!GetParam().vertex.empty()) shaders.vertex = GetParam().vertex;
  if (!GetParam().fragment.empty()) shaders.fragment = GetParam().fragment;
  Events events;
  std::vector<std::string> failures;
  auto widget = std::make_unique<GlPreviewWidget>(nullptr, 0, shaders);
  widget->SetEvents(&events);
  // Attached before the widget is shown, because set-up runs once there is a context and its
  // failure is told only once.
  widget->SetSetupFailed([&](const std::string& reason) { failures.push_back(reason); });
  auto vertices = widget->CreateVertexBuffer(Quad(-1, -1, 1, 1, 0.5f));
  widget->resize(100, 100);
  widget->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
  // Keeps handling events until the failure arrives, as it need not have come by the time the
  // window is exposed.
  QTRY_COMPARE(failures.size(), std::size_t{1});
  EXPECT_NE(failures[0].find(GetParam().reason), std::string::npos) << failures[0];
  EXPECT_EQ(widget->SetupFailure(), failures[0]);
  const QImage image = widget->grabFramebuffer();
  EXPECT_EQ(events.paints, 0);
  // Black and not the preview's grey: PreviewPaint was never called, so its clear never ran.
  EXPECT_TRUE(Near(Pixel(image, 0.5, 0.5), {0, 0, 0}));
  // Making an object after the failure must neither crash nor report the failure a second time.
  auto texture = widget->CreateTexture(1, 1, TextureFormat::X8R8G8B8, std::vector<std::byte>(4));
  QApplication::processEvents();
  EXPECT_EQ(failures.size(), 1u);
  // The widget goes first, so both objects are released with no widget left, one made before the
  // failure and one after it.
  widget.reset();
  vertices.reset();
  texture.reset();
}

// Compiles as neither kind of shader, so one text serves both rows.
const std::string kBroken = "#version 120\nvoid main() { this is not GLSL }\n";
// The link row reads a varying that the default vertex shader does not supply. The inputs row
// replaces both stages so that they compile and link, and only the later look-up of the vertex
// inputs can fail.
INSTANTIATE_TEST_SUITE_P(
    Steps, GlSetup,
    ::testing::Values(
        SetupCase{"vertexShader", kBroken, "", "vertex shader does not compile"},
        SetupCase{"fragmentShader", "", kBroken, "fragment shader does not compile"},
        SetupCase{"link", "",
                  "#version 120\nvarying vec3 missing;\nvoid main() { gl_FragColor = vec4(missing, 1.0); }\n",
                  "do not link"},
        SetupCase{"inputs", "#version 120\nattribute vec3 position;\nvoid main() { gl_Position = vec4(position, 1.0); }\n",
                  "#version 120\nvoid main() { gl_FragColor = vec4(1.0); }\n", "lack an input"}),
    ByName());

TEST_F(GlPreview, InputIsReportedInLogicalPixelsWithoutADoubleClicksSecondPress) {
  QMainWindow window;  // another widget to take the focus from
  // Drops what showing the window has logged, so that the resize that follows is the first entry.
  events.log.clear();
  widget->resize(320, 240);
  QApplication::processEvents();
  QTest::mousePress(widget.get(), Qt::RightButton, Qt::NoModifier, QPoint(10, 20));
  QTest::mouseMove(widget.get(), QPoint(15, 18));
  QTest::mouseRelease(widget.get(), Qt::RightButton, Qt::NoModifier, QPoint(15, 18));
  const QPointF free(30, 40);  // no button held: tracked
  // Built by hand to state plainly that no button is held; the widget must report such moves as
  // well.
  QMouseEvent move(QEvent::MouseMove, free, widget->mapToGlobal(free), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(widget.get(), &move);
  QTest::mousePress(widget.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 6));
  QTest::mouseRelease(widget.get(), Qt::LeftButton, Qt::ControlModifier, QPoint(5, 6));
  // What the window system gives for a double click: press, release, double click, release.
  const QPointF at(7, 8);
  // Sent straight to the widget. It must log nothing itself, while the release after it is logged,
  // hence the two "release left" in a row in the wanted list.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, at, widget->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(widget.get(), &dbl);
  QTest::mouseRelease(widget.get(), Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
  QTest::mousePress(widget.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(1, 2));
  QTest::mouseRelease(widget.get(), Qt::MiddleButton, Qt::NoModifier, QPoint(1, 2));
  EXPECT_EQ(widget->window()->focusWidget(), widget.get()) << "a press gives the preview the focus";
  QTest::keyClick(widget.get(), Qt::Key_Delete);
  // Any key other than Delete must leave no entry; this one would show up at the end of the list.
  QTest::keyClick(widget.get(), Qt::Key_A);
  const std::vector<std::string> want{"size 320x240", "press right 10,20", "move 15,18", "release right",
                                      "move 30,40",   "press left 5,6 ctrl", "release left",
                                      "release left", "press middle 1,2",  "release middle",
                                      "delete"};
  std::vector<std::string> got = events.log;
  // QTest may move the mouse to a press's position first.
  std::erase_if(got, [](const std::string& s) {
    // Drops only the moves that the test did not ask for, so the two deliberate ones are still
    // checked for presence and order.
    return s.starts_with("move") && s != "move 15,18" && s != "move 30,40";
  });
  EXPECT_EQ(got, want);
  // Logical size: still 320 x 240 when the frame has twice as many device pixels each way.
  EXPECT_EQ(widget->LogicalWidth(), 320);
  EXPECT_EQ(widget->LogicalHeight(), 240);
}

// A double click as the window system reports it, through Qt's own
// detection of the second press: one press reaches the window, not two.
TEST_F(GlPreview, ADoubleClickFromTheWindowSystemIsOnePress) {
  // The clicks go to the native window and not to the widget, so Qt itself has to turn the second
  // press into a double click.
  QWindow* window = widget->windowHandle();
  ASSERT_NE(window, nullptr);
  QApplication::processEvents();
  events.log.clear();
  QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, QPoint(7, 8));
  std::vector<std::string> got = events.log;
  std::erase_if(got, [](const std::string& s) { return s.starts_with("move"); });
  // Two releases for one press: whoever handles these events must cope with a release that no
  // press came before.
  EXPECT_EQ(got, (std::vector<std::string>{"press left 7,8", "release left", "release left"}));
}

// Frames drawn by the preview's own renderer, once directly on the widget
// and once recorded and the recording's calls played back onto the widget.
class GlRecordedFrames : public GlPreview {
protected:
  static void DrawFrame(Device& device, const PreviewResources& resources, const SceneList& scene, int width,
                        int height, const FrameState& frame) {
    device.SetTransform(TransformSlot::Projection, PreviewProjection(width, height));
    RenderScene(device, resources, scene, frame);
  }

  QImage Direct(const SceneList& scene, const PreviewResources& resources, const FrameState& frame) {
    events.paint = [&](Device& d) { DrawFrame(d, resources, scene, widget->width(), widget->height(), frame); };
    return widget->grabFramebuffer();
  }

  // The recorder's calls played back on the widget, with the widget's own
  // copies of every object the recorded scene holds.
  QImage Replayed(const RecordingDevice& recorder, const PreviewResources& recordedResources,
                  const SceneList& recordedScene) {
    std::map<std::string, std::unique_ptr<DeviceBuffer>> buffers;
    std::map<std::string, std::unique_ptr<DeviceTexture>> textures;
    const auto copyBuffer = [&](const DeviceBuffer* made) {
      const RecordedBuffer* recorded = RecordingDevice::Buffer(made);
      if (!recorded) return;
      buffers[recorded->name] = recorded->vertices.empty() ? widget->CreateIndexBuffer(recorded->indices)
                                                           : widget->CreateVertexBuffer(recorded->vertices);
    };
    copyBuffer(recordedResources.cellMarker.get());
    for (const ScenePart& part : recordedScene) {
      const auto* objects = static_cast<const PreviewPartObjects*>(part.device.get());
      if (!objects) continue;
      copyBuffer(objects->vertices.get());
      copyBuffer(objects->indices.get());
      copyBuffer(objects->paintBatches.indices.get());
      if (const RecordedTexture* t = RecordingDevice::Texture(objects->texture.get()))
        textures[t->name] = widget->CreateTexture(t->width, t->height, t->format, t->pixels);
    }
    copiedTextures = textures.size();
    const auto buffer = [&](const std::string& name) { return name.empty() ? nullptr : buffers.at(name).get(); };
    const auto texture = [&](const std::string& name) { return name.empty() ? nullptr : textures.at(name).get(); };
    const std::vector<RecordedCall> calls = recorder.Calls();
    events.paint = [&](Device& d) {
      using Kind = RecordedCall::Kind;
      for (const RecordedCall& c : calls) {
        const auto n = [&](std::size_t i) { return c.numbers.at(i); };
        switch (c.kind) {
          case Kind::CreateVertexBuffer:
          case Kind::CreateIndexBuffer:
          case Kind::CreateTexture: break;  // copied above
          case Kind::Clear: d.Clear(c.colour, c.depth); break;
          case Kind::BeginScene: d.BeginScene(); break;
          case Kind::EndScene: d.EndScene(); break;
          case Kind::Present: d.Present(); break;
          case Kind::SetTransform: d.SetTransform(c.slot, c.matrix); break;
          case Kind::SetMaterial: d.SetMaterial(c.colour); break;
          case Kind::SetTexture: d.SetTexture(texture(c.object)); break;
          case Kind::SetFillMode: d.SetFillMode(c.fill); break;
          case Kind::SetStreamSource: d.SetStreamSource(buffer(c.object)); break;
          case Kind::SetIndices: d.SetIndices(buffer(c.object)); break;
          case Kind::DrawLineStrip: d.DrawLineStrip(n(0), n(1)); break;
          case Kind::DrawIndexedTriangles: d.DrawIndexedTriangles(n(0), n(1), n(2), n(3)); break;
        }
      }
    };
    return widget->grabFramebuffer();
  }

  // A floor of a 6 x 6 grid of quads, its triangles sharing edges, painted
  // in five opaque colours mixed in stored order, some faces unpainted; over
  // it a raised pair of faces in other colours; then the further faces,
  // unpainted; in a second node a translucent grey face in front of a red one.
  static SceneList PaintedTile(PartDeviceHook& hook, const std::vector<test::Triangle>& more = {}) {
    std::vector<test::Triangle> floor;
    std::vector<std::uint32_t> paint;
    const std::uint32_t colours[] = {1, 2, 3, 5, 6, 9, 2, 3};
    for (int j = 0; j < 6; ++j)
      for (int i = 0; i < 6; ++i) {
        const float x0 = -9 + 3.0f * float(i), y0 = -9 + 3.0f * float(j), x1 = x0 + 3, y1 = y0 + 3;
        floor.push_back({Vec3{x0, y0, 0}, Vec3{x1, y0, 0}, Vec3{x1, y1, 0}});
        floor.push_back({Vec3{x0, y0, 0}, Vec3{x1, y1, 0}, Vec3{x0, y1, 0}});
        paint.push_back(colours[(i + 2 * j) % 8]);
        paint.push_back((i * j) % 5 == 4 ? 0 : colours[(i + j + 3) % 8]);
      }
    floor.push_back(test::Flat(0, 0, 2, 4));
    floor.push_back(test::Flat(2, 1, 1, 4));
    paint.push_back(5);
    paint.push_back(1);
    for (const test::Triangle& t : more) {
      floor.push_back(t);
      paint.push_back(0);
    }
    auto a = test::TriangleNode({floor});
    a->faceMaterials = paint;
    auto b = test::TriangleNode({{test::Flat(0, 0, 3, 3), test::Flat(1, 0, 1, 3)}}, {6, 6, 0});
    b->faceMaterials = {4, 2};
    SceneList scene;
    AppendToScene(scene, BuildNodeParts(a, 0, &hook));
    AppendToScene(scene, BuildNodeParts(b, 0, &hook));
    return scene;
  }

  static std::size_t Colours(const QImage& image) {
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); y += 2)
      for (int x = 0; x < image.width(); x += 2) colours.insert(image.pixel(x, y));
    return colours.size();
  }

  // The texture of group 0 of every node; group 1 has none.
  std::unique_ptr<ResourceArchive> archive =
      test::ArchiveOf({{"art/bitmaps/b_t_abc01_tex0.raw", test::RawTexture(2, 2)}});
  ScriptedShell shell;
  ArchiveSet archives{*archive, *archive, shell};
  std::size_t copiedTextures = 0;
};

// A frame of a two-node tile: what the recording says is what the screen shows.
class GlReplay : public GlRecordedFrames, public ::testing::WithParamInterface<ViewMode> {
protected:
  // Node a: a textured group and an untextured one, placed off the origin;
  // node b turned a quarter. Faces painted dirt and stone.
  static SceneList TwoNodeTile(PartDeviceHook& hook) {
    auto a = test::TriangleNode({{test::Flat(0, 0, 0, 3)}, {test::Flat(-5, 2, 0, 2), test::Flat(-5, -4, 0, 2)}},
                                {1, 2, 0});
    auto b = test::TriangleNode({{test::Flat(4, -3, 0, 3), test::Flat(6, 3, 1, 2)}});
    b->orientation = {0, 1, 0, -1, 0, 0, 0, 0, 1};
    a->faceMaterials = {1, 0, 4};
    b->faceMaterials = {0, 1};
    SceneList scene;
    AppendToScene(scene, BuildNodeParts(a, 0, &hook));
    AppendToScene(scene, BuildNodeParts(b, 0, &hook));
    return scene;
  }
  FrameState Frame() const {
    FrameState frame;
    frame.mode = GetParam();
    frame.highlightCell = {1, 0};
    return frame;
  }
};

TEST_P(GlReplay, ReplayingARecordedFrameGivesTheSamePixelsAsDrawingItDirectly) {
  PreviewPartHook hook(*widget, archives);
  const PreviewResources resources = CreatePreviewResources(*widget);
  const SceneList scene = TwoNodeTile(hook);
  const QImage direct = Direct(scene, resources, Frame());

  RecordingDevice recorder;
  PreviewPartHook recordingHook(recorder, archives);
  const PreviewResources recordedResources = CreatePreviewResources(recorder);
  const SceneList recordedScene = TwoNodeTile(recordingHook);
  DrawFrame(recorder, recordedResources, recordedScene, widget->width(), widget->height(), Frame());
  const QImage replayed = Replayed(recorder, recordedResources, recordedScene);
  EXPECT_EQ(copiedTextures, 1u);  // the group 0 of both nodes: one texture entry, one texture

  ASSERT_EQ(direct.size(), replayed.size());
  EXPECT_TRUE(direct == replayed) << "the replayed frame differs from the one drawn directly";
  // The frame shows the tile (its texels and untextured grey, or its wire
  // frames and painted faces), not just the background and the cell marker.
  EXPECT_GT(Colours(direct), 3u);
}

// The walkmesh view draws a part's painted faces one colour at a time; the
// same frame drawn face by face in stored order (as a device that refuses
// the grouped buffer gets it) shows the same pixels.
TEST_F(GlRecordedFrames, PaintDrawnByColourShowsTheSamePixelsAsFaceByFace) {
  const auto tile = [](PartDeviceHook& hook) { return PaintedTile(hook); };
  FrameState frame;
  frame.mode = ViewMode::WalkmeshView;
  frame.camera = Camera{-2.7f, -2.6f, 40, 1, 0};  // tilted, so that the raised faces lie over the floor's

  PreviewPartHook hook(*widget, archives);
  const PreviewResources resources = CreatePreviewResources(*widget);
  const SceneList scene = tile(hook);
  const QImage byColour = Direct(scene, resources, frame);

  RecordingDevice recorder;
  PreviewPartHook recordingHook(recorder, archives);
  const PreviewResources recordedResources = CreatePreviewResources(recorder);
  const SceneList recordedScene = tile(recordingHook);
  recorder.refuseBuffers = true;
  DrawFrame(recorder, recordedResources, recordedScene, widget->width(), widget->height(), frame);
  int draws = 0;
  for (const RecordedCall& c : recorder.Calls()) draws += c.kind == RecordedCall::Kind::DrawIndexedTriangles;
  ASSERT_GT(draws, 60) << "the recording is not face by face";
  const QImage faceByFace = Replayed(recorder, recordedResources, recordedScene);

  ASSERT_EQ(byColour.size(), faceByFace.size());
  EXPECT_TRUE(byColour == faceByFace) << "drawing by colour changed the frame";
  EXPECT_GT(Colours(byColour), 7u);
}

// The device draws wire frames as lines and culls their triangles itself;
// the frames are GL's polygon mode's, pixel for pixel, seen from above,
// tilted, from below and from close by: shared edges drawn and blended once
// per triangle, paint (translucent grey too) over its wire, faces over
// others, a back face, faces without area, a face reaching past the far
// plane and one past the camera.
TEST_F(GlRecordedFrames, WireFramesDrawnAsLinesShowThePixelsOfPolygonMode) {
  const std::vector<test::Triangle> more{
      {Vec3{-9, -9, 0.5f}, Vec3{-6, -6, 0.5f}, Vec3{-6, -9, 0.5f}},   // wound the other way
      {Vec3{-9, 8, 0.3f}, Vec3{0, 8, 0.3f}, Vec3{9, 8, 0.3f}},       // in a line
      {Vec3{-3, 4, 0.3f}, Vec3{-3, 4, 0.3f}, Vec3{0, 6, 0.3f}},      // two corners in one
      {Vec3{-150, -150, -1}, Vec3{150, -150, -1}, Vec3{150, 150, -1}},  // past the far plane
      {Vec3{0, -3, 0}, Vec3{3, -3, 0}, Vec3{3, -3, 80}},             // past the camera from above
  };
  PreviewPartHook hook(*widget, archives);
  const PreviewResources resources = CreatePreviewResources(*widget);
  const SceneList scene = PaintedTile(hook, more);
  for (const Camera& camera : {Camera{}, Camera{-2.7f, -2.6f, 40, 1, 0}, Camera{-2.7f, -0.4f, 30, 0, 0},
                               Camera{0.3f, -2.2f, 6, 2, -1}}) {
    FrameState frame;
    frame.mode = ViewMode::WalkmeshView;
    frame.camera = camera;
    widget->SetWireByPolygonMode(true);
    const QImage polygonMode = Direct(scene, resources, frame);
    widget->SetWireByPolygonMode(false);
    const QImage lines = Direct(scene, resources, frame);
    ASSERT_EQ(lines.size(), polygonMode.size());
    EXPECT_TRUE(lines == polygonMode) << "camera pitch " << camera.pitch << ", distance " << camera.distance;
    EXPECT_GE(Colours(lines), 3u);  // from below: the marker and the wire of the face wound the other way
  }
}

// The window's tile switch: each tile's scene dropped before the next one is
// made. A tile shown again after another gets the texture it had (made and
// uploaded once, kept by the hook) and shows the same pixels as the first time.
TEST_F(GlRecordedFrames, ATileShownAgainAfterAnotherShowsTheSamePixelsWithTheTextureItHad) {
  const auto two = test::ArchiveOf({{"art/bitmaps/b_t_abc01_tex0.raw", test::RawTexture(2, 2)},
                                    {"art/bitmaps/b_t_abc01_tex1.raw", test::RawTexture(4, 4)}});
  const ArchiveSet set{*two, *two, shell};
  PreviewPartHook hook(*widget, set);
  const PreviewResources resources = CreatePreviewResources(*widget);
  const auto first = [&] {
    SceneList scene;
    AppendToScene(scene, BuildNodeParts(test::TriangleNode({{test::Flat(0, 0, 0, 3)}, {test::Flat(-5, 2, 0, 2)}}),
                                        0, &hook));
    return scene;
  };
  const auto second = [&] {
    auto node = test::TriangleNode({{test::Flat(4, -3, 0, 3), test::Flat(-3, -3, 0, 3)}});
    node->groups[0].textureName = "b_t_abc01_tex1";
    SceneList scene;
    AppendToScene(scene, BuildNodeParts(node, 0, &hook));
    return scene;
  };
  const auto texture = [](const SceneList& scene, std::size_t part) {
    return static_cast<const PreviewPartObjects*>(scene.at(part).device.get())->texture;
  };
  const FrameState frame;

  SceneList scene = first();
  const QImage shown = Direct(scene, resources, frame);
  const std::weak_ptr<const DeviceTexture> had = texture(scene, 0);
  ReleaseScene(scene);
  hook.ForgetUnused();
  scene = second();
  const QImage other = Direct(scene, resources, frame);
  ReleaseScene(scene);
  hook.ForgetUnused();
  scene = first();
  EXPECT_EQ(texture(scene, 0), had.lock());
  EXPECT_NE(texture(scene, 0), nullptr);
  const QImage again = Direct(scene, resources, frame);

  EXPECT_FALSE(other == shown);
  ASSERT_EQ(again.size(), shown.size());
  EXPECT_TRUE(again == shown) << "the tile shown again differs from its first frame";
  EXPECT_GT(Colours(shown), 3u);
  EXPECT_TRUE(shell.messages.empty());
}

INSTANTIATE_TEST_SUITE_P(Views, GlReplay, ::testing::Values(ViewMode::TileView, ViewMode::WalkmeshView),
                         [](const ::testing::TestParamInfo<ViewMode>& row) {
                           // ViewMode is an enum without a name field, so ByName cannot serve
                           // here.
                           return std::string(row.param == ViewMode::TileView ? "TileView" : "WalkmeshView");
                         });

// The widget keeps its frame and draws only what differs from it. A session
// of changes, each frame drawn by the widget over the one before and by a
// second widget that draws every frame whole: the two read back the same
// bytes every time. An unchanged frame draws nothing (the overlay's buffers,
// made again, hold the same vertices), a face painted or the highlighted
// cell moved draws a few primitives in part of the view, a camera move, a
// view mode or a resize all of it.
TEST_F(GlRecordedFrames, AKeptFrameShowsThePixelsOfTheSameFrameDrawnWhole) {
  GlPreviewWidget reference;
  Events referenceEvents;
  reference.SetRetainedFrames(false);
  reference.SetEvents(&referenceEvents);
  reference.resize(widget->size());
  reference.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&reference));

  // A floor of 12 x 12 quads painted in patches of every colour, grey among
  // them, some unpainted; raised faces over it; a second node with a grey
  // face over a red one.
  std::vector<test::Triangle> floor;
  for (int j = 0; j < 12; ++j)
    for (int i = 0; i < 12; ++i) {
      const float x0 = -18 + 3.0f * float(i), y0 = -18 + 3.0f * float(j), x1 = x0 + 3, y1 = y0 + 3;
      floor.push_back({Vec3{x0, y0, 0}, Vec3{x1, y0, 0}, Vec3{x1, y1, 0}});
      floor.push_back({Vec3{x0, y0, 0}, Vec3{x1, y1, 0}, Vec3{x0, y1, 0}});
    }
  auto a = test::TriangleNode({floor, {test::Flat(0, 0, 2, 4), test::Flat(2, 1, 1, 4)}});
  for (std::size_t t = 0; t < floor.size(); ++t) a->faceMaterials[t] = static_cast<std::uint32_t>((t / 2 % 12 / 3 + t / 72) % 8);
  a->faceMaterials[floor.size()] = 5;
  auto b = test::TriangleNode({{test::Flat(0, 0, 3, 3), test::Flat(1, 0, 1, 3)}}, {24, 6, 0});
  b->faceMaterials = {4, 2};
  // A node of opaque colours, each drawn in one run in the order of first
  // use; two of its faces overlap in one plane, where the later run wins.
  auto c = test::TriangleNode({{test::Flat(0, -6, 0.5f, 1), test::Flat(0, 3, 0.5f, 3), test::Flat(1, 3, 0.5f, 3)}},
                              {24, -12, 0});
  c->faceMaterials = {1, 2, 3};

  PreviewPartHook hook(*widget, archives), referenceHook(reference, archives);
  const PreviewResources resources = CreatePreviewResources(*widget);
  const PreviewResources referenceResources = CreatePreviewResources(reference);
  const auto build = [&](PartDeviceHook& h, const std::vector<std::shared_ptr<NodeMesh>>& nodes) {
    SceneList scene;
    for (const auto& node : nodes) AppendToScene(scene, BuildNodeParts(node, 0, &h));
    return scene;
  };
  SceneList scene = build(hook, {a, b, c}), referenceScene = build(referenceHook, {a, b, c});
  FrameState frame;
  frame.mode = ViewMode::WalkmeshView;
  frame.camera = Camera{-2.7f, -2.6f, 50, 1, 0};
  frame.highlightCell = {1, 0};
  FrameOverlay overlay;
  overlay.grid = CellGrid{Box{Vec3{-18, -18, 0}, Vec3{18, 18, 1}}, 3, 3};

  const auto draw = [&](GlPreviewWidget& w, Events& e, const PreviewResources& r, const SceneList& s) {
    e.paint = [&](Device& d) {
      overlay.width = w.width();
      overlay.height = w.height();
      overlay.projection = PreviewProjection(w.width(), w.height());
      d.SetTransform(TransformSlot::Projection, overlay.projection);
      RenderScene(d, r, s, frame, &overlay);
    };
    return w.grabFramebuffer();
  };
  const auto paint = [&](std::size_t face, std::uint32_t colour) { return [&, face, colour] { a->faceMaterials[face] = colour; }; };
  using Drawn = GlFrameReport::Drawn;
  // Floor face t lies in column t / 2 % 12, row t / 24, colour column / 3 + row / 3.
  struct Step {
    const char* what;
    std::function<void()> change;
    std::optional<Drawn> drawn;  // none: either
    bool few = false;            // a few primitives of the frame's
  };
  const auto resize = [&](int w, int h) {
    widget->resize(w, h);
    reference.resize(w, h);
    QTRY_COMPARE(widget->size(), QSize(w, h));
    QTRY_COMPARE(reference.size(), QSize(w, h));
    // The resized widget draws its frame anew, whole.
    QTRY_VERIFY(widget->LastFrame().width == static_cast<int>(std::lround(w * widget->devicePixelRatioF())));
    EXPECT_EQ(widget->LastFrame().drawn, Drawn::Whole);
  };
  const std::vector<Step> steps{
      {"the first frame", [] {}, Drawn::Whole},
      {"the same frame", [] {}, Drawn::Nothing},
      {"a red face painted green", paint(40, 3), Drawn::Part, true},
      {"a red face painted grey", paint(41, 4), Drawn::Part, true},
      {"an unpainted face painted", paint(25, 6), Drawn::Part, true},
      {"a grey face unpainted", paint(41, 0), Drawn::Part, true},
      {"three faces in three colours", [&] { paint(42, 1)(); paint(43, 4)(); paint(44, 7)(); }, Drawn::Part, true},
      {"a raised face painted", paint(floor.size() + 1, 2), Drawn::Part},
      {"the same frame again", [] {}, Drawn::Nothing},
      {"the highlighted cell moved", [&] { frame.highlightCell = {1, 1}; }, Drawn::Part},
      {"the second node's grey face painted red", [&] { b->faceMaterials[0] = 2; }, Drawn::Part, true},
      // Only the first face differs, but the overlapping faces' runs come in
      // the other order: drawing that face's pixels alone would keep the
      // green face over the red one.
      {"the colours of a node drawn in another order", [&] { c->faceMaterials[0] = 3; }, Drawn::Whole},
      {"a node picked", [&] { frame.pickedNode = a.get(); }, std::nullopt},
      {"a face of the picked node painted", paint(41, 1), Drawn::Part, true},
      {"the tile view", [&] { frame.mode = ViewMode::TileView; }, Drawn::Whole},
      {"the highlighted cell moved in the tile view", [&] { frame.highlightCell = {1, 0}; }, Drawn::Part},
      {"the walkmesh view again", [&] { frame.mode = ViewMode::WalkmeshView; }, Drawn::Whole},
      {"the camera turned", [&] { frame.camera.yaw += 0.05f; }, Drawn::Whole},
      {"a face painted after the camera move", paint(66, 5), Drawn::Part, true},
      {"the widgets resized", [&] { resize(600, 450); }, std::nullopt},
      {"a face painted after the resize", paint(67, 2), Drawn::Part, true},
      {"another scene", [&] {
         ReleaseScene(scene);
         ReleaseScene(referenceScene);
         scene = build(hook, {b, a, c});
         referenceScene = build(referenceHook, {b, a, c});
       }, std::nullopt},
      {"a face painted in the other scene", paint(68, 6), Drawn::Part, true},
  };
  long whole = 0;
  for (const Step& step : steps) {
    step.change();
    const QImage kept = draw(*widget, events, resources, scene);
    const GlFrameReport report = widget->LastFrame();
    const QImage drawnWhole = draw(reference, referenceEvents, referenceResources, referenceScene);
    ASSERT_EQ(kept.size(), drawnWhole.size()) << step.what;
    EXPECT_TRUE(kept == drawnWhole) << step.what << ": the kept frame differs from the one drawn whole";
    EXPECT_EQ(reference.LastFrame().drawn, Drawn::Whole);
    if (step.drawn) {
      EXPECT_EQ(report.drawn, *step.drawn) << step.what;
    }
    if (report.drawn == Drawn::Whole) whole = report.primitives;
    if (report.drawn == Drawn::Nothing) {
      EXPECT_EQ(report.primitives, 0) << step.what;
    }
    if (step.few) {
      EXPECT_LT(8 * report.primitives, whole) << step.what << ": " << report.primitives << " of " << whole;
      EXPECT_LT(4 * report.width * report.height, kept.width() * kept.height()) << step.what;
    }
  }
  EXPECT_GT(whole, 600);
  EXPECT_GT(Colours(widget->grabFramebuffer()), 7u);
}

TEST_F(GlPreview, RedrawRequestsCoalesceIntoOneFrame) {
  // Handles repaints still pending from the set-up, which would otherwise be counted among the
  // requested ones.
  QApplication::processEvents();
  const int before = events.paints;
  for (int i = 0; i < 10; ++i) widget->RequestRedraw();
  EXPECT_EQ(events.paints, before) << "no frame is drawn inside the request";
  QTRY_VERIFY(events.paints > before);
  // Gives surplus frames time to arrive. Without the wait the test would stop at the first frame
  // and could not tell one from ten.
  QTest::qWait(50);
  EXPECT_EQ(events.paints, before + 1);
}

// The start's checks, run in a child process with the display taken away.
struct StartCase {
  const char* name;
  // Goes unquoted into the shell command: -u removes a variable and NAME=value sets one. An empty
  // string leaves the display of the test run in place.
  const char* environment;  // for env(1)
  int exitCode;
  // Each entry is looked for anywhere in the output; their order is not checked.
  std::vector<std::string> output;
};

class GlStart : public ::testing::TestWithParam<StartCase> {};

TEST_P(GlStart, WithoutADisplayOrAContextTheStartEndsWithItsMessage) {
  // The path is in single quotes so that spaces in it do not split the command. The error stream
  // is merged in because the start writes its messages there, while the boxes are printed to
  // standard output.
  const std::string command = std::string("env ") + GetParam().environment + " '" + executablePath +
                              "' --start-child 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_TRUE(pipe);
  std::string output;
  char buffer[512];
  while (std::fgets(buffer, sizeof buffer, pipe)) output += buffer;
  // Comes after reading to the end of the output, so the child cannot block on a full pipe while
  // it is being waited for.
  const int status = pclose(pipe);
  // The exit code has a meaning only after a normal exit, so this is checked before it is read.
  ASSERT_TRUE(WIFEXITED(status)) << output;
  EXPECT_EQ(WEXITSTATUS(status), GetParam().exitCode) << output;
  for (const std::string& line : GetParam().output) EXPECT_NE(output.find(line), std::string::npos) << output;
}

// The offscreen platform needs no display server, so that start gets past the display check and
// fails only at the context. The unreachable display passes the check for a set variable and fails
// when Qt connects.
INSTANTIATE_TEST_SUITE_P(
    Cases, GlStart,
    ::testing::Values(
        StartCase{"noDisplay", "-u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM", 2,
                  {"kestrel-nwn: cannot open the window: no display"}},
        StartCase{"displayUnreachable", "-u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4711", 2,
                  {"kestrel-nwn: cannot open the window: Qt cannot connect to the display (DISPLAY=:4711)"}},
        StartCase{"noOpenGl", "-u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen", 255,
                  {"box: Error: DirectX Initialization", "kestrel-nwn: no OpenGL context: "}},
        StartCase{"openGl", "", 0, {"ok"}}),
    ByName());

// The start as the window's main runs it.
int StartChild(int argc, char** argv) {
  // Comes before QApplication is made, because Qt ends the process by itself when it cannot open
  // its platform.
  if (auto code = CheckDisplay(std::cerr)) return *code;
  std::unique_ptr<QApplication> app;
  {
    // Lives only while QApplication is constructed, which is when Qt connects to the display.
    DisplayConnectGuard guard;
    app = std::make_unique<QApplication>(argc, argv);
  }
  ScriptedShell shell;
  const auto code = CheckGlContext(shell, std::cerr);
  // Called before either return, so it also takes effect when the check has failed.
  test::KeepGlDriverLoaded();
  // Printed before the exit code is acted on, so a failed start still shows its box to the parent.
  for (const auto& m : shell.messages) std::cout << "box: " << m.caption << ": " << m.text << "\n";
  if (code) return *code;
  std::cout << "ok\n";
  return 0;
}

}  // namespace
}  // namespace kn

int main(int argc, char** argv) {
  // Comes before the branch and before any test runs, since GlStart builds its commands from it.
  kn::executablePath = std::filesystem::read_symlink("/proc/self/exe").string();
  // Taken before GoogleTest and QApplication are set up: the child makes its own QApplication, of
  // which a process may have only one, and must meet the changed environment first.
  if (argc > 1 && std::string(argv[1]) == "--start-child") return kn::StartChild(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests has to work without a display, so it returns before QApplication is made.
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  // Creates a context, which loads the GL driver; only then can the next call find it among the
  // mapped files.
  kn::ProbeGlContext();
  kn::test::KeepGlDriverLoaded();
  return RUN_ALL_TESTS();
}
