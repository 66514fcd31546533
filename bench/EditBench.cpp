// A pick click in the tile view on the large sample world (kn-make-sample
// --large): what it costs besides the pick itself, the door list and the
// texture sets of the node's textures found in the whole terrain archive
// (more than 100 000 entries), which the click walks once per texture group.
// The world is generated once, in a private temporary folder.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "dsres/Archives.h"
#include "dsres/ResourceArchive.h"
#include "platform/Files.h"
#include "platform/ScriptedShell.h"
#include "project/Scene.h"
#include "tools/sample/SampleWorld.h"
#include "ui/edit/TileAssembly.h"

namespace {

namespace fs = std::filesystem;

struct LargeTerrain {
  LargeTerrain() {
    folder = kn::MakePrivateTempFolder("knedit").value_or(fs::path());
    std::string error;
    if (folder.empty() || !kn::WriteSampleWorld(folder, kn::LargeSampleOptions(), nullptr, &error)) {
      std::fprintf(stderr, "cannot write the sample world: %s\n", error.c_str());
      std::exit(1);
    }
    terrain = kn::OpenArchive(folder / "Terrain.dsres");
    const kn::ResourceEntry* entry = terrain ? kn::FindEntry(*terrain, "t_grs01_floor-a", ".sno", std::nullopt) : nullptr;
    std::optional<std::vector<std::byte>> bytes = entry ? kn::ReadEntryShown(*terrain, entry, shell) : std::nullopt;
    std::optional<kn::NodeMesh> parsed = bytes ? kn::ParseNodeMesh(*bytes, "t_grs01_floor-a") : std::nullopt;
    if (!parsed) {
      std::fprintf(stderr, "cannot read the floor node\n");
      std::exit(1);
    }
    node = std::move(*parsed);
  }
  ~LargeTerrain() {
    terrain.reset();
    std::error_code ec;
    fs::remove_all(folder, ec);
  }
  static long Entries(const kn::ResourceEntry& directory) {
    long count = 0;
    for (const kn::ResourceEntry& child : directory.children)
      count += child.isDirectory ? Entries(child) : 1;
    return count;
  }

  fs::path folder;
  std::unique_ptr<kn::ResourceArchive> terrain;
  kn::ScriptedShell shell;
  kn::NodeMesh node;
};

LargeTerrain& World() {
  static LargeTerrain world;
  return world;
}

void BM_PickNodeLists(benchmark::State& state) {
  LargeTerrain& world = World();
  kn::NodeMesh* picked = nullptr;
  kn::NodeMesh* pending = nullptr;
  int pickedDoor = 0, pendingDoor = 0;
  const kn::AssemblyState assembly{picked, pending, pickedDoor, pendingDoor};
  const std::optional<kn::FacePick> pick = kn::FacePick{&world.node, 0, 0};
  std::size_t sets = 0;
  for (auto _ : state) {
    const kn::AssemblyUpdate update = kn::PickNode(pick, assembly, *world.terrain);
    sets = update.secondList ? update.secondList->entries.size() : 0;
    benchmark::DoNotOptimize(sets);
  }
  state.counters["archive files"] = static_cast<double>(LargeTerrain::Entries(world.terrain->Root()));
  state.counters["groups"] = static_cast<double>(world.node.groups.size());
  state.counters["sets listed"] = static_cast<double>(sets);
}
BENCHMARK(BM_PickNodeLists)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
