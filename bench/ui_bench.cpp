// CPU time of one whole frame of the App per tab, headless (no renderer).
#include <benchmark/benchmark.h>

#include "runner/headless.hpp"
#include "ui/app.hpp"
#include "bench_app.hpp"

namespace {

void BM_RunFrame(benchmark::State& state) {
    qm::HeadlessRunner runner(1060.0f, 720.0f);
    qm::App& app = qm::bench::create_app(runner);
    app.tab = static_cast<qm::Tab>(state.range(0));
    runner.run_frames(3);
    for (auto _ : state) runner.run();
}
BENCHMARK(BM_RunFrame)->DenseRange(0, qm::kTabCount - 1)->Unit(benchmark::kMicrosecond);

// Font baking happens once at start; its cost is part of the window's start-up.
void BM_CreateApp(benchmark::State& state) {
    for (auto _ : state) {
        qm::HeadlessRunner runner(1060.0f, 720.0f);
        qm::bench::create_app(runner);
    }
}
BENCHMARK(BM_CreateApp)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
