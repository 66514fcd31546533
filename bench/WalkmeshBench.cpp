// A cell full of walkable faces: collection (vertex sharing) and the aabb node
// with its tree. Run with n and 4n faces to see the growth.

#include <benchmark/benchmark.h>

#include <random>

#include "dsres/NodeMesh.h"
#include "export/TextWriter.h"
#include "export/Walkmesh.h"

namespace {

// A grid of quads over the cell, split into groups of at most 5000
// triangles as a node's texture groups are (16-bit indices per group).
kn::NodeMesh WalkableNode(int faces) {
  kn::NodeMesh mesh;
  mesh.orientation = kn::kIdentity3;
  const int side = static_cast<int>(std::ceil(std::sqrt(faces / 2.0)));
  const float step = 12.0f / static_cast<float>(side);
  std::mt19937 random(7);
  std::uniform_real_distribution<float> height(0.0f, 0.5f);
  std::vector<float> heights(static_cast<std::size_t>((side + 1) * (side + 1)));
  for (float& h : heights) h = height(random);
  auto corner = [&](int i, int j) {
    return kn::Vec3{-6.0f + step * static_cast<float>(i), -6.0f + step * static_cast<float>(j),
                    heights[static_cast<std::size_t>(j * (side + 1) + i)]};
  };
  int made = 0;
  kn::TextureGroup group;
  auto flush = [&] {
    group.indexCount = static_cast<std::int32_t>(group.indices.size());
    group.vertexCount = static_cast<std::int32_t>(mesh.vertices.size()) - group.firstVertex;
    mesh.groups.push_back(group);
    group = {};
    group.firstVertex = static_cast<std::int32_t>(mesh.vertices.size());
    group.firstFace = made;
  };
  for (int j = 0; j < side && made < faces; ++j) {
    for (int i = 0; i < side && made < faces; ++i) {
      const kn::Vec3 quad[6] = {corner(i, j), corner(i + 1, j), corner(i, j + 1),
                                corner(i + 1, j), corner(i + 1, j + 1), corner(i, j + 1)};
      for (int t = 0; t < 2 && made < faces; ++t) {
        for (int k = 0; k < 3; ++k) {
          group.indices.push_back(static_cast<std::uint16_t>(mesh.vertices.size() - static_cast<std::size_t>(group.firstVertex)));
          mesh.vertices.push_back({quad[3 * t + k], {0, 0, 1}, 0, 0, 0});
        }
        ++made;
        if (made % 5000 == 0) flush();
      }
    }
  }
  if (!group.indices.empty()) flush();
  mesh.faceMaterials.assign(static_cast<std::size_t>(made), 1);
  mesh.faceCount = made;
  return mesh;
}

void BM_WalkmeshCell(benchmark::State& state) {
  const kn::NodeMesh mesh = WalkableNode(static_cast<int>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    kn::Walkmesh walkmesh;
    for (int g = 0; g < static_cast<int>(mesh.groups.size()); ++g) walkmesh.AddGroup(mesh, g, {0, 0, 0});
    kn::TextWriter model, wok;
    kn::WriteWalkmeshNode(model, wok, walkmesh, "tds10_0_0");
    bytes = model.Size() + wok.Size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_WalkmeshCell)->Arg(25000)->Arg(100000)->Arg(400000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
