// The memory an undo history of 10 000 paint steps takes on the largest tile
// of the large sample world (kn-make-sample --large): each step is painted,
// recorded and pushed as the window does it (the records captured, the tile
// committed, the change kept as a delta on Qt's undo stack). The heap in
// use is read from the C library before and after (meaningful in a build
// without sanitizers); the history must stay under 50 MB. Also timed: one
// paint step, and taking one back and doing it again.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <QUndoStack>

#include "bench/LargeSample.h"
#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "platform/Settings.h"
#include "project/Document.h"
#include "project/ProjectFile.h"
#include "project/Scene.h"
#include "tools/sample/SampleWorld.h"
#include "ui/Session.h"
#include "ui/UiState.h"
#include "ui/UndoHistory.h"
#include "ui/edit/WalkmeshPaint.h"

namespace {

constexpr int kSteps = 10000;
constexpr double kLimitBytes = 50.0 * 1024 * 1024;

struct LargeWorld : kn::LargeSample {
  LargeWorld() : kn::LargeSample("knundo") {
    // The tile with the most faces.
    std::size_t most = 0;
    for (const auto& tile : project.tiles) {
      std::size_t count = 0;
      for (const kn::TileNode& node : tile->nodes) count += node.surfaces.size();
      if (count > most) {
        most = count;
        largest = tile.get();
      }
    }
    faces = most;
  }
  kn::Tile* largest = nullptr;
  std::size_t faces = 0;
};

LargeWorld& World() {
  static LargeWorld world;
  return world;
}

// The window's session over the largest tile, with its history.
struct Painting {
  explicit Painting(LargeWorld& world)
      : archives{*world.terrain, *world.objects, world.shell},
        document{world.project, scene, {}, {}, nullptr},
        history(world.project, {}),
        session{document, world.project, scene, ui, settings, archives, world.shell, nullptr} {
    document.history = &history;
    world.project.currentTile = world.largest;
    scene = kn::LoadEditedTile(*world.largest, archives, nullptr, document.kept);
    for (const kn::ScenePart& part : scene)
      if (part.nodeMesh && !part.nodeMesh->groups.empty()) meshes.push_back(part.nodeMesh.get());
  }
  // One click of the walkmesh view on a face of some node, in another
  // material than the face has, so that every click is a step.
  void Step(int i) {
    kn::EditStep step(session, kn::EditedRecordScope(session));
    kn::NodeMesh* mesh = meshes[static_cast<std::size_t>(i) % meshes.size()];
    const int faces = std::max(1, mesh->groups[0].TriangleCount());
    const int face = (i / static_cast<int>(meshes.size())) % faces;
    const std::size_t entry = static_cast<std::size_t>(mesh->groups[0].firstFace + face);
    const int now = entry < mesh->faceMaterials.size() ? static_cast<int>(mesh->faceMaterials[entry] & 0xffff) : 0;
    kn::PaintClick(kn::FacePick{mesh, 0, face}, now % 17 + 1, false);
    step.Finish("Paint Face");
  }
  kn::ArchiveSet archives;
  kn::SceneList scene;
  kn::Document document;
  kn::UndoHistory history;
  kn::UiState ui;
  kn::Settings settings;
  kn::Session session;
  std::vector<kn::NodeMesh*> meshes;
};

double HeapInUse() { return static_cast<double>(mallinfo2().uordblks); }

void BM_HistoryOf10000PaintSteps(benchmark::State& state) {
  LargeWorld& world = World();
  double bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto painting = std::make_unique<Painting>(world);
    const double before = HeapInUse();
    state.ResumeTiming();
    for (int i = 0; i < kSteps; ++i) painting->Step(i);
    state.PauseTiming();
    bytes = HeapInUse() - before;
    const bool everyClickAStep = painting->history.Stack().count() == kSteps;
    painting.reset();
    state.ResumeTiming();
    if (!everyClickAStep) state.SkipWithError("not one step per click");
  }
  state.counters["tile faces"] = static_cast<double>(world.faces);
  state.counters["history MB"] = bytes / (1024 * 1024);
  state.counters["bytes per step"] = bytes / kSteps;
  if (bytes >= kLimitBytes) state.SkipWithError("the history of 10 000 paint steps takes 50 MB or more");
}
BENCHMARK(BM_HistoryOf10000PaintSteps)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_UndoRedoOnePaintStep(benchmark::State& state) {
  LargeWorld& world = World();
  Painting painting(world);
  painting.Step(0);
  QUndoStack& stack = painting.history.Stack();
  for (auto _ : state) {
    stack.undo();
    stack.redo();
  }
}
BENCHMARK(BM_UndoRedoOnePaintStep)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
