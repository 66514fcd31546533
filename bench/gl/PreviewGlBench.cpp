// PreviewGlBench: the OpenGL preview at 650 x 500 on whatever GL the display
// gives (run by hand, e.g. under xvfb-run for Mesa's llvmpipe):
//   xvfb-run -a -s "-screen 0 1024x768x24" build/release/bench/PreviewGlBench
//
// The scene is a tile as large as the largest of the `--large` sample world:
// 12 nodes of two texture groups each (24 parts), every group four quads
// (16 vertices, 8 triangles) with a texture of its own (each part makes its
// own, as the scene list does), 512 x 512 pixels, the larger size of that
// world. The frame is what the preview draws for it in the tile view: clear,
// the cell marker, then every part with its world transform, material and
// texture. BM_Frame is one redraw (frames per second: fps); BM_SceneChange
// drops the scene, makes the next one's objects and draws the first frame
// with it (the uploads happen there), as a click on another tile does.
// Both wait for the frame to be shown (glFinish after the repaint).
//
// BM_WalkmeshFrame is one redraw of the walkmesh view (the preview's own
// renderer) of one node of 100 000 triangles in four texture groups of
// 125 x 100 quads, painted in patches of 27 x 27 quads in the six colours,
// white and unpainted; BM_WalkmeshPaint paints one face of it another colour
// and draws the frame that shows it, as a paint click does (/1; /0 the same
// node painted in opaque colours only); BM_WalkmeshHover moves the
// highlighted cell to the next one and back; BM_WalkmeshOrbit turns the
// camera a little before every frame, as dragging it does. The device draws
// an unchanged frame not at all and a painted face's or the moved outline's
// pixels alone; the orbit draws every frame whole.
// After the paint clicks and the hover the frame the widget kept is
// compared with the same frame drawn whole, byte for byte.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "preview/Camera.h"
#include "preview/PartObjects.h"
#include "preview/PreviewSurface.h"
#include "preview/Render.h"
#include "preview/gl/GlPreviewWidget.h"
#include "preview/gl/GlStartup.h"

namespace kn {
namespace {

struct PartData {
  std::vector<PreviewVertex> vertices;
  std::vector<std::uint16_t> indices;
  std::vector<std::byte> pixels;
  int textureSize = 0;
  Matrix4 world;
};

struct Part {
  std::unique_ptr<DeviceBuffer> vertices, indices;
  std::unique_ptr<DeviceTexture> texture;
};

Matrix4 Ident() {
  Matrix4 m;
  for (std::size_t i = 0; i < 4; ++i) m.m[i][i] = 1;
  return m;
}

// The preview's start camera and projection at 650 x 500 (see the preview's camera).
Matrix4 StartView() {
  Matrix4 m = Ident();
  m.m[0][0] = -1;
  m.m[2][2] = -1;
  m.m[3][2] = 30;
  return m;
}

Matrix4 Projection(float aspect) {
  const float ys = 1.0f / std::tan(0.7853982f / 2), zn = 1, zf = 100;
  Matrix4 m;
  m.m[0][0] = ys / aspect;
  m.m[1][1] = ys;
  m.m[2][2] = zf / (zf - zn);
  m.m[2][3] = 1;
  m.m[3][2] = -zn * zf / (zf - zn);
  return m;
}

std::vector<PartData> LargestTile(int nodes, int textureSize) {
  std::vector<PartData> parts;
  for (int n = 0; n < nodes; ++n) {
    for (int g = 0; g < 2; ++g) {
      PartData p;
      for (int q = 0; q < 4; ++q) {
        const float x0 = static_cast<float>(q * 3 - 6 + g * 12) / 2, y0 = -3;
        const auto base = static_cast<std::uint16_t>(p.vertices.size());
        p.vertices.push_back({x0, y0, 0, 0, 0});
        p.vertices.push_back({x0 + 1.5f, y0, 0, 1, 0});
        p.vertices.push_back({x0 + 1.5f, y0 + 6, 0, 1, 1});
        p.vertices.push_back({x0, y0 + 6, 0, 0, 1});
        // Stored (a, b, c) as (a, c, b), as the node parts write them.
        for (int k : {0, 2, 1, 0, 3, 2}) p.indices.push_back(static_cast<std::uint16_t>(base + k));
      }
      p.textureSize = textureSize;
      p.pixels.resize(static_cast<std::size_t>(textureSize) * static_cast<std::size_t>(textureSize) * 4);
      for (std::size_t i = 0; i < p.pixels.size(); ++i) p.pixels[i] = std::byte(static_cast<unsigned char>(i * 7 + static_cast<std::size_t>(n)));
      // The node's placement, mirrored in x: a chain along x, rows along y.
      p.world = Ident();
      p.world.m[0][0] = -1;
      p.world.m[3][0] = -static_cast<float>((n % 4) * 12 - 18);
      p.world.m[3][1] = static_cast<float>((n / 4) * 12 - 12);
      parts.push_back(std::move(p));
    }
  }
  return parts;
}

// A preview's events that only draw: Draw() asks for one frame and waits until
// it is painted and shown; each kind's PreviewPaint counts its paints in `paints`.
class ShownFrames : public PreviewEvents {
public:
  explicit ShownFrames(GlPreviewWidget& widget) : widget_(widget) {}

