// The window on generated worlds: opening the archives, filling the resource
// tree from them, the whole start to the window shown, and a click on
// another tile in the project tree until its frame is on screen.
//
//   WindowBench [WORLD [HEAVY]] [benchmark flags]
//   xvfb-run -a -s "-screen 0 1400x900x24" WindowBench [WORLD [HEAVY]] [benchmark flags]
//
// WORLD holds Terrain.dsres, Objects.dsres and sample.knw (kn-make-sample
// --large WORLD), HEAVY the same of the heavy world (kn-make-sample --large
// --tiles 12 --subdivide 27 HEAVY: every floor quad split 27 x 27). A world
// not named is generated when a benchmark of it first runs, into a private
// temporary folder that is removed at the end.
//
// Without a display the window runs on Qt's offscreen platform with a
// preview that draws nothing. With one (under xvfb-run) the tile switch is
// also measured with the OpenGL preview: from the click to the moment the
// window's frame has been swapped, with where the time went as counters
// (select: the click's own work, scene loaded and lists filled; paint: the
// event loop to the preview's frame drawn, uploads included; compose: the
// window composed and swapped); Frame, one redraw of the window's preview
// showing the world's largest tile in the tile or the walkmesh view; and
// PaintClick, a click on the OpenGL preview that paints a face of the heavy
// world's largest tile, to its frame shown.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QTest>
#include <QTreeWidgetItem>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "preview/Device.h"
#include "preview/PreviewSurface.h"
#include "preview/gl/GlPreviewWidget.h"
#include "preview/gl/GlStartup.h"
#include "project/Project.h"
#include "project/Scene.h"
#include "tools/sample/SampleWorld.h"
#include "ui/MainWindow.h"
#include "ui/Trees.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A device that accepts every object and draws nothing.
class NullDevice : public kn::Device {
public:
  std::unique_ptr<kn::DeviceBuffer> CreateVertexBuffer(std::span<const kn::PreviewVertex>) override {
    return std::make_unique<kn::DeviceBuffer>();
  }
  std::unique_ptr<kn::DeviceBuffer> CreateIndexBuffer(std::span<const std::uint16_t>) override {
    return std::make_unique<kn::DeviceBuffer>();
  }
  std::unique_ptr<kn::DeviceTexture> CreateTexture(int, int, kn::TextureFormat, std::span<const std::byte>) override {
    return std::make_unique<kn::DeviceTexture>();
  }
  void Clear(kn::Colour, float) override {}
  void BeginScene() override {}
  void EndScene() override {}
  void Present() override {}
  void SetTransform(kn::TransformSlot, const kn::Matrix4&) override {}
  void SetMaterial(kn::Colour) override {}
  void SetTexture(const kn::DeviceTexture*) override {}
  void SetFillMode(kn::FillMode) override {}
  void SetStreamSource(const kn::DeviceBuffer*) override {}
  void SetIndices(const kn::DeviceBuffer*) override {}
  void DrawLineStrip(int, int) override {}
  void DrawIndexedTriangles(int, int, int, int) override {}
};

class NullPreview : public QWidget, public kn::PreviewSurface {
public:
  QWidget* Widget() override { return this; }
  kn::Device& PreviewDevice() override { return device_; }
  void RequestRedraw() override {}
  void SetEvents(kn::PreviewEvents*) override {}
  int LogicalWidth() const override { return width(); }
  int LogicalHeight() const override { return height(); }

private:
  NullDevice device_;
};

// The worlds, each generated when first asked for and removed at the end.
enum class WorldKind { Large, Heavy };

class Worlds {
public:
  Worlds(fs::path large, fs::path heavy) : large_(std::move(large)), heavy_(std::move(heavy)) {}
  ~Worlds() {
    std::error_code ec;
    if (!scratch_.empty()) fs::remove_all(scratch_, ec);
  }
  Worlds(const Worlds&) = delete;
  Worlds& operator=(const Worlds&) = delete;

  const fs::path& Folder(WorldKind kind) {
    fs::path& folder = kind == WorldKind::Large ? large_ : heavy_;
    if (!folder.empty()) return folder;
    if (scratch_.empty()) {
      if (kn::Result<fs::path> made = kn::MakePrivateTempFolder("knwindow")) scratch_ = *made;
      if (scratch_.empty()) Fail("cannot make a temporary folder");
    }
    kn::SampleOptions options = kn::LargeSampleOptions();
    if (kind == WorldKind::Heavy) {
      options.tiles = 12;
      options.subdivide = 27;
    }
    fs::path target = scratch_ / (kind == WorldKind::Large ? "large" : "heavy");
    std::string error;
    if (!kn::WriteSampleWorld(target, options, nullptr, &error)) Fail("cannot write the sample world: " + error);
    return folder = std::move(target);
  }

private:
  [[noreturn]] static void Fail(const std::string& why) {
    std::fprintf(stderr, "WindowBench: %s\n", why.c_str());
    std::exit(1);
  }
  fs::path large_, heavy_, scratch_;
};

