// CPU time of one whole frame of the App per tab, headless (no renderer).
#include <benchmark/benchmark.h>

#include "crosshair/share_code.hpp"
#include "ui/runner/headless.hpp"
#include "ui/app.hpp"
#include "bench_app.hpp"
#include "list_worlds.hpp"

namespace {

void BM_RunFrame(benchmark::State& state) {
    qm::HeadlessRunner runner(1060.0f, 720.0f);
    qm::App& app = qm::bench::create_app(runner);
    app.tab = static_cast<qm::Tab>(state.range(0));
    runner.run_frames(3);
    for (auto _ : state) runner.run();
}
BENCHMARK(BM_RunFrame)->DenseRange(0, qm::kTabCount - 1)->Unit(benchmark::kMicrosecond);

// The Crosshair tab with this many saved crosshairs, all different.
void BM_CrosshairLibraryFrame(benchmark::State& state) {
    qm::HeadlessRunner runner(1060.0f, 720.0f);
    qm::App& app = qm::bench::create_app(runner);
    app.tab = qm::Tab::Crosshair;
    for (int64_t i = 0; i < state.range(0); ++i) {
        qm::Crosshair c;
        c.gap = static_cast<int16_t>(i % 200 - 100);
        c.length = static_cast<uint8_t>(i / 200);
        app.config.cs2.crosshair_library.push_back({"Crosshair " + std::to_string(i + 1), qm::encode_share_code(c)});
    }
    runner.run_frames(3);
    for (auto _ : state) runner.run();
}
BENCHMARK(BM_CrosshairLibraryFrame)->Arg(0)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

// A tab whose list holds this many entries: only the rows in view are drawn.
void BM_ListFrame(benchmark::State& state) {
    qm::HeadlessRunner runner(1060.0f, 720.0f);
    qm::bench::list_world(runner, static_cast<qm::bench::ListWorld>(state.range(0)), static_cast<size_t>(state.range(1)));
    for (auto _ : state) runner.run();
}
BENCHMARK(BM_ListFrame)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 2000, 10000}})
    ->ArgNames({"list", "entries"})
    ->Unit(benchmark::kMicrosecond);

// Font baking happens once at start; its cost is part of the window's start-up.
void BM_CreateApp(benchmark::State& state) {
    for (auto _ : state) {
        qm::HeadlessRunner runner(1060.0f, 720.0f);
        qm::bench::create_app(runner);
    }
}
BENCHMARK(BM_CreateApp)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