  // One frame, shown.
  void Draw() {
    const long before = paints;
    widget_.RequestRedraw();
    while (paints == before) QApplication::processEvents(QEventLoop::AllEvents);
    widget_.makeCurrent();
    widget_.context()->functions()->glFinish();
    widget_.doneCurrent();
  }

  long paints = 0;

  void PreviewPressed(MouseButton, int, int, bool) override {}
  void PreviewReleased(MouseButton) override {}
  void PreviewMoved(int, int) override {}
  void PreviewDeleteKey() override {}
  void PreviewResized(int, int) override {}

protected:
  GlPreviewWidget& widget_;
};

class Scene : public ShownFrames {
public:
  explicit Scene(GlPreviewWidget& widget) : ShownFrames(widget) {
    const std::vector<PreviewVertex> outline{{-6, -6, 0.01f, 0, 0}, {6, -6, 0.01f, 0, 0}, {6, 6, 0.01f, 0, 0},
                                             {-6, 6, 0.01f, 0, 0}, {-6, -6, 0.01f, 0, 0}};
    marker_ = widget.CreateVertexBuffer(outline);
  }

  void Make(const std::vector<PartData>& data) {
    parts_.clear();
    data_ = &data;
    for (const PartData& d : data) {
      Part p;
      p.vertices = widget_.CreateVertexBuffer(d.vertices);
      p.indices = widget_.CreateIndexBuffer(d.indices);
      p.texture = widget_.CreateTexture(d.textureSize, d.textureSize, TextureFormat::X8R8G8B8, d.pixels);
      parts_.push_back(std::move(p));
    }
  }

