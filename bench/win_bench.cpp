#include <benchmark/benchmark.h>

#include "platform/system.hpp"

// The frame loop probes for the game every 2 s: one walk over every process.
static void BM_IsProcessRunning(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qm::is_process_running("cs2.exe"));
}
BENCHMARK(BM_IsProcessRunning)->Unit(benchmark::kMicrosecond);

static void BM_FileNameText(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(qm::file_name_text("C:\\Program Files (x86)\\Steam\\steamapps\\common\\cs2.exe"));
}
BENCHMARK(BM_FileNameText);
