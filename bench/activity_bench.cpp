// The activity log: one append at the 200-line cap, and a frame of the Misc tab that lays
// out the full log under the shared lock (the time the watcher thread may wait for it).
#include <benchmark/benchmark.h>

#include "bench_app.hpp"
#include "ui/runner/headless.hpp"
#include "ui/app.hpp"
#include "watcher/watcher.hpp"

namespace {

void BM_LogActivityAtCap(benchmark::State& state) {
    auto shared = qm::new_watcher_shared();
    for (int i = 0; i < 200; ++i) qm::log_activity_str(shared, "Binds saved.");
    for (auto _ : state) qm::log_activity_str(shared, "Crosshair saved - it's active next time CS2 starts.");
}
BENCHMARK(BM_LogActivityAtCap);

void BM_MiscTabFullLog(benchmark::State& state) {
    qm::HeadlessRunner runner(1060.0f, 720.0f);
    qm::App& app = qm::bench::create_app(runner);
    for (int i = 0; i < 200; ++i)
        qm::log_activity_str(app.watcher_shared,
                             i % 3 ? "Crosshair saved - it's active next time CS2 starts."
                                   : "ERROR safety backup failed; nothing was changed: no CS2 config files found");
    app.tab = qm::Tab::Misc;
    runner.run_frames(3);
    for (auto _ : state) runner.run();
}
BENCHMARK(BM_MiscTabFullLog)->Unit(benchmark::kMicrosecond);

}  // namespace
