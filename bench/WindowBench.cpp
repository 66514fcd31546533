// The window's start on a generated world: opening the archives, filling
// the resource tree from them, and the whole start to the window shown
// (archives opened, the window with its trees and first tile built, shown on
// Qt's offscreen platform with a preview that draws nothing).
//
//   WindowBench WORLD [benchmark flags]
//
// WORLD holds Terrain.dsres and Objects.dsres (kn-make-sample --large WORLD).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "dsres/ResourceArchive.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "preview/Device.h"
#include "preview/PreviewSurface.h"
#include "project/Project.h"
#include "project/Scene.h"
#include "ui/MainWindow.h"
#include "ui/Trees.h"

namespace {

namespace fs = std::filesystem;

fs::path world;

class NullDevice : public kn::Device {
public:
  std::unique_ptr<kn::DeviceBuffer> CreateVertexBuffer(std::span<const kn::PreviewVertex>) override { return nullptr; }
  std::unique_ptr<kn::DeviceBuffer> CreateIndexBuffer(std::span<const std::uint16_t>) override { return nullptr; }
  std::unique_ptr<kn::DeviceTexture> CreateTexture(int, int, kn::TextureFormat, std::span<const std::byte>) override {
    return nullptr;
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

struct Archives {
  std::unique_ptr<kn::ResourceArchive> terrain = kn::OpenArchive(world / "Terrain.dsres");
  std::unique_ptr<kn::ResourceArchive> objects = kn::OpenArchive(world / "Objects.dsres");
};

void OpenArchives(benchmark::State& state) {
  for (auto _ : state) {
    Archives archives;
    benchmark::DoNotOptimize(archives.terrain->Root().children.size());
  }
}
BENCHMARK(OpenArchives)->Unit(benchmark::kMillisecond);

void FillResourceTree(benchmark::State& state) {
  Archives archives;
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

// Makes the window over the archives and waits until it is shown; closing
// it is not timed.
void ShowWindow(benchmark::State& state, const Archives& archives) {
  kn::Settings settings;
  kn::Project project;
  kn::SceneList scene;
  kn::ScriptedShell shell;
  auto window = std::make_unique<kn::MainWindow>(kn::WindowInputs{
      settings, project, scene, *archives.terrain, *archives.objects, shell, std::make_unique<NullPreview>(), {}, {}, 60, {}});
  window->show();
  benchmark::DoNotOptimize(QTest::qWaitForWindowExposed(window.get()));
  state.PauseTiming();
  window.reset();
  state.ResumeTiming();
}

void StartToWindowShown(benchmark::State& state) {
  for (auto _ : state) {
    Archives archives;
    ShowWindow(state, archives);
  }
}
BENCHMARK(StartToWindowShown)->Unit(benchmark::kMillisecond);

// The window alone, over archives opened before.
void WindowShown(benchmark::State& state) {
  Archives archives;
  for (auto _ : state) ShowWindow(state, archives);
}
BENCHMARK(WindowShown)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '-') {
    std::fprintf(stderr, "usage: WindowBench WORLD [benchmark flags]\n");
    return 2;
  }
  world = argv[1];
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  int rest = argc - 1;
  benchmark::Initialize(&rest, argv + 1);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