std::optional<Worlds> worlds;
kn::GlProbe glProbe;

struct Archives {
  explicit Archives(const fs::path& world)
      : terrain(kn::OpenArchive(world / "Terrain.dsres")), objects(kn::OpenArchive(world / "Objects.dsres")) {}
  std::unique_ptr<kn::ResourceArchive> terrain;
  std::unique_ptr<kn::ResourceArchive> objects;
};

void OpenArchives(benchmark::State& state) {
  const fs::path& world = worlds->Folder(WorldKind::Large);
  for (auto _ : state) {
    Archives archives(world);
    benchmark::DoNotOptimize(archives.terrain->Root().children.size());
  }
}
BENCHMARK(OpenArchives)->Unit(benchmark::kMillisecond);

void FillResourceTree(benchmark::State& state) {
  Archives archives(worlds->Folder(WorldKind::Large));
  for (auto _ : state) {
    auto tree = std::make_unique<kn::ResourceTree>();
    tree->Fill(archives.terrain->Root(), archives.objects->Root());
    benchmark::DoNotOptimize(tree->topLevelItemCount());
    state.PauseTiming();  // freeing the items is not part of the start
    tree.reset();
    state.ResumeTiming();
  }
  kn::ResourceTree tree;
  tree.Fill(archives.terrain->Root(), archives.objects->Root());
  int items = 0;
  for (QTreeWidgetItemIterator it(&tree); *it; ++it) ++items;
  state.counters["items"] = items;
}
BENCHMARK(FillResourceTree)->Unit(benchmark::kMillisecond);

// The state the program keeps beside the window.
struct WindowState {
  kn::Settings settings;
  kn::Project project;
  kn::SceneList scene;
  kn::ScriptedShell shell;
};

std::unique_ptr<kn::MainWindow> MakeWindow(WindowState& held, const Archives& archives,
                                           std::unique_ptr<kn::PreviewSurface> preview) {
  return std::make_unique<kn::MainWindow>(kn::WindowInputs{held.settings, held.project, held.scene, *archives.terrain,
                                                           *archives.objects, held.shell, std::move(preview), {}, {}, 60,
                                                           {}});
}

// Makes the window over the archives and waits until it is shown; closing
// it is not timed.
void ShowWindow(benchmark::State& state, const Archives& archives) {
  WindowState held;
  std::unique_ptr<kn::MainWindow> window = MakeWindow(held, archives, std::make_unique<NullPreview>());
  window->show();
  benchmark::DoNotOptimize(QTest::qWaitForWindowExposed(window.get()));
  state.PauseTiming();
  window.reset();
  state.ResumeTiming();
}

void StartToWindowShown(benchmark::State& state) {
  const fs::path& world = worlds->Folder(WorldKind::Large);
  for (auto _ : state) {
    Archives archives(world);
    ShowWindow(state, archives);
  }
}
BENCHMARK(StartToWindowShown)->Unit(benchmark::kMillisecond);

// The window alone, over archives opened before.
void WindowShown(benchmark::State& state) {
  Archives archives(worlds->Folder(WorldKind::Large));
  for (auto _ : state) ShowWindow(state, archives);
}
BENCHMARK(WindowShown)->Unit(benchmark::kMillisecond);

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The window on a world with its project open, its preview the OpenGL one
// or one that draws nothing.
class OpenWindow {
public:
  OpenWindow(WorldKind kind, bool gl) : archives_(worlds->Folder(kind)) {
    std::unique_ptr<kn::PreviewSurface> preview;
    if (gl) {
      auto made = std::make_unique<kn::GlPreviewWidget>(nullptr, glProbe.maxTextureSize);
      widget_ = made.get();
      preview = std::move(made);
    } else {
      preview = std::make_unique<NullPreview>();
    }
    window_ = MakeWindow(held_, archives_, std::move(preview));
    if (widget_) {
      QObject::connect(widget_, &QOpenGLWidget::aboutToCompose, [this] { composeStart_ = Clock::now(); });
      QObject::connect(widget_, &QOpenGLWidget::frameSwapped, [this] { ++swapped_; });
    }
    window_->show();
    shown_ = QTest::qWaitForWindowExposed(window_.get());
    window_->OpenProject((worlds->Folder(kind) / "sample.knw").string());
    WaitForFrame();
  }
  ~OpenWindow() { window_.reset(); }

