// The trimesh text of a tile cell: 50 nodes of 5000 triangles each, written
// with the clip and vertex sharing of the tile export. Run with n and 4n
// triangles per node to see the growth.

#include <benchmark/benchmark.h>

#include <random>

#include "dsres/NodeMesh.h"
#include "export/Grid.h"
#include "export/TextWriter.h"
#include "export/TrimeshBlock.h"

namespace {

// A node of triangles scattered over the cell, corners shared between
// neighbours as a terrain mesh shares them.
kn::NodeMesh Node(int triangles, unsigned seed) {
  kn::NodeMesh mesh;
  mesh.orientation = kn::kIdentity3;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-6.5f, 6.5f);
  const int vertices = triangles / 2 + 3;
  for (int v = 0; v < vertices; ++v)
    mesh.vertices.push_back({{coordinate(random), coordinate(random), coordinate(random) * 0.1f},
                             {0, 0, 1}, 0, coordinate(random), coordinate(random)});
  kn::TextureGroup group;
  group.textureName = "b_t_abc01_floor";
  group.vertexCount = vertices;
  std::uniform_int_distribution<int> pick(0, vertices - 1);
  for (int t = 0; t < 3 * triangles; ++t) group.indices.push_back(static_cast<std::uint16_t>(pick(random)));
  group.indexCount = 3 * triangles;
  mesh.groups.push_back(group);
  return mesh;
}

void BM_TileCellTrimeshes(benchmark::State& state) {
  std::vector<kn::NodeMesh> nodes;
  for (unsigned n = 0; n < 50; ++n) nodes.push_back(Node(static_cast<int>(state.range(0)), n));
  const kn::GroupBitmap bitmap = [](const kn::NodeMesh&, const kn::TextureGroup&) { return std::string("abc01_floor_raw"); };
  std::size_t bytes = 0;
  for (auto _ : state) {
    kn::TextWriter out;
    int next = 0;
    for (const kn::NodeMesh& node : nodes)
      next = kn::WriteNodeGroupTrimeshes(out, node, "tds10_0_0", next, {0, 0, 0}, 0, kn::kCellScale, bitmap);
    bytes = out.Size();
    benchmark::DoNotOptimize(next);
  }
  state.SetItemsProcessed(state.iterations() * 50 * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_TileCellTrimeshes)->Arg(1250)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
