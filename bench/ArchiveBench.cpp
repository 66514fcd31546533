// Opening a large archive and looking names up in it.
//
// BM_ReadIndexBytes is the floor for opening: one read of the index bytes
// (directory set and file set) from the file. BM_OpenArchive reads and builds
// the whole tree. BM_FindRepeated is a lookup the program repeats (the same
// node or texture name for every tile and part); BM_FindFirst the first
// lookup of a pattern, whose file lies at the end; BM_FindFirstMissing one
// that matches nothing; BM_FindFirstOfArchive the first search of a freshly
// opened archive, which also lists its file names.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "dsres/ResourceArchive.h"
#include "tools/formats/ArchiveWriter.h"

namespace kn {
namespace {

constexpr int kEntries = 100000;

struct BenchArchive {
  std::filesystem::path path;
  ArchiveImage image;

  BenchArchive() {
    ArchiveBuilder b;
    // Mostly unrelated files, spread over directories as the game's are; the
    // names looked up lie at the end.
    for (int i = 0; i < kEntries - 2; ++i) {
      std::string dir = "art/objects/group" + std::to_string(i / 500) + "/sub" + std::to_string(i / 50 % 10);
      b.AddFile(dir + "/m_obj_item" + std::to_string(i) + "_mesh.asp", "x");
    }
    b.AddFile("art/terrain/t_xyz01_floor-big.sno", "floor");
    b.AddFile("art/bitmaps/b_t_xyz01_wall.raw", "wall");
    image = b.Build();
    path = std::filesystem::temp_directory_path() / ("kn_archive_bench_" + std::to_string(::getpid()) + ".dsres");
    b.Save(path);
  }
  ~BenchArchive() { std::filesystem::remove(path); }
};

BenchArchive& Archive() {
  static BenchArchive archive;
  return archive;
}

void BM_ReadIndexBytes(benchmark::State& state) {
  BenchArchive& a = Archive();
  std::size_t size = a.image.dataOffset - a.image.directorySetOffset;
  for (auto _ : state) {
    std::FILE* f = std::fopen(a.path.c_str(), "rb");
    std::vector<std::byte> bytes(size);
    std::fseek(f, static_cast<long>(a.image.directorySetOffset), SEEK_SET);
    std::size_t n = std::fread(bytes.data(), 1, size, f);
    std::fclose(f);
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}
BENCHMARK(BM_ReadIndexBytes)->Unit(benchmark::kMillisecond);

void BM_OpenArchive(benchmark::State& state) {
  BenchArchive& a = Archive();
  for (auto _ : state) {
    auto archive = OpenArchive(a.path);
    benchmark::DoNotOptimize(archive->Root().children.size());
    state.PauseTiming();  // closing is timed apart
    archive.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenArchive)->Unit(benchmark::kMillisecond);

void BM_CloseArchive(benchmark::State& state) {
  BenchArchive& a = Archive();
  for (auto _ : state) {
    state.PauseTiming();
    auto archive = OpenArchive(a.path);
    state.ResumeTiming();
    archive.reset();
  }
}
BENCHMARK(BM_CloseArchive)->Unit(benchmark::kMillisecond);

void BM_FindRepeated(benchmark::State& state) {
  auto archive = OpenArchive(Archive().path);
  FindEntry(*archive, "t_xyz01_floor", std::nullopt, std::nullopt);
  FindEntry(*archive, "b_t_abc01_wall", ".raw", "xyz01");
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindEntry(*archive, "t_xyz01_floor", std::nullopt, std::nullopt));
    benchmark::DoNotOptimize(FindEntry(*archive, "b_t_abc01_wall", ".raw", "xyz01"));
  }
  state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_FindRepeated);

void BM_FindFirst(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto archive = OpenArchive(Archive().path);
    FindEntry(*archive, "warm the file list", std::nullopt, std::nullopt);
    state.ResumeTiming();
    benchmark::DoNotOptimize(FindEntry(*archive, "t_xyz01_floor", std::nullopt, std::nullopt));
    state.PauseTiming();
    archive.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FindFirst)->Unit(benchmark::kMicrosecond);

void BM_FindFirstMissing(benchmark::State& state) {
  auto archive = OpenArchive(Archive().path);
  FindEntry(*archive, "warm the file list", std::nullopt, std::nullopt);
  std::int64_t n = 0;
  for (auto _ : state) {
    // A new pattern each time, so that nothing is remembered.
    std::string pattern = "b_t_none" + std::to_string(n++) + "_wall.raw";
    benchmark::DoNotOptimize(FindEntry(*archive, pattern, std::nullopt, std::nullopt));
  }
}
BENCHMARK(BM_FindFirstMissing)->Unit(benchmark::kMicrosecond);

void BM_FindFirstOfArchive(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto archive = OpenArchive(Archive().path);
    state.ResumeTiming();
    benchmark::DoNotOptimize(FindEntry(*archive, "t_xyz01_floor", std::nullopt, std::nullopt));
    state.PauseTiming();
    archive.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FindFirstOfArchive)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace kn

BENCHMARK_MAIN();