  bool Shown() const { return shown_; }
  kn::MainWindow& Window() { return *window_; }
  kn::Project& Project() { return held_.project; }
  const kn::SceneList& Scene() const { return held_.scene; }
  bool Gl() const { return widget_ != nullptr; }
  // Until the window has swapped a frame after this call (at once without the OpenGL preview).
  void WaitForFrame() {
    if (!widget_) return;
    const long before = swapped_;
    while (swapped_ == before) QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
  }
  // When the window last began composing the preview's frame into itself.
  Clock::time_point ComposeStart() const { return composeStart_; }
  std::size_t Triangles() const {
    std::size_t triangles = 0;
    for (const kn::ScenePart& part : held_.scene) triangles += static_cast<std::size_t>(part.triangleCount);
    return triangles;
  }

private:
  Archives archives_;
  WindowState held_;
  kn::GlPreviewWidget* widget_ = nullptr;
  std::unique_ptr<kn::MainWindow> window_;
  bool shown_ = false;
  long swapped_ = 0;
  Clock::time_point composeStart_;
};

// A click on one tile after another in the project tree, going down the
// chain tiles of the world (the seventh tile on; neighbours share most of
// their texture sets, every second pair most of their nodes) and round
// again, each until its frame is shown. With the OpenGL preview the frame is
// the window's, composed and swapped; with the preview that draws nothing
// the click's own work is all there is.
void TileSwitch(benchmark::State& state, WorldKind kind, bool gl) {
  OpenWindow open(kind, gl);
  if (!open.Shown()) {
    state.SkipWithError("the window was not shown");
    return;
  }
  kn::ProjectTree& tree = open.Window().Projects();
  const auto& tiles = open.Project().tiles;
  std::vector<QTreeWidgetItem*> items;
  for (std::size_t t = 6; t < tiles.size(); ++t) items.push_back(tree.ItemOf(tiles[t]->id, true));
  if (items.size() < 2 || !items.front()) {
    state.SkipWithError("the world has too few chain tiles");
    return;
  }
  tree.expandAll();
  double select = 0, paint = 0, compose = 0;
  std::vector<double> switches;
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    QTreeWidgetItem* item = items[next];
    next = (next + 1) % items.size();
    tree.scrollToItem(item);
    const QPoint at = tree.visualItemRect(item).center();
    QApplication::processEvents();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, at);
    const Clock::time_point selected = Clock::now();
    open.WaitForFrame();
    const Clock::time_point shown = Clock::now();
    switches.push_back(Milliseconds(shown - start));
    select += Milliseconds(selected - start);
    if (open.Gl()) {
      paint += Milliseconds(open.ComposeStart() - selected);
      compose += Milliseconds(shown - open.ComposeStart());
    }
  }
  if (open.Project().currentTile != tiles[6 + (next + items.size() - 1) % items.size()].get())
    state.SkipWithError("the click did not select the tile");
  const double n = static_cast<double>(state.iterations());
  // Tiles that share their nodes with the one before switch faster than
  // those that share only textures: the spread of single switches.
  std::sort(switches.begin(), switches.end());
  state.counters["median ms"] = switches[switches.size() / 2];
  state.counters["max ms"] = switches.back();
  state.counters["select ms"] = select / n;
  if (open.Gl()) {
    state.counters["paint ms"] = paint / n;
    state.counters["compose ms"] = compose / n;
  }
  state.counters["triangles"] = static_cast<double>(open.Triangles());
}

// Shows the world's tile with the most triangles, in the walkmesh view or the
// tile view, and waits for its first frame (the uploads, and the paint
// grouped by colour).
void ShowLargestTile(OpenWindow& open, bool walkmesh) {
  kn::ProjectTree& tree = open.Window().Projects();
  const kn::Tile* largest = nullptr;
  std::size_t most = 0;
  for (const auto& tile : open.Project().tiles) {
    std::size_t faces = 0;
    for (const kn::TileNode& node : tile->nodes) faces += static_cast<std::size_t>(std::max(node.faceCount, 0));
    if (faces > most) {
      most = faces;
      largest = tile.get();
    }
  }
  tree.setCurrentItem(tree.ItemOf(largest->id, true));  // nothing when it is shown already
  if (walkmesh) open.Window().Actions().viewWalkmesh->trigger();
  open.Window().Redraw();
  open.WaitForFrame();
}

// One redraw of the window's preview with the OpenGL device, the tile with
// the most triangles shown in the tile view or the walkmesh view (its faces
// painted as the world has them), until the window has swapped the frame.
void Frame(benchmark::State& state, WorldKind kind, bool walkmesh) {
  OpenWindow open(kind, true);
  if (!open.Shown()) {
    state.SkipWithError("the window was not shown");
    return;
  }
  ShowLargestTile(open, walkmesh);
  for (auto _ : state) {
    open.Window().Redraw();
    open.WaitForFrame();
  }
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["triangles"] = static_cast<double>(open.Triangles());
}

