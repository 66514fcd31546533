// The checks of kn-hak-check on one HAK: KN_BENCH_HAK names it (for the
// figures in README.md, the HAK of the --large world). Reports the peak
// resident memory of the process besides the time.
#include <sys/resource.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "check/HakCheck.h"

namespace {

void BM_CheckHak(benchmark::State& state) {
  const char* hak = std::getenv("KN_BENCH_HAK");
  if (!hak) {
    state.SkipWithError("set KN_BENCH_HAK to the HAK to check");
    return;
  }
  const std::filesystem::path paths[] = {hak};
  std::size_t findings = 0;
  for (auto _ : state) {
    auto report = kn::CheckHaks(paths);
    if (!report) {
      state.SkipWithError(report.error().Text().c_str());
      return;
    }
    findings = report->findings.size();
    benchmark::DoNotOptimize(findings);
  }
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  state.counters["findings"] = static_cast<double>(findings);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["hak_MiB"] = static_cast<double>(std::filesystem::file_size(hak)) / (1024.0 * 1024.0);
}
BENCHMARK(BM_CheckHak)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
