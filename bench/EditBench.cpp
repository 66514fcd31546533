// A pick click in the tile view on the large sample world (kn-make-sample
// --large): what it costs besides the pick itself, the door list and the
// texture sets of the node's textures found in the whole terrain archive
// (more than 100 000 entries), which the click walks once per texture group.
// The heavy case does the same on the heavy world (--large --tiles 12
// --subdivide 27: the floor node's quads split 27 x 27). Each world is
// generated when its case first runs, in a private temporary folder removed
// at the end.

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

struct SampleTerrain {
  explicit SampleTerrain(const kn::SampleOptions& options) {
    folder = kn::MakePrivateTempFolder("knedit").value_or(fs::path());
    std::string error;
    if (folder.empty() || !kn::WriteSampleWorld(folder, options, nullptr, &error)) {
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
  ~SampleTerrain() {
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

// 0: the large world, 1: the heavy one.
SampleTerrain& World(std::int64_t which) {
  static std::unique_ptr<SampleTerrain> worlds[2];
  std::unique_ptr<SampleTerrain>& world = worlds[which == 0 ? 0 : 1];
  if (!world) {
    kn::SampleOptions options = kn::LargeSampleOptions();
    if (which != 0) {
      options.tiles = 12;
      options.subdivide = 27;
    }
    world = std::make_unique<SampleTerrain>(options);
  }
  return *world;
}

void BM_PickNodeLists(benchmark::State& state) {
  SampleTerrain& world = World(state.range(0));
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
  state.counters["archive files"] = static_cast<double>(SampleTerrain::Entries(world.terrain->Root()));
  state.counters["groups"] = static_cast<double>(world.node.groups.size());
  state.counters["sets listed"] = static_cast<double>(sets);
  state.counters["node faces"] = static_cast<double>(world.node.faceMaterials.size());
}
BENCHMARK(BM_PickNodeLists)->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