// A paint click in the walkmesh view of the largest tile, as a person makes
// it: from the press on the preview to the window's frame swapped (the face
// under the cursor painted, the undo step recorded, the frame that shows
// it). The clicks go round a grid of 5 x 5 points over the middle of the
// preview, each round with the other of two materials, so that a click that
// meets a face changes its paint. Counters: click, the click's own work
// (pick, paint, undo step); paint and compose as in the tile switch.
void PaintClick(benchmark::State& state, WorldKind kind) {
  OpenWindow open(kind, true);
  if (!open.Shown()) {
    state.SkipWithError("the window was not shown");
    return;
  }
  ShowLargestTile(open, true);
  auto* preview = open.Window().findChild<QWidget*>(QStringLiteral("preview"));
  auto* materials = open.Window().findChild<QComboBox*>(QStringLiteral("materials"));
  if (!preview || !materials || materials->count() < 4) {
    state.SkipWithError("the walkmesh view's controls were not found");
    return;
  }
  std::vector<QPoint> points;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 5; ++i)
      points.emplace_back(preview->width() * (3 + i) / 10, preview->height() * (3 + j) / 10);
  double click = 0, paint = 0, compose = 0;
  std::vector<double> clicks;
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    if (next % points.size() == 0) {
      const int material = next / points.size() % 2 == 0 ? 2 : 3;  // red, green
      materials->setCurrentIndex(material);
      emit materials->activated(material);
    }
    const QPoint at = points[next++ % points.size()];
    QApplication::processEvents();
    state.ResumeTiming();
    const Clock::time_point start = Clock::now();
    QTest::mouseClick(preview, Qt::LeftButton, {}, at);
    const Clock::time_point clicked = Clock::now();
    open.WaitForFrame();
    const Clock::time_point shown = Clock::now();
    clicks.push_back(Milliseconds(shown - start));
    click += Milliseconds(clicked - start);
    paint += Milliseconds(open.ComposeStart() - clicked);
    compose += Milliseconds(shown - open.ComposeStart());
  }
  if (next >= points.size() && !open.Window().isWindowModified())
    state.SkipWithError("no click painted a face");
  const double n = static_cast<double>(state.iterations());
  std::sort(clicks.begin(), clicks.end());
  state.counters["median ms"] = clicks[clicks.size() / 2];
  state.counters["max ms"] = clicks.back();
  state.counters["click ms"] = click / n;
  state.counters["paint ms"] = paint / n;
  state.counters["compose ms"] = compose / n;
  state.counters["triangles"] = static_cast<double>(open.Triangles());
}

}  // namespace

int main(int argc, char** argv) {
  fs::path given[2];
  for (fs::path& world : given) {
    if (argc < 2 || argv[1][0] == '-') break;
    world = argv[1];
    for (int i = 1; i + 1 < argc; ++i) argv[i] = argv[i + 1];
    --argc;
  }
  const bool display = std::getenv("DISPLAY") != nullptr && std::getenv("QT_QPA_PLATFORM") == nullptr;
  if (!display) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  worlds.emplace(given[0], given[1]);
  benchmark::RegisterBenchmark("TileSwitch/large", TileSwitch, WorldKind::Large, false)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("TileSwitch/heavy", TileSwitch, WorldKind::Heavy, false)->Unit(benchmark::kMillisecond);
  if (display) {
    glProbe = kn::ProbeGlContext();
    if (glProbe.ok) {
      benchmark::RegisterBenchmark("TileSwitch/large/gl", TileSwitch, WorldKind::Large, true)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      benchmark::RegisterBenchmark("TileSwitch/heavy/gl", TileSwitch, WorldKind::Heavy, true)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
      for (const auto& [name, kind, walkmesh] : {std::tuple{"Frame/large/tile", WorldKind::Large, false},
                                                 {"Frame/large/walkmesh", WorldKind::Large, true},
                                                 {"Frame/heavy/tile", WorldKind::Heavy, false},
                                                 {"Frame/heavy/walkmesh", WorldKind::Heavy, true}})
        benchmark::RegisterBenchmark(name, Frame, kind, walkmesh)->Unit(benchmark::kMillisecond)->UseRealTime();
      benchmark::RegisterBenchmark("PaintClick/heavy/gl", PaintClick, WorldKind::Heavy)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    } else {
      std::fprintf(stderr, "WindowBench: no OpenGL context (%s): the tile switch runs without it\n",
                   glProbe.reason.c_str());
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  worlds.reset();
  return 0;
}
