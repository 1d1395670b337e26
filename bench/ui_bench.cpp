// CPU time of one whole frame of the App per tab, headless (no renderer).
#include <benchmark/benchmark.h>

#include "runner/headless.hpp"
#include "ui/app.hpp"

namespace {

qm::AppSeams bench_seams() {
    qm::AppSeams s;
    s.is_process_running = [](std::string_view) { return false; };
    const qm::Instant t0 = qm::Clock::now();
    s.now = [t0] { return t0; };  // no probe during the run
    s.load_config = [] { return qm::default_config(); };
    s.save_config = [](const qm::Config&) { return qm::Status(); };
    s.autostart_enabled = [] { return false; };
    s.screen_height = 1080;
    s.args = {"quellmark"};
    return s;
}

void BM_RunFrame(benchmark::State& state) {
    qm::HeadlessRunner runner(1060.0f, 720.0f);
    qm::App& app = runner.create([](qm::CreationContext& cc) { return qm::create_app(cc, false, bench_seams()); });
    app.tab = static_cast<qm::Tab>(state.range(0));
    runner.run_frames(3);
    for (auto _ : state) runner.run();
}
BENCHMARK(BM_RunFrame)->DenseRange(0, qm::kTabCount - 1)->Unit(benchmark::kMicrosecond);

// Font baking happens once at start; its cost is part of the window's start-up.
void BM_CreateApp(benchmark::State& state) {
    for (auto _ : state) {
        qm::HeadlessRunner runner(1060.0f, 720.0f);
        runner.create([](qm::CreationContext& cc) { return qm::create_app(cc, false, bench_seams()); });
    }
}
BENCHMARK(BM_CreateApp)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
