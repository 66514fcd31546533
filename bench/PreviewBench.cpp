// The preview's CPU side on the largest tile of the large sample world
// (kn-make-sample --large), every node of it in one scene: building one frame
// (the device calls of RenderScene, into a device that draws nothing, and into
// the recording device the tests use) in the tile and walkmesh views, and
// picking a face. The world is generated once, in a private temporary folder.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/LargeSample.h"
#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "preview/Camera.h"
#include "preview/PartObjects.h"
#include "preview/Picking.h"
#include "preview/RecordingDevice.h"
#include "preview/Render.h"
#include "project/Project.h"
#include "project/ProjectFile.h"
#include "project/Scene.h"
#include "tools/sample/SampleWorld.h"

namespace {

// Takes every call and draws nothing; its objects hold nothing.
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
  void Clear(kn::Colour, float) override { ++calls; }
  void BeginScene() override { ++calls; }
  void EndScene() override { ++calls; }
  void Present() override { ++calls; }
  void SetTransform(kn::TransformSlot, const kn::Matrix4&) override { ++calls; }
  void SetMaterial(kn::Colour) override { ++calls; }
  void SetTexture(const kn::DeviceTexture*) override { ++calls; }
  void SetFillMode(kn::FillMode) override { ++calls; }
  void SetStreamSource(const kn::DeviceBuffer*) override { ++calls; }
  void SetIndices(const kn::DeviceBuffer*) override { ++calls; }
  void DrawLineStrip(int, int) override { ++calls; }
  void DrawIndexedTriangles(int, int, int, int) override { ++calls; }
  long calls = 0;
};

struct LargeTile : kn::LargeSample {
  LargeTile() : kn::LargeSample("knpreview") {
    const kn::ArchiveSet archives{*terrain, *objects, shell};
    // The tile whose scene holds the most triangles.
    kn::PreviewPartHook hook(device, archives);
    for (const auto& tile : project.tiles) {
      kn::SceneList candidate = kn::LoadTileScene(*tile, archives, &hook);
      for (kn::ScenePart& part : candidate)
        if (part.nodeMesh && part.partIndex == 0)
          part.nodeMesh->faceMaterials.assign(part.nodeMesh->faceMaterials.size(), 3);  // all painted
      if (Triangles(candidate) > Triangles(scene)) {
        scene = std::move(candidate);
        name = tile->name;
      }
    }
    resources = kn::CreatePreviewResources(device);
  }
  ~LargeTile() { scene.clear(); }
  static long Triangles(const kn::SceneList& list) {
    long count = 0;
    for (const kn::ScenePart& part : list)
      count += part.triangleCount;
    return count;
  }
  int Nodes() const {
    int count = 0;
    for (const kn::ScenePart& part : scene)
      count += part.nodeMesh && part.partIndex == 0;
    return count;
  }

  NullDevice device;
  kn::PreviewResources resources;
  kn::SceneList scene;
  std::string name;
};

LargeTile& World() {
  static LargeTile world;
  return world;
}

void Describe(benchmark::State& state, LargeTile& world) {
  state.counters["nodes"] = world.Nodes();
  state.counters["parts"] = static_cast<double>(world.scene.size());
  state.counters["triangles"] = static_cast<double>(LargeTile::Triangles(world.scene));
}

void BM_FrameNullDevice(benchmark::State& state) {
  LargeTile& world = World();
  kn::FrameState frame;
  frame.mode = static_cast<kn::ViewMode>(state.range(0));
  frame.pickedNode = world.scene.front().nodeMesh.get();
  for (auto _ : state)
    kn::RenderScene(world.device, world.resources, world.scene, frame);
  Describe(state, world);
  state.SetLabel(world.name + (frame.mode == kn::ViewMode::WalkmeshView ? ", walkmesh, all painted" : ", tile view"));
}
BENCHMARK(BM_FrameNullDevice)
    ->Arg(static_cast<int>(kn::ViewMode::TileView))
    ->Arg(static_cast<int>(kn::ViewMode::WalkmeshView))
    ->Unit(benchmark::kMicrosecond);

// The same frames into the recording device, which writes a line per call.
void BM_FrameRecordingDevice(benchmark::State& state) {
  LargeTile& world = World();
  kn::RecordingDevice recording;
  const kn::PreviewResources resources = kn::CreatePreviewResources(recording);
  kn::FrameState frame;
  frame.mode = static_cast<kn::ViewMode>(state.range(0));
  for (auto _ : state) {
    recording.ClearLog();
    kn::RenderScene(recording, resources, world.scene, frame);
  }
  state.counters["calls"] = static_cast<double>(recording.Calls().size());
}
BENCHMARK(BM_FrameRecordingDevice)
    ->Arg(static_cast<int>(kn::ViewMode::TileView))
    ->Arg(static_cast<int>(kn::ViewMode::WalkmeshView))
    ->Unit(benchmark::kMicrosecond);

// A pick at one of 48 points over an 800 x 600 preview, the camera aimed at
// the tile's first node from the reset distance.
void BM_PickFace(benchmark::State& state) {
  LargeTile& world = World();
  kn::Camera camera;
  kn::ResetCamera(camera);
  const kn::Vec3 first = world.scene.front().nodeMesh->position;
  camera.targetX = first.x;  // display x is node x mirrored; the view adds the target
  camera.targetY = -first.y;
  const kn::Matrix4 projection = kn::PreviewProjection(800, 600);
  const kn::Matrix4 view = kn::ViewMatrix(camera);
  int point = 0, hits = 0;
  for (auto _ : state) {
    const int x = 50 + 100 * (point % 8), y = 50 + 100 * (point / 8 % 6);
    hits += kn::PickFace(world.scene, projection, view, 800, 600, x, y).has_value();
    ++point;
  }
  Describe(state, world);
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(point);
}
BENCHMARK(BM_PickFace)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