  void PreviewPaint(Device& d) override {
    ++paints;
    d.SetTransform(TransformSlot::Projection, Projection(650.0f / 500.0f));
    d.SetTransform(TransformSlot::View, StartView());
    d.Clear({128 / 255.0f, 128 / 255.0f, 128 / 255.0f, 0}, 1);
    d.BeginScene();
    d.SetTransform(TransformSlot::World, Ident());
    d.SetStreamSource(marker_.get());
    d.SetMaterial({1, 1, 1, 1});
    d.SetTexture(nullptr);
    d.SetFillMode(FillMode::Wireframe);
    d.DrawLineStrip(0, 4);
    d.SetFillMode(FillMode::Solid);
    for (std::size_t i = 0; i < parts_.size(); ++i) {
      if (i % 2 == 0) {
        d.SetTransform(TransformSlot::World, (*data_)[i].world);
        d.SetMaterial({0.85f, 0.85f, 0.85f, 0.85f});
      }
      d.SetTexture(parts_[i].texture.get());
      d.SetStreamSource(parts_[i].vertices.get());
      d.SetIndices(parts_[i].indices.get());
      d.DrawIndexedTriangles(0, 16, 0, 8);
    }
    d.EndScene();
    d.Present();
  }

private:
  std::unique_ptr<DeviceBuffer> marker_;
  std::vector<Part> parts_;
  const std::vector<PartData>* data_ = nullptr;
};

GlPreviewWidget* widget = nullptr;

void BM_Frame(benchmark::State& state) {
  const auto data = LargestTile(static_cast<int>(state.range(0)), 512);
  Scene scene(*widget);
  widget->SetEvents(&scene);
  scene.Make(data);
  scene.Draw();  // uploads
  const long before = scene.paints;
  for (auto _ : state) scene.Draw();
  if (scene.paints - before != static_cast<long>(state.iterations())) state.SkipWithError("a repaint drew no frame");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  widget->SetEvents(nullptr);
}
BENCHMARK(BM_Frame)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SceneChange(benchmark::State& state) {
  const auto a = LargestTile(static_cast<int>(state.range(0)), 512);
  const auto b = LargestTile(static_cast<int>(state.range(0)), 512);
  Scene scene(*widget);
  widget->SetEvents(&scene);
  bool which = false;
  for (auto _ : state) {
    scene.Make(which ? a : b);
    scene.Draw();
    which = !which;
  }
  if (scene.paints != static_cast<long>(state.iterations())) state.SkipWithError("a repaint drew no frame");
  widget->SetEvents(nullptr);
}
BENCHMARK(BM_SceneChange)->Arg(12)->Arg(48)->Unit(benchmark::kMillisecond)->UseRealTime();

// Node parts with buffers only, as the window's hook makes them (no texture:
// the walkmesh view draws none).
class BufferHook : public PartDeviceHook {
public:
  explicit BufferHook(Device& device) : device_(device) {}
  std::unique_ptr<PartDeviceObjects> CreateNodePart(const NodeMesh& mesh, int group) override {
    const kn::PartData data = NodePartData(mesh, group);
    auto objects = std::make_unique<PreviewPartObjects>();
    objects->vertices = device_.CreateVertexBuffer(data.vertices);
    objects->indices = device_.CreateIndexBuffer(data.indices);
    objects->vertexCount = static_cast<int>(data.vertices.size());
    objects->triangleCount = static_cast<int>(data.indices.size() / 3);
    return objects;
  }
  std::unique_ptr<PartDeviceObjects> CreateAspectPart(const AspectMesh&, int, int) override { return nullptr; }

private:
  Device& device_;
};

constexpr int kQuadsX = 125, kQuadsY = 100, kWalkmeshGroups = 4;

// The next colour of a paint click: with grey (4) or, opaque, without.
std::uint32_t NextPaint(std::uint32_t paint, bool grey) {
  const std::uint32_t next = (paint + 1) % 8;
  return !grey && next == 4 ? 5 : next;
}

std::shared_ptr<NodeMesh> BigWalkmesh(bool grey) {
  auto mesh = std::make_shared<NodeMesh>();
  mesh->orientation = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const float step = 0.1f;
  for (int g = 0; g < kWalkmeshGroups; ++g) {
    TextureGroup group;
    group.firstVertex = static_cast<std::int32_t>(mesh->vertices.size());
    group.firstFace = static_cast<std::int32_t>(mesh->faceMaterials.size());
    const float x0 = static_cast<float>(g % 2) * kQuadsX * step - kQuadsX * step;
    const float y0 = static_cast<float>(g / 2) * kQuadsY * step - kQuadsY * step;
    for (int y = 0; y <= kQuadsY; ++y)
      for (int x = 0; x <= kQuadsX; ++x) {
        NodeVertex v;
        v.position = {x0 + step * static_cast<float>(x), y0 + step * static_cast<float>(y), 0};
        mesh->vertices.push_back(v);
      }
    const auto at = [](int x, int y) { return static_cast<std::uint16_t>(y * (kQuadsX + 1) + x); };
    for (int y = 0; y < kQuadsY; ++y)
      for (int x = 0; x < kQuadsX; ++x) {
        for (std::uint16_t i : {at(x, y), at(x + 1, y), at(x + 1, y + 1), at(x, y), at(x + 1, y + 1), at(x, y + 1)})
          group.indices.push_back(i);
        auto paint = static_cast<std::uint32_t>((x / 27 + y / 27 + g) % 8);
        if (!grey && paint == 4) paint = 5;
        mesh->faceMaterials.insert(mesh->faceMaterials.end(), {paint, paint});
      }
    group.vertexCount = static_cast<std::int32_t>(mesh->vertices.size()) - group.firstVertex;
    group.indexCount = static_cast<std::int32_t>(group.indices.size());
    mesh->groups.push_back(std::move(group));
  }
  mesh->groupCount = kWalkmeshGroups;
  mesh->vertexCount = static_cast<std::int32_t>(mesh->vertices.size());
  mesh->faceCount = static_cast<std::int32_t>(mesh->faceMaterials.size());
  return mesh;
}

class WalkmeshScene : public ShownFrames {
public:
  explicit WalkmeshScene(GlPreviewWidget& preview, bool grey = true)
      : ShownFrames(preview), mesh(BigWalkmesh(grey)), resources_(CreatePreviewResources(preview)), hook_(preview) {
    scene_ = BuildNodeParts(mesh, 0, &hook_);
    frame_.mode = ViewMode::WalkmeshView;
    frame_.camera.distance = 30;
  }

  std::shared_ptr<NodeMesh> mesh;
  FrameState& Frame() { return frame_; }

  void PreviewPaint(Device& d) override {
    ++paints;
    d.SetTransform(TransformSlot::Projection, PreviewProjection(650, 500));
    RenderScene(d, resources_, scene_, frame_);
  }

private:
  PreviewResources resources_;
  BufferHook hook_;
  SceneList scene_;
  FrameState frame_;
};

void BM_WalkmeshFrame(benchmark::State& state) {
  WalkmeshScene scene(*widget);
  widget->SetEvents(&scene);
  scene.Draw();  // uploads and groups the paint
  const long before = scene.paints;
  for (auto _ : state) scene.Draw();
  if (scene.paints - before != static_cast<long>(state.iterations())) state.SkipWithError("a repaint drew no frame");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  widget->SetEvents(nullptr);
}
BENCHMARK(BM_WalkmeshFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The frame the widget kept against the same frame drawn whole, byte for byte.
void CheckKeptFrame(benchmark::State& state) {
  const QImage kept = widget->grabFramebuffer();
  widget->SetRetainedFrames(false);
  const QImage whole = widget->grabFramebuffer();
  widget->SetRetainedFrames(true);
  if (kept.isNull() || kept != whole) state.SkipWithError("the kept frame differs from the same frame drawn whole");
}

// Arg 1: grey among the colours (each part's faces drawn in stored order,
// neighbours of one colour together); 0: opaque colours only (each part's
// faces drawn one colour after the other, so a painted face moves from one
// colour's run to another's).
void BM_WalkmeshPaint(benchmark::State& state) {
  const bool grey = state.range(0) != 0;
  WalkmeshScene scene(*widget, grey);
  widget->SetEvents(&scene);
  scene.Draw();
  std::size_t face = 0;
  long part = 0, primitives = 0;
  for (auto _ : state) {
    std::uint32_t& paint = scene.mesh->faceMaterials[face];
    paint = NextPaint(paint, grey);
    face = (face + 7919) % scene.mesh->faceMaterials.size();
    scene.Draw();
    part += widget->LastFrame().drawn == GlFrameReport::Drawn::Part;
    primitives += widget->LastFrame().primitives;
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["part"] = static_cast<double>(part) / frames;  // of the frames drawn in part
  state.counters["primitives"] = static_cast<double>(primitives) / frames;  // drawn a frame
  CheckKeptFrame(state);
  widget->SetEvents(nullptr);
}
BENCHMARK(BM_WalkmeshPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// The highlighted cell moved to the next one and back, as the mouse does
// going over the ground.
void BM_WalkmeshHover(benchmark::State& state) {
  WalkmeshScene scene(*widget);
  widget->SetEvents(&scene);
  scene.Draw();
  long part = 0, primitives = 0;
  for (auto _ : state) {
    auto& cell = scene.Frame().highlightCell;
    cell[0] = cell[0] == 0 ? 1 : 0;
    scene.Draw();
    part += widget->LastFrame().drawn == GlFrameReport::Drawn::Part;
    primitives += widget->LastFrame().primitives;
  }
  const auto frames = static_cast<double>(state.iterations());
  state.counters["part"] = static_cast<double>(part) / frames;
  state.counters["primitives"] = static_cast<double>(primitives) / frames;
  CheckKeptFrame(state);
  widget->SetEvents(nullptr);
}
BENCHMARK(BM_WalkmeshHover)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WalkmeshOrbit(benchmark::State& state) {
  WalkmeshScene scene(*widget);
  widget->SetEvents(&scene);
  scene.Draw();
  long whole = 0;
  for (auto _ : state) {
    scene.Frame().camera.yaw += 0.002f;
    scene.Draw();
    whole += widget->LastFrame().drawn == GlFrameReport::Drawn::Whole;
  }
  if (whole != static_cast<long>(state.iterations())) state.SkipWithError("a camera move was not drawn whole");
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  widget->SetEvents(nullptr);
}
BENCHMARK(BM_WalkmeshOrbit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kn

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  QApplication app(argc, argv);
  kn::GlProbe probe = kn::ProbeGlContext();
  if (!probe.ok) {
    std::fprintf(stderr, "PreviewGlBench: no OpenGL context: %s\n", probe.reason.c_str());
    return 1;
  }
  kn::GlPreviewWidget preview(nullptr, probe.maxTextureSize);
  preview.resize(650, 500);
  preview.show();
  while (!preview.isVisible() || !preview.context()) QApplication::processEvents();
  kn::widget = &preview;
  preview.makeCurrent();
  std::fprintf(stderr, "GL: %s\n", reinterpret_cast<const char*>(preview.context()->functions()->glGetString(GL_RENDERER)));
  preview.doneCurrent();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
